// The data module's update timer: the run's conditions, the version check, the busy state,
// and what a result code leads to (log line, day rate file, reload or notice, warning).

#include <sys/stat.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ConverterNumbers.h"
#include "MessageNumbers.h"
#include "UpdaterTestSupport.h"
#include "support/FullFolder.h"

namespace vemra::test {
namespace {

constexpr const char* kVersionPath = "/version.php";

class UpdaterTest : public ::testing::Test, protected UpdaterFixture {
protected:
    int VersionRequests() const {
        int count = 0;
        for (const HttpRequest& request : server.Requests())
            if (request.target.rfind(kVersionPath, 0) == 0) ++count;
        return count;
    }
    void PublishVersion(const std::string& body) { server.Route(kVersionPath, HttpResponse{.body = body}); }
    QComboBox* Subs() { return windows.main->findChild<QComboBox*>(QStringLiteral("cbSubs")); }
    QLabel* StatusPanel() { return windows.main->findChild<QLabel*>(QStringLiteral("lbMessage")); }
};

// ---- the update run ----

TEST_F(UpdaterTest, TheTimerStartsOffAndEveryRunRearmsItWithFiveToSixMinutes) {
    // Before StartUpdater the timer is idle and still holds its design-time interval, so the first
    // arming is done only by StartUpdater.
    EXPECT_FALSE(dm.Updater->isActive());
    EXPECT_EQ(dm.Updater->interval(), Tdm::kUpdaterDesignInterval);
    // StartUpdater arms a short first delay of 5000 ms, which the first run then replaces.
    dm.StartUpdater();
    EXPECT_TRUE(dm.Updater->isActive());
    EXPECT_EQ(dm.Updater->interval(), 5000);
    // Each of twenty null-sender runs must rearm within 300000 to 359000 ms in whole seconds:
    // 317000 passes, 317500 fails the modulo check, and 360000 fails the upper bound.
    for (int run = 0; run < 20; ++run) {
        dm.UpdaterTimer(nullptr);
        EXPECT_TRUE(dm.Updater->isActive());
        EXPECT_GE(dm.Updater->interval(), 300000);
        EXPECT_LE(dm.Updater->interval(), 359000);
        EXPECT_EQ(dm.Updater->interval() % 1000, 0);
    }
}

// A run while offline returns before any request or result code. It keeps the 5000 ms first
// interval and never enters the busy state, whose exit would save settings, as the busy-state test
// shows.
TEST_F(UpdaterTest, NoConnectionSkipsTheRunAndKeepsTheTimerArmed) {
    PublishVersion("[VEMRA]\r\nVERSION=99.0.0.0\r\n");
    Serve("eurofxref-daily.xml");
    Install("ECB", kEcbLibrary, EcbUrl(), "2024.01.16 16:05:00");
    connected = false;
    dm.StartUpdater();
    dm.UpdaterTimer(dm.Updater);
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_TRUE(dm.Codes.empty());
    EXPECT_TRUE(dm.Updater->isActive());
    EXPECT_EQ(dm.Updater->interval(), 5000);
    EXPECT_TRUE(windows.savedSettings.empty());  // the busy state was never entered
    // LastVersionCheck stays 0, so the next run that reaches the network still checks the version.
    EXPECT_EQ(dm.LastVersionCheck, 0);

    // Once online, the same run fetches the day.
    connected = true;
    // The same timer-sent run, now online, records result code 9 and makes exactly one version
    // request.
    dm.UpdaterTimer(dm.Updater);
    EXPECT_EQ(dm.Codes, std::vector<std::uint8_t>{9});
    EXPECT_EQ(VersionRequests(), 1);
}

// Two null-sender runs with a long-past last check make no version request, leave LastVersionCheck
// at 0 and keep the update panel hidden.
TEST_F(UpdaterTest, ANilSenderNeverChecksTheVersion) {
    PublishVersion("[VEMRA]\r\nVERSION=99.0.0.0\r\n");
    env.SetNow(EncodeDateTime(2024, 3, 1, 12, 0, 0, 0));  // the last check is far in the past
    dm.UpdaterTimer(nullptr);
    dm.UpdaterTimer(nullptr);
    EXPECT_EQ(VersionRequests(), 0);
    EXPECT_EQ(dm.LastVersionCheck, 0);
    EXPECT_TRUE(windows.options->findChild<QWidget*>(QStringLiteral("pnNewUpdate"))->isHidden());
}

TEST_F(UpdaterTest, TwoRunsWithinADayCheckTheVersionOnce) {
    // ProgramVersion is the running version that the published one is compared with, and
    // SelectedCode is the source named in the query.
    ProgramVersion = "9.3.1.9";
    man.SelectedCode = "ECB";
    PublishVersion("[VEMRA]\r\nVERSION=9.3.1.10\r\n");
    const TDateTime first = EncodeDateTime(2024, 1, 17, 9, 0, 0, 0);
    env.SetNow(first);
    // The first timer-sent run checks, stamps LastVersionCheck with the fake clock's time and sets
    // VersionCheckedToday.
    dm.UpdaterTimer(dm.Updater);
    EXPECT_EQ(VersionRequests(), 1);
    EXPECT_EQ(dm.LastVersionCheck, first);
    EXPECT_TRUE(dm.VersionCheckedToday);
    // The newer version is offered on the options window.
    auto* panel = windows.options->findChild<QWidget*>(QStringLiteral("pnNewUpdate"));
    EXPECT_FALSE(panel->isHidden());
    EXPECT_EQ(windows.options->findChild<QPushButton*>(QStringLiteral("btNewUpdate"))->text(),
              QStringLiteral("Version 9.3.1.10 available"));
    // The query names the selected source and the language.
    const std::string target = server.Requests().at(0).target;
    EXPECT_NE(target.find("ECB"), std::string::npos) << target;
    EXPECT_NE(target.find("ENG"), std::string::npos) << target;

    // Not a calendar day: 23 h 59 min later is still within the day, 24 h later is not.
    env.SetNow(first + 1.0 - OneMinute);
    dm.UpdaterTimer(dm.Updater);
    EXPECT_EQ(VersionRequests(), 1);
    env.SetNow(first + 1.0);
    dm.UpdaterTimer(dm.Updater);
    EXPECT_EQ(VersionRequests(), 2);
}

TEST_F(UpdaterTest, AFailedVersionCheckWaitsADayToo) {
    // A base on a closed port makes the version request fail without a reply.
    Tdm::SetServiceBaseForTests("http://127.0.0.1:" + std::to_string(HttpTestServer::ClosedPort()));
    dm.UpdaterTimer(dm.Updater);
    // The failed check is still stamped with Now() and marked as done today, so it is retried only
    // after the same one-day wait; the timer stays armed and no panel appears.
    EXPECT_EQ(dm.LastVersionCheck, Now());
    EXPECT_TRUE(dm.VersionCheckedToday);
    EXPECT_TRUE(dm.Updater->isActive());
    EXPECT_TRUE(windows.options->findChild<QWidget*>(QStringLiteral("pnNewUpdate"))->isHidden());
}

TEST_F(UpdaterTest, VersionsCompareByTheirNumbersNotAsText) {
    const struct {
        const char* running;
        const char* body;
        bool newer;
        const char* published;
    } cases[] = {
        {"9.3.1.9", "[VEMRA]\r\nVERSION=9.3.1.10\r\n", true, "9.3.1.10"},
        {"9.3.1.10", "[VEMRA]\r\nVERSION=9.3.1.9\r\n", false, "9.3.1.9"},
        {"9.3.1.9", "[VEMRA]\r\nVERSION=9.3.1.9\r\n", false, "9.3.1.9"},
        {"9.3.1.9", "[VEMRA]\r\nVERSION=10.0.0.0\r\n", true, "10.0.0.0"},
        {"9.3.1.9", "[VEMRA]\r\nVERSION=new\r\n", false, "new"},  // malformed: 0, never newer
        {"9.3.1.9", "[OTHER]\r\nVERSION=10.0.0.0\r\n", false, ""},
        {"9.3.1.9", "", false, ""},
    };
    for (const auto& c : cases) {
        ProgramVersion = c.running;
        PublishVersion(c.body);
        // Starting from "stale" proves the out parameter is overwritten in every row, including
        // those that yield "".
        std::string version = "stale";
        EXPECT_EQ(dm.CheckNewVersion(version), c.newer) << c.running << " / " << c.body;
        EXPECT_EQ(version, c.published) << c.body;
    }
}

TEST_F(UpdaterTest, TheBusyStateSwitchesTheConverterOffAndBack) {
    conv.SetSwitchedOn(true);
    // A child button with its own pointing-hand cursor shows that the wait cursor reaches children
    // and that each child's own cursor comes back afterwards.
    auto* button = new QPushButton(windows.main.get());
    button->setCursor(Qt::PointingHandCursor);
    // A stack window holding controls named btUpd and btUpdAll, reached through windows.properties
    // so the busy state can find and disable them.
    QWidget propertiesWindow;
    auto* update = new QPushButton(&propertiesWindow);
    update->setObjectName(QStringLiteral("btUpd"));
    auto* updateAll = new QAction(&propertiesWindow);
    updateAll->setObjectName(QStringLiteral("btUpdAll"));
    windows.properties = &propertiesWindow;
    dm.StartUpdater();

    // Entering busy switches the converter off and tags the subscription combo with 1 while hiding
    // it. It also shows the status text, detaches the hint, sets wait cursors, disables both
    // update controls, stops the timer and opens an internet session.
    dm.SetBusyState(true);
    EXPECT_FALSE(conv.SwitchedOn());
    EXPECT_TRUE(dm.IsBusy());
    EXPECT_EQ(Subs()->property("Tag").toInt(), 1);
    EXPECT_TRUE(Subs()->isHidden());
    EXPECT_EQ(StatusPanel()->text(), QStringLiteral("Updating rates"));
    EXPECT_FALSE(windows.hintAttached);
    EXPECT_EQ(windows.main->cursor().shape(), Qt::WaitCursor);
    EXPECT_EQ(button->cursor().shape(), Qt::WaitCursor);
    EXPECT_EQ(update->cursor().shape(), Qt::WaitCursor);
    EXPECT_FALSE(update->isEnabled());
    EXPECT_FALSE(updateAll->isEnabled());
    EXPECT_FALSE(dm.Updater->isActive());
    EXPECT_NE(InetSession(), nullptr);
    // A second run does not start while one is going on.
    PublishVersion("[VEMRA]\r\nVERSION=99.0.0.0\r\n");
    // While busy, a timer-sent run makes no version request and does not rearm the stopped timer.
    dm.UpdaterTimer(dm.Updater);
    EXPECT_EQ(VersionRequests(), 0);
    EXPECT_FALSE(dm.Updater->isActive());

    // Leaving busy undoes each change. It saves only the positions group of settings and restores
    // the arrow and the button's pointing hand. It drops the update button's own cursor
    // (WA_SetCursor false), re-enables both controls, rearms the timer at five minutes or more and
    // closes the session.
    dm.SetBusyState(false);
    EXPECT_TRUE(conv.SwitchedOn());
    EXPECT_FALSE(dm.IsBusy());
    EXPECT_EQ(Subs()->property("Tag").toInt(), 0);
    EXPECT_TRUE(StatusPanel()->text().isEmpty());
    EXPECT_TRUE(windows.hintAttached);
    EXPECT_EQ(windows.savedSettings, std::vector<int>{savegroup::PositionsOnly});
    EXPECT_EQ(windows.main->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(button->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_FALSE(update->testAttribute(Qt::WA_SetCursor));
    EXPECT_TRUE(update->isEnabled());
    EXPECT_TRUE(updateAll->isEnabled());
    EXPECT_TRUE(dm.Updater->isActive());
    EXPECT_GE(dm.Updater->interval(), 300000);
    EXPECT_EQ(InetSession(), nullptr);

    // A converter that was off stays off.
    conv.SetSwitchedOn(false);
    dm.SetBusyState(true);
    dm.SetBusyState(false);
    EXPECT_FALSE(conv.SwitchedOn());
    // Cleared before propertiesWindow goes out of scope, so windows.properties does not outlive
    // the widget it points at.
    windows.properties = nullptr;
}

// ---- what a result code leads to ----

class ProcessRateUpdateTest : public UpdaterTest {
protected:
    // Each test starts with ECB installed with a last update of 2024.01.16 16:05:00 and with no
    // update log, so LogTexts holds only the lines the test itself causes.
    void SetUp() override {
        Install("ECB", kEcbLibrary, EcbUrl(), "2024.01.16 16:05:00");
        std::filesystem::remove(Tdm::UpdateLogPath());
    }
    // "Data.vmr" of the source as a download leaves it, and the day's name for it.
    void Downloaded(const std::string& code, TDateTime day, const std::string& data) {
        // CODE and DATE come from the arguments, so an empty code writes "CODE=" as in the no-code
        // test; the [DATA] lines follow the fixed header unchanged.
        ReplaceText(EcbFolder() + "/Data.vmr", "[VMR]\r\nPROVIDER=Test\r\nCODE=" + code + "\r\nDATE=" +
                                                   FormatDateStamp(day) +
                                                   "\r\nBASE=EUR\r\nFACTOR=1\r\nLOGIC=1XNY\r\nTYPE=DATA\r\n\r\n[DATA]\r\n" +
                                                   data);
        dm.DatedRateFile = DatedRateFileName("ECB", EcbFolder(), day);
    }
    // Four rates; the missing-codes test keeps only USD and JPY and expects GBP and CHF warned as
    // missing, so all four count as checked for ECB here.
    static constexpr const char* kAllChecked = "USD=1.1\r\nJPY=160\r\nGBP=0.86\r\nCHF=0.94\r\n";
};

TEST_F(ProcessRateUpdateTest, FailureCodesLogTheirLineAndTheOthersNothing) {
    const struct {
        std::uint8_t code;
        std::vector<std::string> log;
    } cases[] = {
        {0, {}},
        {2, {"ECB : ERROR PARSING DATE"}},
        {3, {}},
        {4, {"ECB : NO INTERNET"}},
        {5, {}},
        {6, {"ECB : ERROR PARSING HTML"}},
        {7, {"ECB : VALUE/S MISSING"}},
        {8, {}},
    };
    // Every code in the table refreshes the source page exactly once, whether or not it logs a
    // line.
    for (const auto& c : cases) {
        std::filesystem::remove(Tdm::UpdateLogPath());
        const int refreshed = windows.sourcePageRefreshed;
        dm.ProcessRateUpdate(c.code, true, false);
        EXPECT_EQ(LogTexts(), c.log) << int(c.code);
        EXPECT_EQ(windows.sourcePageRefreshed, refreshed + 1) << int(c.code);
    }
    // None of these codes opens a message box or a popup, whatever it logs.
    EXPECT_TRUE(Boxes.empty());
    EXPECT_TRUE(Popups().empty());

    // Code 4 says what the download met; one given up because the program quits says nothing.
    const std::pair<TDownloadFailure, std::vector<std::string>> failures[] = {
        {TDownloadFailure::FromLastError("no connection: Could not connect to server"), {"ECB : NO INTERNET"}},
        {TDownloadFailure::FromLastError("server error: Empty reply from server"), {"ECB : NO INTERNET"}},
        {TDownloadFailure::FromLastError("redirect refused: Protocol \"file\" not supported"),
         {"ECB : REDIRECT REFUSED"}},
        {TDownloadFailure::FromLastError("too large"), {"ECB : TOO LARGE"}},
        {TDownloadFailure::FromLastError("cancelled"), {}},
        {TDownloadFailure::FromWriteError(EInetWriteError("/data/ECB", "Read-only file system")),
         {"ECB : CANNOT WRITE /data/ECB: Read-only file system"}},
    };
    // Code 4's log line is chosen from dm.DownloadFailure: connection and server errors both log
    // NO INTERNET, redirects and size have their own lines, a write error names the folder and
    // reason, and "cancelled" logs nothing.
    for (const auto& [failure, log] : failures) {
        std::filesystem::remove(Tdm::UpdateLogPath());
        dm.DownloadFailure = failure;
        dm.ProcessRateUpdate(4, true, false);
        EXPECT_EQ(LogTexts(), log) << failure.Detail;
    }
    EXPECT_TRUE(Boxes.empty()) << "the log only";
    // Cleared so the code 1 calls below run with no failure set.
    dm.DownloadFailure = {};

    // Code 1 tells the user unless quiet.
    std::filesystem::remove(Tdm::UpdateLogPath());
    // Code 1 logs ERROR LOADING with the library path under AppData either way. Boxes is not
    // cleared between the two calls, so its single entry afterwards proves the quiet call opened
    // no box.
    dm.ProcessRateUpdate(1, true, true);
    EXPECT_EQ(LogTexts(), std::vector<std::string>{"ERROR LOADING: " + AppData + "/ECB.so"});
    EXPECT_TRUE(Boxes.empty());
    dm.ProcessRateUpdate(1, true, false);
    EXPECT_EQ(Boxes, std::vector<std::string>{"Missing: " + AppData + "/ECB.so"});
}

TEST_F(ProcessRateUpdateTest, ANewDayIsFiledReadOnlyAndRecorded) {
    Downloaded("ECB", EncodeDate(2024, 1, 17), kAllChecked);
    // Code 9 with a fresh Data.vmr copies it under the dated name and removes every write bit
    // (mode & 0222 is 0). The run records the file's day with the fake clock's time, and stores
    // the file as the source's last rate file, written back so Modified is false.
    dm.ProcessRateUpdate(9, false, false);
    const std::string dated = EcbFolder() + "/2024.01.17-ECB.vmr";
    ASSERT_TRUE(FileExists(dated));
    struct stat st {};
    ASSERT_EQ(::stat(dated.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0222, 0u);
    EXPECT_EQ(ReadText(dated), ReadText(EcbFolder() + "/Data.vmr"));
    THTMLConverterPlugInn& ecb = *man.CurrentPlugin();
    EXPECT_EQ(ecb.GetPluginValue(pvLastUpdate), "2024.01.17 18:00:00");  // the file's day, now's time
    EXPECT_EQ(man.LastRateFile(ecb), dated);
    EXPECT_FALSE(ecb.Modified);  // written back to the store
}

TEST_F(ProcessRateUpdateTest, ANewDayWithoutCodeIsRecordedTooButAFileThatIsNotThereIsNot) {
    // An empty CODE in the file still files and records the day under the source's own name.
    Downloaded("", EncodeDate(2024, 1, 17), kAllChecked);
    dm.ProcessRateUpdate(9, false, true);
    const std::string dated = EcbFolder() + "/2024.01.17-ECB.vmr";
    ASSERT_TRUE(FileExists(dated));
    THTMLConverterPlugInn& ecb = *man.CurrentPlugin();
    EXPECT_EQ(ecb.GetPluginValue(pvLastUpdate), "2024.01.17 18:00:00");
    EXPECT_EQ(man.LastRateFile(ecb), dated);

    // No "Data.vmr" to file: the day is not there, and nothing points at it or announces it.
    std::filesystem::remove(EcbFolder() + "/Data.vmr");
    std::filesystem::remove(Tdm::UpdateLogPath());
    // A run for 18 Jan with Data.vmr removed has nothing to copy: last update and last rate file
    // keep 17 Jan, and nothing is logged or popped up.
    dm.DatedRateFile = DatedRateFileName("ECB", EcbFolder(), EncodeDate(2024, 1, 18));
    dm.ProcessRateUpdate(9, false, false);
    EXPECT_EQ(ecb.GetPluginValue(pvLastUpdate), "2024.01.17 18:00:00");
    EXPECT_EQ(man.LastRateFile(ecb), dated);
    EXPECT_EQ(LogTexts(), std::vector<std::string>{});
    EXPECT_TRUE(Popups().empty());
}

TEST_F(ProcessRateUpdateTest, ADayFileAlreadyThereIsNeverReplaced) {
    // The schedule reports a day whose file is here with code 9; "Data.vmr" is an older download.
    const std::string kept = WriteDayFile(EcbFolder(), "ECB", EncodeDate(2024, 1, 17), "USD=9.9\r\n");
    // Data.vmr holds a 15 Jan download while DatedRateFile points at the existing 17 Jan file.
    Downloaded("ECB", EncodeDate(2024, 1, 15), kAllChecked);
    dm.DatedRateFile = kept;
    dm.ProcessRateUpdate(9, true, false);
    // The existing day file keeps its own rate and DATE, so the run never copies over it.
    EXPECT_NE(ReadText(kept).find("USD=9.9"), std::string::npos);
    EXPECT_NE(ReadText(kept).find("DATE=2024.01.17"), std::string::npos);
}

// The disk fills between the reading of the page and the filing of its day: the day is not
// there, so it is neither recorded, loaded nor announced; the log names the folder and the
// system's reason, and so does the failure a hand update tells.
TEST_F(ProcessRateUpdateTest, ADayRateFileThatCannotBeWrittenIsLoggedAndNeitherRecordedNorAnnounced) {
    // The 16 Jan day is loaded so the converter and the store hold a day that must survive the
    // failed write.
    LoadEarlierDay("ECB", EncodeDate(2024, 1, 16));
    Downloaded("ECB", EncodeDate(2024, 1, 17), kAllChecked);
    THTMLConverterPlugInn& ecb = *man.CurrentPlugin();
    const std::string lastFile = man.LastRateFile(ecb);
    const FullFolder full(EcbFolder(), VEMRA_FETCH_HELPER);
    // The test runs only if the folder really reports ENOSPC's text; otherwise the disk still has
    // room and nothing here could fail.
    if (full.Reason() != std::strerror(ENOSPC)) GTEST_SKIP() << "no file system can be filled here";
    dm.ProcessRateUpdate(9, true, false);
    // The log line carries the folder and the system reason. Last update, last rate file and the
    // converter's date all stay at 16 Jan, and the failure kept for a hand update reads as a
    // folder-not-writable sentence.
    EXPECT_EQ(LogTexts(), std::vector<std::string>{"ECB : CANNOT WRITE " + EcbFolder() + ": " + full.Reason()});
    EXPECT_FALSE(FileExists(EcbFolder() + "/2024.01.17-ECB.vmr"));
    EXPECT_TRUE(Popups().empty());
    EXPECT_TRUE(Boxes.empty()) << "the log and the hand update's box tell it";
    EXPECT_EQ(ecb.GetPluginValue(pvLastUpdate), "2024.01.16 16:05:00");
    EXPECT_EQ(man.LastRateFile(ecb), lastFile);
    EXPECT_EQ(conv.Currencies().DateText, "2024.01.16");
    EXPECT_EQ(dm.DownloadFailure.Text(dm), "The folder " + EcbFolder() + " cannot be written: " + full.Reason());
}

// What a download met, told in the language; where the language file lacks the message (an
// older file, or a user's own) in English. A failure of the download itself is a sentence too.
TEST_F(ProcessRateUpdateTest, DownloadFailuresAreToldInTheLanguageOrElseInEnglish) {
    // Each failure kind maps through Text(dm) to one sentence: status 503 reads "HTTP 503" inside
    // the server-error sentence, and "cancelled" maps to "".
    const std::pair<TDownloadFailure, std::string> cases[] = {
        {TDownloadFailure::FromLastError("no connection: Could not connect to server"),
         "There is no connection to the internet."},
        {TDownloadFailure::FromLastError("server error: Empty reply from server"),
         "The server answered with an error: Empty reply from server"},
        {TDownloadFailure::FromStatus(503), "The server answered with an error: HTTP 503"},
        {TDownloadFailure::FromLastError("too large"), "It is larger than the program accepts."},
        {TDownloadFailure::FromLastError("deadline passed"), "The server did not send it in time."},
        {TDownloadFailure::FromWriteError(EInetWriteError("/data/ECB", "Read-only file system")),
         "The folder /data/ECB cannot be written: Read-only file system"},
        {TDownloadFailure::FromLastError("no session"), "The download could not start: its session was closed."},
        {TDownloadFailure::FromLastError("the download helper /opt/vmrfetch cannot be started"),
         "The download helper /opt/vmrfetch cannot be started."},
        {TDownloadFailure::FromLastError("cancelled"), ""},
    };
    for (const auto& [failure, told] : cases) EXPECT_EQ(failure.Text(dm), told) << failure.Detail;
    // DownloadFailureBox puts the lead first and the failure's sentence after a CRLF.
    EXPECT_EQ(DownloadFailureBox(dm, "Lead.", cases[0].first), "Lead.\r\nThere is no connection to the internet.");

    // A language file that has the messages speaks for itself.
    std::string text = "[Messages]\r\nM0=ESP\r\n";
    // M0 names the language, M1 to M153 are written, and only msg::NoConnection gets text; the
    // file then goes to disk through UpdateFile before LoadMessageTable reads it back.
    for (int number = 1; number <= 153; ++number)
        text += "M" + std::to_string(number) + "=" + (number == msg::NoConnection ? "Sin conexión." : "") + "\r\n";
    TStreamedIniFile ini(1, env.File("ESP.lib"));
    ini.SetText(text);
    ini.UpdateFile();
    dm.LoadMessageTable(env.File("ESP.lib"));
    // After loading, the same no-connection failure reads in that file's own text instead of the
    // English one.
    EXPECT_EQ(cases[0].first.Text(dm), "Sin conexión.");
}

TEST_F(ProcessRateUpdateTest, MissingCheckListCodesWarnEvenWhenQuiet) {
    for (const bool quiet : {true, false}) {
        std::filesystem::remove(Tdm::UpdateLogPath());
        std::filesystem::remove(EcbFolder() + "/2024.01.17-ECB.vmr");
        Boxes.clear();
        // Deletes every popup left by the previous pass, iterating over a copy of the open-popup
        // list.
        for (TVMRInfo* popup : std::vector<TVMRInfo*>(TVMRInfo::OpenPopups())) delete popup;
        // Only USD and JPY of the four, so the box counts 2 and the log names GBP,CHF in that
        // order, quiet or not; only the popup depends on quiet.
        Downloaded("ECB", EncodeDate(2024, 1, 17), "USD=1.1\r\nJPY=160\r\n");
        dm.ProcessRateUpdate(9, false, quiet);
        EXPECT_EQ(Boxes, std::vector<std::string>{"Warning: 2 missing in 2024.01.17-ECB.vmr.\r\n"
                                                  "Check log for more information."})
            << "quiet " << quiet;
        EXPECT_EQ(LogTexts(), std::vector<std::string>{"ECB : NOTIFIED : " + EcbFolder() + "/2024.01.17-ECB.vmr" +
                                                       " \xC2\xA1" "ALERT! GBP,CHF MISSING"})
            << "quiet " << quiet;
        EXPECT_TRUE(FileExists(EcbFolder() + "/2024.01.17-ECB.vmr"));  // the file is kept
        EXPECT_EQ(Popups().size(), quiet ? 0u : 1u);
    }
}

TEST_F(ProcessRateUpdateTest, AReloadThatFailsIsToldOnlyWhenQuiet) {
    for (const bool quiet : {false, true}) {
        // Each pass reloads 16 Jan and removes any 17 Jan file, so the run files the day afresh
        // before the load fails.
        LoadEarlierDay("ECB", EncodeDate(2024, 1, 16));
        std::filesystem::remove(EcbFolder() + "/2024.01.17-ECB.vmr");
        Boxes.clear();
        // No base currency known: the load fails.
        ReplaceText(EcbFolder() + "/Data.vmr",
                    "[VMR]\r\nPROVIDER=Test\r\nCODE=ECB\r\nDATE=2024.01.17\r\nBASE=QQQ\r\nFACTOR=1\r\nLOGIC=1XNY\r\n"
                    "TYPE=DATA\r\n\r\n[DATA]\r\nUSD=1.1\r\nJPY=160\r\nGBP=0.86\r\nCHF=0.94\r\n");
        dm.DatedRateFile = EcbFolder() + "/2024.01.17-ECB.vmr";
        dm.ProcessRateUpdate(9, true, quiet);
        // The "Rates not loaded" box appears only for the quiet run, and neither run shows the
        // loaded-rates notice.
        const bool told = std::find(Boxes.begin(), Boxes.end(), "Rates not loaded") != Boxes.end();
        EXPECT_EQ(told, quiet) << "quiet " << quiet;
        EXPECT_EQ(windows.loadedRatesShown, 0);
    }
}

// A day that waits for the balloon to go gives way to a day of the source the user applied
// meanwhile, and is not loaded again over a later day or itself loaded meanwhile.
TEST_F(ProcessRateUpdateTest, ADayWaitingForTheBalloonGivesWayToWhatWasChosenMeanwhile) {
    const struct {
        const char* what;
        std::function<void()> meanwhile;
    } cases[] = {
        {"a past day applied", [&] { LoadEarlierDay("ECB", EncodeDate(2024, 1, 10)); }},
        {"a later day loaded", [&] { LoadEarlierDay("ECB", EncodeDate(2024, 1, 18)); }},
        {"the day itself loaded (its source chosen again)",
         [&] { ASSERT_TRUE(LoadRateFile(conv.Currencies(), man.LastRateFile(*man.CurrentPlugin()))); }},
    };
    for (const auto& c : cases) {
        // Each case restarts from 16 Jan loaded; a 17 Jan file from the previous case has its
        // write bits back before removal, since filing dropped them.
        LoadEarlierDay("ECB", EncodeDate(2024, 1, 16));
        const std::string dated = DatedRateFileName("ECB", EcbFolder(), EncodeDate(2024, 1, 17));
        if (FileExists(dated)) {
            ::chmod(dated.c_str(), 0644);
            std::filesystem::remove(dated);
        }
        // Window mode 1 holds the reload back, so the run only files and announces the day and
        // before stays 16 Jan.
        windows.windowMode = 1;
        Downloaded("ECB", EncodeDate(2024, 1, 17), kAllChecked);
        dm.ProcessRateUpdate(9, true, true);
        const std::string before = conv.Currencies().DateText;
        c.meanwhile();
        const std::string chosen = conv.Currencies().DateText;
        // With mode 0 the waiting day could load now, but what the case chose meanwhile stays
        // shown and no loaded-rates notice appears.
        windows.windowMode = 0;
        dm.LoadWaitingRates();
        EXPECT_EQ(conv.Currencies().DateText, chosen) << c.what;
        EXPECT_EQ(before, "2024.01.16") << c.what;
        EXPECT_EQ(windows.loadedRatesShown, 0) << c.what;
        EXPECT_EQ(LogTexts().back(), "ECB : NOTIFIED : " + dated) << c.what;
    }
}

// The conditions of a reload after code 9, one broken at a time, and the rates that give
// way to any day of the selected source: none, or another source's. A day that only the
// window or the balloon kept from loading loads once neither shows.
struct ReloadCase {
    // Used by PrintTo and as the suffix of each instantiated test's name.
    const char* name;
    // Passed as the second argument of ProcessRateUpdate.
    bool selected;
    const char* loadedCode;   // the source of the day loaded in the converter; "" none loaded
    int loadedDay;            // its day in January 2024
    const char* newCode;      // CODE of the new file
    // 0 when neither shows; the case names give 1 as the balloon and 2 as the main window.
    int windowMode;
    // Whether the run itself loads the new day; a day held back only by the window loads later on
    // LoadWaitingRates.
    bool reload;
};

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const ReloadCase& c, std::ostream* os) { *os << c.name; }

class ReloadDecisionTest : public ProcessRateUpdateTest, public ::testing::WithParamInterface<ReloadCase> {};

TEST_P(ReloadDecisionTest, ReloadsOnlyWhenAllConditionsHold) {
    const ReloadCase& c = GetParam();
    const std::string loadedCode = c.loadedCode;
    if (!loadedCode.empty()) {
        std::filesystem::create_directories(env.File("loaded"));
        // The loaded day is written to a separate folder so it does not collide with the source
        // folder's day files.
        const std::string loadedFile =
            WriteDayFile(env.File("loaded"), loadedCode, EncodeDate(2024, 1, c.loadedDay), "USD=1.5\r\n");
        ASSERT_TRUE(LoadRateFile(conv.Currencies(), loadedFile));
    }
    // Kept to show that a run without reload leaves the converter's rate untouched.
    const double loadedUsd = RateOf("USD");
    windows.trayTip.clear();
    windows.windowMode = c.windowMode;
    Downloaded(c.newCode, EncodeDate(2024, 1, 17), kAllChecked);
    dm.ProcessRateUpdate(9, c.selected, false);

    const std::string dated = EcbFolder() + "/2024.01.17-ECB.vmr";
    // Exactly one log line: UPDATED when the run reloads, NOTIFIED when it only files and
    // announces.
    EXPECT_EQ(LogTexts(), std::vector<std::string>{"ECB : " + std::string(c.reload ? "UPDATED : " : "NOTIFIED : ") + dated});
    // Without a reload the converter keeps the loaded day's date, or "" when nothing was loaded.
    EXPECT_EQ(conv.Currencies().DateText,
              c.reload ? "2024.01.17" : loadedCode.empty() ? "" : FormatDateStamp(EncodeDate(2024, 1, c.loadedDay)));
    EXPECT_EQ(conv.Currencies().ProviderCode, c.reload ? "ECB" : loadedCode);
    // A reloaded rate equals 1.1f widened to double, not the double 1.1.
    EXPECT_DOUBLE_EQ(RateOf("USD"), c.reload ? 1.1f : loadedUsd);
    EXPECT_EQ(windows.trayTip.empty(), !c.reload);
    EXPECT_EQ(windows.loadedRatesShown, c.reload ? 1 : 0);
    // Told either way (not quiet).
    const std::vector<std::string> popups = Popups();
    // One popup naming the file and the source's full name appears whether or not the run reloads.
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_NE(popups[0].find("2024.01.17-ECB.vmr"), std::string::npos);
    EXPECT_NE(popups[0].find("European Central Bank"), std::string::npos);

    // Once neither the window nor the balloon shows, a day that waited only for them loads.
    const bool waited = c.windowMode != 0;
    const std::string shownDay = conv.Currencies().DateText;
    // A call while the window still shows leaves the shown day as it was.
    dm.LoadWaitingRates();
    EXPECT_EQ(conv.Currencies().DateText, shownDay) << "still showing";
    windows.windowMode = 0;
    // Once hidden, the cases that waited load ECB and log UPDATED a second time, while cases that
    // were refused keep loadedCode.
    dm.LoadWaitingRates();
    EXPECT_EQ(conv.Currencies().ProviderCode, c.reload || waited ? "ECB" : loadedCode);
    EXPECT_EQ(windows.loadedRatesShown, c.reload || waited ? 1 : 0);
    std::vector<std::string> log{"ECB : " + std::string(c.reload ? "UPDATED : " : "NOTIFIED : ") + dated};
    if (waited) log.push_back("ECB : UPDATED : " + dated);
    EXPECT_EQ(LogTexts(), log);
}

// With ECB selected and nothing shown, "TheLoadedDayIsNotEarlier" loads 17 Jan over 17 Jan, which
// is not earlier, so it does not reload. "AnotherSourcesLaterDayIsLoaded" has CBR's 18 Jan giving
// way anyway because it is another source's day.
INSTANTIATE_TEST_SUITE_P(
    Code9, ReloadDecisionTest,
    ::testing::Values(ReloadCase{"AllHold", true, "ECB", 16, "ECB", 0, true},
                      ReloadCase{"AnotherSourceIsSelected", false, "ECB", 16, "ECB", 0, false},
                      ReloadCase{"TheFileNamesAnotherSource", true, "CBR", 16, "CBR", 0, false},
                      ReloadCase{"TheLoadedDayIsNotEarlier", true, "ECB", 17, "ECB", 0, false},
                      ReloadCase{"TheBalloonIsShowing", true, "ECB", 16, "ECB", 1, false},
                      ReloadCase{"TheMainWindowIsShowing", true, "ECB", 16, "ECB", 2, false},
                      ReloadCase{"NoRatesAreLoaded", true, "", 0, "ECB", 0, true},
                      ReloadCase{"AnotherSourcesEarlierDayIsLoaded", true, "CBR", 16, "ECB", 0, true},
                      ReloadCase{"AnotherSourcesLaterDayIsLoaded", true, "CBR", 18, "ECB", 0, true},
                      ReloadCase{"NoRatesButAnotherSourceIsSelected", false, "", 0, "ECB", 0, false},
                      ReloadCase{"AnotherSourcesRatesWhileTheBalloonIsShowing", true, "CBR", 16, "ECB", 1, false}),
    [](const ::testing::TestParamInfo<ReloadCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace vemra::test
