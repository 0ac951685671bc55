// The installer's rules without its window: folder names, the "/DATA=" parameter, the folder
// set of each installation type, the folder checks, the licence text and the wait for a
// running converter.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "SetupCore.h"
#include "platform/GlobalAtoms.h"
#include "rtl/SysUtils.h"
#include "support/TestUtils.h"

namespace vemra::test {
namespace {

// One row of the folder-box rule: name becomes the suffix of the test's name, typed is the text
// given to setup::FolderWithVemra and kept is the text it must return.
struct FolderCase {
    const char* name;
    const char* typed;
    const char* kept;
};

// Googletest calls this to print the parameter in a failure message, so a failing row reads as its
// typed and expected folders.
void PrintTo(const FolderCase& c, std::ostream* os) { *os << Quoted(c.typed) << " becomes " << Quoted(c.kept); }

class FolderBoxRule : public testing::TestWithParam<FolderCase> {};

TEST_P(FolderBoxRule, KeepsOrAppendsVemra) {
    EXPECT_EQ(setup::FolderWithVemra(GetParam().typed), GetParam().kept);
}

// Worked rows: "/srv/Apps" gains "/Vemra"; "vemra" in any case anywhere in the path, as in
// "my-vemra-2", keeps the path whole; the root gives "/Vemra" rather than "//Vemra"; a doubled
// slash becomes one. The last argument names each instance after its name field, so names must
// stay unique and valid as identifiers.
INSTANTIATE_TEST_SUITE_P(
    Folders, FolderBoxRule,
    testing::Values(FolderCase{"WithoutVemraGetsItAppended", "/srv/Apps", "/srv/Apps/Vemra"},
                    FolderCase{"WithVemraStays", "/srv/Apps/Vemra", "/srv/Apps/Vemra"},
                    FolderCase{"VemraInAnyCaseAnywhereStays", "/srv/my-vemra-2/x", "/srv/my-vemra-2/x"},
                    FolderCase{"TheRootGetsVemra", "/", "/Vemra"},
                    FolderCase{"FirstDoubleSlashIsMadeOne", "/srv//Vemra", "/srv/Vemra"}),
    [](const testing::TestParamInfo<FolderCase>& p) { return std::string(p.param.name); });

// accepted is what setup::ParseDataParameter must return, and folder is what its out argument must
// hold afterwards; "untouched" means a refused parameter must leave that argument alone.
struct DataCase {
    const char* name;
    std::string parameter;
    bool accepted;
    std::string folder;
};

void PrintTo(const DataCase& c, std::ostream* os) {
    *os << Quoted(c.parameter) << (c.accepted ? " gives " + Quoted(c.folder) : std::string(" is refused"));
}

class DataParameter : public testing::TestWithParam<DataCase> {};

// The out argument starts as "untouched" so that a refusal that still wrote to it shows up as a
// mismatch.
TEST_P(DataParameter, GivesThePlugInsFolder) {
    std::string folder = "untouched";
    EXPECT_EQ(setup::ParseDataParameter(GetParam().parameter, folder), GetParam().accepted);
    EXPECT_EQ(folder, GetParam().folder);
}

// Worked rows: the prefix matches in any case; exactly one trailing slash is dropped, so
// "/srv/Plug//" keeps "/srv/Plug/"; nothing after the prefix is accepted as an empty folder; 300
// characters after "/" are cut to 256 in all, the slash and 255 of them.
INSTANTIATE_TEST_SUITE_P(
    Parameters, DataParameter,
    testing::Values(DataCase{"UpperCase", "/DATA=/srv/Plug", true, "/srv/Plug"},
                    DataCase{"LowerCaseWithTrailingSlash", "/data=/srv/Plug/", true, "/srv/Plug"},
                    DataCase{"OnlyOneTrailingSlashGoes", "/Data=/srv/Plug//", true, "/srv/Plug/"},
                    DataCase{"EmptyFolderMeansTheDefault", "/DATA=", true, ""},
                    DataCase{"OtherPrefixIsRefused", "/DAT=/srv", false, "untouched"},
                    DataCase{"AtMost256Characters", "/DATA=/" + std::string(300, 'p'), true, "/" + std::string(255, 'p')}),
    [](const testing::TestParamInfo<DataCase>& p) { return std::string(p.param.name); });

// The match is on the whole text: the leading slash is required and nothing may follow "INSTALL".
TEST(InstallParameter, IsComparedInUpperCase) {
    EXPECT_TRUE(setup::IsInstallParameter("/install"));
    EXPECT_TRUE(setup::IsInstallParameter("/INSTALL"));
    EXPECT_FALSE(setup::IsInstallParameter("/INSTALLX"));
    EXPECT_FALSE(setup::IsInstallParameter("INSTALL"));
}

// Points the home folders of this process at a fresh temporary folder through PointHomeAt, so
// every folder the setup derives lies under home.
class SetupFolders : public testing::Test {
protected:
    SetupFolders() {
        PointHomeAt(env, home.path());
    }
    TempFolder home{"vemra-setup-core"};
    ScopedEnv env;
};

// The machine root names a folder that does not exist, so the all-users type cannot write there.
// It must then get exactly the current user's folders, and the default program folder lies under
// the user's home.
TEST_F(SetupFolders, AllUsersFallsBackToTheUsersFoldersOnAMachineItCannotWrite) {
    env.Set("VEMRA_SYSTEM_ROOT", home / "machine");
    const setup::TInstallFolders all = setup::FoldersForType(setup::kAllUsers);
    const setup::TInstallFolders user = setup::FoldersForType(setup::kCurrentUser);
    EXPECT_EQ(user.PubData, home / "Documents/Vemra");
    EXPECT_EQ(user.AppMenu, home / "data/applications/Vemra");
    EXPECT_EQ(user.DesktopBase, home / "Desktop/Vemra");
    EXPECT_EQ(user.StartupBase, home / "config/autostart/Vemra");
    EXPECT_EQ(all.PubData, user.PubData);
    EXPECT_EQ(all.AppMenu, user.AppMenu);
    EXPECT_EQ(all.DesktopBase, user.DesktopBase);
    EXPECT_EQ(all.StartupBase, user.StartupBase);
    EXPECT_EQ(setup::DefaultProgramFolder(), home / ".local/opt/Vemra");
    EXPECT_EQ(setup::LocalAppDataFolder(), home / "data/Vemra");
}

// Once the machine root exists, all users get folders under it, and the desktop base and the menu
// folder are then the same folder.
TEST_F(SetupFolders, AllUsersGetsTheMachineFoldersWhereTheyCanBeWritten) {
    ForceDirectories(home / "machine");
    env.Set("VEMRA_SYSTEM_ROOT", home / "machine");
    const setup::TInstallFolders all = setup::FoldersForType(setup::kAllUsers);
    EXPECT_EQ(all.PubData, home / "machine/var/lib/Vemra");
    EXPECT_EQ(all.AppMenu, home / "machine/usr/local/share/applications/Vemra");
    EXPECT_EQ(all.DesktopBase, home / "machine/usr/local/share/applications/Vemra");
    EXPECT_EQ(all.StartupBase, home / "machine/etc/xdg/autostart/Vemra");
    EXPECT_EQ(setup::DefaultProgramFolder(), home / "machine/opt/Vemra");
}

// The check creates missing folders, here a and its child b, and must leave no test file in them.
// One bad entry fails the whole list even when the others pass: "file/sub" lies under a regular
// file. An empty path fails too.
TEST_F(SetupFolders, WritableCheckMakesTheFoldersAndLeavesNoProbe) {
    EXPECT_TRUE(setup::CheckFoldersWritable({home / "a/b", home / "c"}));
    EXPECT_EQ(FolderEntries(home / "a/b"), std::vector<std::string>{});
    WriteText(home / "file", "x");
    EXPECT_FALSE(setup::CheckFoldersWritable({home / "c", home / "file/sub"}));
    EXPECT_FALSE(setup::CheckFoldersWritable({""}));
}

// Skipped where mode bits do not stop this process. The folder passes again once its mode is 0755,
// which shows that the earlier failures came from the mode alone.
TEST_F(SetupFolders, WritableCheckFailsForAnExistingFolderWhereNoFileCanBeMade) {
    if (!PermissionsBind()) GTEST_SKIP() << "permissions do not bind this process";
    ForceDirectories(home / "locked");
    ASSERT_EQ(::chmod((home / "locked").c_str(), 0555), 0);
    EXPECT_FALSE(setup::CheckFoldersWritable({home / "c", home / "locked"}));
    EXPECT_FALSE(setup::CheckFoldersWritable({home / "locked/sub"})) << "nor can a folder be made in it";
    ::chmod((home / "locked").c_str(), 0755);
    EXPECT_TRUE(setup::CheckFoldersWritable({home / "locked"}));
}

// Two calls with the same parent and prefix must give two different folders, each directly under
// the parent and with mode 0700. A parent that does not exist gives an empty string.
TEST_F(SetupFolders, APrivateFolderIsTheUsersAloneAndFreshEachTime) {
    const std::string first = setup::MakePrivateFolder(home.path(), "vemrasetup");
    const std::string second = setup::MakePrivateFolder(home.path(), "vemrasetup");
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first, second);
    EXPECT_EQ(ExtractFileDir(first), home.path());
    EXPECT_EQ(FileMode(first) & 0777, 0700u);
    EXPECT_EQ(setup::MakePrivateFolder(home / "missing", "vemrasetup"), "");
}

// Relative names are resolved against the current folder and then normalised. "." and ".." steps
// and a trailing slash go, in absolute names as well, and the empty string stays empty.
TEST_F(SetupFolders, ARelativeFolderIsTakenFromTheCurrentFolder) {
    const std::string here = std::filesystem::current_path().string();
    EXPECT_EQ(setup::AbsoluteFolder("plug"), here + "/plug");
    EXPECT_EQ(setup::AbsoluteFolder("./a/../plug/"), here + "/plug");
    EXPECT_EQ(setup::AbsoluteFolder("/srv/Plug"), "/srv/Plug");
    EXPECT_EQ(setup::AbsoluteFolder("/srv/x/../Plug"), "/srv/Plug");
    EXPECT_EQ(setup::AbsoluteFolder(""), "");
}

struct RtfCase {
    const char* name;
    std::string rtf;
    std::string text;
};

void PrintTo(const RtfCase& c, std::ostream* os) { *os << Quoted(c.rtf) << " reads " << Quoted(c.text); }

class RtfText : public testing::TestWithParam<RtfCase> {};

TEST_P(RtfText, KeepsTheWordsAndLineBreaksOnly) { EXPECT_EQ(setup::RtfToPlainText(GetParam().rtf), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(
    Documents, RtfText,
    testing::Values(
        RtfCase{"ParagraphsAndFormatting",
                "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\n\\f0\\fs20 {\\b Title}\\par\n\\par\nBody text.\\par\n}",
                "Title\n\nBody text.\n"},
        RtfCase{"EscapedCharacters", "{\\rtf1 a\\{b\\}c\\\\d\\tab e\\line f}", "a{b}c\\d\te\nf"},
        RtfCase{"LatinAndUnicode", "{\\rtf1 caf\\'e9 \\u8364?5}",
                "caf\xC3\xA9 \xE2\x82\xAC"
                "5"},
        RtfCase{"HiddenGroups",
                "{\\rtf1{\\colortbl;\\red0\\green0\\blue0;}{\\*\\generator Writer;}{\\info{\\title T}}Shown}", "Shown"},
        RtfCase{"UnbalancedAndCut", "{\\rtf1 open {group} close}} tail\\", "open group close tail"}),
    [](const testing::TestParamInfo<RtfCase>& p) { return std::string(p.param.name); });

// The licence shipped with the installer must begin with its heading and a blank line, and no
// control word or group brace may remain.
TEST(RtfText, TheShippedLicenceReadsAsText) {
    const std::string text = setup::RtfToPlainText(ReadText(VEMRA_LICENSE_RTF));
    EXPECT_EQ(text.rfind("Vemra Currency Converter - terms and conditions\n\n", 0), 0u) << text;
    EXPECT_NE(text.find("Installing Vemra means that you have read and agree to these terms.\n"), std::string::npos);
    EXPECT_EQ(text.find('\\'), std::string::npos) << text;
    EXPECT_EQ(text.find('{'), std::string::npos) << text;
}

// Makes the home's run folder, with mode 0700, before any test adds or looks for a global atom.
class QuitPasses : public SetupFolders {
protected:
    QuitPasses() { ::mkdir((home / "run").c_str(), 0700); }
    // asks counts the quit requests and waits counts the waits between passes; passes is set by
    // setup::AppIsRunning.
    int asks = 0;
    int waits = 0;
    int passes = 0;
};

// With no single-instance atom, the first pass finds nothing, so no one is asked and the result is
// false.
TEST_F(QuitPasses, NoConverterMeansOnePass) {
    EXPECT_FALSE(setup::AppIsRunning("Vemra", [&] { ++asks; }, [&] { ++waits; }, passes));
    EXPECT_EQ(passes, 1);
    EXPECT_EQ(asks, 0);
}

// The ask callback deletes the atom, as a converter quitting would, so the second pass finds none:
// two passes and one request.
TEST_F(QuitPasses, AConverterQuittingAtTheFirstRequestTakesOneMorePass) {
    const auto atom = platform::GlobalAddAtom("JustOneVemraApp");
    ASSERT_NE(atom, 0);
    EXPECT_FALSE(setup::AppIsRunning("Vemra", [&] { ++asks; platform::GlobalDeleteAtom(atom); }, [&] { ++waits; }, passes));
    EXPECT_EQ(passes, 2);
    EXPECT_EQ(asks, 1);
}

// The atom with ".exe" in its name also counts as a running converter. It is never removed, so
// each of the 51 passes asks and waits before the function gives up with true; the atom is deleted
// afterwards so later tests do not see it.
TEST_F(QuitPasses, AConverterThatNeverQuitsIsStillRunningAfter51Passes) {
    const auto atom = platform::GlobalAddAtom("JustOneVemra.exeApp");
    ASSERT_NE(atom, 0);
    EXPECT_TRUE(setup::AppIsRunning("Vemra", [&] { ++asks; }, [&] { ++waits; }, passes));
    EXPECT_EQ(passes, 51);
    EXPECT_EQ(asks, 51);
    EXPECT_EQ(waits, 51);
    platform::GlobalDeleteAtom(atom);
}

}  // namespace
}  // namespace vemra::test
