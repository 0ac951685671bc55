/*
 * Keeps up to four parsed hives, keyed by file path and root name, in a most-recently-used list
 * guarded by one mutex. ReadHiveFile stats the path and returns the kept parse while device,
 * inode, size and both file times still match. Otherwise it opens, reads and parses the file, and
 * keeps the result unless the file changed within a second of the clock reading.
 * RememberWrittenHive stores a hive this process has just written, so the next read needs no
 * parse. Each entry owns an open descriptor that Drop closes, whether the entry is replaced,
 * forgotten or evicted.
 */
#include "RegistryCache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <list>
#include <mutex>

namespace vemra {
namespace {

// A program uses the user's hive and one or two machine hives.
constexpr std::size_t kMaxEntries = 4;

// The entry owns fd: Drop is the only place that closes it.
struct Entry {
    std::string key;  // path and root name
    int fd = -1;      // the file as read or written, held so that its inode number stays its own
    struct stat st {};
    TCachedHive content;
};

std::mutex g_mutex;
// Keep pushes at the front and evicts from the back, so the entry read longest ago goes first.
std::list<Entry> g_entries;  // most recently used first
THiveReadHook g_readHook = nullptr;
THiveClock g_clock = nullptr;

// The same file parsed under two root names keeps two entries, since a parse holds only the keys
// of its root.
std::string KeyOf(const std::string& path, std::string_view rootName) { return path + '\n' + std::string(rootName); }

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool SameFile(const struct stat& a, const struct stat& b) {
    // All five must match; one differing nanosecond in either time counts as a change.
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size && SameTime(a.st_mtim, b.st_mtim) &&
           SameTime(a.st_ctim, b.st_ctim);
}

// Changed within the last second before now (or later): its times cannot tell a next change.
// The modification time may have been set back, or forward; the change time shows the change.
bool ChangedJustNow(const struct stat& st, const timespec& now) {
    // With mtime 100, ctime 101 and now 102, 101 + 1 >= 102, so the file is not kept; at now 103
    // it is.
    return std::max(st.st_mtim.tv_sec, st.st_ctim.tv_sec) + 1 >= now.tv_sec;
}

// Callers hold g_mutex.
void Drop(std::list<Entry>::iterator it) {
    if (it->fd >= 0) ::close(it->fd);
    g_entries.erase(it);
}

std::list<Entry>::iterator Find(const std::string& key) {
    for (auto it = g_entries.begin(); it != g_entries.end(); ++it)
        if (it->key == key) return it;
    return g_entries.end();
}

// Ownership of fd passes to the new entry; an older entry for the key is closed first.
void Keep(std::string key, int fd, const struct stat& st, const TCachedHive& content) {
    if (auto old = Find(key); old != g_entries.end()) Drop(old);
    g_entries.push_front(Entry{std::move(key), fd, st, content});
    while (g_entries.size() > kMaxEntries) Drop(std::prev(g_entries.end()));
}

// The whole file behind fd; false on a read error.
bool ReadAll(int fd, std::string& text) {
    char buf[65536];
    for (;;) {
        // Reads until end of file, retrying a read cut short by a signal.
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        text.append(buf, static_cast<std::size_t>(n));
    }
}

}  // namespace

std::optional<TCachedHive> ReadHiveFile(const std::string& path, std::string_view rootName, bool fresh) {
    const std::string key = KeyOf(path, rootName);
    const std::lock_guard lock(g_mutex);
    auto cached = Find(key);
    struct stat now {};
    // A file that cannot be statted is forgotten; errno is saved around Drop because close may
    // change it. A missing file reads as an empty hive.
    if (::stat(path.c_str(), &now) != 0) {
        const int error = errno;
        if (cached != g_entries.end()) Drop(cached);
        errno = error;
        if (error == ENOENT) return TCachedHive{};
        return std::nullopt;
    }
    // fresh skips a match; a hit moves the entry to the front.
    if (!fresh && cached != g_entries.end() && SameFile(cached->st, now)) {
        g_entries.splice(g_entries.begin(), g_entries, cached);
        return cached->content;
    }
    // Taken before the file is opened: a file changed after this reading has times at or past now
    // and is never kept.
    timespec clock {};
    if (g_clock != nullptr)
        clock = g_clock();
    else
        ::clock_gettime(CLOCK_REALTIME, &clock);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // The file may vanish between stat and open; that still reads as no file.
        if (errno == ENOENT) return TCachedHive{};
        return std::nullopt;
    }
    struct stat st {};
    std::string text;
    // The entry keeps fstat of the descriptor read, not the earlier stat, so its times describe
    // the text parsed.
    if (::fstat(fd, &st) != 0 || !ReadAll(fd, text)) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return std::nullopt;
    }
    if (g_readHook != nullptr) g_readHook(path);
    THiveReadReport report;
    TCachedHive content{ParseHive(text, rootName, &report), report.readable, report.empty};
    // An older entry for the key is dropped too, so the next read parses again.
    if (ChangedJustNow(st, clock)) {
        ::close(fd);
        if (auto stale = Find(key); stale != g_entries.end()) Drop(stale);
    } else {
        Keep(key, fd, st, content);
    }
    return content;
}

// Opens the path afresh so the entry holds the inode that now stands there; when that fails the
// key is forgotten and the next read goes to the disk.
void RememberWrittenHive(const std::string& path, std::string_view rootName, const TRegHive& hive) {
    const std::string key = KeyOf(path, rootName);
    const std::lock_guard lock(g_mutex);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        if (fd >= 0) ::close(fd);
        if (auto old = Find(key); old != g_entries.end()) Drop(old);
        return;
    }
    Keep(key, fd, st, TCachedHive{hive, true});
}

void SetHiveReadHook(THiveReadHook hook) {
    const std::lock_guard lock(g_mutex);
    g_readHook = hook;
}

void SetHiveClock(THiveClock clock) {
    const std::lock_guard lock(g_mutex);
    g_clock = clock;
}

}  // namespace vemra
