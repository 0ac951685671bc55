/*
 * Tests the string, path and file helpers of rtl/SysUtils. The string helpers work on bytes: only
 * ASCII letters are folded, and only bytes up to 0x20 count as blanks. Pos and Copy count from 1.
 * The file tests focus on WriteFileAtomic, which must leave the old file and no temporary behind
 * on every failure, and on the cleanup of stale temporary files. They use a private temporary
 * folder whose full recursive listing shows any leftovers. One test runs in a forked child with a
 * file size limit, and another injects a flush failure that it clears before its checks.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "rtl/SysUtils.h"
#include "support/TestUtils.h"

namespace vemra {
namespace {

TEST(SysUtilsStrings, TrimDropsControlBytesAndBlanksButNotUtf8) {
    const std::string nbsp = "\xc2\xa0";  // UTF-8 bytes >= 0x80 are text, never trimmed
    // Bytes up to 0x20, NUL and \x1f included, are trimmed at both ends. \x7f is above that range,
    // so it is kept.
    EXPECT_EQ(Trim(" \t\r\n\x01x y\x7f \x1f"), "x y\x7f");
    EXPECT_EQ(Trim(nbsp + "a" + nbsp), nbsp + "a" + nbsp);
    EXPECT_EQ(TrimLeft("  a  "), "a  ");
    EXPECT_EQ(TrimRight("  a  "), "  a");
    // The length must be given explicitly, or the string would end at the first NUL.
    EXPECT_EQ(Trim(std::string("\0a\0", 3)), "a");
    EXPECT_EQ(Trim(" \t "), "");
}

TEST(SysUtilsStrings, CaseFoldingIsAsciiOnly) {
    // Only a-z and A-Z change case. The neighbours '[', '`' and '{' and the UTF-8 bytes stay as
    // they are.
    EXPECT_EQ(UpperCase("abz\xc3\xa9[`{"), "ABZ\xc3\xa9[`{");
    EXPECT_EQ(LowerCase("ABZ\xc3\x89@"), "abz\xc3\x89@");
    EXPECT_TRUE(SameText("Eur", "eUR"));
    // The two UTF-8 letters differ in a byte outside ASCII, so ignoring case does not make them
    // equal.
    EXPECT_FALSE(SameText("\xc3\xa9", "\xc3\x89"));
    EXPECT_FALSE(SameText("EUR", "EURO"));
    EXPECT_TRUE(StartsText("http", "HTTP://x"));
    EXPECT_FALSE(StartsText("https", "http"));
}

TEST(SysUtilsStrings, CompareTextAndCompareStr) {
    struct Case {
        const char* a;
        const char* b;
        int text;  // sign of CompareText
        int str;   // sign of CompareStr
    };
    // "a_" against "AB" tells the folding direction apart. Folded up, '_' (0x5F) beats 'B' (0x42)
    // and gives 1, while folding down would compare '_' with 'b' (0x62) and give -1. CompareStr
    // ranks "abc" above "ABC" because 'a' is 0x61 and 'A' is 0x41.
    const Case cases[] = {
        {"abc", "ABC", 0, 1},
        {"a", "b", -1, -1},
        {"ab", "a", 1, 1},
        {"", "", 0, 0},
        {"a_", "AB", 1, 1},        // folding goes to upper case: '_' > 'B'
        {"A", "\xc3\xa9", -1, -1},  // bytes compare unsigned
    };
    // Only the sign of the compare result is fixed, so it is reduced to -1, 0 or 1 before
    // comparing.
    auto sign = [](int v) { return (v > 0) - (v < 0); };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(sign(CompareText(c.a, c.b)), c.text);
        EXPECT_EQ(sign(CompareStr(c.a, c.b)), c.str);
    }
}

TEST(SysUtilsStrings, PosAndCopyAreOneBased) {
    EXPECT_EQ(Pos("b", "abcb"), 2u);
    // The third argument is the 1-based position where the search starts, so 3 skips the first "b"
    // and finds the one at 4. A start past the end, an empty needle and a needle longer than the
    // text all give 0.
    EXPECT_EQ(Pos("b", "abcb", 3), 4u);
    EXPECT_EQ(Pos("b", "abcb", 5), 0u);
    EXPECT_EQ(Pos("x", "abc"), 0u);
    EXPECT_EQ(Pos("", "abc"), 0u);
    EXPECT_EQ(Pos("abcd", "abc"), 0u);

    struct Case {
        std::ptrdiff_t index, count;
        const char* result;
    };
    // An index below 1 is treated as 1, and a count running past the end is cut at the end. An
    // index past the end, or a count of 0 or less, gives "".
    const Case cases[] = {
        {1, 3, "abc"}, {2, 2, "bc"}, {0, 2, "ab"}, {-5, 2, "ab"}, {4, 100, "def"},
        {6, 1, "f"},   {7, 1, ""},   {3, 0, ""},   {3, -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.index) + "," + std::to_string(c.count));
        EXPECT_EQ(Copy("abcdef", c.index, c.count), c.result);
    }
}

TEST(SysUtilsStrings, StringReplace) {
    struct Case {
        const char* s;
        const char* from;
        const char* to;
        unsigned flags;
        const char* result;
    };
    // Without rfReplaceAll, only the first match is replaced. Matches are taken left to right
    // without overlap, so "aaa" with "aa" gives "ba". An empty search string changes nothing.
    const Case cases[] = {
        {"a.b.c", ".", ",", 0, "a,b.c"},
        {"a.b.c", ".", ",", rfReplaceAll, "a,b,c"},
        {"aXbxc", "x", "-", rfReplaceAll, "aXb-c"},
        {"aXbxc", "x", "-", rfReplaceAll | rfIgnoreCase, "a-b-c"},
        {"aXbxc", "x", "-", rfIgnoreCase, "a-bxc"},
        {"aaa", "aa", "b", rfReplaceAll, "ba"},
        {"abc", "", "x", rfReplaceAll, "abc"},
        {"a||b", "||", "\r\n", rfReplaceAll, "a\r\nb"},
        {"xx", "x", "xx", rfReplaceAll, "xxxx"},  // replacements are not scanned again
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.s);
        EXPECT_EQ(StringReplace(c.s, c.from, c.to, c.flags), c.result);
    }
}

TEST(SysUtilsStrings, NumbersAndRepeats) {
    EXPECT_EQ(IntToStr(-42), "-42");
    // INT64_MIN has no positive counterpart in int64, so its digits must come out without negating
    // the value.
    EXPECT_EQ(IntToStr(INT64_MIN), "-9223372036854775808");
    // The width is a minimum: 255 is padded to "00FF", while 0x1ABCD overflows width 2. Digits are
    // upper case.
    EXPECT_EQ(IntToHex(255, 4), "00FF");
    EXPECT_EQ(IntToHex(0x1ABCD, 2), "1ABCD");
    EXPECT_EQ(IntToHex(0, 0), "0");
    EXPECT_EQ(StringOfChar('-', 3), "---");
}

TEST(SysUtilsPaths, PathParts) {
    EXPECT_EQ(ExtractFileName("/a/b/c.txt"), "c.txt");
    EXPECT_EQ(ExtractFileName("c.txt"), "c.txt");
    // ExtractFilePath keeps the trailing slash, while ExtractFileDir drops it except for the root
    // "/".
    EXPECT_EQ(ExtractFilePath("/a/b/c.txt"), "/a/b/");
    EXPECT_EQ(ExtractFilePath("c.txt"), "");
    EXPECT_EQ(ExtractFileDir("/a/b/c.txt"), "/a/b");
    EXPECT_EQ(ExtractFileDir("/c.txt"), "/");
    EXPECT_EQ(ExtractFileExt("/a/b/c.tar.gz"), ".gz");
    // A dot in a folder name does not start an extension.
    EXPECT_EQ(ExtractFileExt("/a.d/b"), "");
    EXPECT_EQ(ChangeFileExt("/a/x.vpl", ".so"), "/a/x.so");
    EXPECT_EQ(ChangeFileExt("/a.d/x", ".so"), "/a.d/x.so");
    EXPECT_EQ(IncludeTrailingPathDelimiter("/a"), "/a/");
    EXPECT_EQ(IncludeTrailingPathDelimiter("/a/"), "/a/");
    EXPECT_EQ(ExcludeTrailingPathDelimiter("/a/"), "/a");
    EXPECT_EQ(ExcludeTrailingPathDelimiter("/"), "/");
    EXPECT_EQ(JoinPath("/a", "b"), "/a/b");
    EXPECT_EQ(JoinPath("/a/", "b"), "/a/b");
    EXPECT_EQ(JoinPath("", "b"), "b");
}

class SysUtilsFiles : public ::testing::Test {
protected:
    // temp_ is declared before dir_, so it is built first and dir_ can take its path. Entries
    // lists the folder recursively as relative paths.
    static mode_t Mode(const std::string& path) { return test::FileMode(path); }
    std::vector<std::string> Entries() const { return test::FolderEntries(dir_, true); }

    test::TempFolder temp_{"vemra_sysutils"};
    std::string dir_ = temp_.path();
};

TEST_F(SysUtilsFiles, ForceDirectoriesMakesEveryParent) {
    // A trailing slash is accepted, and calling it again on an existing folder still returns true.
    const std::string deep = JoinPath(dir_, "a/b/c/");
    EXPECT_TRUE(ForceDirectories(deep));
    EXPECT_TRUE(DirectoryExists(JoinPath(dir_, "a/b/c")));
    EXPECT_TRUE(ForceDirectories(deep));  // already there
    // FileExists is false for a folder.
    EXPECT_FALSE(FileExists(JoinPath(dir_, "a/b")));

    WriteFileAtomic(JoinPath(dir_, "file"), "x");
    // A regular file in the way of a folder, and an empty path, both make ForceDirectories return
    // false.
    EXPECT_FALSE(ForceDirectories(JoinPath(dir_, "file/sub")));
    EXPECT_FALSE(ForceDirectories(""));
}

TEST_F(SysUtilsFiles, FileHelpers) {
    const std::string a = JoinPath(dir_, "a.txt"), b = JoinPath(dir_, "b.txt");
    WriteFileAtomic(a, std::string("x\0y", 3));
    EXPECT_TRUE(FileExists(a));
    EXPECT_FALSE(FileExists(dir_));
    EXPECT_FALSE(DirectoryExists(a));
    EXPECT_EQ(ReadFileBytes(a), std::string("x\0y", 3));
    EXPECT_TRUE(RenameFile(a, b));
    EXPECT_FALSE(FileExists(a));
    EXPECT_TRUE(DeleteFile(b));
    // Deleting a file that is already gone returns false, and reading it raises EInOutError.
    EXPECT_FALSE(DeleteFile(b));
    EXPECT_THROW(ReadFileBytes(b), EInOutError);
}

TEST_F(SysUtilsFiles, WriteFileAtomicReplacesAndKeepsPermissionBits) {
    const std::string path = JoinPath(dir_, "hive.reg");
    WriteFileAtomic(path, "old");
    EXPECT_EQ(Mode(path), 0644u);  // 0666 under the usual umask 022
    ::chmod(path.c_str(), 0600);
    WriteFileAtomic(path, "new contents");
    EXPECT_EQ(ReadFileBytes(path), "new contents");
    // Replacing an existing file keeps its 0600 mode instead of taking the new-file default.
    EXPECT_EQ(Mode(path), 0600u);
    WriteFileAtomic(path, "");
    EXPECT_EQ(ReadFileBytes(path), "");
    // Only the target remains, even after an empty write.
    EXPECT_EQ(Entries(), std::vector<std::string>{"hive.reg"});  // no temporary file left behind
}

TEST_F(SysUtilsFiles, WriteFileAtomicFailureLeavesEverythingAsItWas) {
    // A directory standing at the target path: the rename over it fails.
    const std::string target = JoinPath(dir_, "taken");
    ForceDirectories(JoinPath(target, "inner"));
    WriteFileAtomic(JoinPath(target, "inner/keep"), "kept");
    try {
        WriteFileAtomic(target, "data");
        FAIL() << "wrote over a directory";
    } catch (const EInOutError& e) {
        // The error text names the target path.
        EXPECT_NE(std::string(e.what()).find(target), std::string::npos) << e.what();
    }
    EXPECT_EQ(ReadFileBytes(JoinPath(target, "inner/keep")), "kept");
    EXPECT_EQ(Entries(), (std::vector<std::string>{"taken", "taken/inner", "taken/inner/keep"}));

    // A folder that does not exist.
    EXPECT_THROW(WriteFileAtomic(JoinPath(dir_, "none/x.txt"), "data"), EInOutError);
    // The missing parent folder is not created by the failed write.
    EXPECT_FALSE(DirectoryExists(JoinPath(dir_, "none")));
}

TEST_F(SysUtilsFiles, WriteFileAtomicKeepsTheOldFileWhenTheWriteFails) {
    const std::string path = JoinPath(dir_, "settings.ini");
    WriteFileAtomic(path, "old");
    // In a child process whose file size limit lets no more than 16 bytes be written.
    auto writeTooMuch = [&] {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = 16;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        try {
            WriteFileAtomic(path, std::string(4096, 'n'));
        } catch (const EInOutError&) {
            // _Exit ends the child at once without running exit handlers. Exit code 0 means the
            // write raised EInOutError, and 1 means it did not raise.
            std::_Exit(0);
        }
        std::_Exit(1);
    };
    EXPECT_EXIT(writeTooMuch(), ::testing::ExitedWithCode(0), "");
    // The parent checks that the child's failed write left the old contents and no temporary file.
    EXPECT_EQ(ReadFileBytes(path), "old");
    EXPECT_EQ(Entries(), std::vector<std::string>{"settings.ini"});
}

TEST_F(SysUtilsFiles, WriteFileAtomicKeepsTheOldFileWhenTheFlushFails) {
    const std::string path = JoinPath(dir_, "settings.ini");
    WriteFileAtomic(path, "old");
    SetFlushFailureForTests(EIO);
    try {
        WriteFileAtomic(path, "new");
        ADD_FAILURE() << "no error";
    } catch (const EInOutError& e) {
        // The injected errno text, EIO here, appears in the raised message.
        EXPECT_NE(std::string(e.what()).find(std::strerror(EIO)), std::string::npos) << e.what();
    }
    SetFlushFailureForTests(0);
    EXPECT_EQ(ReadFileBytes(path), "old");
    EXPECT_EQ(Entries(), std::vector<std::string>{"settings.ini"});
}

TEST_F(SysUtilsFiles, WriteFileAtomicOptions) {
    const std::string path = JoinPath(dir_, "user.reg"), temp = path + ".tmp";
    WriteFileAtomic(path, "old");
    // A leftover file at the chosen temporary path is simply overwritten.
    WriteFileAtomic(temp, "left by a crash");
    std::string seen;
    // Mode sets the bits of the result. TempPath fixes the temporary name. BeforeRename runs with
    // the temporary path once it holds the new data, while the target still holds the old.
    TAtomicWriteOptions options{.Mode = 0640, .TempPath = temp, .BeforeRename = [&](const std::string& t) {
                                    seen = t + ": " + ReadFileBytes(t) + ", target " + ReadFileBytes(path);
                                }};
    WriteFileAtomic(path, "new", options);
    EXPECT_EQ(seen, temp + ": new, target old");
    EXPECT_EQ(ReadFileBytes(path), "new");
    EXPECT_EQ(Mode(path), 0640u);
    EXPECT_EQ(Entries(), std::vector<std::string>{"user.reg"});

    // A callback that throws stops the replacement and takes the temporary file away.
    options.BeforeRename = [](const std::string&) { throw std::runtime_error("stop"); };
    // The exception from the callback passes through unchanged, and the target keeps "new".
    EXPECT_THROW(WriteFileAtomic(path, "newer", options), std::runtime_error);
    EXPECT_EQ(ReadFileBytes(path), "new");
    EXPECT_EQ(Entries(), std::vector<std::string>{"user.reg"});
}

TEST_F(SysUtilsFiles, StaleTemporaryFilesOfReplaceWritesAreRemovedOnlyWhenStale) {
    // Only a regular file named with a leading dot, a name, a dot and a six-character alphanumeric
    // suffix matches. That is ".Data.txt.Ab12Cd" and ".UserLast.dat.zzzzzz". A five-character
    // suffix, a '-' in the suffix, a missing leading dot, a folder and a symlink do not.
    for (const char* name : {".Data.txt.Ab12Cd", ".UserLast.dat.zzzzzz", "Data.txt", ".Data.txt", ".hidden",
                             ".Data.txt.Ab12C", ".Data.txt.Ab-2Cd", "x.Data.txt.Ab12Cd", ".a.tmp"})
        test::WriteText(JoinPath(dir_, name), "x");
    ForceDirectories(JoinPath(dir_, ".folder.Ab12Cd"));
    ::symlink(JoinPath(dir_, "Data.txt").c_str(), JoinPath(dir_, ".link.Ab12Cd").c_str());
    // Just written: a writer may be at work on them.
    EXPECT_EQ(RemoveStaleTempFiles(dir_, 600), 0);
    // Nine files, one folder and one symlink make 11 entries.
    EXPECT_EQ(Entries().size(), 11u);
    // Stale (any age counts when the bound is 0): only regular files of the pattern go.
    EXPECT_EQ(RemoveStaleTempFiles(dir_, 0), 2);
    EXPECT_EQ(Entries(),
              (std::vector<std::string>{".Data.txt", ".Data.txt.Ab-2Cd", ".Data.txt.Ab12C", ".a.tmp", ".folder.Ab12Cd",
                                        ".hidden", ".link.Ab12Cd", "Data.txt", "x.Data.txt.Ab12Cd"}));
    // A fixed temporary path by name.
    const std::string hiveTemp = JoinPath(dir_, "user.reg.tmp");
    test::WriteText(hiveTemp, "half a hive");
    // The file is freshly written, so the bound of 600 keeps it, while 0 removes it.
    EXPECT_FALSE(RemoveStaleTempFile(hiveTemp, 600));
    EXPECT_TRUE(RemoveStaleTempFile(hiveTemp, 0));
    EXPECT_FALSE(FileExists(hiveTemp));
    // A folder is never removed, even when its name matches.
    EXPECT_FALSE(RemoveStaleTempFile(JoinPath(dir_, ".folder.Ab12Cd"), 0));
    // A missing folder gives 0, not an error.
    EXPECT_EQ(RemoveStaleTempFiles(JoinPath(dir_, "none"), 0), 0);
}

// However old they look: a file some process holds open has a writer at work, and another
// user's file may be the download of a converter that cannot be seen from here.
TEST_F(SysUtilsFiles, AStaleTemporaryFileThatIsOpenOrAnotherUsersIsLeft) {
    const std::string open = JoinPath(dir_, ".Data.txt.Open12");
    const std::string closed = JoinPath(dir_, ".Data.txt.Shut12");
    for (const std::string& file : {open, closed}) test::WriteText(file, "x");
    const int fd = ::open(open.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Only the closed file is removed; the one held open stays.
    EXPECT_EQ(RemoveStaleTempFiles(dir_, 0), 1);
    EXPECT_EQ(Entries(), std::vector<std::string>{".Data.txt.Open12"});
    EXPECT_FALSE(RemoveStaleTempFile(open, 0));
    ::close(fd);
    // After the descriptor is closed, the same file is removed.
    EXPECT_TRUE(RemoveStaleTempFile(open, 0));

    // Only root can give a file to another user id.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
    const std::string theirs = JoinPath(dir_, ".Data.txt.Their1");
    test::WriteText(theirs, "x");
    ASSERT_EQ(::chown(theirs.c_str(), 54321, 54321), 0);
    // A matching, old-enough file owned by another user is left alone.
    EXPECT_EQ(RemoveStaleTempFiles(dir_, 0), 0);
    EXPECT_TRUE(FileExists(theirs));
}

TEST(SysUtilsStrings, SplitLines) {
    // CRLF, LF and a lone CR each end a line, and a final terminator adds no empty line at the
    // end.
    EXPECT_EQ(SplitLines("a\r\nb\nc\rd\r\n"), (std::vector<std::string>{"a", "b", "c", "d"}));
    // Two line feeds give two empty lines, and "" gives no lines.
    EXPECT_EQ(SplitLines("\n\n"), (std::vector<std::string>{"", ""}));
    EXPECT_TRUE(SplitLines("").empty());
}

}  // namespace
}  // namespace vemra
