/*
 * Implements the shared test helpers. TempFolder makes a unique folder with mkdtemp and removes it
 * when destroyed, retrying once after giving back owner permissions a test took away. ScopedEnv
 * records each variable's first value before changing it, and Restore puts those values back.
 * PointHomeAt uses a ScopedEnv to move the home and XDG folders below one root. The remaining
 * functions read, write and list fixture files, probe whether permission bits bind, and format
 * text for test names.
 */
#include "support/TestUtils.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace vemra::test {
namespace {

namespace fs = std::filesystem;

// Tests take permissions away to provoke errors; removal needs them back.
void RestoreOwnerPermissions(const fs::path& folder) {
    std::error_code ec;
    // The root gets its owner bits first, since the iterator cannot list a folder it may not read.
    // Errors are ignored so that the second remove_all still runs.
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ec);
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // Only folders need their bits back: removing an entry needs write and search permission
        // on its folder, not on the entry itself.
        if (it->is_directory(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
}

}  // namespace

TempFolder::TempFolder(std::string_view prefix) {
    // mkdtemp replaces the six X characters in place, so pattern ends up as the real path, e.g.
    // "/tmp/tests-a1B2c3".
    std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a folder like " + pattern);
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
    // The permission walk runs only when the plain removal failed.
    if (!ec) return;
    RestoreOwnerPermissions(path_);
    fs::remove_all(path_, ec);
}

void ScopedEnv::Set(const std::string& name, const std::optional<std::string>& value) {
    Preserve(name);
    if (value) ::setenv(name.c_str(), value->c_str(), 1);
    else ::unsetenv(name.c_str());
}

void ScopedEnv::Preserve(const std::string& name) {
    // Only the first value is kept, so Set("A", "1") then Set("A", "2") and Restore bring back
    // what A was before either call.
    if (std::any_of(saved_.begin(), saved_.end(), [&](const auto& s) { return s.first == name; })) return;
    const char* old = ::getenv(name.c_str());
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
}

void ScopedEnv::Restore() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        if (it->second) ::setenv(it->first.c_str(), it->second->c_str(), 1);
        else ::unsetenv(it->first.c_str());
    }
    // After clearing, the destructor's Restore following an explicit Restore changes nothing.
    saved_.clear();
}

void PointHomeAt(ScopedEnv& env, const std::string& root) {
    for (const char* name : {"run", "tmp"}) {
        const fs::path folder = fs::path(root) / name;
        std::error_code ec;
        fs::create_directories(folder, ec);
        // The default replace option sets exactly 0700, even on a folder that already existed with
        // other bits.
        if (!ec) fs::permissions(folder, fs::perms::owner_all, ec);
        if (ec) throw std::runtime_error("cannot make " + folder.string() + ": " + ec.message());
    }
    env.Set("HOME", root);
    env.Set("XDG_CONFIG_HOME", root + "/config");
    env.Set("XDG_DATA_HOME", root + "/data");
    env.Set("XDG_CACHE_HOME", root + "/cache");
    env.Set("XDG_RUNTIME_DIR", root + "/run");
    env.Set("TMPDIR", root + "/tmp");
    env.Set("VEMRA_REGISTRY_DIR", root + "/registry");
    env.Set("VEMRA_SYSTEM_ROOT", root + "/machine");
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteText(const std::string& path, std::string_view bytes) {
    const fs::path parent = fs::path(path).parent_path();
    std::error_code ec;
    if (!parent.empty()) fs::create_directories(parent, ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing before the check makes an error that only shows when the buffer is flushed throw
    // too.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path);
}

mode_t FileMode(const std::string& path) {
    struct stat st {};
    // Masking drops the file type bits. A missing file reads as 0, the same as a file with no bits
    // set.
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

std::vector<std::string> FolderEntries(const std::string& folder, bool recursive) {
    std::vector<std::string> names;
    if (recursive) {
        // Walks to every depth, giving e.g. "a" and "a/b.txt". Both iterators throw
        // filesystem_error when the folder is missing.
        for (const auto& e : fs::recursive_directory_iterator(folder))
            names.push_back(e.path().lexically_relative(folder).string());
    } else {
        for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool PermissionsBind() {
    // Runs once per process; later calls return the stored answer.
    static const bool bind = [] {
        const TempFolder folder("vemra-permissions");
        const std::string probe = folder / "probe";
        WriteText(probe, "x");
        ::chmod(probe.c_str(), 0);
        const int reading = ::open(probe.c_str(), O_RDONLY | O_CLOEXEC);
        const int writing = ::open(probe.c_str(), O_WRONLY | O_CLOEXEC);
        if (reading >= 0) ::close(reading);
        if (writing >= 0) ::close(writing);
        // Permissions bind only when both opens fail.
        return reading < 0 && writing < 0;
    }();
    return bind;
}

std::string Quoted(std::string_view text) {
    constexpr std::size_t Shown = 40;
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size() && i < Shown; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\t') out += "\\t";
        else if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n";
        else if (c < 0x20 || c == 0x7F) {
            static constexpr char Hex[] = "0123456789ABCDEF";
            out += "\\x";
            out += Hex[c >> 4];
            out += Hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
    // The dots go before the closing quote: a 50-byte text gives its first 40 characters quoted
    // with "..." at the end, then " of 50 bytes".
    if (text.size() > Shown) out.insert(out.size() - 1, "...").append(" of " + std::to_string(text.size()) + " bytes");
    return out;
}

}  // namespace vemra::test
