// The converter as a whole while a download waits for a slow page on 127.0.0.1: the real
// handlers of the options and properties windows, the socket's commands and the update timer
// run in the middle of it. The download goes on for the source it started with, the user's
// choices made meanwhile stay, conflicting downloads are refused with message 125, and no
// window that a handler closes is freed under the code that still works in it. A download the
// user asked for that fails says why. After a start without the selected source's rates, its
// update loads the day it fetches; a day that comes while the balloon or the main window shows
// loads once neither shows; a day the user applies during an update stays; wherever rates
// load, everything that names them follows.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ColorHint.h"
#include "ConverterNumbers.h"
#include "ConverterTestSupport.h"
#include "DmTestSupport.h"
#include "MessageFormat.h"
#include "MessageNumbers.h"
#include "NetUtils.h"
#include "PlugginMan.h"
#include "QtCalendar.h"
#include "StreamedIniFile.h"
#include "TimeUtils.h"
#include "VMRConfigForm.h"
#include "VMROnDemandForm.h"
#include "VMRPropertiesForm.h"
#include "WindowSystem.h"
#include "app/windows/SmallWindowsTestSupport.h"
#include "rtl/SysUtils.h"
#include "support/FullFolder.h"
#include "support/HttpTestServer.h"
#include "ui_VMRConfigForm.h"
#include "vmrconsts.h"

namespace vemra::test {
namespace {

std::string Fixture(const std::string& name) { return std::string(VEMRA_FIXTURES_DIR) + "/plugins/" + name; }

// The one currency of CBR's check list that its page fixture lacks.
constexpr const char* kCbrYuan =
    "<Valute ID=\"R01375\"><NumCode>156</NumCode><CharCode>CNY</CharCode>"
    "<Nominal>1</Nominal><Name>Yuan</Name><Value>12,3456</Value><VunitRate>12,3456</VunitRate></Valute>";

class ProgramDownloadsTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        home.env.Set("VEMRA_FIRST_UPDATE_MS", std::nullopt);
        ASSERT_TRUE(home.laidOut) << home.layoutError;
        ASSERT_NO_FATAL_FAILURE(Start());
        savedOpen_ = TVMRConfig::OpenWithShell;
        TVMRConfig::OpenWithShell = [this](const std::string& address) { opened.push_back(address); };
        savedChoose_ = TVMRConfig::ChooseDefinitionFile;
        TVMRConfig::ChooseDefinitionFile = [this](bool) { return home.home / "definitions.vcd"; };
        watch.Start(boxes);
    }
    void TearDown() override {
        watch.Stop();
        TVMRConfig::OpenWithShell = savedOpen_;
        TVMRConfig::ChooseDefinitionFile = savedChoose_;
        home.Stop();
        Tdm::SetServiceBaseForTests("");
    }

    // Starts the converter, also again on the same home: the user's next start.
    void Start() {
        home.Stop();
        ASSERT_EQ(home.Start([this](Tdm&) { Tdm::SetServiceBaseForTests(server.Url("")); }), 0) << home.shown;
        w = home.window.get();
        dm->ConnectionTest = [] { return true; };
        dm->Updater->stop();
    }
    THTMLConverterPlugInn& Source(const std::string& code) { return *PlugginMan->GetPlugin(PlugginMan->IndexOfPlugin(code)); }
    // Every source asks a port where nothing listens, so no request leaves the machine.
    void PointEverySourceNowhere() {
        for (int i = 0; i < PlugginMan->Plugins().Count(); ++i) {
            THTMLConverterPlugInn& source = *PlugginMan->GetPlugin(i);
            source.SetPluginValue("DataUrl", "http://127.0.0.1:" + std::to_string(HttpTestServer::ClosedPort()) + "/rates");
            source.SetPluginValue("DataUrlHuman", "");  // the calendar's page button opens nothing
            PlugginMan->SavePluginDefinition(source);
        }
    }
    // The selected source (code) gets a page of its newest day published by now at path on the
    // test server: the fixture, whose day (fixtureDay) becomes that day as written by dayText
    // from its year, month and day. That day's file is removed; the source last updated the
    // day before.
    using DayText = std::string (*)(const std::string&, const std::string&, const std::string&);
    void PointAtTheServer(const std::string& code, const std::string& path, const std::string& fixture,
                          const std::string& fixtureDay, DayText dayText, std::string& dayFile) {
        ASSERT_EQ(PlugginMan->CurrentPlugin()->Code, code);
        TDateTime due = 0;
        for (int d = 0; d < 10 && due == 0; ++d) {
            bool exists = false;
            if (const TDateTime day = LocalToGMT(Now() - d); PlugginMan->IsUpdateDue(day, dayFile, exists)) due = DateOf(day);
        }
        ASSERT_GT(due, 0);
        if (FileExists(dayFile)) {
            ::chmod(dayFile.c_str(), 0644);
            std::filesystem::remove(dayFile);
        }
        const std::string stamp = FormatDateStamp(due);
        page = ReadText(Fixture(fixture));
        page.replace(page.find(fixtureDay), fixtureDay.size(), dayText(stamp.substr(0, 4), stamp.substr(5, 2), stamp.substr(8, 2)));
        THTMLConverterPlugInn& source = Source(code);
        source.SetPluginValue("DataUrl", server.Url(path));
        source.SetPluginValue("LastUpdate", FormatDateTimeStamp(due - 1));
        PlugginMan->SavePluginDefinition(source);
    }
    void PointEcbAtTheServer(std::string& dayFile) {
        PointAtTheServer("ECB", "/daily.xml", "eurofxref-daily.xml", "2024-01-17",
                         [](const std::string& y, const std::string& m, const std::string& d) { return y + "-" + m + "-" + d; },
                         dayFile);
    }
    // CBR's page holds every currency of its check list, so that no warning shows.
    void PointCbrAtTheServer(std::string& dayFile) {
        PointAtTheServer("CBR", "/cbr.xml?date_req=%s", "cbr-daily.xml", "17.01.2024",
                         [](const std::string& y, const std::string& m, const std::string& d) { return d + "." + m + "." + y; },
                         dayFile);
        page.insert(page.find("</ValCurs>"), kCbrYuan);
    }
    // What names the source whose rates convert: the main window's currency count, the tray
    // tip, and the balloon's header after a conversion.
    std::string CountLine() const { return w->lbNumDiv->text().toStdString(); }
    std::string TrayTip() const { return w->TrayIcon->toolTip().toStdString(); }
    std::string BalloonSource() {
        w->MEINNMemo->setPlainText(QStringLiteral("10 USD"));
        w->BtConvertClick(nullptr);
        return CurrencyConverter->Table.ShownProviderCode;
    }
    std::string Folder(const std::string& code) { return Source(code).GetPluginValue(pvDataFolder); }
    // The day rate files in a source's folder.
    std::vector<std::string> DayFiles(const std::string& code) {
        std::vector<std::string> files;
        for (const std::string& name : FolderEntries(Folder(code)))
            if (name.ends_with("-" + code + ".vmr")) files.push_back(name);
        return files;
    }
    // CBR keeps a daily history: its page for each day, dated with the day asked for, with
    // every currency of its check list.
    void ServeCbrDays(std::function<void()> whileTheFirstWaits) {
        THTMLConverterPlugInn& cbr = Source("CBR");
        cbr.SetPluginValue("DataUrl", server.Url("/cbr.xml?date_req=%s"));
        cbr.SetPluginValue("LastUpdate", FormatDateTimeStamp(Date() - 1));  // a history is there
        PlugginMan->SavePluginDefinition(cbr);
        const std::string fixture = ReadText(Fixture("cbr-daily.xml"));
        answered = AnswerAfter(
            server, "/cbr.xml",
            [fixture](const HttpRequest& request) {
                std::string day = request.target.substr(request.target.find("date_req=") + 9, 10);  // dd/mm/yyyy
                std::replace(day.begin(), day.end(), '/', '.');
                std::string body = fixture;
                body.replace(body.find("17.01.2024"), 10, day);
                body.insert(body.find("</ValCurs>"), kCbrYuan);
                return HttpResponse{.body = body};
            },
            std::move(whileTheFirstWaits));
    }
    static TDateTime LastMonth() {
        int year = 0, month = 0, day = 0;
        DecodeDate(Date(), year, month, day);
        return IncMonth(EncodeDate(year, month, 1), -1);
    }
    // A day rate file of the source, recorded as its last one.
    std::string WriteLastDay(const std::string& code, TDateTime day) {
        THTMLConverterPlugInn& source = Source(code);
        const std::string file = source.GetPluginDataFileName(day);
        WriteText(file,
                  "[VMR]\r\nPROVIDER=Test\r\nCODE=" + code + "\r\nDATE=" + FormatDateStamp(day) +
                      "\r\nBASE=RUB\r\nFACTOR=1\r\nLOGIC=1XNY\r\nTYPE=DATA\r\n\r\n[DATA]\r\nUSD=90\r\nEUR=98\r\n");
        PlugginMan->SetLastRateFile(source, file);
        return file;
    }
    // The calendar on last month of CBR, chosen as the current source.
    TVMRProperties& CbrLastMonth() {
        VMRConfig->ui->cbSubscriptions->setCurrentIndex(PlugginMan->IndexOfPlugin("CBR"));
        TVMRProperties* properties = OpenPropertiesWindow(VMRConfig);
        properties->SelectDate(LastMonth());
        EXPECT_NE(properties->MissingDays, 0u);
        return *properties;
    }
    int Refusals() const {
        return static_cast<int>(std::count(boxes.begin(), boxes.end(), dm->GetMessageText(msg::RateUpdateRuns)));
    }
    std::string Log() const { return FileExists(Tdm::UpdateLogPath()) ? ReadText(Tdm::UpdateLogPath()) : ""; }

    ConverterHome home{VEMRA_SHIPPED_DIR, "vemra-downloads"};
    HttpTestServer server;
    TVMRConverter* w = nullptr;
    MessageBoxWatch watch;
    std::vector<std::string> boxes;
    std::vector<std::string> opened;
    std::string page;
    std::function<int()> answered;

private:
    std::function<void(const std::string&)> savedOpen_;
    std::function<std::string(bool)> savedChoose_;
};

TEST_F(ProgramDownloadsTest, WhatTheWindowsDoWhileAnUpdatePageWaitsLeavesTheUpdateToItsSource) {
    ASSERT_FALSE(dm->GetMessageText(msg::RateUpdateRuns).empty());
    PointEverySourceNowhere();
    std::string dayFile;
    ASSERT_NO_FATAL_FAILURE(PointEcbAtTheServer(dayFile));
    THTMLConverterPlugInn& ecb = Source("ECB");
    const int cbr = PlugginMan->IndexOfPlugin("CBR");
    ASSERT_GE(cbr, 0);
    Ui::TVMRConfig& c = *VMRConfig->ui;
    const std::string rates = CurrencyConverter->Currencies().RateFileName;
    QPointer<TVMRProperties> first;
    bool libraryKept = false;
    const auto ran = AnswerAfter(server, "/daily.xml", HttpResponse{.body = page}, [&] {
        // The options window's address entries load and unload the library being fetched with.
        for (int entry : {4, 3}) {
            c.cbUpdProperties->setCurrentRow(entry);
            VMRConfig->btOpenValClick();
        }
        libraryKept = ecb.LibraryHandle() != nullptr;
        // The last update edited, the currency definitions exported and imported again.
        c.cbUpdProperties->setCurrentRow(1);
        VMRConfig->btEditValClick();
        c.EUpdValue->setText(QStringLiteral("2020.01.01"));
        VMRConfig->btEditValClick();
        VMRConfig->btExportVmgClick();
        VMRConfig->btImportVmgClick();
        // The calendar through the socket, its page button and its update actions.
        w->WMVmrCommand(cmd::ShowSourceProperties, 0);
        first = PropertiesWindow;
        ASSERT_FALSE(first.isNull());
        first->btViewSrcClick();
        first->btUpdSel->trigger();
        first->btUpdAll->trigger();
        VMRConfig->btHisUpdateClick();
        // CBR chosen in the calendar's list, the language chosen again, the other commands.
        first->cbPublisher->setCurrentIndex(cbr);
        first->cbPublisherChange();
        VMRConfig->cbLangChange();
        for (int command :
             {cmd::ShowWindowWhenOn, cmd::ShowWindow, cmd::SwapPair, cmd::ToggleDigitsOnly,
              cmd::SwitchHeaderCurrencyMode, cmd::ConvertClipboard, cmd::ApplyDateOrder, cmd::OpenDetailLog})
            w->WMVmrCommand(command, 0);
        // The calendar opened again over the first, then both windows closed.
        w->WMVmrCommand(cmd::ShowSourceProperties, 0);
        if (PropertiesWindow != nullptr) PropertiesWindow->close();
        VMRConfig->show();
        VMRConfig->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    });
    dm->UpdaterTimer(nullptr);

    EXPECT_EQ(ran(), 1);
    EXPECT_TRUE(libraryKept);
    EXPECT_EQ(ecb.LibraryHandle(), nullptr) << "unloaded once the download was over";
    EXPECT_EQ(std::count_if(opened.begin(), opened.end(), [](const std::string& a) { return a.starts_with("http"); }), 1)
        << "the history address; the page address is empty";
    EXPECT_EQ(Refusals(), 3) << "Update now, Update all and the history download";
    EXPECT_NE(Log().find("ECB : NOTIFIED : " + dayFile), std::string::npos) << Log();
    EXPECT_TRUE(FileExists(dayFile));
    EXPECT_EQ(PlugginMan->LastRateFile(ecb), dayFile);
    EXPECT_EQ(ecb.GetPluginValue(pvLastUpdate).substr(0, 10), ExtractFileName(dayFile).substr(0, 10))
        << "the edit moved it back; the new day moved it on";
    EXPECT_FALSE(ecb.Modified);
    EXPECT_EQ(PlugginMan->CurrentPlugin()->Code, "CBR");
    EXPECT_EQ(PlugginMan->SelectedCode, "CBR");
    // CBR has no day rate file yet, so the rates stay; ECB's new day, no longer the chosen
    // source's, is not loaded over them.
    EXPECT_EQ(CurrencyConverter->Currencies().RateFileName, rates);
    EXPECT_FALSE(dm->IsBusy());
    EXPECT_EQ(InetSession(), nullptr);
    EXPECT_TRUE(dm->Updater->isActive());
    EXPECT_TRUE(WaitFor([&] { return first.isNull(); })) << "the closed calendar is freed";
}

// The start found no day rate file (the only one damaged and set aside): the update's day is
// loaded, and the calendar opened meanwhile, which showed no day, shows it.
TEST_F(ProgramDownloadsTest, AfterAStartWithoutRatesTheUpdatesDayIsLoaded) {
    const std::string shipped = CurrencyConverter->Currencies().RateFileName;
    ASSERT_FALSE(shipped.empty());
    home.Stop();
    ::chmod(shipped.c_str(), 0644);
    WriteText(shipped, "[VMR]\r\nTYPE=DATA\r\nDATE=\r\n");
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(CurrencyConverter->Currencies().RateFileName.empty()) << "started without rates";
    PointEverySourceNowhere();
    std::string dayFile;
    ASSERT_NO_FATAL_FAILURE(PointEcbAtTheServer(dayFile));
    server.Route("/daily.xml", HttpResponse{.body = page});
    OpenPropertiesWindow(VMRConfig);
    ASSERT_NE(PropertiesWindow, nullptr);
    EXPECT_EQ(PropertiesWindow->Cal->Date(), 0);

    dm->UpdaterTimer(nullptr);

    EXPECT_NE(Log().find("ECB : UPDATED : " + dayFile), std::string::npos) << Log();
    const TCurrencyChangeList& rates = CurrencyConverter->Currencies();
    EXPECT_EQ(rates.RateFileName, dayFile);
    EXPECT_EQ(rates.ProviderCode, "ECB");
    EXPECT_NE(CountLine().find(rates.DateText), std::string::npos) << CountLine();
    ASSERT_NE(PropertiesWindow, nullptr);
    EXPECT_EQ(PropertiesWindow->Cal->Date(), DateOf(rates.RateDate));
    EXPECT_GT(PropertiesWindow->pnlValues->count(), 0);
    EXPECT_TRUE(boxes.empty()) << boxes[0];
}

// CBR chosen before it has any day: the next start loads ECB's day, and every place that names
// the rates names ECB and its day, not CBR, until CBR's update brings CBR's day, which loads.
TEST_F(ProgramDownloadsTest, AStartAtAnotherSourcesRatesNamesThemUntilTheSelectedSourcesDayLoads) {
    const std::string ecbDay = CurrencyConverter->Currencies().RateFileName;
    VMRConfig->ui->cbSubscriptions->setCurrentIndex(PlugginMan->IndexOfPlugin("CBR"));
    ASSERT_NO_FATAL_FAILURE(Start());
    THTMLConverterPlugInn& cbr = Source("CBR");
    ASSERT_EQ(PlugginMan->CurrentPlugin(), &cbr);
    const TCurrencyChangeList& rates = CurrencyConverter->Currencies();
    ASSERT_EQ(rates.RateFileName, ecbDay);
    EXPECT_EQ(PlugginMan->GetUserLastValue(cbr, "Last"), "") << "ECB's day is not CBR's last file";
    EXPECT_EQ(BalloonSource(), "ECB");
    EXPECT_NE(CountLine().find("ECB, " + rates.DateText), std::string::npos) << CountLine();
    ASSERT_TRUE(CurrencyConverter->SwitchedOn());
    EXPECT_EQ(TrayTip().rfind("Vemra ON - European Central Bank", 0), 0u) << TrayTip();
    // The rate indicator ages them from ECB's publication (16:00 in GMT+1).
    EXPECT_DOUBLE_EQ(rates.RateDate, DateOf(rates.RateDate) + 16.0 / 24);
    EXPECT_EQ(rates.RateZoneHours, 1);

    PointEverySourceNowhere();
    std::string dayFile;
    ASSERT_NO_FATAL_FAILURE(PointCbrAtTheServer(dayFile));
    server.Route("/cbr.xml", HttpResponse{.body = page});
    dm->UpdaterTimer(nullptr);

    EXPECT_NE(Log().find("CBR : UPDATED : " + dayFile), std::string::npos) << Log();
    EXPECT_EQ(rates.RateFileName, dayFile);
    EXPECT_EQ(PlugginMan->LastRateFile(cbr), dayFile);
    EXPECT_EQ(BalloonSource(), "CBR");
    EXPECT_NE(CountLine().find("CBR, " + rates.DateText), std::string::npos) << CountLine();
    // Loaded while the run held the converter off, and told as on again once the run ended.
    EXPECT_EQ(TrayTip().rfind("Vemra ON - Central Bank of the Russian", 0), 0u) << TrayTip();
    EXPECT_NE(TrayTip().find(rates.DateText), std::string::npos) << TrayTip();
    EXPECT_EQ(rates.RateDate, DateOf(rates.RateDate));  // CBR publishes at 00:00 in GMT+3
    EXPECT_EQ(rates.RateZoneHours, 3);
}

// The converter watching the clipboard, with a desktop whose Ctrl key the test holds: a copy
// shows the balloon, and releasing Ctrl lets it go as the balloon's timer does.
class BalloonDownloadsTest : public ProgramDownloadsTest {
protected:
    void SetUp() override {
        ProgramDownloadsTest::SetUp();
        SetWindowSystem(&keys);
    }
    void TearDown() override {
        home.Stop();  // the window goes while its fake desktop is still in place
        SetWindowSystem(nullptr);
        ProgramDownloadsTest::TearDown();
    }
    void ShowBalloon() {
        CurrencyConverter->SetSwitchedOn(true);
        w->SetClipboardWatch(true);
        keys.ctrlDown = true;
        auto* data = new QMimeData();
        data->setText(QStringLiteral("10\t20\r\n30\t40\r\n"));
        QGuiApplication::clipboard()->setMimeData(data);
        ASSERT_TRUE(WaitFor([&] { return w->ColorHint->isVisible() && w->WindowMode == 1; }));
    }
    void CloseBalloon() {
        keys.ctrlDown = false;
        w->HintTimerTick();
        ASSERT_EQ(w->WindowMode, 0);
    }
    // A day rate file of ECB's with rates of its own, for a past day.
    std::string WriteEcbDay(TDateTime day) {
        const std::string file = Source("ECB").GetPluginDataFileName(day);
        if (!FileExists(file))
            WriteText(file, "[VMR]\r\nTYPE=DATA\r\nPROVIDER=European Central Bank\r\nCODE=ECB\r\nDATE=" +
                                FormatDateStamp(day) + "\r\nBASE=EUR\r\nFACTOR=1\r\n[DATA]\r\nUSD=1.2345\r\nGBP=0.8765\r\n");
        return file;
    }
    std::string CurrentRatesInfo() const { return PropertiesWindow->lbCurrentInfo->text().toStdString(); }

    TRecordingWindowSystem keys;
};

struct WaitingDayCase {
    const char* name;
    bool otherSourcesRates;  // CBR chosen before it had a day: the start loaded ECB's
    // What shows while the day comes, and how it goes: the balloon; the main window, closed by
    // its close button or by the window manager's close.
    enum { Balloon, WindowClosedByItsButton, WindowClosedByTheFrame } shows;
};
void PrintTo(const WaitingDayCase& c, std::ostream* os) { *os << c.name; }

class WaitingDayTest : public BalloonDownloadsTest, public ::testing::WithParamInterface<WaitingDayCase> {};

// A day of the selected source that comes while the balloon or the main window shows is filed
// and told, not loaded under the user's eyes; it loads as soon as neither shows, and the count
// line, the tray tip, the open calendar and the next balloon name it.
TEST_P(WaitingDayTest, TheDayLoadsOnceNeitherShowsAndEverythingNamesIt) {
    const WaitingDayCase& c = GetParam();
    const std::string code = c.otherSourcesRates ? "CBR" : "ECB";
    if (c.otherSourcesRates) {
        VMRConfig->ui->cbSubscriptions->setCurrentIndex(PlugginMan->IndexOfPlugin("CBR"));
        ASSERT_NO_FATAL_FAILURE(Start());
    }
    const TCurrencyChangeList& rates = CurrencyConverter->Currencies();
    const std::string before = rates.RateFileName;
    ASSERT_EQ(rates.ProviderCode, "ECB");
    PointEverySourceNowhere();
    std::string dayFile;
    if (c.otherSourcesRates) {
        ASSERT_NO_FATAL_FAILURE(PointCbrAtTheServer(dayFile));
        server.Route("/cbr.xml", HttpResponse{.body = page});
    } else {
        ASSERT_NO_FATAL_FAILURE(PointEcbAtTheServer(dayFile));
        server.Route("/daily.xml", HttpResponse{.body = page});
    }
    OpenPropertiesWindow(VMRConfig);
    ASSERT_NE(PropertiesWindow, nullptr);
    if (c.shows == WaitingDayCase::Balloon)
        ASSERT_NO_FATAL_FAILURE(ShowBalloon());
    else
        w->WMVmrCommand(cmd::ShowWindow, 0);

    dm->UpdaterTimer(nullptr);
    EXPECT_NE(Log().find(code + " : NOTIFIED : " + dayFile), std::string::npos) << Log();
    EXPECT_EQ(rates.RateFileName, before);

    switch (c.shows) {
        case WaitingDayCase::Balloon: ASSERT_NO_FATAL_FAILURE(CloseBalloon()); break;
        case WaitingDayCase::WindowClosedByItsButton: w->btClose->click(); break;
        case WaitingDayCase::WindowClosedByTheFrame: w->close(); break;
    }
    ASSERT_FALSE(w->isVisible());

    EXPECT_EQ(rates.RateFileName, dayFile);
    EXPECT_EQ(rates.ProviderCode, code);
    EXPECT_NE(Log().find(code + " : UPDATED : " + dayFile), std::string::npos) << Log();
    EXPECT_NE(CountLine().find(code + ", " + rates.DateText), std::string::npos) << CountLine();
    // The provider's blank stays before the day, also where a long provider is cut.
    EXPECT_NE(TrayTip().find(" " + LanguageDayName(rates.RateDate) + " " + rates.DateText), std::string::npos)
        << TrayTip();
    ASSERT_NE(PropertiesWindow, nullptr);
    EXPECT_EQ(PropertiesWindow->Cal->ReferenceDate, DateOf(rates.RateDate));
    EXPECT_EQ(CurrentRatesInfo(), FormatMessageText(*dm, msg::CurrentRatesDate,
                                                    FormatDateTime(MdyFormat.ShortDateFormat, rates.RateDate, MdyFormat)));
    EXPECT_EQ(BalloonSource(), code);
    EXPECT_TRUE(boxes.empty()) << boxes[0];
}

INSTANTIATE_TEST_SUITE_P(Windows, WaitingDayTest,
                         ::testing::Values(WaitingDayCase{"BalloonOverItsOwnRates", false, WaitingDayCase::Balloon},
                                           WaitingDayCase{"MainWindowOverItsOwnRates", false,
                                                          WaitingDayCase::WindowClosedByItsButton},
                                           WaitingDayCase{"MainWindowClosedByTheFrame", false,
                                                          WaitingDayCase::WindowClosedByTheFrame},
                                           WaitingDayCase{"BalloonOverAnotherSourcesRates", true, WaitingDayCase::Balloon},
                                           WaitingDayCase{"MainWindowOverAnotherSourcesRates", true,
                                                          WaitingDayCase::WindowClosedByItsButton}),
                         [](const auto& p) { return std::string(p.param.name); });

// A past day the user applies in the calendar while the update's page waits stays loaded: the
// update files its newer day, and the next balloon's close does not load that day over the
// user's choice, nor does the next start.
TEST_F(BalloonDownloadsTest, APastDayAppliedDuringAnUpdateStaysAfterTheNextBalloon) {
    PointEverySourceNowhere();
    std::string dayFile;
    ASSERT_NO_FATAL_FAILURE(PointEcbAtTheServer(dayFile));
    const TDateTime pastDay = ParseDateTimeStamp(ExtractFileName(dayFile).substr(0, 10)) - 7;
    const std::string past = WriteEcbDay(pastDay);
    OpenPropertiesWindow(VMRConfig);
    ASSERT_NE(PropertiesWindow, nullptr);
    const auto ran = AnswerAfter(server, "/daily.xml", HttpResponse{.body = page}, [&] {
        PropertiesWindow->SelectDate(pastDay);
        ASSERT_TRUE(PropertiesWindow->btApply->isEnabled());
        PropertiesWindow->btApply->click();
    });
    dm->UpdaterTimer(nullptr);
    EXPECT_EQ(ran(), 1);
    EXPECT_TRUE(FileExists(dayFile));
    EXPECT_NE(Log().find("ECB : NOTIFIED : " + dayFile), std::string::npos) << Log();
    const TCurrencyChangeList& rates = CurrencyConverter->Currencies();
    EXPECT_EQ(rates.RateFileName, past);
    EXPECT_EQ(PlugginMan->LastRateFile(Source("ECB")), past);

    ASSERT_NO_FATAL_FAILURE(ShowBalloon());
    ASSERT_NO_FATAL_FAILURE(CloseBalloon());
    EXPECT_EQ(rates.RateFileName, past);
    EXPECT_NE(CountLine().find("ECB, " + FormatDateStamp(pastDay)), std::string::npos) << CountLine();
    EXPECT_EQ(Log().find("UPDATED"), std::string::npos) << Log();

    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_EQ(CurrencyConverter->Currencies().RateFileName, past);
    EXPECT_TRUE(boxes.empty()) << boxes[0];
}

// The day rate file loaded is gone when the balloon goes: the balloon's close loads the
// source's newest day, and the count line, the tray tip and the open calendar name it.
TEST_F(BalloonDownloadsTest, TheBalloonsCloseThatLoadsTheNewestDayMakesEverythingNameIt) {
    const TCurrencyChangeList& rates = CurrencyConverter->Currencies();
    const std::string gone = rates.RateFileName;
    ASSERT_EQ(rates.ProviderCode, "ECB");
    const TDateTime newestDay = Date();
    const std::string newest = WriteEcbDay(newestDay);
    ASSERT_NE(newest, gone);
    OpenPropertiesWindow(VMRConfig);
    ASSERT_NE(PropertiesWindow, nullptr);
    ::chmod(gone.c_str(), 0644);
    std::filesystem::remove(gone);

    ASSERT_NO_FATAL_FAILURE(ShowBalloon());
    ASSERT_NO_FATAL_FAILURE(CloseBalloon());

    EXPECT_EQ(rates.RateFileName, newest);
    const std::string stamp = FormatDateStamp(newestDay);
    EXPECT_NE(CountLine().find("ECB, " + stamp), std::string::npos) << CountLine();
    EXPECT_NE(TrayTip().find(" " + stamp), std::string::npos) << TrayTip();
    ASSERT_NE(PropertiesWindow, nullptr);
    EXPECT_EQ(CurrentRatesInfo(), FormatMessageText(*dm, msg::CurrentRatesDate,
                                                    FormatDateTime(MdyFormat.ShortDateFormat, newestDay, MdyFormat)));
    EXPECT_TRUE(boxes.empty()) << boxes[0];
}

// The socket's commands that end the program, while the page waits inside the program's own
// loop: every wait ends, the page is not filed, the run ends in order without a failure
// logged, the session closes and the program's loop ends.
TEST_F(ProgramDownloadsTest, AnEndAskedForWhileThePageWaitsEndsTheRunInOrder) {
    PointEverySourceNowhere();
    std::string dayFile;
    ASSERT_NO_FATAL_FAILURE(PointEcbAtTheServer(dayFile));
    // TerminateNow first: the orderly end (Quit) keeps asking the loop to end until the window is gone.
    for (const int command : {cmd::TerminateNow, cmd::Quit}) {
        std::filesystem::remove(Tdm::UpdateLogPath());
        const auto ran = AnswerAfter(server, "/daily.xml", HttpResponse{.body = page}, [&] { w->WMVmrCommand(command, 0); });
        bool runEnded = false;
        QTimer::singleShot(0, [&] {
            dm->UpdaterTimer(nullptr);
            runEnded = true;
        });
        QTimer bound;  // a loop the command failed to end fails the test instead of hanging it
        bound.setSingleShot(true);
        QObject::connect(&bound, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        bound.start(60000);
        EXPECT_EQ(QCoreApplication::exec(), 0) << command;
        EXPECT_TRUE(runEnded) << command;
        EXPECT_EQ(ran(), 1) << command;
        EXPECT_FALSE(FileExists(dayFile)) << command;
        EXPECT_EQ(Log().find("NO INTERNET"), std::string::npos) << command << ": " << Log();
        EXPECT_FALSE(dm->IsBusy()) << command;
        EXPECT_EQ(InetSession(), nullptr) << command;
    }
    EXPECT_EQ(Refusals(), 0);
}

// CBR keeps a daily history: the calendar's history mark fetches a past month's days one by
// one. The update timer fires and the socket reopens the calendar while the first day waits.
TEST_F(ProgramDownloadsTest, TheUpdateTimerWaitsForTheCalendarsMonthDownload) {
    PointEverySourceNowhere();
    THTMLConverterPlugInn& cbr = Source("CBR");
    cbr.SetPluginValue("DataUrl", server.Url("/cbr.xml?date_req=%s"));
    cbr.SetPluginValue("LastUpdate", FormatDateTimeStamp(Date() - 1));  // a history is there
    PlugginMan->SavePluginDefinition(cbr);
    VMRConfig->ui->cbSubscriptions->setCurrentIndex(PlugginMan->IndexOfPlugin("CBR"));
    ASSERT_EQ(PlugginMan->CurrentPlugin(), &cbr);
    TVMRProperties* properties = OpenPropertiesWindow(VMRConfig);
    QPointer<TVMRProperties> window(properties);
    int year = 0, month = 0, day = 0;
    DecodeDate(Date(), year, month, day);
    const TDateTime lastMonth = IncMonth(EncodeDate(year, month, 1), -1);
    properties->SelectDate(lastMonth);
    ASSERT_NE(properties->MissingDays, 0u);
    const auto ran = AnswerAfter(server, "/cbr.xml", HttpResponse{.body = ReadText(Fixture("cbr-daily.xml"))}, [&] {
        dm->UpdaterTimer(dm->Updater);
        w->WMVmrCommand(cmd::ShowSourceProperties, 0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(window.isNull());
    });
    WhenModal<TVMROnDemand>([](TVMRProgress& progress) { return progress.Tag == 1 && !progress.Working; },
                            [](TVMROnDemand& onDemand) { onDemand.btOk->click(); });
    properties->lbHistoryClick();

    ASSERT_EQ(ran(), 1) << (boxes.empty() ? "" : boxes[0]);
    EXPECT_FALSE(server.Requests().empty());
    EXPECT_NE(Log().find("UPDATE WAITS FOR THE RUNNING DOWNLOAD"), std::string::npos) << Log();
    EXPECT_EQ(Log().find("NO INTERNET"), std::string::npos) << Log();
    EXPECT_FALSE(dm->UpdateWaiting());
    EXPECT_TRUE(dm->Updater->isActive());
    EXPECT_EQ(dm->Updater->interval(), Tdm::kUpdaterDesignInterval) << "the waiting run follows";
    EXPECT_EQ(InetSession(), nullptr);
    EXPECT_TRUE(WaitFor([&] { return window.isNull(); })) << "the closed calendar is freed";
    EXPECT_EQ(Refusals(), 0);
}

// The calendar's "Update now" goes on for the source it started with when the user chooses
// another while its page waits: the day lands in that source's folder, and the rates loaded
// stay, since their source is no longer the chosen one.
TEST_F(ProgramDownloadsTest, TheCalendarsUpdateNowKeepsItsSourceWhenAnotherIsChosenMeanwhile) {
    PointEverySourceNowhere();
    std::string dayFile;
    ASSERT_NO_FATAL_FAILURE(PointEcbAtTheServer(dayFile));
    ASSERT_EQ(ExtractFileDir(dayFile), Folder("ECB"));
    const std::string rates = CurrencyConverter->Currencies().RateFileName;
    ASSERT_EQ(ExtractFileDir(rates), Folder("ECB"));
    ASSERT_TRUE(DayFiles("CBR").empty()) << "choosing CBR loads no rates";
    // Opened from the options window: the main window stays hidden, so new rates of the
    // chosen source would be loaded.
    TVMRProperties* properties = OpenPropertiesWindow(VMRConfig);
    const auto ran = AnswerAfter(server, "/daily.xml", HttpResponse{.body = page}, [&] {
        properties->cbPublisher->setCurrentIndex(PlugginMan->IndexOfPlugin("CBR"));
        properties->cbPublisherChange();
    });
    properties->btUpdSel->trigger();

    EXPECT_EQ(ran(), 1);
    EXPECT_EQ(PlugginMan->CurrentPlugin()->Code, "CBR");
    EXPECT_TRUE(FileExists(dayFile));
    EXPECT_EQ(PlugginMan->LastRateFile(Source("ECB")), dayFile);
    EXPECT_TRUE(DayFiles("CBR").empty());
    EXPECT_NE(Log().find("ECB : NOTIFIED : " + dayFile), std::string::npos) << Log();
    EXPECT_EQ(CurrencyConverter->Currencies().RateFileName, rates);
    EXPECT_TRUE(boxes.empty()) << boxes[0];
}

// The calendar's month download goes on for the source it started with when the user chooses
// another while its first page waits: every day of the month lands in that source's folder,
// and the rates loaded stay.
TEST_F(ProgramDownloadsTest, TheMonthDownloadKeepsItsSourceWhenAnotherIsChosenMeanwhile) {
    PointEverySourceNowhere();
    // ECB without day files, so that choosing it loads nothing.
    for (const std::string& name : DayFiles("ECB")) {
        ::chmod((Folder("ECB") + "/" + name).c_str(), 0644);
        std::filesystem::remove(Folder("ECB") + "/" + name);
    }
    const std::vector<std::string> ecbFiles = FolderEntries(Folder("ECB"));
    // The rates of CBR's day before last month, loaded by choosing CBR.
    const std::string rates = WriteLastDay("CBR", IncMonth(LastMonth(), -1));
    TVMRProperties& properties = CbrLastMonth();
    ASSERT_EQ(CurrencyConverter->Currencies().RateFileName, rates);
    ServeCbrDays([&] {
        properties.cbPublisher->setCurrentIndex(PlugginMan->IndexOfPlugin("ECB"));
        properties.cbPublisherChange();
    });
    int days = 0;
    int fetched = -1;
    WhenModal<TVMROnDemand>([](TVMRProgress& progress) { return progress.Tag == 1 && !progress.Working; },
                            [&](TVMROnDemand& onDemand) {
                                days = onDemand.Dates.Count();
                                fetched = onDemand.Fetched;
                                onDemand.btOk->click();
                            });
    properties.lbHistoryClick();

    EXPECT_EQ(answered(), 1);
    EXPECT_EQ(PlugginMan->CurrentPlugin()->Code, "ECB");
    EXPECT_GT(days, 1);
    EXPECT_EQ(fetched, days);
    EXPECT_EQ(static_cast<int>(DayFiles("CBR").size()), days + 1);
    EXPECT_EQ(FolderEntries(Folder("ECB")), ecbFiles);
    EXPECT_EQ(CurrencyConverter->Currencies().RateFileName, rates);
    EXPECT_TRUE(boxes.empty()) << boxes[0];
    properties.close();
}

struct HandUpdateCase {
    const char* name;
    enum { NoRoute, NoRouteWithAnOlderLanguageFile, Unreachable, FolderFull, ErrorPage } what;
};
void PrintTo(const HandUpdateCase& c, std::ostream* os) { *os << c.name; }

class HandUpdateTest : public ProgramDownloadsTest, public ::testing::WithParamInterface<HandUpdateCase> {};

// The calendar's "Update now" whose page does not come says why, under the source's name; the
// update log has its line as for a timed update.
TEST_P(HandUpdateTest, TheCalendarsUpdateNowSaysWhyThePageDidNotCome) {
    PointEverySourceNowhere();
    std::string dayFile;
    ASSERT_NO_FATAL_FAILURE(PointEcbAtTheServer(dayFile));
    server.Route("/daily.xml", HttpResponse{.body = page});
    THTMLConverterPlugInn& ecb = Source("ECB");
    TempFolder routes{"vemra-routes"};
    std::unique_ptr<FullFolder> full;
    switch (GetParam().what) {
        case HandUpdateCase::NoRouteWithAnOlderLanguageFile: {
            // Written before the download boxes' messages existed: it has none of them.
            TStreamedIniFile older(1, home.home / "older.lib");
            older.SetText("[Messages]\r\nM0=ENG\r\n");
            older.UpdateFile();
            dm->LoadMessageTable(home.home / "older.lib");
            [[fallthrough]];
        }
        case HandUpdateCase::NoRoute:
            WriteText(routes / "route", "Iface\tDestination\tGateway\tFlags\n");
            WriteText(routes / "ipv6_route", "");
            InetSetRouteTablePaths(routes / "route", routes / "ipv6_route");
            break;
        case HandUpdateCase::Unreachable:
            ecb.SetPluginValue("DataUrl",
                               "http://127.0.0.1:" + std::to_string(HttpTestServer::ClosedPort()) + "/daily.xml");
            PlugginMan->SavePluginDefinition(ecb);
            break;
        case HandUpdateCase::FolderFull: full = std::make_unique<FullFolder>(Folder("ECB"), VEMRA_FETCH_HELPER); break;
        case HandUpdateCase::ErrorPage:
            server.Route("/daily.xml", HttpResponse{.status = 503, .body = "<html><body>Service unavailable</body></html>"});
            break;
    }
    w->WMVmrCommand(5, 0);
    ASSERT_NE(PropertiesWindow, nullptr);
    PropertiesWindow->btUpdSel->trigger();
    InetSetRouteTablePaths("", "");

    const std::string lead = FormatMessageText(*dm, msg::RatesNotDownloaded, std::string("European Central Bank"));
    switch (GetParam().what) {
        case HandUpdateCase::NoRoute:
            EXPECT_EQ(boxes, std::vector<std::string>{lead + "\r\n" + dm->GetMessageText(msg::NoConnection)});
            EXPECT_TRUE(server.Requests().empty());
            EXPECT_EQ(Log(), "");
            break;
        case HandUpdateCase::NoRouteWithAnOlderLanguageFile:
            EXPECT_EQ(boxes, std::vector<std::string>{"The rates of European Central Bank could not be downloaded.\r\n"
                                                      "There is no connection to the internet."});
            break;
        case HandUpdateCase::ErrorPage:
            EXPECT_EQ(boxes, std::vector<std::string>{
                                 lead + "\r\n" + FormatMessageText(*dm, msg::ServerError, std::string("HTTP 503"))});
            EXPECT_NE(Log().find("ECB : SERVER ERROR 503"), std::string::npos) << Log();
            break;
        case HandUpdateCase::Unreachable:
            EXPECT_EQ(boxes, std::vector<std::string>{lead + "\r\n" + dm->GetMessageText(msg::NoConnection)});
            EXPECT_NE(Log().find("ECB : NO INTERNET"), std::string::npos) << Log();
            break;
        case HandUpdateCase::FolderFull:
            EXPECT_EQ(boxes, std::vector<std::string>{
                                 lead + "\r\n" +
                                 FormatMessageText(*dm, msg::FolderNotWritable, Folder("ECB"), full->Reason())});
            EXPECT_NE(Log().find("ECB : CANNOT WRITE " + Folder("ECB") + ": " + full->Reason()), std::string::npos)
                << Log();
            break;
    }
    EXPECT_FALSE(FileExists(dayFile));
    EXPECT_FALSE(dm->IsBusy());
}

INSTANTIATE_TEST_SUITE_P(Failures, HandUpdateTest,
                         ::testing::Values(HandUpdateCase{"NoRoute", HandUpdateCase::NoRoute},
                                           HandUpdateCase{"NoRouteWithAnOlderLanguageFile",
                                                          HandUpdateCase::NoRouteWithAnOlderLanguageFile},
                                           HandUpdateCase{"Unreachable", HandUpdateCase::Unreachable},
                                           HandUpdateCase{"FolderFull", HandUpdateCase::FolderFull},
                                           HandUpdateCase{"ErrorPage", HandUpdateCase::ErrorPage}),
                         [](const auto& p) { return std::string(p.param.name); });

// The month download whose pages do not come says, once its days are listed, how many did not
// and why.
TEST_F(ProgramDownloadsTest, TheMonthDownloadSaysWhyItsDaysDidNotCome) {
    PointEverySourceNowhere();
    TVMRProperties& properties = CbrLastMonth();
    THTMLConverterPlugInn& cbr = Source("CBR");
    cbr.SetPluginValue("LastUpdate", FormatDateTimeStamp(Date() - 1));  // a history is there
    PlugginMan->SavePluginDefinition(cbr);
    int days = 0;
    WhenModal<TVMROnDemand>([](TVMRProgress& progress) { return progress.Tag == 1 && !progress.Working; },
                            [&](TVMROnDemand& onDemand) {
                                days = onDemand.Dates.Count();
                                onDemand.btOk->click();
                            });
    properties.lbHistoryClick();

    ASSERT_GT(days, 0);
    EXPECT_EQ(boxes, std::vector<std::string>{FormatMessageText(*dm, msg::DaysNotDownloaded, days) + "\r\n" +
                                              dm->GetMessageText(msg::NoConnection)});
    EXPECT_TRUE(DayFiles("CBR").empty());
    properties.close();
}

}  // namespace
}  // namespace vemra::test
