/*
 * Tests the program's install settings, install-record choice, fixed format records, date stamps
 * and date conversions, all of which live in process-wide globals. ReadInstallSettings copies the
 * values under HKEY_LOCAL_MACHINE\Software\Vemra into globals such as AppFolder and InstallDate,
 * creates working folders, and returns true while the installation's first start has not yet been
 * marked by MarkInstallSettingsApplied. SelectInstallRecord runs first and decides which hive
 * file, the user's own or the machine-wide one, serves HKEY_LOCAL_MACHINE for the later reads and
 * writes. Fixtures point the registry at a temporary folder through environment variables and save
 * and restore TempDir and FormatSettings, so no test sees another's state.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "SysWinCore.h"
#include "platform/Registry.h"
#include "rtl/DateUtils.h"
#include "rtl/SysUtils.h"
#include "support/TestUtils.h"
#include "vmrconsts.h"

namespace vemra {
namespace {

using test::ReadText;
using test::TempFolder;

// TDateTime counts days, so one millisecond is 1/(24*60*60*1000) of a day; it is the tolerance for
// EXPECT_NEAR on sums such as a date plus a time.
constexpr double kMs = 1.0 / 86400000.0;

// ---- install settings ----

class InstallSettingsTest : public ::testing::Test {
protected:
    // The registry is redirected into the test folder, and every global that ReadInstallSettings
    // fills is cleared, so values left by an earlier test cannot pass a check.
    void SetUp() override {
        env_.Set("VEMRA_REGISTRY_DIR", tmp_ / "registry");
        oldTempDir_ = TempDir;
        // ReadInstallSettings creates TempDir/Vemra, so TempDir is pointed into the test folder;
        // TearDown puts the saved value back because TempDir is shared by the whole process.
        TempDir = tmp_ / "tmp";
        AppFolder = PubData = AppData = AppMenu = DesktopIcon = StartupIcon = UpdaterVersion = "";
        InstallDate = 0;
        AllUser = false;
    }
    void TearDown() override {
        TempDir = oldTempDir_;
    }
    // What the installer writes.
    void Install(TDateTime when) {
        TRegistry reg(KEY_ALL_ACCESS | RegistryView);
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        // Opening with true creates the key. Each value below is one that ReadInstallSettings
        // copies into the global of the same or a similar name.
        ASSERT_TRUE(reg.OpenKey("Software\\Vemra", true));
        reg.WriteString("AppFolder", "/opt/Vemra");
        reg.WriteString("PubData", tmp_ / "pub");
        reg.WriteString("AppData", tmp_ / "home/.local/share/Vemra");
        reg.WriteString("AppMenu", "Vemra");
        // The first-start bookkeeping follows this date: writing a different one counts as a new
        // installation.
        reg.WriteDateTime("InstallDate", when);
        reg.WriteString("DesktopIcon", tmp_ / "Desktop/Vemra.desktop");
        reg.WriteString("StartupIcon", tmp_ / "autostart/Vemra.desktop");
        reg.WriteBool("AllUser", true);
        reg.WriteString("Vmr-UpdaterVer", "0.1.0.0");
    }
    // Opens the installer's key so a test can overwrite or mistype single values. The tests keep
    // the returned object inside braces so that it is gone before ReadInstallSettings runs.
    static std::unique_ptr<TRegistry> MachineKey() {
        auto reg = std::make_unique<TRegistry>(KEY_ALL_ACCESS);
        reg->SetRootKey(HKEY_LOCAL_MACHINE);
        EXPECT_TRUE(reg->OpenKey("Software\\Vemra", true));
        return reg;
    }

    TempFolder tmp_;
    test::ScopedEnv env_;
    std::string oldTempDir_;
};

// Without the key the read fails, clears AppFolder, leaves other globals such as PubData as they
// were, and creates no temporary working folder.
TEST_F(InstallSettingsTest, WithoutTheKeyNothingIsReadOrMade) {
    AppFolder = "/stale";
    PubData = "kept";
    EXPECT_FALSE(ReadInstallSettings());
    EXPECT_EQ(AppFolder, "");
    EXPECT_EQ(PubData, "kept");
    EXPECT_FALSE(DirectoryExists(tmp_ / "tmp/Vemra"));
}

// Besides copying each value, a successful read creates AppData/Updates and TempDir/Vemra; PubData
// is only read, never created.
TEST_F(InstallSettingsTest, ReadsTheGlobalsAndMakesTheWorkingFolders) {
    const TDateTime when = EncodeDateTime(2024, 1, 5, 13, 45, 10, 0);
    Install(when);
    EXPECT_TRUE(ReadInstallSettings());
    EXPECT_EQ(AppFolder, "/opt/Vemra");
    EXPECT_EQ(PubData, tmp_ / "pub");
    EXPECT_EQ(AppData, tmp_ / "home/.local/share/Vemra");
    EXPECT_EQ(AppMenu, "Vemra");
    EXPECT_EQ(InstallDate, when);
    EXPECT_EQ(DesktopIcon, tmp_ / "Desktop/Vemra.desktop");
    EXPECT_EQ(StartupIcon, tmp_ / "autostart/Vemra.desktop");
    EXPECT_TRUE(AllUser);
    EXPECT_EQ(UpdaterVersion, "0.1.0.0");
    EXPECT_TRUE(DirectoryExists(tmp_ / "home/.local/share/Vemra/Updates"));
    EXPECT_TRUE(DirectoryExists(tmp_ / "tmp/Vemra"));
    EXPECT_FALSE(DirectoryExists(tmp_ / "pub"));
}

// The first start is reported on every read until it is marked; after marking, reads give false
// until a different InstallDate appears.
TEST_F(InstallSettingsTest, FirstStartHoldsUntilTheSettingsAreMarkedAndReturnsWithANewInstall) {
    Install(EncodeDate(2024, 1, 5));
    EXPECT_TRUE(ReadInstallSettings());
    EXPECT_TRUE(ReadInstallSettings());  // the installer's reading does not use it up
    ASSERT_TRUE(MarkInstallSettingsApplied());
    EXPECT_FALSE(ReadInstallSettings());
    EXPECT_FALSE(ReadInstallSettings());

    // Adding 0.5 day gives noon on 1 March, so the stored date differs from the first
    // installation's.
    Install(EncodeDate(2024, 3, 1) + 0.5);  // installed again
    EXPECT_TRUE(ReadInstallSettings());
    ASSERT_TRUE(MarkInstallSettingsApplied());
    EXPECT_FALSE(ReadInstallSettings());
}

// The record of a started installation is named after the installation's folder, whatever the
// folder's name holds: read afresh, as the next start reads it, it is still there.
TEST_F(InstallSettingsTest, AnInstallationInAFolderNamedWithALineFeedStaysRecorded) {
    Install(EncodeDate(2024, 1, 5));
    // The folder name holds a line feed followed by text shaped like a key header; the record must
    // keep it as one value name rather than split it.
    const std::string folder = "/opt/Vemra\n[HKEY_CURRENT_USER\\Software]";
    MachineKey()->WriteString("AppFolder", folder);
    EXPECT_TRUE(ReadInstallSettings());
    ASSERT_TRUE(MarkInstallSettingsApplied());
    const std::string hive = TRegistry::HivePathForRead(HKEY_CURRENT_USER);
    // Null times set the hive file's modification time to now, which makes the next open load the
    // file again instead of any copy already held.
    ASSERT_EQ(::utimensat(AT_FDCWD, hive.c_str(), nullptr, 0), 0);  // a change: read from the file
    TRegistry user(KEY_READ);
    user.SetRootKey(HKEY_CURRENT_USER);
    // Marking the start writes a value named by the installation folder under this key, holding
    // the install date, as the two checks below confirm.
    ASSERT_TRUE(user.OpenKeyReadOnly("Software\\Vemra\\Installations"));
    TStringList names;
    user.GetValueNames(names);
    EXPECT_EQ(test::Strings(names), std::vector<std::string>{folder});
    EXPECT_EQ(user.ReadDateTime(folder), EncodeDate(2024, 1, 5));
}

// Values of the wrong type read as empty, zero or false without throwing: a date stored as text, a
// bool stored as the string "1", an integer where a string is expected and binary data.
TEST_F(InstallSettingsTest, MissingOrMistypedValuesReadAsEmpty) {
    {
        auto reg = MachineKey();
        reg->WriteString("AppFolder", "/opt/Vemra");
        reg->WriteString("InstallDate", "2024.01.05");
        reg->WriteString("AllUser", "1");
        reg->WriteInteger("PubData", 7);
        reg->WriteBinaryData("AppMenu", "\x01\x02");
    }
    // Starting from 99 and true shows that the read resets these globals, not that they were never
    // set.
    InstallDate = 99;
    AllUser = true;
    EXPECT_NO_THROW(ReadInstallSettings());
    EXPECT_EQ(AppFolder, "/opt/Vemra");
    EXPECT_EQ(InstallDate, 0);
    EXPECT_FALSE(AllUser);
    EXPECT_EQ(PubData, "");
    EXPECT_EQ(AppMenu, "");
    EXPECT_EQ(UpdaterVersion, "");
    {
        auto reg = MachineKey();
        // A date is read only from binary data of the size of a TDateTime; three bytes give 0. An
        // integer 0 for AllUser reads as false.
        reg->WriteBinaryData("InstallDate", "\x01\x02\x03");  // not 8 bytes
        reg->WriteInteger("AllUser", 0);
    }
    EXPECT_NO_THROW(ReadInstallSettings());
    EXPECT_EQ(InstallDate, 0);
    EXPECT_FALSE(AllUser);
}

TEST_F(InstallSettingsTest, EmptyAppDataOrTempDirMakesNoFolders) {
    {
        auto reg = MachineKey();
        reg->WriteString("AppFolder", "/opt/Vemra");
    }
    // The root folders may already exist on the machine, so their state before the read is
    // recorded and compared, rather than checking that they are absent.
    const bool rootUpdates = DirectoryExists("/Updates");
    const bool rootVemra = DirectoryExists("/Vemra");
    ReadInstallSettings();
    EXPECT_EQ(AppData, "");
    EXPECT_TRUE(DirectoryExists(tmp_ / "tmp/Vemra"));
    // With TempDir empty the read must not fall back to a folder relative to "/".
    TempDir = "";
    ReadInstallSettings();
    EXPECT_EQ(DirectoryExists("/Updates"), rootUpdates);
    EXPECT_EQ(DirectoryExists("/Vemra"), rootVemra);
}

// ---- format records ----

// ---- which install record a program uses ----

// The two records a user can see: the own one (XDG_CONFIG_HOME) and the machine-wide one
// (under the system root), each naming its folders in the test's folder.
class InstallRecordTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Without VEMRA_REGISTRY_DIR the hive paths come from XDG_CONFIG_HOME and
        // VEMRA_SYSTEM_ROOT, as TheHivesAreTheUsersStoreAndTheSystemOne checks. TempDir is emptied
        // so reads create no temporary folder.
        env_.Unset("VEMRA_REGISTRY_DIR");
        env_.Set("XDG_CONFIG_HOME", tmp_ / "config");
        env_.Set("VEMRA_SYSTEM_ROOT", tmp_ / "machine");
        oldTempDir_ = TempDir;
        TempDir = "";
        AppFolder = PubData = AppData = "";
    }
    void TearDown() override {
        // Unpinning here keeps a hive chosen by one test from serving HKEY_LOCAL_MACHINE in the
        // next.
        TRegistry::PinMachineHive("");
        TempDir = oldTempDir_;
    }
    // An installation under base: program, pub, data; a broken one lost its data folders
    // (its program folder stays, as a running program is there).
    static void Record(const std::string& hive, const std::string& base, bool whole = true, TDateTime date = 0) {
        // A broken installation keeps only its program folder, so the record names pub and data
        // folders that are missing.
        for (const char* folder : {"/program", "/pub", "/data"}) {
            if (whole || folder == std::string_view("/program")) {
                ASSERT_TRUE(ForceDirectories(base + folder));
            }
        }
        // While pinned, HKEY_LOCAL_MACHINE writes go to the given hive file. The pin is lifted
        // afterwards so that SelectInstallRecord starts without one.
        TRegistry::PinMachineHive(hive);
        TRegistry reg(KEY_ALL_ACCESS);
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey("Software\\Vemra", true));
        reg.WriteString("AppFolder", base + "/program");
        reg.WriteString("PubData", base + "/pub");
        reg.WriteString("AppData", base + "/data");
        // A date of 0 leaves InstallDate unwritten, as most record cases need no date.
        if (date != 0) reg.WriteDateTime("InstallDate", date);
        TRegistry::PinMachineHive("");
    }
    std::string UserHive() const { return TRegistry::UserMachineHive(); }
    std::string MachineHive() const { return TRegistry::SystemMachineHive(); }

    TempFolder tmp_;
    test::ScopedEnv env_;
    std::string oldTempDir_;
};

TEST_F(InstallRecordTest, TheHivesAreTheUsersStoreAndTheSystemOne) {
    EXPECT_EQ(UserHive(), tmp_ / "config/vemra/machine.reg");
    EXPECT_EQ(MachineHive(), tmp_ / "machine/etc/vemra/machine.reg");
}

// One scenario for the record choice: which records exist, whether their folders exist, where the
// program was started, and what is expected.
struct RecordCase {
    const char* name;
    bool userRecord, userWhole, machineRecord, machineWhole;
    const char* startedFrom;  // "user", "machine" or "elsewhere"
    const char* chosen;       // "user", "machine" or "" (no installation)
    bool broken;              // the start is refused with a message naming the chosen record
};

void PrintTo(const RecordCase& c, std::ostream* os) {
    // Labels a record for test output as "none", "whole" or "broken".
    const auto record = [](bool present, bool whole) { return !present ? "none" : whole ? "whole" : "broken"; };
    *os << c.name << " (user record " << record(c.userRecord, c.userWhole) << ", machine record "
        << record(c.machineRecord, c.machineWhole) << ", started from " << c.startedFrom << ": "
        << (*c.chosen ? c.chosen : "no installation") << (c.broken ? ", refused" : "") << ")";
}

class InstallRecordChoice : public InstallRecordTest, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(InstallRecordChoice, PicksTheRecordOfTheRunningInstallation) {
    const RecordCase& c = GetParam();
    if (c.userRecord) Record(UserHive(), tmp_ / "user", c.userWhole);
    if (c.machineRecord) Record(MachineHive(), tmp_ / "all", c.machineWhole);
    // "elsewhere" is a build folder named by neither record, so the choice cannot come from the
    // program's location.
    const std::string from = std::string(c.startedFrom) == "user"      ? tmp_ / "user/program"
                             : std::string(c.startedFrom) == "machine" ? tmp_ / "all/program"
                                                                       : tmp_ / "build";
    const std::string problem = SelectInstallRecord(from);
    const std::string chosen(c.chosen);
    // When no record is expected, the machine hive is only a placeholder: such a case is not
    // broken and returns before the hive is compared.
    const std::string hive = chosen == "user" ? UserHive() : MachineHive();
    if (c.broken) {
        // The refusal names the chosen hive, lists the missing folders starting with pub followed
        // by ", ", and asks for a new installation.
        EXPECT_NE(problem.find("The installation record in " + hive + " names folders that do not exist: "),
                  std::string::npos)
            << problem;
        EXPECT_NE(problem.find((chosen == "user" ? tmp_ / "user" : tmp_ / "all") + "/pub, "), std::string::npos);
        EXPECT_NE(problem.find("Install Vemra again."), std::string::npos);
        return;
    }
    EXPECT_EQ(problem, "");
    ReadInstallSettings();
    EXPECT_EQ(AppFolder, chosen.empty() ? "" : (chosen == "user" ? tmp_ / "user" : tmp_ / "all") + "/program");
    if (chosen.empty()) return;
    // After the choice, both reading and writing for HKEY_LOCAL_MACHINE go to the chosen hive
    // file.
    EXPECT_EQ(TRegistry::HivePathForRead(HKEY_LOCAL_MACHINE), hive);
    EXPECT_EQ(TRegistry::HivePathForWrite(HKEY_LOCAL_MACHINE), hive);
}

// Cases trace the rule: a program started from a recorded folder uses that record even if it is
// broken; one started elsewhere takes the own record if its folders exist, else the machine-wide
// one; no record gives no installation.
INSTANTIATE_TEST_SUITE_P(
    Records, InstallRecordChoice,
    ::testing::Values(
        RecordCase{"OwnInstallationBesideAMachineWideOne", true, true, true, true, "user", "user", false},
        RecordCase{"MachineWideProgramOfAUserWithAnOwnInstallation", true, true, true, true, "machine", "machine",
                   false},
        RecordCase{"OwnInstallationBesideABrokenMachineWideOne", true, true, true, false, "user", "user", false},
        RecordCase{"OwnInstallationWhoseFoldersAreGone", true, false, true, true, "user", "user", true},
        RecordCase{"MachineWideInstallationWhoseFoldersAreGone", false, false, true, false, "machine", "machine",
                   true},
        RecordCase{"StartedElsewhereTakesTheOwnRecord", true, true, true, true, "elsewhere", "user", false},
        RecordCase{"StartedElsewhereSkipsABrokenRecord", true, false, true, true, "elsewhere", "machine", false},
        RecordCase{"StartedElsewhereWithOnlyABrokenRecord", false, false, true, false, "elsewhere", "machine", true},
        RecordCase{"NoRecordAtAll", false, false, false, false, "elsewhere", "", false}),
    [](const ::testing::TestParamInfo<RecordCase>& p) { return std::string(p.param.name); });

TEST_F(InstallRecordTest, WritesGoToTheChosenRecordAlone) {
    Record(UserHive(), tmp_ / "user");
    Record(MachineHive(), tmp_ / "all");
    const std::string machineBefore = ReadText(MachineHive());
    ASSERT_EQ(SelectInstallRecord(tmp_ / "user/program"), "");
    {
        TRegistry reg(KEY_ALL_ACCESS);
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        // Deleting the key after choosing the user's record must touch only that hive; the machine
        // hive file stays byte for byte what it was.
        ASSERT_TRUE(reg.DeleteKey("\\Software\\Vemra"));
    }
    EXPECT_EQ(ReadText(MachineHive()), machineBefore);
    // With the own record gone, the machine-wide one is there again for the next start.
    TRegistry::PinMachineHive("");
    EXPECT_EQ(SelectInstallRecord(tmp_ / "all/program"), "");
    ReadInstallSettings();
    EXPECT_EQ(AppFolder, tmp_ / "all/program");
}

// A user with an own installation and one for all users has one settings key: each of the
// two has its one first start, whichever was started in between.
TEST_F(InstallRecordTest, EachInstallationOfAUserHasOneFirstStart) {
    // Two distinct dates (45000.25 and 45001.5 days) for the two installations. The first-start
    // record is kept per installation folder, so starting one does not use up the other's first
    // start.
    Record(UserHive(), tmp_ / "user", true, 45000.25);
    Record(MachineHive(), tmp_ / "all", true, 45001.5);
    const auto start = [this](const char* which) {
        // Each start unpins first, as a new process would begin with no hive chosen.
        TRegistry::PinMachineHive("");
        EXPECT_EQ(SelectInstallRecord(tmp_ / (std::string(which) + "/program")), "");
        const bool first = ReadInstallSettings();
        if (first) {
            EXPECT_TRUE(MarkInstallSettingsApplied());
        }
        return first;
    };
    std::vector<bool> firsts;
    // Trace: user true, user false, all true, all false, user false. Only the first start of each
    // folder marks it.
    for (const char* which : {"user", "user", "all", "all", "user"}) firsts.push_back(start(which));
    EXPECT_EQ(firsts, (std::vector<bool>{true, false, true, false, false}));
    // Reinstalling the machine-wide copy with a new date gives it one more first start, while the
    // user's stays used up.
    Record(MachineHive(), tmp_ / "all", true, 45002.5);  // installed again
    EXPECT_TRUE(start("all"));
    EXPECT_FALSE(start("user"));
    EXPECT_FALSE(start("all"));
}

TEST_F(InstallSettingsTest, SettingsOfEarlierVersionsWithTheInstallDateCountAsStarted) {
    Install(EncodeDate(2024, 1, 5));
    // Writes a SettingsInstallDate into the user's key. When it equals the install date the start
    // counts as done; an older one counts as a first start.
    const auto settingsDate = [](TDateTime date) {
        TRegistry user;
        user.SetRootKey(HKEY_CURRENT_USER);
        ASSERT_TRUE(user.OpenKey("Software\\Vemra", true));
        user.WriteDateTime("SettingsInstallDate", date);
    };
    settingsDate(EncodeDate(2024, 1, 5));
    EXPECT_FALSE(ReadInstallSettings());
    settingsDate(EncodeDate(2023, 12, 1));
    EXPECT_TRUE(ReadInstallSettings());
}

TEST(FormatRecords, HoldTheFixedConventions) {
    // StampFormat is the fixed convention for stamps: yyyy.mm.dd and hh:nn, with a comma for
    // decimals and a dot between thousands.
    EXPECT_EQ(StampFormat.ThousandSeparator, ".");
    EXPECT_EQ(StampFormat.DecimalSeparator, ',');
    EXPECT_EQ(StampFormat.DateSeparator, '.');
    EXPECT_EQ(StampFormat.TimeSeparator, ':');
    EXPECT_EQ(StampFormat.ShortDateFormat, "yyyy.mm.dd");
    EXPECT_EQ(StampFormat.ShortTimeFormat, "hh:nn");
    EXPECT_EQ(MdyFormat.ThousandSeparator, ",");
    EXPECT_EQ(MdyFormat.DecimalSeparator, '.');
    EXPECT_EQ(MdyFormat.DateSeparator, '-');
    EXPECT_EQ(MdyFormat.TimeSeparator, '\0');
    EXPECT_EQ(MdyFormat.ShortDateFormat, "mm-dd-yy");
    EXPECT_EQ(DmyFormat.ShortDateFormat, "dd-mm-yy");
    EXPECT_EQ(YmdFormat.ShortDateFormat, "yy-mm-dd");
    // DmyFormat and YmdFormat carry only a date pattern with '-' separators; their number and time
    // fields stay empty.
    for (const TFormatSettings* fs : {&DmyFormat, &YmdFormat}) {
        EXPECT_EQ(fs->ThousandSeparator, "");
        EXPECT_EQ(fs->DecimalSeparator, '\0');
        EXPECT_EQ(fs->DateSeparator, '-');
        EXPECT_EQ(fs->ShortTimeFormat, "");
    }
    for (const TFormatSettings* fs : {&StampFormat, &MdyFormat, &DmyFormat, &YmdFormat}) {
        // A century window of 0 and empty long formats and month names hold for all four records.
        EXPECT_EQ(fs->TwoDigitYearCenturyWindow, 0);
        EXPECT_EQ(fs->LongDateFormat, "");
        EXPECT_EQ(fs->ShortMonthNames[0], "");
    }
}

// ---- stamps ----

TEST(Stamps, ParseDateTimeStamp) {
    const TDateTime day = EncodeDate(2024, 1, 5);
    const TDateTime time = EncodeTime(13, 45, 10, 0);
    struct Case {
        const char* text;
        TDateTime expected;
    } cases[] = {
        {"2024.01.05", day},
        {"2024.01.05 13:45:10", day + time},
        {"2024.01.05 13:45:10 trailing", day + time},
        {"2024.01.05 lunch", day},
        {"2024.01.05 25:00:00", day},
        {"xxxx.yy.zz 13:45:10", time},
        {"no date", 0},
        {"", 0},
        {"2024.02.30", 0},
    };
    // Day plus time is a floating sum, so results are compared within one millisecond.
    for (const Case& c : cases) EXPECT_NEAR(ParseDateTimeStamp(c.text), c.expected, kMs) << c.text;
}

TEST(Stamps, FormatsDropMillisecondsAndPadFields) {
    // The 999 ms are dropped, not rounded, so the seconds stay at 09. Year 987 is padded to four
    // digits, and DateToShortStamp gives yymmdd, here "240105".
    const TDateTime dt = EncodeDateTime(2024, 1, 5, 7, 8, 9, 999);
    EXPECT_EQ(FormatDateTimeStamp(dt), "2024.01.05 07:08:09");
    EXPECT_EQ(FormatDateStamp(dt), "2024.01.05");
    EXPECT_EQ(FormatDateTimeStamp(EncodeDate(987, 12, 31)), "0987.12.31 00:00:00");
    EXPECT_EQ(DateToShortStamp(dt), "240105");
    // A dated rate file lies in the given folder, named by the date stamp, a dash, the source name
    // and ".vmr".
    EXPECT_EQ(DatedRateFileName("ECB", "/data", dt), "/data/2024.01.05-ECB.vmr");
}

TEST(Stamps, RoundTripThroughTheParser) {
    const TDateTime dt = EncodeDateTime(1999, 12, 31, 23, 59, 58, 0);
    // A stamp keeps whole seconds, so a time with 0 ms comes back within one millisecond.
    EXPECT_NEAR(ParseDateTimeStamp(FormatDateTimeStamp(dt)), dt, kMs);
}

// ---- date conversions under the global settings ----

class GlobalDateSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The whole global FormatSettings is saved and given a day-first pattern with '/'.
        // TearDown restores it so other tests keep their conventions.
        saved_ = FormatSettings;
        FormatSettings.ShortDateFormat = "dd/mm/yyyy";
        FormatSettings.DateSeparator = '/';
    }
    void TearDown() override { FormatSettings = saved_; }
    TFormatSettings saved_;
};

TEST_F(GlobalDateSettingsTest, SafeStrToDateUsesTheGlobalsAndGivesZeroOnErrors) {
    // Only the global pattern is used: a text in stamp form and an empty text both give 0 instead
    // of failing.
    EXPECT_EQ(SafeStrToDate("05/01/2024"), EncodeDate(2024, 1, 5));
    EXPECT_EQ(SafeStrToDate("2024.01.05"), 0);
    EXPECT_EQ(SafeStrToDate(""), 0);
}

TEST_F(GlobalDateSettingsTest, StrToDateFmtRestoresTheGlobals) {
    for (const char* text : {"01-05-2024", "not a date", ""}) {
        // StrToDateFmt parses with its own pattern and separator, then puts the global pattern and
        // separator back, for both readable and unreadable text.
        TDateTime d = StrToDateFmt(text, "m-d-y", '-');
        EXPECT_EQ(d, std::string(text) == "01-05-2024" ? EncodeDate(2024, 1, 5) : 0) << text;
        EXPECT_EQ(FormatSettings.ShortDateFormat, "dd/mm/yyyy");
        EXPECT_EQ(FormatSettings.DateSeparator, '/');
    }
    // ParseDateTimeStamp must likewise leave the global date settings as they were.
    ParseDateTimeStamp("2024.01.05 10:00:00");
    EXPECT_EQ(FormatSettings.ShortDateFormat, "dd/mm/yyyy");
    EXPECT_EQ(FormatSettings.DateSeparator, '/');
}

}  // namespace
}  // namespace vemra
