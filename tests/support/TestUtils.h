#pragma once
// Helpers the tests share: a temporary folder that cleans up after itself, environment
// variables set for one test, and plain file reads and writes for fixtures.

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vemra::test {

// A fresh folder "<prefix>-XXXXXX" in the temporary folder ($TMPDIR, else /tmp), removed with
// everything in it, also what a test left without permissions. Throws std::runtime_error
// when it cannot be made.
class TempFolder {
public:
    explicit TempFolder(std::string_view prefix = "vemra-test");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

private:
    std::string path_;
};

// Sets (a value) or unsets (nullopt) environment variables and, when it goes or on Restore,
// puts back what each one was before it was first named here.
class ScopedEnv {
public:
    ScopedEnv() = default;
    ScopedEnv(const std::string& name, const std::optional<std::string>& value) { Set(name, value); }
    ~ScopedEnv() { Restore(); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    void Set(const std::string& name, const std::optional<std::string>& value);
    void Unset(const std::string& name) { Set(name, std::nullopt); }
    // Remembers the variable as it is, for a test that changes it directly.
    void Preserve(const std::string& name);
    void Restore();

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Points every folder that the programs and libraries under test write to below root, so that
// a test run by root writes nothing of the user's or the machine's own: HOME (root itself),
// XDG_CONFIG_HOME (root/config), XDG_DATA_HOME (root/data), XDG_CACHE_HOME (root/cache),
// XDG_RUNTIME_DIR (root/run, made with mode 0700 as the system makes it), TMPDIR (root/tmp,
// made), VEMRA_REGISTRY_DIR (root/registry) and VEMRA_SYSTEM_ROOT (root/machine, not made: the
// machine-wide folders cannot be written until a test makes it). Throws std::runtime_error
// when a folder cannot be made.
void PointHomeAt(ScopedEnv& env, const std::string& root);

// Every test program starts pointed at a home of its own (PointHomeAt) in a fresh folder of
// the temporary folder it was given, removed when it ends; VEMRA_TEST_HOME names that folder.
// A test program started by another (a death test, a test on its own X server) keeps the
// home it inherits. This is that variable.
inline constexpr const char* kTestHomeVariable = "VEMRA_TEST_HOME";

// A text as a parametrised test's name shows it: in double quotes, control characters as
// \t, \r, \n or \xNN, cut after 40 characters with "..." and followed by its length.
std::string Quoted(std::string_view text);

// The file's bytes; "" when it cannot be read.
std::string ReadText(const std::string& path);
// Writes the bytes, making missing parent folders; throws std::runtime_error on failure.
void WriteText(const std::string& path, std::string_view bytes);
// The permission bits (07777) of a file; 0 when it does not exist.
mode_t FileMode(const std::string& path);
// The names in a folder, sorted; with recursive, every path below it relative to it.
std::vector<std::string> FolderEntries(const std::string& folder, bool recursive = false);

// False when file permissions do not bind this process (root with its capabilities): a
// file without permission bits can still be opened. Tests of unreadable or unwritable files
// skip then; scripts/test.sh runs them again without the capabilities.
bool PermissionsBind();

// The strings of a TStringList, in order (a template, so that the helpers need no library).
template <class List>
std::vector<std::string> Strings(const List& list) {
    std::vector<std::string> out;
    for (const auto& item : list) out.push_back(item.str);
    return out;
}

}  // namespace vemra::test
