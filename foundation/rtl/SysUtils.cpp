/*
 * Implements the run-time helpers that SysUtils.h declares: ASCII case-folded byte-string helpers,
 * 1-based position helpers, path splitting, and whole-file I/O. WriteFileAtomic drives the
 * replace-by-rename path: CreateTemp opens a temporary file beside the target, FinalMode picks its
 * permission bits, WriteAllToFd and FlushFileToDisk put the bytes on disk, BeforeRename may
 * inspect the result, and a rename commits it before SyncFolder flushes the folder entry.
 * FlushFileToDisk reads a process-wide failure code that SetFlushFailureForTests sets. Stale-temp
 * removal runs in three steps: StaleCandidates picks old regular files of this user by device and
 * inode, DropFilesHeldOpen removes those any process holds open, and RemoveUnused unlinks the rest
 * only if the path still names the same inode.
 */
#include "SysUtils.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>

namespace vemra {

namespace {

// Folds only a to z and returns unsigned, so bytes of 0x80 and above compare as 128 to 255 and
// sort after every ASCII byte.
unsigned char FoldUpper(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') ? static_cast<unsigned char>(u - 32) : u;
}

// Maps any difference to -1, 0 or 1 without branching: a difference of 5 gives (1) - (0) = 1.
int Sign(int v) { return (v > 0) - (v < 0); }

// The first differing folded byte decides; when one string is a prefix of the other, the shorter
// sorts first: "ab" against "abc" gives Sign(0 - 1) = -1.
template <class Fold>
int CompareBytes(std::string_view a, std::string_view b, Fold fold) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const int d = int(fold(a[i])) - int(fold(b[i]));
        if (d != 0) return Sign(d);
    }
    return Sign(int(a.size() > b.size()) - int(a.size() < b.size()));
}

// Case-insensitive search from position from, testing each start with CompareText, so its cost is
// the text length times the pattern length; an empty pattern gives npos.
std::size_t FindText(std::string_view s, std::string_view sub, std::size_t from) {
    if (sub.empty() || s.size() < sub.size()) return std::string_view::npos;
    for (std::size_t i = from; i + sub.size() <= s.size(); ++i)
        if (CompareText(s.substr(i, sub.size()), sub) == 0) return i;
    return std::string_view::npos;
}

std::string ErrnoText(int err) { return std::strerror(err); }

// Every WriteFileAtomic failure is reported under the target's path, never the temporary name.
[[noreturn]] void ThrowCreateError(const std::string& path, int err) {
    throw EInOutError("Cannot create file \"" + path + "\". " + ErrnoText(err));
}

// Makes the rename's new directory entry durable; a folder that cannot be opened is silently
// skipped, and the fsync result is ignored.
void SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// The temporary file that replaces path: its descriptor, or -1 with errno set.
int CreateTemp(const std::string& path, const std::string& folder, const std::string& fixed, std::string& temp) {
    if (!fixed.empty()) {
        temp = fixed;
        ::unlink(temp.c_str());  // a leftover of a crash; O_EXCL then refuses anything planted
        return ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    }
    // The ".<name>.XXXXXX" form is what IsReplaceTempName and RemoveStaleTempFiles recognise;
    // mkostemp rewrites the six X in temp's buffer, so temp holds the real name afterwards.
    std::string name = ".";  // appended piecewise: GCC 12 warns falsely on "." + std::string
    name += ExtractFileName(path);
    name += ".XXXXXX";
    temp = JoinPath(folder, name);
    return ::mkostemp(temp.data(), O_CLOEXEC);
}

// An explicit Mode wins; otherwise the existing target's bits, including setuid, setgid and sticky
// through 07777; otherwise the bits a new file gets under the umask.
mode_t FinalMode(const std::string& path, const TAtomicWriteOptions& options) {
    if (options.Mode) return static_cast<mode_t>(*options.Mode);
    struct stat old {};
    return ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : NewFileMode();
}

}  // namespace

// ---- strings ----

std::string Trim(std::string_view s) {
    // A string of nothing but blanks gives "", because b stops when it meets e.
    std::size_t b = 0, e = s.size();
    while (b < e && IsBlankOrControl(s[b])) ++b;
    while (e > b && IsBlankOrControl(s[e - 1])) --e;
    return std::string(s.substr(b, e - b));
}

std::string TrimLeft(std::string_view s) {
    std::size_t b = 0;
    while (b < s.size() && IsBlankOrControl(s[b])) ++b;
    return std::string(s.substr(b));
}

std::string TrimRight(std::string_view s) {
    std::size_t e = s.size();
    while (e > 0 && IsBlankOrControl(s[e - 1])) --e;
    return std::string(s.substr(0, e));
}

// Subtracting 32 maps 'a' (97) to 'A' (65); bytes outside a to z, UTF-8 bytes among them, pass
// unchanged.
char UpCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

std::string UpperCase(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = UpCase(c);
    return r;
}

std::string LowerCase(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return r;
}

int CompareText(std::string_view a, std::string_view b) { return CompareBytes(a, b, FoldUpper); }

// Casting to unsigned char makes the order the same whether char is signed or not.
int CompareStr(std::string_view a, std::string_view b) {
    return CompareBytes(a, b, [](char c) { return static_cast<unsigned char>(c); });
}

// The size test rejects strings of different lengths without walking their bytes.
bool SameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CompareText(a, b) == 0;
}

// An empty prefix matches every s.
bool StartsText(std::string_view prefix, std::string_view s) {
    return s.size() >= prefix.size() && SameText(s.substr(0, prefix.size()), prefix);
}

// Positions count from 1, and a from of 0 counts as 1: Pos("lo", "hello") finds index 3 and
// returns 4. An empty sub or a start past the end gives 0.
std::size_t Pos(std::string_view sub, std::string_view s, std::size_t from) {
    if (sub.empty()) return 0;
    const std::size_t start = from < 1 ? 0 : from - 1;
    if (start >= s.size()) return 0;
    const std::size_t i = s.find(sub, start);
    return i == std::string_view::npos ? 0 : i + 1;
}

// A start below 1 is moved to 1 without shortening count, and count is clipped to what remains:
// Copy("hello", 4, 10) has len 5, count min(10, 2) = 2, giving "lo".
std::string Copy(std::string_view s, std::ptrdiff_t index1, std::ptrdiff_t count) {
    const std::ptrdiff_t len = static_cast<std::ptrdiff_t>(s.size());
    if (index1 < 1) index1 = 1;
    if (count <= 0 || index1 > len) return {};
    count = std::min(count, len - index1 + 1);
    return std::string(s.substr(static_cast<std::size_t>(index1 - 1), static_cast<std::size_t>(count)));
}

// An empty pattern returns s unchanged. Each match appends the text before it and then to, and the
// search resumes after the match, so replaced text is never searched again: "aaa" with "aa" ->
// "b", replace-all, gives "ba".
std::string StringReplace(std::string_view s, std::string_view from, std::string_view to, unsigned flags) {
    if (from.empty()) return std::string(s);
    const bool all = (flags & rfReplaceAll) != 0;
    const bool ignoreCase = (flags & rfIgnoreCase) != 0;
    std::string out;
    std::size_t at = 0;
    while (at <= s.size()) {
        const std::size_t hit = ignoreCase ? FindText(s, from, at) : s.find(from, at);
        if (hit == std::string_view::npos) break;
        out.append(s.substr(at, hit - at)).append(to);
        at = hit + from.size();
        if (!all) break;
    }
    out.append(s.substr(std::min(at, s.size())));
    return out;
}

std::string IntToStr(std::int64_t v) { return std::to_string(v); }

// Digits are built from the lowest nibble upward and there is always at least one. digits pads but
// never truncates: (0x2A, 4) gives "002A", and (0x12345, 2) gives "12345".
std::string IntToHex(std::uint64_t v, int digits) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string r;
    do {
        r.insert(r.begin(), hex[v & 15]);
        v >>= 4;
    } while (v != 0);
    if (digits > 0 && r.size() < static_cast<std::size_t>(digits))
        r.insert(0, static_cast<std::size_t>(digits) - r.size(), '0');
    return r;
}

std::string StringOfChar(char c, std::size_t count) { return std::string(count, c); }

// The byte count follows the code's range. U+00E9 gives 0xC0|(233>>6)=0xC3, then
// 0x80|(233&0x3F)=0xA9.
void AppendUtf8(std::string& out, std::uint32_t code) {
    if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) code = 0xFFFD;
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// CR followed by LF is skipped as one break. "a\r\nb\n" gives {"a","b"}, "a\n\nb" gives
// {"a","","b"}, and "" gives no lines.
std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        lines.emplace_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

// ---- files and paths ----

bool FileExists(const std::string& path) {
    // stat follows symbolic links; an empty path is refused before any system call.
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The trailing '/' is dropped first. For "/a/b" the loop makes "/a" and then "/a/b"; starting at 1
// skips the empty prefix before a leading '/'. EEXIST is tolerated for parents, and the final
// check catches a prefix that exists as a non-folder.
bool ForceDirectories(const std::string& path) {
    if (path.empty()) return false;
    const std::string dir = ExcludeTrailingPathDelimiter(path);
    if (DirectoryExists(dir)) return true;
    // Every prefix ending before a '/' is a parent to make first.
    for (std::size_t i = 1; i <= dir.size(); ++i) {
        if (i < dir.size() && dir[i] != PathDelim) continue;
        const std::string part = dir.substr(0, i);
        if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
    return DirectoryExists(dir);
}

bool DeleteFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool RenameFile(const std::string& from, const std::string& to) {
    // On POSIX the rename replaces an existing target.
    return std::rename(from.c_str(), to.c_str()) == 0;
}

std::string ExtractFileName(std::string_view path) {
    const std::size_t i = path.rfind(PathDelim);
    return std::string(i == std::string_view::npos ? path : path.substr(i + 1));
}

std::string ExtractFilePath(std::string_view path) {
    const std::size_t i = path.rfind(PathDelim);
    return i == std::string_view::npos ? std::string() : std::string(path.substr(0, i + 1));
}

std::string ExtractFileDir(std::string_view path) {
    const std::size_t i = path.rfind(PathDelim);
    if (i == std::string_view::npos) return {};
    // "a/b/c" gives "a/b", "c" gives "".
    return std::string(path.substr(0, i == 0 ? 1 : i));  // the root stays "/"
}

// A dot before the last '/' belongs to a folder name: "dir.d/file" gives "".
std::string ExtractFileExt(std::string_view path) {
    const std::size_t i = path.rfind('.');
    const std::size_t slash = path.rfind(PathDelim);
    if (i == std::string_view::npos || (slash != std::string_view::npos && i < slash)) return {};
    return std::string(path.substr(i));
}

// "a/b.txt" with ".ini" gives "a/b.ini"; a name without an extension just gets ext appended.
std::string ChangeFileExt(std::string_view path, std::string_view ext) {
    const std::size_t extLen = ExtractFileExt(path).size();
    return std::string(path.substr(0, path.size() - extLen)).append(ext);
}

std::string IncludeTrailingPathDelimiter(std::string_view path) {
    std::string r(path);
    if (r.empty() || r.back() != PathDelim) r += PathDelim;
    return r;
}

std::string ExcludeTrailingPathDelimiter(std::string_view path) {
    // A lone "/" keeps its delimiter so that the root stays a path.
    if (path.size() > 1 && path.back() == PathDelim) path.remove_suffix(1);
    return std::string(path);
}

std::string JoinPath(std::string_view folder, std::string_view name) {
    // An empty folder leaves the name relative and unchanged.
    if (folder.empty()) return std::string(name);
    return IncludeTrailingPathDelimiter(folder).append(name);
}

std::string ReadFileBytes(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) throw EInOutError("Cannot open file \"" + path + "\". " + ErrnoText(errno));
    std::string data;
    char buf[65536];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, n);
    // errno is read before fclose, which may change it; a failed open or a read error both throw
    // EInOutError.
    const bool failed = std::ferror(f) != 0;
    const int err = errno;
    std::fclose(f);
    if (failed) throw EInOutError("Cannot read file \"" + path + "\". " + ErrnoText(err));
    return data;
}

void WriteFileAtomic(const std::string& path, std::string_view bytes) { WriteFileAtomic(path, bytes, {}); }

void WriteFileAtomic(const std::string& path, std::string_view bytes, const TAtomicWriteOptions& options) {
    // The temporary file goes in the target's own folder, "." for a bare name, so the rename never
    // crosses file systems.
    const std::string folder = ExtractFileDir(path).empty() ? std::string(".") : ExtractFileDir(path);
    std::string temp;
    const int fd = CreateTemp(path, folder, options.TempPath, temp);
    if (fd < 0) ThrowCreateError(path, errno);
    // A file system without permission bits must not cost the user the file itself.
    static_cast<void>(::fchmod(fd, FinalMode(path, options)));
    // The flush is skipped when the write fails; errno is taken at once because close may
    // overwrite it.
    bool ok = WriteAllToFd(fd, bytes) && FlushFileToDisk(fd);
    int err = errno;
    // A close error replaces the error only when nothing failed before, so the first cause is the
    // one reported.
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && options.BeforeRename) {
        try {
            options.BeforeRename(temp);
        } catch (...) {
            ::unlink(temp.c_str());
            throw;
        }
    }
    // The rename is the commit point; until it succeeds, the old target is untouched.
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    // On any failure the temporary file is removed and the target keeps its old content.
    if (!ok) {
        ::unlink(temp.c_str());
        ThrowCreateError(path, err);
    }
    SyncFolder(folder);
}

bool IsReplaceTempName(std::string_view name) {
    constexpr std::size_t kRandom = 6;  // what mkstemp puts in place of "XXXXXX"
    // At least 9 bytes: '.', one name byte, '.', six random ones; e.g. ".a.Ab12Cd" passes, ".a.b"
    // fails. The byte 7 from the end must be the dot.
    if (name.size() < 2 + 1 + kRandom || name[0] != '.' || name[name.size() - kRandom - 1] != '.') return false;
    return std::all_of(name.end() - kRandom, name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

namespace {

// Device and inode identify a file regardless of its path; two paths to one file collapse to one
// map entry, the first path kept.
struct FileId {
    dev_t device;
    ino_t inode;
    bool operator<(const FileId& other) const {
        return device != other.device ? device < other.device : inode < other.inode;
    }
};

// The files that look stale: regular files of this user unchanged for maxAgeSeconds. Another
// user's file is left alone: a download of theirs at work cannot be seen from here.
std::map<FileId, std::string> StaleCandidates(const std::vector<std::string>& paths, int maxAgeSeconds) {
    std::map<FileId, std::string> candidates;
    const std::time_t bound = std::time(nullptr) - maxAgeSeconds;
    for (const std::string& path : paths) {
        struct stat st {};
        // lstat does not follow links, so a symbolic link under a temporary name is never regular
        // and is skipped.
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
        // A bound of 0 takes any age: the file system's time stamps are finer than time(), so a
        // file changed just now may look a moment younger than the clock.
        if (maxAgeSeconds > 0 && st.st_ctime > bound) continue;
        candidates.emplace(FileId{st.st_dev, st.st_ino}, path);
    }
    return candidates;
}

// Takes out of files those that some process holds open, looking through every process's
// descriptors that this user may see; false when the processes cannot be looked at (then
// none may be taken for unused).
bool DropFilesHeldOpen(std::map<FileId, std::string>& files) {
    DIR* processes = ::opendir("/proc");
    if (processes == nullptr) return false;
    while (const dirent* process = ::readdir(processes)) {
        if (files.empty()) break;
        // Only numeric entries of /proc are processes.
        if (process->d_name[0] < '0' || process->d_name[0] > '9') continue;
        const std::string fdFolder = std::string("/proc/") + process->d_name + "/fd";
        DIR* descriptors = ::opendir(fdFolder.c_str());
        if (descriptors == nullptr) continue;  // gone meanwhile, or another user's
        while (const dirent* descriptor = ::readdir(descriptors)) {
            struct stat st {};
            // stat on a descriptor link reaches the open file itself, giving the device and inode
            // that match a candidate.
            if (descriptor->d_name[0] == '.' || ::stat((fdFolder + "/" + descriptor->d_name).c_str(), &st) != 0)
                continue;
            files.erase(FileId{st.st_dev, st.st_ino});
        }
        ::closedir(descriptors);
    }
    ::closedir(processes);
    // True even when some processes' descriptors could not be read.
    return true;
}

int RemoveUnused(const std::vector<std::string>& paths, int maxAgeSeconds) {
    std::map<FileId, std::string> stale = StaleCandidates(paths, maxAgeSeconds);
    // Every writer of these files holds its file open while it writes it (a download for its
    // whole transfer), so an open one has a writer at work however old the clock makes it look:
    // a clock stepped ahead, a download helper that outlived its converter, a converter running
    // beside. The age still covers the moment between a writer's close and its rename.
    if (stale.empty() || !DropFilesHeldOpen(stale)) return 0;
    int removed = 0;
    for (const auto& [id, path] : stale) {
        struct stat st {};
        // Re-checking device and inode keeps a file that has been replaced under the same path
        // since the candidates were gathered.
        if (::lstat(path.c_str(), &st) == 0 && st.st_dev == id.device && st.st_ino == id.inode &&
            ::unlink(path.c_str()) == 0)
            ++removed;
    }
    return removed;
}

}  // namespace

// True only when that one path was removed.
bool RemoveStaleTempFile(const std::string& path, int maxAgeSeconds) { return RemoveUnused({path}, maxAgeSeconds) == 1; }

int RemoveStaleTempFiles(const std::string& folder, int maxAgeSeconds) {
    DIR* dir = ::opendir(folder.c_str());
    // An unreadable folder removes nothing and gives 0.
    if (dir == nullptr) return 0;
    std::vector<std::string> paths;
    while (const dirent* entry = ::readdir(dir))
        if (IsReplaceTempName(entry->d_name)) paths.push_back(JoinPath(folder, entry->d_name));
    ::closedir(dir);
    return RemoveUnused(paths, maxAgeSeconds);
}

// Read from the process status: umask() itself would have to change the mask for a moment,
// racing with other threads that create files.
unsigned NewFileMode() {
    // 022 stays when /proc cannot be read or has no Umask line. strtoul reads the octal text after
    // "Umask:", skipping blanks: 0027 gives 0666 & ~027 = 0640.
    mode_t mask = 022;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) {
            mask = static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
            break;
        }
    }
    return 0666 & ~mask;
}

bool WriteAllToFd(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        // A write cut short by a signal is retried.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of zero bytes counts as a failure, with EIO set so the caller still gets an
            // error number.
            if (n == 0) errno = EIO;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

namespace {
// Atomic, so the test hook may be set from a thread other than the writer's.
std::atomic<int> g_flushFailure{0};
}  // namespace

bool FlushFileToDisk(int fd) {
    // An injected error fails every flush before fsync runs, as a late-writing file system would.
    if (const int failure = g_flushFailure.load(); failure != 0) {
        errno = failure;
        return false;
    }
    return ::fsync(fd) == 0;
}

void SetFlushFailureForTests(int error) { g_flushFailure.store(error); }

}  // namespace vemra
