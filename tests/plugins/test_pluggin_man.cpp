// TPlugginMan: the plug-in store (plain master, enciphered working copy), the source list and
// its selection, definitions written back, package installation, "UserLast.dat" and a
// source's last rate file and last update.

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FakeRateUpdateHost.h"
#include "PlugginMan.h"
#include "PluginTestSupport.h"
#include "StreamedIniFile.h"

namespace vemra::test {
namespace {

// Fixture for the manager tests. Members are built in the order they are declared, so env has
// already pointed PubData, AppData and the user's folders at the temporary root when man is
// constructed. host is a fake that records the packages and message numbers it is given.
class PlugginManTest : public ::testing::Test {
protected:
    // Only the fixture's own manager gets the fake host. The other managers that tests create
    // (again, plain, later, other, m) have no host set here.
    PlugginManTest() { man.SetHost(&host); }

    // The master store sits in PubData under the store's name. ReplaceText removes the file first,
    // so a master stored read-only can still be replaced.
    void WriteMaster(const std::string& text) { ReplaceText(env.Pub(PluginStoreName()), text); }
    // The working copy has the same name as the master but sits in AppData. LoadPlugins creates it
    // from the master when it does not exist.
    std::string WorkingCopy() const { return env.App(PluginStoreName()); }
    // The working copy as it is on disk.
    std::unique_ptr<TStreamedIniFile> StoredWorkingCopy() const {
        // Opening with PluginStoreKeyIndex deciphers the copy with the test key that PluginTestEnv
        // installs. Reload reads the file again, so the checks see the bytes on disk and not a
        // manager's memory.
        auto store = std::make_unique<TStreamedIniFile>(PluginStoreKeyIndex, WorkingCopy());
        store->Reload();
        return store;
    }
    // A source's data folder is PubData/CODE. WriteDayFile writes there, LastRateFile reads there
    // and NewestHistoryFile searches there.
    std::string DataFolder(const std::string& code) const { return PubData + "/" + code; }

    PluginTestEnv env;
    FakeRateUpdateHost host;
    TPlugginMan man;
};

// Only sections with at most three characters become sources: CONFIG, with six, is skipped.
// Entries appear in store order as "CODE - Publisher". GetPlugin returns null outside 0 to
// count-1, and IndexOfPlugin is case-sensitive. With no selected code, the first source, ECB,
// becomes current. Its Settings field 960 is read as the publication minute.
TEST_F(PlugginManTest, SourcesAreTheSectionsOfAtMostThreeCharacters) {
    WriteMaster("[ECB]\nPublisher=European Central Bank\nSettings=1111100:1111100:D:1:960:1\n"
                "[BCA]\nPublisher=Banco Central\n[CONFIG]\nPublisher=Not a source\n");
    man.LoadPlugins();
    EXPECT_EQ(Strings(man.Plugins()), (std::vector<std::string>{"ECB - European Central Bank", "BCA - Banco Central"}));
    EXPECT_EQ(man.GetPlugin(1)->Code, "BCA");
    EXPECT_EQ(man.GetPlugin(2), nullptr);
    EXPECT_EQ(man.GetPlugin(-1), nullptr);
    EXPECT_EQ(man.IndexOfPlugin("BCA"), 1);
    EXPECT_EQ(man.IndexOfPlugin("bca"), -1);
    EXPECT_EQ(man.CurrentPlugin()->Code, "ECB");
    EXPECT_EQ(man.CurrentPlugin()->PublicationMinute, 960);

    // The working copy is made from the master, enciphered.
    ASSERT_TRUE(FileExists(WorkingCopy()));
    // The raw file must not contain the plain section header, which shows it is enciphered.
    // Reading it through the keyed store still yields the master's values.
    EXPECT_EQ(ReadText(WorkingCopy()).find("[ECB]"), std::string::npos);
    EXPECT_EQ(StoredWorkingCopy()->ReadString("BCA", "Publisher", ""), "Banco Central");
}

TEST_F(PlugginManTest, TheWorkingCopyIsReadPlainOrEnciphered) {
    WriteMaster("[ECB]\nPublisher=Master\nSettings=1111100:1111100:D:1:960:1\n");
    man.LoadPlugins();
    // After the first load, the manager's store uses the cipher's key index.
    EXPECT_EQ(man.Store->KeyIndex, PluginStoreKeyIndex);

    // The enciphered copy is read from now on, not the master.
    WriteMaster("[ECB]\nPublisher=Changed master\nSettings=1111100:1111100:D:1:960:1\n");
    TPlugginMan again;
    again.LoadPlugins();
    EXPECT_EQ(again.Plugins()[0], "ECB - Master");

    // A plain working copy (its ECB section has Settings) stays plain.
    ReplaceText(WorkingCopy(), "[ECB]\nPublisher=Plain copy\nSettings=1111100:1111100:D:1:960:1\n");
    // A plain working copy whose ECB section has Settings is accepted as plain. It is then kept
    // with key index 0 and is not enciphered.
    TPlugginMan plain;
    plain.LoadPlugins();
    EXPECT_EQ(plain.Plugins()[0], "ECB - Plain copy");
    EXPECT_EQ(plain.Store->KeyIndex, 0);
}

// When there is no source, LoadPlugins throws "No plugins found". Before that it clears the
// selection and resets the selected code from CBR to ECB. Because MakeUserKey created the user's
// key, it also writes ECB to SelectedPlugin.
TEST_F(PlugginManTest, WithoutSourcesLoadingFailsAndSelectsEcb) {
    PluginTestEnv::MakeUserKey();
    WriteMaster("[CONFIG]\nX=1\n");
    man.SelectedCode = "CBR";
    try {
        man.LoadPlugins();
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "No plugins found");
    }
    EXPECT_EQ(man.SelectedIndex, -1);
    EXPECT_EQ(man.CurrentPlugin(), nullptr);
    EXPECT_EQ(man.SelectedCode, "ECB");
    EXPECT_EQ(PluginTestEnv::UserValue("SelectedPlugin"), "ECB");
}

// A load without a master throws and leaves no working copy. A later load, once the master
// appears, therefore builds its copy from that master and finds the one source.
TEST_F(PlugginManTest, AMissingMasterLeavesNoEmptyWorkingCopyBehind) {
    EXPECT_THROW(man.LoadPlugins(), Exception);
    EXPECT_FALSE(FileExists(WorkingCopy()));
    WriteMaster("[ECB]\nPublisher=European Central Bank\n");
    TPlugginMan later;
    later.LoadPlugins();
    EXPECT_EQ(later.Plugins().Count(), 1);
}

// A code that matches a section exactly selects that section. An unknown code, or one in another
// case ("cbr"), falls back to index 0. In each case SelectedCode keeps the text it was given.
TEST_F(PlugginManTest, TheSelectedCodeChoosesTheCurrentSource) {
    WriteMaster("[ECB]\nPublisher=E\n[CBR]\nPublisher=C\n");
    const struct {
        std::string code;
        int index;
    } cases[] = {{"CBR", 1}, {"ECB", 0}, {"XYZ", 0}, {"cbr", 0}};
    for (const auto& c : cases) {
        TPlugginMan m;
        m.SelectedCode = c.code;
        m.LoadPlugins();
        EXPECT_EQ(m.SelectedIndex, c.index) << c.code;
        EXPECT_EQ(m.SelectedCode, c.code);
    }
}

// An empty selection becomes ECB even though CBR is the only source. Without the user's registry
// key, neither loading nor SaveSelectedPlugin creates the key, and SaveSelectedPlugin then returns
// false. Once the key exists, loading writes the default and a later save writes the new code.
TEST_F(PlugginManTest, AnEmptySelectionBecomesEcbAndIsSavedWhenTheUserKeyExists) {
    WriteMaster("[CBR]\nPublisher=C\n");
    man.LoadPlugins();
    EXPECT_EQ(man.SelectedCode, "ECB");
    EXPECT_EQ(PluginTestEnv::UserValue("SelectedPlugin"), "<none>");  // the key is not made
    EXPECT_FALSE(man.SaveSelectedPlugin()) << "not saved: the caller's save of the settings makes the key";

    PluginTestEnv::MakeUserKey();
    TPlugginMan other;
    other.LoadPlugins();
    EXPECT_EQ(PluginTestEnv::UserValue("SelectedPlugin"), "ECB");
    other.SelectedCode = "CBR";
    EXPECT_TRUE(other.SaveSelectedPlugin());
    EXPECT_EQ(PluginTestEnv::UserValue("SelectedPlugin"), "CBR");
}

// Files in PubData ending in .vpl, in any case, go to the host as "folder|name", and other files
// are ignored. Sorting makes the check independent of the order in which the folder is listed.
TEST_F(PlugginManTest, WaitingPackagesAreHandedToTheDataModule) {
    WriteMaster("[ECB]\nPublisher=E\n");
    ReplaceText(env.Pub("ecb.v2.vpl"), "x");
    ReplaceText(env.Pub("CBR.VPL"), "x");
    ReplaceText(env.Pub("notes.txt"), "x");
    man.LoadPlugins();
    std::sort(host.PendingPackages.begin(), host.PendingPackages.end());
    EXPECT_EQ(host.PendingPackages, (std::vector<std::string>{PubData + "|CBR.VPL", PubData + "|ecb.v2.vpl"}));
}

// The host's install hook runs inside LoadPlugins for ECB.vpl. It copies the ECB library and calls
// InstallPlugin, so ECB is listed after CBR. The default selection, ECB, is then found at index 1.
TEST_F(PlugginManTest, PackagesInstalledWhileLoadingBecomeSources) {
    WriteMaster("[CBR]\nPublisher=C\n");
    ReplaceText(env.Pub("ECB.vpl"), "x");
    host.OnInstall = [this](TStringList&, const std::string&) {
        std::filesystem::copy_file(kEcbLibrary, AppData + "/ECB.so");
        EXPECT_TRUE(man.InstallPlugin("ECB", AppData + "/ECB.so"));
    };
    man.LoadPlugins();
    EXPECT_EQ(Strings(man.Plugins()), (std::vector<std::string>{"CBR - C", "ECB - European Central Bank"}));
    EXPECT_EQ(man.SelectedIndex, 1);  // nothing was selected: ECB
}

// Three sources: TST has bounds 0-0, OK has bounds 1-2, and BAD has none. TST's bounds are worked
// out from its history file through the test library, which answers with the file's text. BAD's
// file holds "FAIL", so its bounds read 0-0 and the host receives message number 71. OK, selected,
// keeps its bounds.
TEST_F(PlugginManTest, HistoryBoundsAreRecomputedWhenMissingAndSaved) {
    std::filesystem::copy_file(kTestLibrary, AppData + "/TST.so");
    ReplaceText(DataFolder("TST") + "/hist.txt", "40179-45291");
    ReplaceText(DataFolder("BAD") + "/hist.txt", "FAIL");
    std::filesystem::copy_file(kTestLibrary, AppData + "/BAD.so");
    WriteMaster("[TST]\nPublisher=T\nHistoryFile=hist.txt\nHistoryBounds=0-0\n"
                "[OK]\nPublisher=O\nHistoryFile=hist.txt\nHistoryBounds=1-2\n"
                "[BAD]\nPublisher=B\nHistoryFile=hist.txt\n");
    man.SelectedCode = "OK";
    man.LoadPlugins();
    // The worked-out bounds are saved to the working copy at once, so the source is not left
    // modified.
    EXPECT_EQ(man.GetPlugin(0)->GetPluginValue(pvHistoryBounds), "40179-45291");
    EXPECT_FALSE(man.GetPlugin(0)->Modified);
    EXPECT_EQ(StoredWorkingCopy()->ReadString("TST", "HistoryBounds", ""), "40179-45291");
    EXPECT_EQ(man.GetPlugin(2)->GetPluginValue(pvHistoryBounds), "0-0");
    EXPECT_EQ(host.MessageNumbers, std::vector<int>{71});
    EXPECT_EQ(man.Plugins().Count(), 3);
    EXPECT_EQ(man.SelectedIndex, 1);
    // OK already had bounds, so its library is never loaded.
    EXPECT_EQ(man.GetPlugin(1)->LibraryHandle(), nullptr);  // its bounds were there: not bound
}

// Only lines marked by SetPluginValue are written back. Publisher, changed with SetString and no
// mark, stays "E". The deleted Enabled line is not removed from the store. Logic and the new
// CheckList are written. Saving clears the marks: index 1 is now Logic, since Enabled was deleted,
// and Modified is false.
TEST_F(PlugginManTest, OnlyMarkedLinesAreWrittenBack) {
    WriteMaster("[ECB]\nPublisher=E\nLogic=1XNY\nEnabled=1\n");
    man.LoadPlugins();
    THTMLConverterPlugInn& source = *man.CurrentPlugin();
    source.Definition.SetString(0, "Publisher=Changed without a mark");
    source.Definition.Delete(2);
    source.SetPluginValue("Logic", "1YNX");
    source.SetPluginValue("CheckList", "USD,JPY");
    man.SaveCurrentPluginDefinition();
    EXPECT_FALSE(source.Modified);
    EXPECT_EQ(DefinitionMark(source.Definition, 1), 0);
    auto stored = StoredWorkingCopy();
    EXPECT_EQ(stored->ReadString("ECB", "Publisher", ""), "E");
    EXPECT_EQ(stored->ReadString("ECB", "Logic", ""), "1YNX");
    EXPECT_EQ(stored->ReadString("ECB", "CheckList", ""), "USD,JPY");
    EXPECT_EQ(stored->ReadString("ECB", "Enabled", ""), "1");  // removed lines stay in the store

    // Nothing modified: nothing written.
    std::filesystem::remove(WorkingCopy());
    // With Modified false, saving writes nothing, so the removed working copy is not recreated.
    man.SaveCurrentPluginDefinition();
    EXPECT_FALSE(FileExists(WorkingCopy()));

    // The working copy is gone from disk, yet the section is still read, so ReadPluginDefinition
    // reads the manager's store in memory. Lines come in store order with the added CheckList last
    // and no marks. An unknown section gives an empty list.
    std::unique_ptr<TStringList> read = man.ReadPluginDefinition("ECB");
    EXPECT_EQ(Strings(*read), (std::vector<std::string>{"Publisher=E", "Logic=1YNX", "Enabled=1", "CheckList=USD,JPY"}));
    EXPECT_EQ(DefinitionMark(*read, 3), 0);
    EXPECT_EQ(man.ReadPluginDefinition("XYZ")->Count(), 0);
}

TEST_F(PlugginManTest, InstallPluginPutsTheLibrarysDefinitionIntoTheStore) {
    WriteMaster("[CBR]\nPublisher=C\n[ECB]\nPublisher=Old\nLastUpdate=2024.01.10 16:05:00\nHistoryFile=hist.zip\n");
    man.LoadPlugins();
    std::filesystem::copy_file(kEcbLibrary, AppData + "/ECB.so");
    // InstallPlugin replaces the ECB section with the lines the library supplies. It keeps the
    // section's own HistoryFile and LastUpdate, sets Version to the program's version text and
    // Enabled to 1, and saves the store.
    ASSERT_TRUE(man.InstallPlugin("ECB", AppData + "/ECB.so"));

    // The store's section now holds the library's lines, with the source's own values.
    TPlugginMan reread;
    reread.LoadPlugins();  // the store was saved: the last update moved
    THTMLConverterPlugInn& ecb = *reread.GetPlugin(reread.IndexOfPlugin("ECB"));
    EXPECT_EQ(ecb.GetPluginValue(pvPublisher), "European Central Bank");
    EXPECT_EQ(ecb.GetPluginValue(pvDataItems), "Cube 2 N");
    EXPECT_EQ(ecb.GetPluginValue(pvHistoryFile), "hist.zip");
    EXPECT_EQ(ecb.GetPluginValue(pvVersion), VEMRA_VERSION_TEXT);
    EXPECT_EQ(ecb.GetPluginValue(pvEnabled), "1");
    // The publication minute and zone hours come from the Settings line the library supplied.
    EXPECT_EQ(ecb.PublicationMinute, 960);
    EXPECT_EQ(ecb.ZoneHours, 1);
    EXPECT_EQ(ecb.GetPluginValue(pvLastUpdate), "2024.01.10 16:05:00");
}

// InstallPlugin returns false in four cases: a library without the export, a missing file, an
// export made to throw, and an export returning an empty definition. None of them adds a section,
// so CBR remains the only one.
TEST_F(PlugginManTest, InstallPluginFailsForLibrariesWithoutADefinition) {
    WriteMaster("[CBR]\nPublisher=C\n");
    man.LoadPlugins();
    EXPECT_FALSE(man.InstallPlugin("NOP", kBareLibrary));
    EXPECT_FALSE(man.InstallPlugin("XYZ", env.File("missing.so")));
    {
        // Each ScopedEnv restores its variable at the end of its block, so each switch of the test
        // library affects just one call.
        ScopedEnv throwing("VEMRA_TESTLIB_INSTALL_THROW", "1");
        EXPECT_FALSE(man.InstallPlugin("TST", kTestLibrary));
    }
    {
        ScopedEnv empty("VEMRA_TESTLIB_INSTALL", "");
        EXPECT_FALSE(man.InstallPlugin("TST", kTestLibrary));
    }
    TStringList sections;
    man.ReadPluginSections(sections);
    EXPECT_EQ(Strings(sections), std::vector<std::string>{"CBR"});
}

// The shipped master must list ECB and CBR, each with exactly the lines its library's
// SubscriptionInstall export returns. No host message means loading needed no history fetch.
TEST_F(PlugginManTest, TheMasterStoreHoldsTheRealSourcesAsTheirLibrariesDefineThem) {
    std::filesystem::copy_file(kMasterStore, env.Pub(PluginStoreName()));
    man.LoadPlugins();
    EXPECT_EQ(Strings(man.Plugins()),
              (std::vector<std::string>{"ECB - European Central Bank", "CBR - Central Bank of the Russian Federation"}));
    EXPECT_TRUE(host.MessageNumbers.empty());  // the ECB's history file is named but not fetched yet
    for (const auto& [code, library] : {std::pair{"ECB", kEcbLibrary}, std::pair{"CBR", kCbrLibrary}}) {
        void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr);
        const auto install = reinterpret_cast<const char* (*)()>(::dlsym(handle, "SubscriptionInstall"));
        TStringList own;
        // SetText copies the returned text before dlclose; a pointer into the library may not stay
        // valid after the library is closed.
        own.SetText(install());
        ::dlclose(handle);
        EXPECT_EQ(Strings(man.GetPlugin(man.IndexOfPlugin(code))->Definition), Strings(own)) << code;
    }
}

// ---- UserLast, the last rate file and the last update ----

TEST_F(PlugginManTest, UserLastLivesInTheUsersDataFolder) {
    // UserDataDir is the XDG data folder that PluginTestEnv placed under the root, plus a Vemra
    // folder, which already exists.
    EXPECT_EQ(UserDataDir, env.File("data") + "/Vemra");
    EXPECT_TRUE(DirectoryExists(UserDataDir));
    THTMLConverterPlugInn ecb(Lines({}), "ECB");
    // Entries are stored as name plus code, for example LastECB, with CRLF line ends.
    man.SetUserLastValue(ecb, "Last", "/x/2024.01.05-ECB.vmr");
    EXPECT_EQ(ReadText(UserDataDir + "/UserLast.dat"), "LastECB=/x/2024.01.05-ECB.vmr\r\n");

    // Names are matched without regard to case when read, so "lastecb" is found. Setting an empty
    // value removes the entry and leaves an empty file.
    ReplaceText(UserDataDir + "/UserLast.dat", "lastecb=/y/file.vmr\r\n");
    TPlugginMan other;
    EXPECT_EQ(other.GetUserLastValue(ecb, "Last"), "/y/file.vmr");
    other.SetUserLastValue(ecb, "Last", "");
    EXPECT_EQ(ReadText(UserDataDir + "/UserLast.dat"), "");
}

// One way to leave UserLast.dat present but unreadable. reason is the system's error text expected
// in the message. needsBindingPermissions marks cases that depend on file modes, which root
// ignores.
struct UnreadableCase {
    const char* name;
    void (*make)(const std::string& file);  // leaves the file there and unreadable
    const char* reason;
    bool needsBindingPermissions;
};
// gtest shows the case by its name in failure output.
void PrintTo(const UnreadableCase& c, std::ostream* os) { *os << c.name; }

class UnreadableUserLastTest : public PlugginManTest, public ::testing::WithParamInterface<UnreadableCase> {};

// Replaced by the few values of one run, the file would lose every other source's record: it
// is named with the system's reason and left as it is, the run's values held in memory.
TEST_P(UnreadableUserLastTest, IsNamedAndLeftAsItIs) {
    // The mode-0 case cannot fail for root, so it is skipped where PermissionsBind reports that
    // modes are not enforced.
    if (GetParam().needsBindingPermissions && !PermissionsBind()) GTEST_SKIP() << "permissions do not bind as root";
    const std::string file = UserDataDir + "/UserLast.dat";
    // The damage is done after the fixture's manager was built. Only the new manager reads the
    // damaged file, which the last check relies on.
    GetParam().make(file);
    TPlugginMan other;
    EXPECT_EQ(other.UserLastFault, "Vemra could not read " + file + " (" + GetParam().reason +
                                       "). It starts at each rate source's newest day rate file, and leaves the file "
                                       "as it is until it can be read.");
    THTMLConverterPlugInn ecb(Lines({}), "ECB");
    // While faulty, set values are kept in memory and read back, but the file is not rewritten.
    // The symlink remains a symlink, and the readable case still holds its CBR line.
    other.SetUserLastValue(ecb, "Last", "/x/2024.01.05-ECB.vmr");
    EXPECT_EQ(other.GetUserLastValue(ecb, "Last"), "/x/2024.01.05-ECB.vmr");
    std::error_code error;
    EXPECT_EQ(std::filesystem::is_symlink(file, error), std::string(GetParam().name) == "InputOutputError");
    ::chmod(file.c_str(), 0600);
    if (std::string(GetParam().name) != "InputOutputError") {
        EXPECT_EQ(ReadText(file), "LastCBR=/y/kept.vmr\r\n");
    }
    EXPECT_TRUE(man.UserLastFault.empty());  // read before the damage
}

INSTANTIATE_TEST_SUITE_P(Files, UnreadableUserLastTest,
                         ::testing::Values(UnreadableCase{"InputOutputError",  // for root as well
                                                          [](const std::string& f) {
                                                              std::filesystem::remove(f);
                                                              // A symlink to /proc/self/mem; reading it is
                                                              // expected to fail with "Input/output error" for
                                                              // every user.
                                                              ASSERT_EQ(::symlink("/proc/self/mem", f.c_str()), 0);
                                                          },
                                                          "Input/output error", false},
                                           UnreadableCase{"NoPermission",
                                                          [](const std::string& f) {
                                                              ReplaceText(f, "LastCBR=/y/kept.vmr\r\n");
                                                              // Mode 0 denies reading to every user except root.
                                                              ASSERT_EQ(::chmod(f.c_str(), 0), 0);
                                                          },
                                                          "Permission denied", true}),
                         [](const ::testing::TestParamInfo<UnreadableCase>& param) {
                             // The case name becomes the test name's suffix.
                             return std::string(param.param.name);
                         });

// The recorded file no longer exists, so LastRateFile falls back to the newest day file (16
// January rather than 12 January). It records that file in UserLast.dat and sets LastUpdate to
// that day at the clock's time, 18:00.
TEST_F(PlugginManTest, TheLastRateFileFallsBackToTheNewestAndRecordsIt) {
    THTMLConverterPlugInn ecb(Lines({"Settings=1111100:1111100:D:1:960:1"}), "ECB");
    WriteDayFile(DataFolder("ECB"), "ECB", EncodeDate(2024, 1, 12));
    const std::string newest = WriteDayFile(DataFolder("ECB"), "ECB", EncodeDate(2024, 1, 16));
    man.SetUserLastValue(ecb, "Last", DataFolder("ECB") + "/2023.01.01-ECB.vmr");  // gone

    EXPECT_EQ(man.LastRateFile(ecb), newest);
    EXPECT_EQ(man.GetUserLastValue(ecb, "Last"), newest);
    EXPECT_EQ(ReadText(UserDataDir + "/UserLast.dat"), "LastECB=" + newest + "\r\n");
    EXPECT_EQ(ecb.GetPluginValue(pvLastUpdate), "2024.01.16 18:00:00");  // its day, the time now

    // A recorded file that exists is taken as it is; LastUpdate is kept once set.
    const std::string older = DataFolder("ECB") + "/2024.01.12-ECB.vmr";
    // A recorded file that still exists is returned as it is. Once it is removed, the newest is
    // taken again. LastUpdate stays on 16 January, because 12 January is earlier.
    man.SetLastRateFile(ecb, older);
    EXPECT_EQ(man.LastRateFile(ecb), older);
    std::filesystem::remove(older);
    EXPECT_EQ(man.LastRateFile(ecb), newest);
    EXPECT_EQ(ecb.GetPluginValue(pvLastUpdate), "2024.01.16 18:00:00");
}

TEST_F(PlugginManTest, WithoutAnyFileTheLastRateFileIsEmpty) {
    THTMLConverterPlugInn ecb(Lines({}), "ECB");
    // With no file, the result is empty. LastUpdate becomes TDateTime day zero, 1899.12.30, at the
    // clock's 18:00.
    EXPECT_EQ(man.LastRateFile(ecb), "");
    EXPECT_EQ(ecb.GetPluginValue(pvLastUpdate), "1899.12.30 18:00:00");
    EXPECT_FALSE(FileExists(UserDataDir + "/UserLast.dat"));  // "" was already the value
}

// One search: the clock's day, the dates of the day files written, and the stamp expected.
struct NewestCase {
    TDateTime today;
    std::vector<TDateTime> files;
    std::string expected;  // the stamp of the newest file, "" for none
};

void PrintTo(const NewestCase& c, std::ostream* os) {
    *os << "of " << c.files.size() << " files " << (c.expected.empty() ? "none" : c.expected);
}

class NewestFileTest : public PlugginManTest, public ::testing::WithParamInterface<NewestCase> {};

// The clock is set to noon of the given day. The CBR .txt file in the same folder is never taken,
// even though its date is the latest.
TEST_P(NewestFileTest, SearchesBackMonthByMonth) {
    env.SetNow(GetParam().today + 0.5);
    THTMLConverterPlugInn ecb(Lines({}), "ECB");
    for (const TDateTime day : GetParam().files) WriteDayFile(DataFolder("ECB"), "ECB", day);
    ReplaceText(DataFolder("ECB") + "/2030.01.01-CBR.txt", "not a rate file");
    const std::string expected =
        GetParam().expected.empty() ? std::string() : DataFolder("ECB") + "/" + GetParam().expected + "-ECB.vmr";
    EXPECT_EQ(ecb.NewestHistoryFile(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    NewestHistoryFile, NewestFileTest,
    ::testing::Values(
        NewestCase{EncodeDate(2024, 1, 10), {EncodeDate(2023, 12, 4), EncodeDate(2023, 12, 29), EncodeDate(2023, 11, 30)},
                   "2023.12.29"},
        NewestCase{EncodeDate(2024, 1, 10), {EncodeDate(2024, 1, 9), EncodeDate(2024, 1, 2)}, "2024.01.09"},
        // a file dated later in this month (the last that sorts) is taken as well
        NewestCase{EncodeDate(2024, 1, 10), {EncodeDate(2024, 1, 25)}, "2024.01.25"},
        NewestCase{EncodeDate(2024, 1, 10), {EncodeDate(2014, 2, 3)}, "2014.02.03"},  // ten years back, the last month
        NewestCase{EncodeDate(2024, 1, 10), {EncodeDate(2014, 1, 3)}, ""},            // further back than that
        NewestCase{EncodeDate(2024, 1, 10), {}, ""}));

// SetLastUpdate only moves forward. An earlier or equal time changes nothing and leaves Modified
// false. A time one second later replaces the value and sets Modified. A later earlier time keeps
// the value, and Modified stays set.
TEST_F(PlugginManTest, TheLastUpdateNeverMovesBack) {
    THTMLConverterPlugInn ecb(Lines({"LastUpdate=2024.03.01 16:00:00"}), "ECB");
    const struct {
        TDateTime value;
        std::string expected;
        bool modified;
    } cases[] = {
        {EncodeDateTime(2024, 2, 28, 23, 0, 0, 0), "2024.03.01 16:00:00", false},
        {EncodeDateTime(2024, 3, 1, 16, 0, 0, 0), "2024.03.01 16:00:00", false},
        {EncodeDateTime(2024, 3, 1, 16, 0, 1, 0), "2024.03.01 16:00:01", true},
        {EncodeDateTime(2024, 3, 1, 9, 0, 0, 0), "2024.03.01 16:00:01", true},
    };
    for (const auto& c : cases) {
        ecb.SetLastUpdate(c.value);
        EXPECT_EQ(ecb.GetPluginValue(pvLastUpdate), c.expected);
        EXPECT_EQ(ecb.Modified, c.modified);
    }
    THTMLConverterPlugInn bare(Lines({"LastUpdate=2024.03.01"}), "ECB");
    bare.SetLastUpdate(EncodeDate(2024, 3, 1));  // "2024.03.01 00:00:00" sorts after the bare stamp
    EXPECT_EQ(bare.GetPluginValue(pvLastUpdate), "2024.03.01 00:00:00");
}

// A stamp without a time reads as that day at the publication minute: 960 gives 16:00.
// LastPublicationTime gives that minute of the LastUpdate day even when LastUpdate holds another
// time. For today, 17 January under UTC, TodayPublicationTime is expected one hour later, at
// 17:00.
TEST_F(PlugginManTest, TheLastUpdateWithoutATimeIsAtThePublicationMinute) {
    THTMLConverterPlugInn ecb(Lines({"LastUpdate=2024.03.01", "Settings=1111100:1111100:D:1:960:1"}), "ECB");
    EXPECT_EQ(ecb.GetLastUpdate(), EncodeDateTime(2024, 3, 1, 16, 0, 0, 0));
    EXPECT_EQ(ecb.LastPublicationTime(), EncodeDateTime(2024, 3, 1, 16, 0, 0, 0));
    ecb.SetPluginValue("LastUpdate", "2024.03.01 10:20:30");
    EXPECT_EQ(ecb.GetLastUpdate(), EncodeDateTime(2024, 3, 1, 10, 20, 30, 0));
    EXPECT_EQ(ecb.LastPublicationTime(), EncodeDateTime(2024, 3, 1, 16, 0, 0, 0));
    EXPECT_DOUBLE_EQ(ecb.TodayPublicationTime(), EncodeDate(2024, 1, 17) + 16 / 24.0 + 1 / 24.0);

    // Empty: the newest file's day, noted in the definition without a mark.
    THTMLConverterPlugInn empty(Lines({"Settings=1111100:1111100:D:1:960:1"}), "ECB");
    // An empty LastUpdate takes the newest file's day, 16 January, at 16:00. The bare date is
    // written into the definition without a mark, so it is not Modified and would not be saved.
    WriteDayFile(DataFolder("ECB"), "ECB", EncodeDate(2024, 1, 16));
    EXPECT_EQ(empty.GetLastUpdate(), EncodeDateTime(2024, 1, 16, 16, 0, 0, 0));
    EXPECT_EQ(empty.GetPluginValue(pvLastUpdate), "2024.01.16");
    EXPECT_EQ(DefinitionMark(empty.Definition, 1), 0);
    EXPECT_FALSE(empty.Modified);
}

// ---- the engine's view of the selected source ----

TEST_F(PlugginManTest, TheEngineSeesTheCurrentSource) {
    // The interface works before any load: with no current source it answers empty, and setting
    // the file and saving do not throw.
    IRateSourceHost& selected = man.RateSourceHost();
    EXPECT_EQ(selected.SelectedCode(), "");
    EXPECT_EQ(selected.LastRateFile(), "");
    selected.SetLastRateFile("/nowhere");
    selected.SaveCurrentPluginDefinition();

    WriteMaster("[ECB]\nPublisher=European Central Bank\nSettings=1111100:1111100:D:1:960:1\n"
                "[CBR]\nSettings=0111110:0111110:D:1:5:3\n");
    man.LoadPlugins();
    EXPECT_EQ(selected.SelectedCode(), "ECB");
    EXPECT_EQ(selected.SelectedPublisher(), "European Central Bank");
    EXPECT_EQ(selected.SelectedPublicationMinute(), 960);
    EXPECT_EQ(selected.SelectedZoneHours(), 1);
    // Any installed source's publication time, for the day rate file of a source not selected.
    int minute = 0, zoneHours = 0;
    // PublicationTimeOf looks up any loaded source by code and returns the fifth and sixth
    // Settings fields (CBR: 5 and 3). It returns false for an unknown code.
    EXPECT_TRUE(selected.PublicationTimeOf("CBR", minute, zoneHours));
    EXPECT_EQ(std::make_pair(minute, zoneHours), std::make_pair(5, 3));
    EXPECT_FALSE(selected.PublicationTimeOf("XYZ", minute, zoneHours));
    // Day file names are "yyyy.mm.dd-CODE.vmr" in the selected source's data folder.
    EXPECT_EQ(selected.SelectedRateFileName(EncodeDate(2024, 1, 5)), DataFolder("ECB") + "/2024.01.05-ECB.vmr");
    const std::string file = WriteDayFile(DataFolder("ECB"), "ECB", EncodeDate(2024, 1, 5));
    selected.SetLastRateFile(file);
    EXPECT_EQ(selected.LastRateFile(), file);
    // Saving through the interface writes the current source's marked lines to the working copy.
    man.CurrentPlugin()->SetPluginValue("Logic", "1XNY");
    selected.SaveCurrentPluginDefinition();
    EXPECT_EQ(StoredWorkingCopy()->ReadString("ECB", "Logic", ""), "1XNY");
}

}  // namespace
}  // namespace vemra::test
