/*
 * Tests the platform layer: the name, architecture and folder helpers, the version record search
 * in binaries, VersionToInt and the shell error table, and ShellOpen driven through a script named
 * xdg-open placed first on PATH. They also cover the special folder lookup under XDG variables,
 * wildcard listing, copying with mode and time, saving resources from a module or the program, and
 * desktop shortcuts. Each test gets its own TempFolder, and fixtures that change the environment
 * hold a ScopedEnv, so nothing leaks between tests. Two switches are process-wide: the injected
 * flush failure and the working directory. Each test that sets one puts it back before its checks.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "SysCaller.h"
#include "SysWinCore.h"
#include "platform/FileVersion.h"
#include "platform/Registry.h"
#include "rtl/SysUtils.h"
#include "support/TestUtils.h"

// The program's own resources, looked up the same way as a module's.
extern "C" __attribute__((visibility("default"))) int vemra_resource_lookup(
    const char* name, const unsigned char** data, std::size_t* size) {
    // Static storage keeps the pointer handed out through data valid after the call returns;
    // sizeof counts all five bytes, the NUL included.
    static const unsigned char kSelf[] = {'o', 'w', 'n', 0, '!'};
    // Any other name reports 0 and leaves data and size untouched, which is how a resource missing
    // from the program is seen.
    if (std::string_view(name) != "SELF") return 0;
    *data = kSelf;
    *size = sizeof kSelf;
    // Only a nonzero result tells the caller that data and size were filled.
    return 1;
}

namespace vemra {
namespace {

namespace fs = std::filesystem;

using test::FolderEntries;
using test::ScopedEnv;
using test::TempFolder;
using test::WriteText;

// ListFiles gives no fixed order, so results are sorted before they are compared with a literal
// list.
std::vector<std::string> Sorted(const TStringList& list) {
    std::vector<std::string> v = test::Strings(list);
    std::sort(v.begin(), v.end());
    return v;
}

// ---- SysWinCore ----

TEST(SysWinCore, FileBaseNameDropsFolderAndExtension) {
    // Only the last extension is dropped, so "archive.tar.gz" keeps ".tar", and a dot inside a
    // folder name ("v.1") does not count.
    EXPECT_EQ(FileBaseName("/home/u/Desktop/Vemra.desktop"), "Vemra");
    EXPECT_EQ(FileBaseName("/opt/v.1/vemra"), "vemra");
    EXPECT_EQ(FileBaseName("archive.tar.gz"), "archive.tar");
}

// The expected architecture is read from uname, so the test follows whichever machine runs it and
// checks only the two machine names it knows.
TEST(SysWinCore, ArchitectureComesFromTheMachine) {
    utsname u{};
    ASSERT_EQ(uname(&u), 0);
    std::string machine = u.machine;
    TSystemInfo info;
    EXPECT_TRUE(GetNativeSystemInfoSafe(info));
    if (machine == "x86_64") {
        EXPECT_EQ(info.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_AMD64);
    } else if (machine == "aarch64") {
        EXPECT_EQ(info.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_ARM64);
    }
    if (machine == "x86_64" || machine == "aarch64") {
        EXPECT_TRUE(IsWindows64());
    }
    // RegistryView has to agree with IsWindows64 on every machine, whatever its architecture.
    EXPECT_EQ(RegistryView, IsWindows64() ? KEY_WOW64_64KEY : KEY_WOW64_32KEY);
}

TEST(SysWinCore, FolderGlobalsAreFilledAtStart) {
    EXPECT_EQ(WindowsDir, "/usr/share");
    ASSERT_FALSE(TempDir.empty());
    // TempDir carries no trailing slash unless it is the root itself.
    EXPECT_TRUE(TempDir == "/" || TempDir.back() != '/');
}

TEST(FileVersion, OwnExecutableCarriesTheProjectVersion) {
    // The test binary is built with the project's version record, so reading its own executable
    // through /proc must give back the configured text.
    EXPECT_EQ(GetFileVersionText("/proc/self/exe"), VEMRA_VERSION_TEXT);
}

TEST(FileVersion, OtherFilesHaveNone) {
    TempFolder tmp;
    // A module without a record, a library holding only the bare marker, a missing path, a folder
    // and a plain text file all give "", never an error.
    EXPECT_EQ(GetFileVersionText(VEMRA_TEST_RESOURCE_MODULE), "");  // a library built without one
    EXPECT_EQ(GetFileVersionText(VEMRA_TEST_FOUNDATION_LIBRARY), "");  // holds only the reader's marker
    EXPECT_EQ(GetFileVersionText(tmp / "missing"), "");
    EXPECT_EQ(GetFileVersionText(tmp.path()), "");
    WriteText(tmp / "plain.txt", "no record here");
    EXPECT_EQ(GetFileVersionText(tmp / "plain.txt"), "");
}

// The test's records are put together at run time: a whole one written here as a literal
// would be a record of this very executable.
const std::string kMarker(platform::kFileVersionMarker);

// A record is the marker followed by exactly four dot-separated decimal parts, each 0..65535,
// ended by a NUL. Leading zeros are dropped ("01.002" reads as 1.2), and any other shape yields
// "".
TEST(FileVersion, RecordsAreReadStrictly) {
    TempFolder tmp;
    const std::string& m = kMarker;
    using namespace std::string_literals;
    struct Case {
        std::string bytes;
        std::string expected;
    } cases[] = {
        {"junk" + m + "1.2.3.4\0tail"s, "1.2.3.4"},
        {m + "01.002.3.65535\0"s, "1.2.3.65535"},
        {m + "\0"s + m + "9.8.7.6\0"s, "9.8.7.6"},  // a bare marker before the record is skipped
        {m + "1.2.3\0"s, ""},
        {m + "1.2.3.4.5\0"s, ""},
        {m + "1.2.3.65536\0"s, ""},
        {m + "1.2.3.4"s, ""},  // not ended by a NUL
        {m + "1.a.3.4\0"s, ""},
    };
    for (const Case& c : cases) {
        WriteText(tmp / "f.bin", c.bytes);
        // Streaming the raw bytes on failure shows which case broke.
        EXPECT_EQ(GetFileVersionText(tmp / "f.bin"), c.expected) << c.bytes;
    }
}

// Each offset puts the record so that the marker, the version text or its NUL straddles a
// 65536-byte boundary. The last offset does this at the end of the third such block, so a record
// split between two reads must still be found.
TEST(FileVersion, RecordAcrossChunkBoundaries) {
    TempFolder tmp;
    using namespace std::string_literals;
    const std::string record = kMarker + "4.3.2.1\0"s;
    for (std::size_t at : {65536 - 10, 65536 - 19, 65536 - 22, 65536 + 3, 3 * 65536 - 1}) {
        std::string bytes(at, 'x');
        // Trailing bytes after the NUL make sure the search stops at the record rather than at the
        // end of the file.
        bytes += record + std::string(100, 'y');
        WriteText(tmp / "big.bin", bytes);
        EXPECT_EQ(GetFileVersionText(tmp / "big.bin"), "4.3.2.1") << at;
    }
}

// ---- VersionToInt, RaiseShellError ----

TEST(VersionToInt, PacksUpToFourBytes) {
    // Each part fills one byte, the first at the top, and only its low byte is kept: 300 becomes
    // 0x2C (300 - 256 = 44) and -1 becomes 0xFF. Missing parts are 0, parts past the fourth are
    // ignored, and "$10" and "0x20" both read as hexadecimal.
    struct Case {
        const char* text;
        std::uint32_t expected;
    } cases[] = {
        {"9.3.1.1", 0x09030101u},
        {"9.3", 0x09030000u},
        {"1.2.3.4.5", 0x01020304u},
        {"300.1.1.1", 0x2C010101u},
        {"", 0u},
        {"1.x.3.4", 0x01000000u},        // reading stops at the first part that is no number
        {"$10.0x20.3.4", 0x10200304u},    // the class library's integer syntax
        {"-1.0.0.0", 0xFF000000u},
        // After each '.' only 20 characters are kept: here the '.' or the "3" is cut off.
        {"1.00000000000000000002.3", 0x01000000u},
        {"1.0000000000000000002.3", 0x01020000u},
        {"1.00000000000000002.3", 0x01020300u},
    };
    for (const Case& c : cases) EXPECT_EQ(VersionToInt(c.text), c.expected) << c.text;
}

// Returns the raised message, or "(none)" when the call returns without throwing, so both outcomes
// compare as strings.
std::string ShellErrorText(int code) {
    try {
        RaiseShellError(code);
    } catch (const Exception& e) {
        return e.Message();
    }
    return "(none)";
}

// Every code from -1 to 40 is tried. The thirteen codes in the table must raise exactly their
// text, and every code in between must raise nothing.
TEST(RaiseShellError, TableCodesRaiseTheirTextOthersNothing) {
    const std::map<int, std::string> table = {
        {0, "The operating system is out of memory or resources."},
        {2, "The specified file was not found."},
        {3, "The specified path was not found."},
        {5, "The operating system denied access to the specified file."},
        {8, "There was not enough memory to complete the operation."},
        {11, "The .EXE file is invalid (non-Win32 .EXE or error in .EXE image)."},
        {26, "A sharing violation occurred."},
        {27, "The filename association is incomplete or invalid."},
        {28, "The DDE transaction could not be completed because the request timed out."},
        {29, "The DDE transaction failed."},
        {30, "The DDE transaction could not be completed because other DDE transactions were being processed."},
        {31, "There is no application associated with the given filename extension."},
        {32, "The specified dynamic-link library was not found."},
    };
    for (int code = -1; code <= 40; ++code) {
        auto it = table.find(code);
        EXPECT_EQ(ShellErrorText(code), it == table.end() ? "(none)" : it->second) << code;
    }
}

// ---- ShellOpen with a stand-in xdg-open ----

class ShellOpenTest : public ::testing::Test {
protected:
    // PATH starts with the test's own bin folder, so the script installed there is found before
    // any real opener. The FAKE_OPENER_* variables tell the script where to write its arguments
    // and pid and which exit code to use.
    void SetUp() override {
        bin_ = tmp_ / "bin";
        fs::create_directories(bin_);
        env_.Set("PATH", bin_ + ":/usr/bin:/bin");
        env_.Set("FAKE_OPENER_ARGS", tmp_ / "args");
        env_.Set("FAKE_OPENER_PID", tmp_ / "pid");
        env_.Set("FAKE_OPENER_EXIT", "0");
    }
    // The opener records its arguments one per line, then exits or keeps running.
    void InstallOpener(bool keepRunning = false) {
        // The script records its pid and then its arguments one per line. Quoting "$@" keeps an
        // argument containing spaces or shell characters as one line.
        std::string script =
            "#!/bin/sh\n"
            "echo $$ > \"$FAKE_OPENER_PID\"\n"
            "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$FAKE_OPENER_ARGS\"\n";
        // exec replaces the shell, so the recorded pid is the sleeping process the test later
        // kills. Its standard streams are detached from the test's.
        script += keepRunning ? "exec sleep 30 </dev/null >/dev/null 2>&1\n" : "exit $FAKE_OPENER_EXIT\n";
        WriteText(bin_ + "/xdg-open", script);
        // Without the execute bit the script would not count as an installed opener.
        chmod((bin_ + "/xdg-open").c_str(), 0755);
    }
    std::vector<std::string> OpenerArgs() const {
        // The args file exists only if the script ran, so "(not run)" tells a skipped opener apart
        // from one run with no arguments.
        if (!FileExists(tmp_ / "args")) return {"(not run)"};
        return SplitLines(ReadFileBytes(tmp_ / "args"));
    }
    // Returns "" when ShellOpen succeeds, otherwise the message of the raised Exception.
    std::string OpenError(const std::string& target, const std::string& params = {}) {
        try {
            ShellOpen(target, params);
        } catch (const Exception& e) {
            return e.Message();
        }
        return "";
    }

    TempFolder tmp_;
    ScopedEnv env_;
    std::string bin_;
};

// 33 is the value ShellOpen returns once the opener has started, one above the highest shell error
// code in the table. The parameters go to the opener as one separate argument and are not split by
// the shell.
TEST_F(ShellOpenTest, OpensFilesAndAddressesWithSeparateArguments) {
    InstallOpener();
    WriteText(tmp_ / "my log.txt", "x");
    EXPECT_EQ(ShellOpen(tmp_ / "my log.txt", ""), 33);
    EXPECT_EQ(OpenerArgs(), (std::vector<std::string>{tmp_ / "my log.txt"}));

    // The query holds '&', '$' and ';', which must reach the opener untouched, so no shell
    // expansion happens on the way.
    EXPECT_EQ(ShellOpen("https://example.org/q?a=1&b=$HOME;x", "two words"), 33);
    EXPECT_EQ(OpenerArgs(), (std::vector<std::string>{"https://example.org/q?a=1&b=$HOME;x", "two words"}));
}

TEST_F(ShellOpenTest, RelativeNameStartingWithDashIsNoOption) {
    InstallOpener();
    // The working directory is process-wide, so it is put back before any check runs.
    std::string old = fs::current_path().string();
    fs::current_path(tmp_.path());
    WriteText(tmp_ / "-h", "x");
    int result = ShellOpen("-h", "");
    fs::current_path(old);
    EXPECT_EQ(result, 33);
    // The relative name is prefixed with "./" so the opener cannot read "-h" as an option.
    EXPECT_EQ(OpenerArgs(), (std::vector<std::string>{"./-h"}));
}

// Existence is checked before the opener runs. A missing file and a missing parent folder give
// different codes, and "" counts as a missing file.
TEST_F(ShellOpenTest, MissingTargetsAreReportedWithoutRunningTheOpener) {
    InstallOpener();
    EXPECT_EQ(OpenError(tmp_ / "none.txt"), "The specified file was not found.");
    EXPECT_EQ(OpenError(tmp_ / "nofolder/none.txt"), "The specified path was not found.");
    EXPECT_EQ(OpenError(""), "The specified file was not found.");
    EXPECT_EQ(OpenerArgs(), (std::vector<std::string>{"(not run)"}));
}

TEST_F(ShellOpenTest, UnreadableFileIsAccessDenied) {
    // The test needs the process to be denied by mode 000, which does not hold for every user.
    if (!test::PermissionsBind()) GTEST_SKIP() << "permissions do not bind this process";
    InstallOpener();
    WriteText(tmp_ / "secret", "x");
    chmod((tmp_ / "secret").c_str(), 0);
    EXPECT_EQ(OpenError(tmp_ / "secret"), "The operating system denied access to the specified file.");
}

// Each opener exit code is mapped to a shell error text; both 3 and 4 mean no associated
// application.
TEST_F(ShellOpenTest, OpenerFailuresMapOntoShellCodes) {
    InstallOpener();
    const std::map<std::string, std::string> byExit = {
        {"1", "The filename association is incomplete or invalid."},
        {"2", "The specified file was not found."},
        {"3", "There is no application associated with the given filename extension."},
        {"4", "There is no application associated with the given filename extension."},
    };
    for (const auto& [code, text] : byExit) {
        env_.Set("FAKE_OPENER_EXIT", code);
        EXPECT_EQ(OpenError("https://example.org/"), text) << code;
    }
}

// The bin folder holds no script here, so no xdg-open can be found on PATH.
TEST_F(ShellOpenTest, NoOpenerInstalled) {
    env_.Set("PATH", bin_);
    EXPECT_EQ(OpenError("https://example.org/"),
              "There is no application associated with the given filename extension.");
}

// The opener sleeps for 30 seconds, yet ShellOpen must return well within 20. The sleeping process
// is then killed by its recorded pid so it does not outlive the test.
TEST_F(ShellOpenTest, OpenerThatKeepsRunningCountsAsStarted) {
    InstallOpener(true);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ShellOpen("https://example.org/", ""), 33);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    std::string pid = Trim(ReadFileBytes(tmp_ / "pid"));
    ASSERT_FALSE(pid.empty());
    kill(static_cast<pid_t>(std::stol(pid)), SIGTERM);
}

// ---- folders ----

class FolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // XDG_DATA_HOME and TMPDIR are given trailing slashes on purpose, so the tests can see
        // that the results come back without them.
        env_.Set("HOME", tmp_ / "home");
        env_.Set("XDG_CONFIG_HOME", tmp_ / "config");
        env_.Set("XDG_DATA_HOME", tmp_ / "data/");
        env_.Set("TMPDIR", tmp_ / "tmp/");
    }
    TempFolder tmp_;
    ScopedEnv env_;
};

// With no user-dirs.dirs the defaults sit under HOME. Once the file exists, its $HOME is expanded,
// the trailing slash is dropped and an absolute path is taken as it stands.
TEST_F(FolderTest, UserFoldersFollowXdgWithoutTrailingSlash) {
    EXPECT_EQ(GetSpecialFolder(1), tmp_ / "home/Desktop");
    EXPECT_EQ(GetSpecialFolder(9), tmp_ / "home/Documents");
    WriteText(tmp_ / "config/user-dirs.dirs",
              "# written by xdg-user-dirs-update\n"
              "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch/\"\n"
              "XDG_DOCUMENTS_DIR=\"/srv/my docs\"\n"
              "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n");
    EXPECT_EQ(GetSpecialFolder(1), tmp_ / "home/Schreibtisch");
    EXPECT_EQ(GetSpecialFolder(9), "/srv/my docs");
    EXPECT_EQ(GetSpecialFolder(2), tmp_ / "data");
    EXPECT_EQ(GetSpecialFolder(3), tmp_ / "data/applications");
    EXPECT_EQ(GetSpecialFolder(4), tmp_ / "config/autostart");
    EXPECT_EQ(GetSpecialFolder(12), tmp_ / "tmp");
}

// A relative XDG base is treated like an unset one, so both fall back to the folders under HOME
// (.local/share and .config).
TEST_F(FolderTest, RelativeXdgBaseIsIgnored) {
    env_.Set("XDG_DATA_HOME", "relative/data");
    env_.Unset("XDG_CONFIG_HOME");
    EXPECT_EQ(GetSpecialFolder(2), tmp_ / "home/.local/share");
    EXPECT_EQ(GetSpecialFolder(4), tmp_ / "home/.config/autostart");
}

// VEMRA_SYSTEM_ROOT has a trailing slash, which must not double up in the joined paths. Kinds 5
// and 7 both resolve to the same applications folder.
TEST_F(FolderTest, MachineFoldersLieUnderTheSystemRootWhenWritable) {
    ForceDirectories(tmp_ / "sys");
    env_.Set("VEMRA_SYSTEM_ROOT", tmp_ / "sys/");
    EXPECT_EQ(GetSpecialFolder(0), tmp_ / "sys/opt");
    EXPECT_EQ(GetSpecialFolder(5), tmp_ / "sys/usr/local/share/applications");
    EXPECT_EQ(GetSpecialFolder(6), tmp_ / "sys/var/lib");
    EXPECT_EQ(GetSpecialFolder(7), tmp_ / "sys/usr/local/share/applications");
    EXPECT_EQ(GetSpecialFolder(8), tmp_ / "sys/etc/xdg/autostart");
}

// When the system root does not exist, each machine folder turns into a user folder: kind 0 into
// HOME/.local/opt and kinds 5 to 8 into what kinds 1, 9, 3 and 4 give.
TEST_F(FolderTest, MachineFoldersFallBackToTheUsersWhereTheyCannotBeWritten) {
    env_.Set("VEMRA_SYSTEM_ROOT", tmp_ / "no-such-machine");
    EXPECT_EQ(GetSpecialFolder(0), tmp_ / "home/.local/opt");
    EXPECT_EQ(GetSpecialFolder(5), GetSpecialFolder(1));
    EXPECT_EQ(GetSpecialFolder(6), GetSpecialFolder(9));
    EXPECT_EQ(GetSpecialFolder(7), GetSpecialFolder(3));
    EXPECT_EQ(GetSpecialFolder(8), GetSpecialFolder(4));
}

TEST_F(FolderTest, FixedFoldersAndSystemDirs) {
    EXPECT_EQ(GetSpecialFolder(10), "/usr/share");
    EXPECT_EQ(GetSpecialFolder(11), "/usr/lib");
    EXPECT_EQ(GetSystemDir(0), "/usr/share");
    EXPECT_EQ(GetSystemDir(1), "/usr/lib");
    EXPECT_EQ(GetSystemDir(2), tmp_ / "tmp");
    // Without TMPDIR the temporary folder is "/tmp".
    env_.Unset("TMPDIR");
    EXPECT_EQ(GetSpecialFolder(12), "/tmp");
}

// The bool form returns false for an unknown kind and leaves its output untouched, while the
// string form returns "". Kind 12 shows that a known kind does overwrite the output.
TEST_F(FolderTest, KindsOutsideTheTableLeaveTheResultUntouched) {
    for (int kind : {-1, 13, 100}) {
        std::string folder = "before";
        EXPECT_FALSE(GetSpecialFolder(kind, folder));
        EXPECT_EQ(folder, "before");
        EXPECT_EQ(GetSpecialFolder(kind), "");
    }
    std::string folder = "before";
    EXPECT_TRUE(GetSpecialFolder(12, folder));
    EXPECT_EQ(folder, tmp_ / "tmp");
}

// ---- ListFiles ----

TEST(ListFiles, MatchesNamesInTheFolderAndHidesDotNames) {
    TempFolder tmp;
    for (const char* name : {"2024.01.05-ECB.vmr", "2024.01.06-ECB.vmr", "2024.02.01-ECB.VMR", ".2024.01.07.vmr",
                             "notes.txt"})
        WriteText(tmp / name, "x");
    // A folder whose name matches the pattern is listed as well, as "old.vmr" shows below.
    fs::create_directories(tmp / "old.vmr");

    EXPECT_EQ(Sorted(*ListFiles(tmp / "2024.01.*.vmr")),
              (std::vector<std::string>{"2024.01.05-ECB.vmr", "2024.01.06-ECB.vmr"}));
    // "*.vmr" also matches the ".VMR" name, so matching ignores case. The dot file stays hidden
    // even though it matches.
    EXPECT_EQ(Sorted(*ListFiles(tmp / "*.vmr")),
              (std::vector<std::string>{"2024.01.05-ECB.vmr", "2024.01.06-ECB.vmr", "2024.02.01-ECB.VMR", "old.vmr"}));
    EXPECT_EQ(Sorted(*ListFiles(tmp / "notes.tx?")), (std::vector<std::string>{"notes.txt"}));
    // Four visible files plus the "old.vmr" folder make 5.
    EXPECT_EQ(Sorted(*ListFiles(tmp / "*")).size(), 5u);  // neither ".", ".." nor the dot file
}

TEST(ListFiles, NothingMatchingGivesAnEmptyList) {
    TempFolder tmp;
    // A folder with no match and a folder that does not exist both give an empty list, never a
    // null pointer.
    auto none = ListFiles(tmp / "*.vpl");
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->Count(), 0);
    auto missing = ListFiles(tmp / "no/such/folder/*.vpl");
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->Count(), 0);
}

// ---- CopyFileTo ----

TEST(CopyFileTo, CopiesContentsModeAndTimeAndHonoursTheFlag) {
    TempFolder tmp;
    // The contents hold a NUL, so the copy has to be byte-exact rather than stop at a string end.
    WriteText(tmp / "src.vpl", std::string("pack\0age", 8));
    chmod((tmp / "src.vpl").c_str(), 0640);
    // The time is set 48 hours back, so a copy stamped with the current time would fail the
    // comparison below.
    fs::last_write_time(tmp / "src.vpl", fs::file_time_type::clock::now() - std::chrono::hours(48));

    // With the flag true, copying fails if the destination exists; here it does not exist yet, so
    // the copy succeeds.
    ASSERT_TRUE(CopyFileTo(tmp / "src.vpl", tmp / "dst.vpl", true));
    EXPECT_EQ(ReadFileBytes(tmp / "dst.vpl"), std::string("pack\0age", 8));
    EXPECT_EQ(fs::status(tmp / "dst.vpl").permissions(), fs::status(tmp / "src.vpl").permissions());
    EXPECT_EQ(fs::last_write_time(tmp / "dst.vpl"), fs::last_write_time(tmp / "src.vpl"));

    WriteText(tmp / "src.vpl", "newer");
    // The destination now exists, so the flag makes the copy fail and the old bytes stay.
    EXPECT_FALSE(CopyFileTo(tmp / "src.vpl", tmp / "dst.vpl", true));
    EXPECT_EQ(ReadFileBytes(tmp / "dst.vpl"), std::string("pack\0age", 8));
    EXPECT_TRUE(CopyFileTo(tmp / "src.vpl", tmp / "dst.vpl", false));
    EXPECT_EQ(ReadFileBytes(tmp / "dst.vpl"), "newer");
    // Only the two named files remain, so no temporary file is left behind by the copy.
    EXPECT_EQ(FolderEntries(tmp.path()), (std::vector<std::string>{"dst.vpl", "src.vpl"}));  // no leftovers
}

TEST(CopyFileTo, FailsOnReadOnlyDestinationAndMissingParts) {
    TempFolder tmp;
    WriteText(tmp / "src", "new");
    WriteText(tmp / "ro", "old");
    chmod((tmp / "ro").c_str(), 0444);
    // A read-only destination is not replaced, even though a new file could be put in its place.
    EXPECT_FALSE(CopyFileTo(tmp / "src", tmp / "ro", false));
    EXPECT_EQ(ReadFileBytes(tmp / "ro"), "old");
    EXPECT_FALSE(CopyFileTo(tmp / "missing", tmp / "x", false));
    EXPECT_FALSE(CopyFileTo(tmp / "src", tmp / "no/folder/x", false));
    EXPECT_FALSE(FileExists(tmp / "x"));
}

TEST(CopyFileTo, AFlushThatFailsLeavesTheOldCopy) {
    TempFolder tmp;
    WriteText(tmp / "src", "new");
    WriteText(tmp / "dst", "old");
    // The injected failure is process-wide, so it is cleared right after the call, before any
    // check.
    SetFlushFailureForTests(ENOSPC);
    const bool copied = CopyFileTo(tmp / "src", tmp / "dst", false);
    SetFlushFailureForTests(0);
    EXPECT_FALSE(copied);
    EXPECT_EQ(ReadFileBytes(tmp / "dst"), "old");
    EXPECT_EQ(FolderEntries(tmp.path()), (std::vector<std::string>{"dst", "src"}));
}

// ---- SaveResourceToFile ----

class ResourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // RTLD_NOW resolves every symbol at load time, so a broken module fails here in SetUp
        // rather than midway through a test.
        module_ = dlopen(VEMRA_TEST_RESOURCE_MODULE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(module_, nullptr) << dlerror();
    }
    void TearDown() override {
        // module_ stays null when SetUp failed, so it is closed only when the load worked.
        if (module_) dlclose(module_);
    }
    TempFolder tmp_;
    HMODULE module_ = nullptr;
};

TEST_F(ResourceTest, WritesTheBytesMakingTheFolderAndReplacingTheFile) {
    // The resource bytes include a NUL and a byte above 0x7F, so the length 10 must be given
    // explicitly.
    const std::string lic("{\\rtf1\0\xFF}\n", 10);
    // The missing folders a/b are created on the way.
    SaveResourceToFile("LIC", tmp_ / "a/b/license.rtf", module_);
    EXPECT_EQ(ReadFileBytes(tmp_ / "a/b/license.rtf"), lic);

    // The old file is longer than the resource, so any leftover tail would show.
    WriteText(tmp_ / "old.rtf", "a longer old text that must go");
    SaveResourceToFile("LIC", tmp_ / "old.rtf", module_);
    EXPECT_EQ(ReadFileBytes(tmp_ / "old.rtf"), lic);

    // An empty resource still creates a file of size 0.
    SaveResourceToFile("EMPTY", tmp_ / "empty.bin", module_);
    EXPECT_EQ(ReadFileBytes(tmp_ / "empty.bin"), "");
}

TEST_F(ResourceTest, MissingResourceRaisesAndKeepsTheFile) {
    WriteText(tmp_ / "keep.bin", "old");
    try {
        // When the name is not found, the target file is not touched at all.
        SaveResourceToFile("NOPE", tmp_ / "keep.bin", module_);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Resource NOPE not found");
    }
    EXPECT_EQ(ReadFileBytes(tmp_ / "keep.bin"), "old");
    // SELF exists only in the executable, so a lookup in the module does not fall back to the
    // program.
    EXPECT_THROW(SaveResourceToFile("SELF", tmp_ / "x", module_), Exception);  // not the module's
}

TEST_F(ResourceTest, NoModuleMeansTheProgramItself) {
    // Without a module, the lookup goes through the program's own vemra_resource_lookup.
    SaveResourceToFile("SELF", tmp_ / "self.bin");
    EXPECT_EQ(ReadFileBytes(tmp_ / "self.bin"), std::string("own\0!", 5));
    EXPECT_THROW(SaveResourceToFile("LIC", tmp_ / "lic.bin"), Exception);
}

// Programs started together each lay out the same files: one that reads a file while another
// replaces it finds the old file or the new one, never none.
TEST_F(ResourceTest, AFileBeingReplacedIsNeverMissingForAReader) {
    // A reader thread polls the path while the main thread rewrites it 200 times. missing stays 0
    // only if each rewrite replaces the file in one step instead of deleting it and writing it
    // again.
    const std::string file = tmp_ / "license.rtf";
    SaveResourceToFile("LIC", file, module_);
    std::atomic<bool> done{false};
    std::atomic<int> missing{0};
    std::thread reader([&] {
        while (!done) {
            if (::access(file.c_str(), F_OK) != 0) ++missing;
        }
    });
    for (int i = 0; i < 200; ++i) SaveResourceToFile("LIC", file, module_);
    // done is set only after the last rewrite, so the reader covers all of them before it is
    // joined.
    done = true;
    reader.join();
    EXPECT_EQ(missing, 0);
}

// A file replaced because it could not be read (a language file of mode 000) is readable after.
TEST_F(ResourceTest, AReplacedFileGetsTheModeOfANewFile) {
    const std::string file = tmp_ / "license.rtf";
    // Mode 000 makes the old file unreadable.
    WriteText(file, "old");
    ::chmod(file.c_str(), 0);
    SaveResourceToFile("LIC", file, module_);
    // The old mode 000 is not carried over; the result compares the permission bits alone with
    // what NewFileMode gives.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, static_cast<fs::perms>(NewFileMode()));
}

TEST_F(ResourceTest, UnwritableTargetRaises) {
    WriteText(tmp_ / "file", "x");
    // A regular file stands where a folder is needed, so the folder cannot be created and an
    // Exception is raised.
    EXPECT_THROW(SaveResourceToFile("LIC", tmp_ / "file/below.bin", module_), Exception);
}

// ---- CreateShortcut ----

TEST(CreateShortcut, WritesAnExecutableDesktopEntry) {
    TempFolder tmp;
    // ".desktop" is appended to the given name, and the missing menu folders are created.
    CreateShortcut(tmp / "menu/Vemra/Vemra", "/opt/Vemra/vemra", "");
    std::string path = tmp / "menu/Vemra/Vemra.desktop";
    // Name= is the file's base name and Path= is the target's folder. The target is quoted in
    // Exec= and is followed by the parameters, which here are empty.
    EXPECT_EQ(ReadFileBytes(path),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Vemra\n"
              "Exec=\"/opt/Vemra/vemra\"\n"
              "Path=/opt/Vemra\n");
    // The owner-execute bit must be set on the written entry.
    EXPECT_NE(fs::status(path).permissions() & fs::perms::owner_exec, fs::perms::none);
}

TEST(CreateShortcut, QuotesTheTargetAndEscapesValues) {
    TempFolder tmp;
    // Inside the quoted Exec value, '"', '$' and '\' are first escaped with a backslash, and then
    // every backslash is doubled again. So '"' ends up as \\" and '\' as four backslashes. '%' in
    // the parameters becomes %%, and Path= is written without escaping.
    CreateShortcut(tmp / "Uninstall Vemra", "/opt/My \"Apps\"/vemra$1\\x", "--remove 100%");
    EXPECT_EQ(ReadFileBytes(tmp / "Uninstall Vemra.desktop"),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Uninstall Vemra\n"
              "Exec=\"/opt/My \\\\\"Apps\\\\\"/vemra\\\\$1\\\\\\\\x\" --remove 100%%\n"
              "Path=/opt/My \"Apps\"\n");
}

TEST(CreateShortcut, ReplacesAnOldShortcutAndRaisesOnFailure) {
    TempFolder tmp;
    WriteText(tmp / "Vemra.desktop", "old");
    CreateShortcut(tmp / "Vemra", "/opt/vemra/vemra", "");
    // The old "old" text is gone and the new Exec line is present.
    EXPECT_NE(ReadFileBytes(tmp / "Vemra.desktop").find("Exec=\"/opt/vemra/vemra\""), std::string::npos);
    WriteText(tmp / "file", "x");
    // A file standing where the folder should be makes CreateShortcut raise.
    EXPECT_THROW(CreateShortcut(tmp / "file/Vemra", "/opt/vemra/vemra", ""), Exception);
}

}  // namespace
}  // namespace vemra
