// The rate source properties window offscreen: day marks and missing days, the day's files
// and values, apply, the percentage comparison, the history mark and its extraction, the
// remembered position, on day rate files written in a temporary folder.

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "CurrencyConverter.h"
#include "DmTestSupport.h"
#include "DownloadOperation.h"
#include "MessageNumbers.h"
#include "PlugginMan.h"
#include "QtCalendar.h"
#include "RateFile.h"
#include "SmallWindowsTestSupport.h"
#include "StreamedIniFile.h"
#include "StreamKeys.h"
#include "VMROnDemandForm.h"
#include "VMRPropertiesForm.h"
#include "WindowSystem.h"
#include "rtl/DateUtils.h"
#include "rtl/Format.h"
#include "rtl/FormatSettings.h"
#include "rtl/SysUtils.h"
#include "support/TestUtils.h"
#include "vmrconsts.h"

namespace vemra::test {
namespace {

// Drives the rate source properties window offscreen against a recording host, with day rate files
// written into a temporary data folder and a clock fixed at 15:00 on 14 March 2024.
// FakePropertiesHost stands in for the program: it answers the window's questions from public
// fields and records each message, question, download, busy change and notification, so a test
// sets fields before Open() and checks the vectors afterwards. PropertiesTest builds one source
// with files on 11, 12 and two on 13 March, and loads the 12th into the converter as the current
// rates. HistorySource writes plain day files when history is extracted. Parameterised suites
// cover the Apply button, the date forms and the outcomes of "Update now".
TDateTime Day(int y, int m, int d) { return EncodeDate(y, m, d); }

// Every call the window makes of the program, recorded; the on-demand download runs the real
// window with a stand-in download that writes the day's file.
class FakePropertiesHost : public IPropertiesHost, public IOnDemandRates {
public:
    QComboBox* OptionsSourceList() override { return nullptr; }
    // The combo's row is taken as the plugin index, so the window's publisher list must list
    // plugins in manager order.
    void SourceChosen(QComboBox* sender) override {
        if (PlugginMan && sender) PlugginMan->SelectedIndex = sender->currentIndex();
    }
    // Counts every call, but only a working download runs onHistoryDownload, which lets a test
    // widen HistoryBounds as if the fetched history reached further back.
    bool UpdateHistoryFile() override {
        ++historyDownloads;
        if (historyDownloadWorks && onHistoryDownload) onHistoryDownload();
        return historyDownloadWorks;
    }
    std::string HistoryFailureText() override {
        return historyFailure.empty() ? IPropertiesHost::HistoryFailureText() : historyFailure;
    }
    void RatesApplied() override { ++ratesApplied; }
    void ShowRateIndicator() override { ++indicatorShown; }
    void RepaintSourceLists() override { ++listsRepainted; }
    bool InternetConnected() override { return connected; }
    bool UpdateRunning() override { return updateRunning; }
    // Every refusal adds "m125", so a test counts refused actions by the messages; test 776
    // expects four of them.
    bool RefuseDownload() override {
        if (downloadRunning) messages.push_back("m125");
        return downloadRunning;
    }
    void SetBusyState(bool busy) override { busyStates.push_back(busy); }
    // Stores the date as its whole day serial, then writes that day's file before the code is
    // returned, so the window finds the file when it reacts to the outcome.
    std::uint8_t DownloadRates(TDateTime date) override {
        downloads.push_back(static_cast<int>(date));
        if (writeDay) writeDay(date);
        // The data module files the day its attempt names.
        if (viaDataModule) dm->SetDatedRateFile(DayRateFileName(date));
        return downloadCode;
    }
    std::string RateDownloadFailure() override { return rateFailure; }
    // One record for each outcome the window hands on; with viaDataModule the data module
    // processes the same outcome for real.
    void ProcessRateUpdate(std::uint8_t code, bool isSelected, bool quiet) override {
        processed.push_back({code, isSelected, quiet});
        if (viaDataModule) dm->ProcessRateUpdate(code, isSelected, quiet);
    }
    void UpdateAll() override {
        ++updateRounds;
        if (viaDataModule) dm->UpdaterTimer(nullptr);
    }
    // The answer is queued before the real download starts because that call blocks in the modal
    // on-demand window; once the predicate holds (Tag 1 and not working) the OK button is clicked
    // and control returns here.
    void RunOnDemandDownload(const TStringList& dates) override {
        for (int i = 0; i < dates.Count(); ++i) onDemandDates.push_back(dates[i]);
        WhenModal<TVMROnDemand>([](TVMRProgress& w) { return w.Tag == 1 && !w.Working; },
                                [](TVMROnDemand& w) { w.btOk->click(); });
        vemra::RunOnDemandDownload(dates, *this);
    }
    std::string DayRateFileName(TDateTime day) override {
        return PlugginMan->CurrentPlugin()->GetPluginDataFileName(day);
    }
    // A message shown while the last recorded busy state is true also adds "shown while busy", so
    // a test that expects an exact list also proves that the message came after the busy state
    // ended.
    void ShowMessage(const std::string& text) override {
        messages.push_back(text);
        if (!busyStates.empty() && busyStates.back()) messages.push_back("shown while busy");
    }
    bool Ask(const std::string& text) override {
        questions.push_back(text);
        return answer;
    }
    void ShowNotification(const std::string& title, const std::string& text) override {
        notifications.push_back(title + "|" + text);
    }
    // A number without a text in texts comes back as "m" plus the number, e.g. 125 gives "m125",
    // so tests match messages without a language file.
    std::string MessageText(int number) override {
        const auto found = texts.find(number);
        return found != texts.end() ? found->second : "m" + std::to_string(number);
    }
    void OpenAddress(const std::string& address) override { opened.push_back(address); }
    void Translate(QWidget* window) override {
        if (dm) dm->TranslateForm(window);
    }
    std::string LanguageCode() override { return language; }
    TCurrencyConverter* Converter() override { return converter; }
    QPoint RememberedPosition() override { return position; }
    void RememberPosition(int left, int top) override { position = {left, top}; }

    // One window call to ProcessRateUpdate, with its arguments as given.
    struct Processed {
        int code;
        bool isSelected;
        bool quiet;
    };
    // Format strings that the window fills in: the %d and %s receive the age in days, the count of
    // rates and the current day.
    std::map<int, std::string> texts = {{msg::RateFile38, "%d day(s) old"},
                                        {msg::RateFile39, "Today"},
                                        {msg::RateFile40, "Tomorrow"},
                                        {msg::RateFile95, "Rates: %d"},
                                        {msg::CurrentRatesDate, "Current: %s"}};
    TCurrencyConverter* converter = nullptr;
    std::function<void(TDateTime)> writeDay;
    std::function<void()> onHistoryDownload;
    QPoint position;
    std::string language = "ENG";
    bool connected = true;
    bool updateRunning = false;
    bool downloadRunning = false;  // another download operation runs: downloads are refused
    bool answer = true;
    bool historyDownloadWorks = true;
    std::string historyFailure;  // what the history download's failure tells; "": message 71
    // Returned by every DownloadRates call; the outcome test sets it per case.
    std::uint8_t downloadCode = 9;
    std::string rateFailure;     // what a failed rate download tells
    bool viaDataModule = false;  // the outcome and "Update all" go to the data module's real run
    // Counters of host calls, checked in tests after the window's actions.
    int historyDownloads = 0, ratesApplied = 0, indicatorShown = 0, listsRepainted = 0, updateRounds = 0;
    std::vector<bool> busyStates;
    std::vector<int> downloads;
    std::vector<Processed> processed;
    std::vector<std::string> onDemandDates, messages, questions, notifications, opened;
};

// A source whose history extraction writes plain day rate files for the given days.
class HistorySource : public THTMLConverterPlugInn {
public:
    using THTMLConverterPlugInn::THTMLConverterPlugInn;
    // Writes every day of historyDays whatever date is asked for, and writes them even when
    // extractWorks is false, so a failing extraction still leaves files behind.
    bool GetHistoryRates(TDateTime date) override {
        asked.push_back(date);
        for (TDateTime day : historyDays) write(day);
        return extractWorks;
    }
    std::function<void(TDateTime)> write;
    std::vector<TDateTime> historyDays;
    std::vector<TDateTime> asked;
    bool extractWorks = true;
};

class PropertiesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The fraction 15/24 puts the clock at 15:00, so "today" is 14 March 2024 and the 15th
        // onwards lies in the future for the missing-day marks.
        SetClock([] { return Day(2024, 3, 14) + 15.0 / 24; });  // Thursday 14 March 2024, 15:00
        // The global format record is saved here and restored in TearDown, so the '.' separator
        // and dd/mm/yyyy form used here do not leak into other tests.
        savedFormat_ = FormatSettings;
        FormatSettings.DecimalSeparator = '.';
        FormatSettings.ShortDateFormat = "dd/mm/yyyy";
        FormatSettings.DateSeparator = '/';
        StreamKeyProc = StreamKey;
        manager_ = std::make_unique<TPlugginMan>();
        PlugginMan = manager_.get();
        // The first source added becomes the selected one (see AddSource), and later sources keep
        // that selection.
        source = AddSource("TST", "Test Bank");
        for (const char* code : {"EUR", "USD", "GBP"}) {
            auto record = std::make_unique<TCurrencyRec>();
            record->Code = code;
            record->DisplayCode = code;
            converter.Currencies().AddCurrency(code, std::move(record));
        }
        host.converter = &converter;
        host.writeDay = [this](TDateTime day) { WriteDay(*source, day, "1.2000"); };
        // Files on Monday 11, Tuesday 12 and Wednesday 13 March; the 13th gets a second file,
        // TSTb, whose USD 1.1000 differs from the first file's 1.0500 so tests can tell which file
        // is shown.
        WriteDay(*source, Day(2024, 3, 11), "1.1000");
        WriteDay(*source, Day(2024, 3, 12), "1.0900");
        WriteDay(*source, Day(2024, 3, 13), "1.0500");
        WriteRateFile(SourceFolder(*source) + "/2024.03.13-TSTb.vmr", "2024.03.13", "1.1000");
        // The 12th is loaded as the converter's current rates, which makes 12 March the reference
        // day and the day Apply stays disabled on.
        ASSERT_TRUE(LoadRateFile(converter.Currencies(), SourceFolder(*source) + "/2024.03.12-TST.vmr"));
    }
    void TearDown() override {
        // The open window is deleted while the host, converter and manager it was opened with
        // still exist, since the fixture members are destroyed only after TearDown.
        delete PropertiesWindow;
        PropertiesWindow = nullptr;
        PlugginMan = nullptr;
        FormatSettings = savedFormat_;
        StreamKeyProc = nullptr;
        ResetClock();
    }

    HistorySource* AddSource(const std::string& code, const std::string& publisher) {
        TStringList definition;
        definition.Add("Publisher=" + publisher);
        // The cast relies on the manager handing back the HistorySource it adopted.
        auto* added = static_cast<HistorySource*>(
            manager_->AdoptPlugin(std::make_unique<HistorySource>(definition, code), code + " - " + publisher));
        // Seven-character masks, Monday first: "1111100" makes Monday to Friday working days,
        // which the missing-day tests rely on.
        added->PublishMask = "1111100";
        added->SecondMask = "1111100";
        // This source's own history extraction writes USD 1.3000, a value no other helper writes,
        // so a test can tell an extracted file apart.
        added->write = [added](TDateTime day) { WriteDay(*added, day, "1.3000"); };
        // Only the first added source is selected; later additions keep the current selection, so
        // the window opens on TST.
        manager_->SelectedIndex = manager_->Plugins().Count() == 1 ? 0 : manager_->SelectedIndex;
        std::filesystem::create_directories(SourceFolder(*added));
        return added;
    }
    static std::string SourceFolder(const TConverterPlugInn& s) { return s.GetPluginValue(pvDataFolder); }
    static void WriteRateFile(const std::string& path, const std::string& date, const std::string& usd) {
        // The key "usd" is written in lower case so the window's upper-casing of keys is visible
        // in the value list.
        WriteText(path, "[VMR]\r\nTYPE=DATA\r\nPROVIDER=Test Bank\r\nCODE=TST\r\nDATE=" + date +
                            "\r\nBASE=EUR\r\nFACTOR=1\r\n[DATA]\r\nusd=" + usd + "\r\nEUR=1\r\nGBP=0.8500\r\n");
    }
    static void WriteDay(const TConverterPlugInn& s, TDateTime day, const std::string& usd) {
        WriteRateFile(s.GetPluginDataFileName(day), FormatDateStamp(day), usd);
    }

    // Opens the window as the options window does and lets it take its first activation.
    TVMRProperties& Open() {
        TVMRProperties* window = OpenPropertiesWindow(nullptr, host);
        // The first activation sets the calendar's date, so a date still 0 means the window has
        // not finished opening.
        EXPECT_TRUE(WaitFor([&] { return window->Cal->Date() != 0; }));
        return *window;
    }
    static std::vector<std::string> Lines(const QListWidget& list) {
        std::vector<std::string> lines;
        for (int i = 0; i < list.count(); ++i) lines.push_back(list.item(i)->text().toStdString());
        return lines;
    }
    // Lists the set bit positions, one per day of the month, e.g. 0x1802 gives {1, 11, 12}.
    static std::vector<int> Bits(std::uint32_t days) {
        std::vector<int> out;
        for (int d = 0; d < 32; ++d)
            if ((days >> d) & 1u) out.push_back(d);
        return out;
    }
    static std::vector<int> Bits(const std::bitset<32>& days) { return Bits(static_cast<std::uint32_t>(days.to_ulong())); }
    // Another source's day loaded, as after a start while the selected source had none.
    void LoadOtherSourcesDay() {
        HistorySource* other = AddSource("OTH", "Other Bank");
        const std::string otherDay = other->GetPluginDataFileName(Day(2024, 3, 12));
        // This file has no FACTOR line and only a USD value; it is loaded into the converter so
        // the current rates belong to OTH rather than TST.
        WriteText(otherDay, "[VMR]\r\nTYPE=DATA\r\nPROVIDER=Other Bank\r\nCODE=OTH\r\nDATE=2024.03.12\r\nBASE=EUR\r\n"
                            "[DATA]\r\nUSD=1.5\r\n");
        ASSERT_TRUE(LoadRateFile(converter.Currencies(), otherDay));
    }
    // The list is searched by its "CODE=" prefix; setCurrentRow emits no click, so pnlValuesClick
    // is called directly after choosing the row.
    static void ClickValue(TVMRProperties& w, const std::string& code) {
        for (int i = 0; i < w.pnlValues->count(); ++i)
            if (w.pnlValues->item(i)->text().startsWith(QString::fromStdString(code + "="))) {
                w.pnlValues->setCurrentRow(i);
                w.pnlValuesClick();
                return;
            }
        ADD_FAILURE() << "no line for " << code;
    }

    // Declared before the ScopedEnv members because they read fixture.folder while being built;
    // members are constructed in declaration order.
    DmFixture fixture;
    ScopedEnv dataHome_{"XDG_DATA_HOME", fixture.folder / "data"};
    ScopedEnv registry_{"VEMRA_REGISTRY_DIR", fixture.folder / "registry"};
    TFormatSettings savedFormat_;
    std::unique_ptr<TPlugginMan> manager_;
    HistorySource* source = nullptr;
    // Declared before host, which points at it, so the host is destroyed first.
    TCurrencyConverter converter;
    FakePropertiesHost host;
};

TEST_F(PropertiesTest, CurrentMonthMarksFilesUpToTodayAndTheMissingWorkingDays) {
    TVMRProperties& w = Open();
    // 12 March is the day of the converter's current rates loaded in SetUp.
    EXPECT_EQ(w.Cal->Date(), Day(2024, 3, 12)) << "the first activation shows the current rates' day";
    EXPECT_EQ(w.Cal->ReferenceDate, Day(2024, 3, 12));
    EXPECT_EQ(Bits(w.Cal->DataDays), (std::vector<int>{11, 12, 13}));
    // Working days 1-14 without a file; the 15th onwards lies after today.
    EXPECT_EQ(Bits(w.MissingDays), (std::vector<int>{1, 4, 5, 6, 7, 8, 14}));
    EXPECT_EQ(w.pnBase->text(), "EUR");
    EXPECT_EQ(w.PnlDate->text(), "03-12-24");
    // Today is the 14th and the rates are from the 12th: 14 - 12 = 2 days.
    EXPECT_EQ(w.lbOld->text(), "2 day(s) old");
    EXPECT_EQ(Lines(*w.pnlValues), (std::vector<std::string>{"EUR=1", "GBP=0.8500", "USD=1.0900"}))
        << "keys upper-cased and sorted";
    EXPECT_EQ(w.lbNumItems->text(), "Rates: 3");
    EXPECT_EQ(w.lbCurrentInfo->text(), "Current: 03-12-24");
    EXPECT_FALSE(w.lbHistory->isVisible()) << "a source without HistoryType shows no history mark";
}

TEST_F(PropertiesTest, ALaterMonthExaminesNoDayAndPagingKeepsTheReferenceDay) {
    TVMRProperties& w = Open();
    // 3 February is a Saturday and has no file, yet the date set in code is kept.
    w.Cal->SetDate(Day(2024, 2, 3));
    EXPECT_EQ(w.Cal->Date(), Day(2024, 2, 3)) << "a date set in code stays";
    w.Cal->setCurrentPage(2024, 4);
    // April lies after today, so no day in it can be missing and none has a file.
    EXPECT_EQ(w.Cal->Date(), Day(2024, 4, 12)) << "paging to a month lands on the reference date's day";
    EXPECT_EQ(w.MissingDays, 0u);
    EXPECT_TRUE(w.Cal->DataDays.none());
    EXPECT_FALSE(w.btApply->isEnabled());
    EXPECT_EQ(w.pnlValues->count(), 0);
    EXPECT_TRUE(w.pnBase->text().isEmpty());
}

TEST_F(PropertiesTest, DayLagOneExpectsTheSundayFileAndNotTheFridayOne) {
    source->DayLag = 1;
    TVMRProperties& w = Open();
    w.Cal->SetDate(Day(2024, 2, 12));
    // With DayLag 1 each day is judged by the day after it: Sunday 4 February becomes Monday the
    // 5th, a working day without a file.
    EXPECT_TRUE(w.IsMissingDay(4)) << "Sunday 4 February: its shifted date is a Monday";
    EXPECT_TRUE(w.IsMissingDay(5)) << "Monday: shifted to Tuesday";
    EXPECT_FALSE(w.IsMissingDay(2)) << "Friday: shifted to Saturday";
    EXPECT_FALSE(w.IsMissingDay(3)) << "Saturday: shifted to Sunday";
    // February 2024 starts on a Thursday; its Fridays 2, 9, 16, 23 and Saturdays 3, 10, 17, 24
    // shift onto weekends, leaving 29 - 8 = 21 missing days.
    EXPECT_EQ(Bits(w.MissingDays).size(), 21u) << "29 days, 8 of them shifted onto a weekend";
}

TEST_F(PropertiesTest, TheCalendarDrawsWithTheSourcesWorkingDayMask) {
    source->SecondMask = "1111110";
    TVMRProperties& w = Open();
    // The window is told the publisher changed, so the calendar takes the source's SecondMask.
    w.cbPublisherChange();
    EXPECT_EQ(w.Cal->WorkingDays, "1111110");
    // 16 March 2024 is a Saturday; the sixth character of "1111110" makes it a working day, while
    // the seventh, Sunday, stays off.
    EXPECT_TRUE(w.Cal->IsWorkingDay(QDate(2024, 3, 16))) << "Saturday works by this mask";
    EXPECT_FALSE(w.Cal->IsWorkingDay(QDate(2024, 3, 17)));
    EXPECT_EQ(w.Cal->firstDayOfWeek(), Qt::Sunday) << "Sunday first outside Spanish";
    QPixmap picture(w.Cal->size());
    w.Cal->render(&picture);  // paints every cell through the marks without faults
}

TEST_F(PropertiesTest, TwoFilesOnOneDayListBothAndShowTheLast) {
    TVMRProperties& w = Open();
    w.Cal->SetDate(Day(2024, 3, 13));
    // Both files of the 13th are listed, the one without a suffix first.
    ASSERT_EQ(w.pnlFile->count(), 2);
    EXPECT_EQ(w.pnlFile->itemText(0), "2024.03.13-TST.vmr");
    EXPECT_EQ(w.pnlFile->currentText(), "2024.03.13-TSTb.vmr");
    EXPECT_EQ(w.LastShownFile, SourceFolder(*source) + "/2024.03.13-TSTb.vmr");
    EXPECT_EQ(Lines(*w.pnlValues).back(), "USD=1.1000");
    w.pnlFile->setCurrentIndex(0);
    // setCurrentIndex alone does not emit activated, which Qt sends only for user choices, so the
    // signal is emitted by hand to make the window load the first file.
    emit w.pnlFile->activated(0);
    EXPECT_EQ(Lines(*w.pnlValues).back(), "USD=1.0500");
}

// One Apply case: the day chosen in March and whether Apply is expected to be enabled.
struct ApplyCase {
    const char* name;
    int day;
    bool enabled;
};

// gtest prints a parameter through this, so failures name the case instead of dumping its bytes.
void PrintTo(const ApplyCase& c, std::ostream* os) { *os << c.name; }

class ApplyEnabledTest : public PropertiesTest, public ::testing::WithParamInterface<ApplyCase> {};

TEST_P(ApplyEnabledTest, ApplyFollowsTheDayAndItsFile) {
    TVMRProperties& w = Open();
    w.Cal->SetDate(Day(2024, 3, GetParam().day));
    EXPECT_EQ(w.btApply->isEnabled(), GetParam().enabled);
    // Only the 14th lacks a file among the chosen days, so only it leaves the value list empty.
    EXPECT_EQ(w.pnlValues->count() > 0, GetParam().day != 14) << "a day without a file empties the panels";
}

INSTANTIATE_TEST_SUITE_P(Days, ApplyEnabledTest,
                         ::testing::Values(ApplyCase{"CurrentRatesDay", 12, false}, ApplyCase{"OtherDayWithFile", 11, true},
                                           ApplyCase{"DayWithoutFile", 14, false}),
                         [](const ::testing::TestParamInfo<ApplyCase>& p) { return std::string(p.param.name); });

// Every date of the window takes one form, today's: the language's record (day first in
// Spanish, month first otherwise), whatever the user's locale (day first here, with "/"); a
// separator that a conversion learns meanwhile changes no date of the open window.
struct DateFormCase {
    // language is the host's code; today, shownDay and otherDay are the texts expected for 14, 12
    // and 11 March.
    const char* name;
    const char* language;
    const char* today;
    const char* shownDay;
    const char* otherDay;
};

void PrintTo(const DateFormCase& c, std::ostream* os) { *os << c.name; }

class DateFormTest : public PropertiesTest, public ::testing::WithParamInterface<DateFormCase> {};

TEST_P(DateFormTest, EveryDateOfTheWindowTakesTodaysForm) {
    const DateFormCase& c = GetParam();
    host.language = c.language;
    TVMRProperties& w = Open();
    EXPECT_EQ(w.lbToday->text().toStdString(), c.today);
    EXPECT_EQ(w.PnlDate->text().toStdString(), c.shownDay);
    EXPECT_EQ(w.lbCurrentInfo->text().toStdString(), std::string("Current: ") + c.shownDay);

    // Both records are copied so they can be restored after the calendar moves; other tests rely
    // on their unchanged '-' separator.
    const TFormatSettings dmy = DmyFormat, mdy = MdyFormat;
    for (TFormatSettings* record : {&DmyFormat, &MdyFormat}) {
        record->DateSeparator = '/';
        // Turns each '-' of the short date form into '/', so a window that read the records again
        // would show slashes.
        std::replace(record->ShortDateFormat.begin(), record->ShortDateFormat.end(), '-', '/');
    }
    w.Cal->SetDate(Day(2024, 3, 11));
    DmyFormat = dmy;
    MdyFormat = mdy;
    // The date was set while the records held '/', yet it still shows '-', which proves that the
    // form taken at opening is the one used.
    EXPECT_EQ(w.PnlDate->text().toStdString(), c.otherDay);
}

INSTANTIATE_TEST_SUITE_P(Languages, DateFormTest,
                         ::testing::Values(DateFormCase{"English", "ENG", "03-14-24", "03-12-24", "03-11-24"},
                                           DateFormCase{"Spanish", "ESP", "14-03-24", "12-03-24", "11-03-24"}),
                         [](const ::testing::TestParamInfo<DateFormCase>& each) { return std::string(each.param.name); });

// The day of the current rates applies again when they are another source's: the start falls
// back to another source's day while the selected one has none.
TEST_F(PropertiesTest, AnotherSourcesRatesLeaveThatDayOfThisSourceToApply) {
    // The converter now holds OTH's 12 March, so TST's 12 March is no longer the current rates.
    LoadOtherSourcesDay();
    TVMRProperties& w = Open();
    w.Cal->SetDate(Day(2024, 3, 12));
    // Apply is enabled on TST's day 12 because the current rates belong to another source.
    EXPECT_TRUE(w.btApply->isEnabled());
    w.btApply->click();
    EXPECT_EQ(converter.Currencies().ProviderCode, "TST");
    // Once applied, the 12th is again the current rates' day, so Apply turns off.
    EXPECT_FALSE(w.btApply->isEnabled());
}

// While another source's rates convert, the shown source's current rates are its own last day:
// the calendar opens there, "Current rates" names it and a comparison starts from it, never
// from the day of the other source's rates. A source without a day names none.
TEST_F(PropertiesTest, AnotherSourcesRatesAreNotTheShownSourcesCurrentRates) {
    LoadOtherSourcesDay();
    // A third source without any files, reached later as row 2 of the publisher list.
    AddSource("NEW", "New Bank");
    TVMRProperties& w = Open();
    // TST's last day is the 13th, the day of its two files, not OTH's 12th.
    EXPECT_EQ(w.Cal->Date(), Day(2024, 3, 13));
    EXPECT_EQ(w.Cal->ReferenceDate, Day(2024, 3, 13));
    EXPECT_EQ(w.lbCurrentInfo->text().toStdString(), "Current: 03-13-24");
    w.Cal->SetDate(Day(2024, 3, 12));
    ClickValue(w, "USD");
    // The comparison starts only from the shown source's current day; CompareDay stays 0 on the
    // 12th.
    EXPECT_EQ(w.CompareDay, 0) << "the other source's day starts no comparison";
    w.Cal->SetDate(Day(2024, 3, 13));
    ClickValue(w, "USD");
    // CompareDay holds the day serial that the comparison started from.
    EXPECT_EQ(w.CompareDay, static_cast<std::int32_t>(Day(2024, 3, 13)));
    w.Cal->SetDate(Day(2024, 3, 12));
    // USD on the 12th (1.09) against TSTb's 1.10 on the 13th: (1.10 - 1.09) / 1.10 gives 0.91%.
    EXPECT_EQ(w.lbPC->text(), "  0.91%");

    w.Cal->SetDate(Day(2024, 3, 11));
    // Rows follow the order of adding: TST 0, OTH 1, NEW 2.
    w.cbPublisher->setCurrentIndex(2);
    w.cbPublisherChange();
    ASSERT_EQ(PlugginMan->CurrentPlugin()->Code, "NEW");
    EXPECT_EQ(w.lbCurrentInfo->text(), "");
    // NEW has no day of its own, so it names no current rates and has no reference day.
    EXPECT_EQ(w.Cal->ReferenceDate, 0);
    EXPECT_EQ(w.Cal->Date(), Day(2024, 3, 12)) << "the calendar goes to the converter's rates' day";
    EXPECT_FALSE(w.lbPC->isVisibleTo(&w));
    // The source's first day, once loaded, is where the calendar goes.
    const std::string first = PlugginMan->CurrentPlugin()->GetPluginDataFileName(Day(2024, 3, 8));
    WriteText(first, "[VMR]\r\nTYPE=DATA\r\nPROVIDER=New Bank\r\nCODE=NEW\r\nDATE=2024.03.08\r\nBASE=EUR\r\n"
                     "[DATA]\r\nUSD=1.2\r\n");
    ASSERT_TRUE(LoadRateFile(converter.Currencies(), first));
    // The open window is refreshed as after an update, and it moves to NEW's first loaded day.
    RefreshOpenPropertiesWindow();
    EXPECT_EQ(w.Cal->Date(), Day(2024, 3, 8));
    EXPECT_EQ(w.Cal->ReferenceDate, Day(2024, 3, 8));
    EXPECT_EQ(w.lbCurrentInfo->text().toStdString(), "Current: 03-08-24");
}

// Opened without rates while its source has fetched no day yet, the window shows no day and
// names no current rates; the rates an update loads bring theirs.
TEST_F(PropertiesTest, AWindowOpenedWithoutRatesShowsTheDayOfTheRatesThatCome) {
    // A converter that holds currencies but no rates, so the window opens with no current day.
    TCurrencyConverter bare;
    for (const char* code : {"EUR", "USD", "GBP"}) {
        auto record = std::make_unique<TCurrencyRec>();
        record->Code = code;
        bare.Currencies().AddCurrency(code, std::move(record));
    }
    host.converter = &bare;
    const std::string folder = SourceFolder(*source);
    // Renaming the folder hides every TST file, so the source seems to have fetched no day at
    // opening.
    std::filesystem::rename(folder, folder + ".later");
    TVMRProperties* w = OpenPropertiesWindow(nullptr, host);
    EXPECT_EQ(w->Cal->Date(), 0);
    EXPECT_EQ(w->pnlValues->count(), 0);
    EXPECT_EQ(w->lbCurrentInfo->text(), "");
    std::filesystem::rename(folder + ".later", folder);  // the update's days
    // Restoring the folder and loading the 13th plays the part of an update's rates.
    ASSERT_TRUE(LoadRateFile(bare.Currencies(), source->GetPluginDataFileName(Day(2024, 3, 13))));
    RefreshOpenPropertiesWindow();
    EXPECT_EQ(w->Cal->Date(), Day(2024, 3, 13));
    EXPECT_EQ(w->Cal->ReferenceDate, Day(2024, 3, 13));
    EXPECT_EQ(Lines(*w->pnlValues), (std::vector<std::string>{"EUR=1", "GBP=0.8500", "USD=1.1000"}));
    EXPECT_EQ(w->lbCurrentInfo->text().toStdString(), "Current: 03-13-24");
    // Later rates leave the calendar where it is.
    w->Cal->SetDate(Day(2024, 3, 11));
    ASSERT_TRUE(LoadRateFile(bare.Currencies(), source->GetPluginDataFileName(Day(2024, 3, 12))));
    RefreshOpenPropertiesWindow();
    EXPECT_EQ(w->Cal->Date(), Day(2024, 3, 11));
    EXPECT_EQ(w->Cal->ReferenceDate, Day(2024, 3, 12));
    EXPECT_EQ(w->lbCurrentInfo->text().toStdString(), "Current: 03-12-24");
    // bare is destroyed at the end of this test while the window stays open until TearDown, so the
    // host is pointed back at the fixture's converter.
    host.converter = &converter;  // the window outlives this converter
}

TEST_F(PropertiesTest, ApplyLoadsTheShownFileAndTellsTheProgram) {
    TVMRProperties& w = Open();
    w.Cal->SetDate(Day(2024, 3, 11));
    {
        // Applied while a download runs: its new day does not replace the user's choice.
        const TDownloadOperation download(TDownloadKind::Update);
        // The download operation lives only within this block; its end is checked right after the
        // block.
        ASSERT_TRUE(download.Started());
        w.btApply->click();
        // Applying during a running download keeps that download from replacing the rates the user
        // chose.
        EXPECT_FALSE(TDownloadOperation::MayReplaceRates());
    }
    EXPECT_TRUE(TDownloadOperation::MayReplaceRates()) << "the next operation starts afresh";
    EXPECT_EQ(DateOf(converter.Currencies().RateDate), Day(2024, 3, 11));
    EXPECT_EQ(w.Cal->ReferenceDate, Day(2024, 3, 11));
    EXPECT_FALSE(w.btApply->isEnabled());
    // The title is message 115 through the "m" fallback; the text is the publisher, a blank line
    // and the applied file's date stamp.
    EXPECT_EQ(host.notifications, (std::vector<std::string>{"m115|Test Bank\r\n\r\n2024.03.11"}));
    EXPECT_EQ(host.ratesApplied, 1);
    EXPECT_EQ(w.lbCurrentInfo->text(), "Current: 03-11-24");

    // A file that does not load as rates changes nothing and says so.
    WriteText(SourceFolder(*source) + "/2024.03.13-TSTb.vmr", "[VMR]\r\nTYPE=DATA\r\nDATE=2024.03.13\r\n[DATA]\r\nUSD=1\r\n");
    w.Cal->SetDate(Day(2024, 3, 13));
    w.btApply->click();
    EXPECT_EQ(host.messages, (std::vector<std::string>{"m43"}));
    // The failed Apply adds no notification; the single one is from the earlier Apply.
    EXPECT_EQ(host.notifications.size(), 1u);
}

TEST_F(PropertiesTest, PercentageAgainstTheCurrentRatesInGreenAndMaroon) {
    TVMRProperties& w = Open();
    ClickValue(w, "USD");
    EXPECT_EQ(w.CompareCode, "USD");
    // The compared value is USD on the 12th, the day shown at opening.
    EXPECT_DOUBLE_EQ(w.CompareValue, 1.09);

    // Day 13 shows the TSTb file, the last one listed for it.
    w.Cal->SetDate(Day(2024, 3, 13));  // later and higher: (1.10 - 1.09) / 1.10
    EXPECT_TRUE(w.lbPC->isVisibleTo(&w));
    EXPECT_EQ(w.lbPC->text(), "  0.91%");
    // A positive change is painted in PercentUpColor.
    EXPECT_EQ(w.lbPC->palette().color(QPalette::WindowText), TColorToQColor(TVMRProperties::PercentUpColor));
    EXPECT_EQ(w.pnlValues->currentItem()->text(), "USD=1.1000") << "the compared line stays selected";

    w.Cal->SetDate(Day(2024, 3, 11));  // earlier and higher: (1.09 - 1.10) / 1.09
    // Going back to the 11th gives a negative change, with one space fewer than "  0.91%" to make
    // room for the sign.
    EXPECT_EQ(w.lbPC->text(), " -0.92%");
    EXPECT_EQ(w.lbPC->palette().color(QPalette::WindowText), TColorToQColor(TVMRProperties::PercentDownColor));

    w.Cal->SetDate(Day(2024, 3, 12));
    ClickValue(w, "USD");  // the same currency again ends the comparison
    // Clicking the compared currency again clears CompareCode and hides the percentage, including
    // on other days.
    EXPECT_TRUE(w.CompareCode.empty());
    EXPECT_FALSE(w.lbPC->isVisibleTo(&w));
    w.Cal->SetDate(Day(2024, 3, 13));
    EXPECT_FALSE(w.lbPC->isVisibleTo(&w));
}

TEST_F(PropertiesTest, HistoryNotAvailableWithoutAnyUpdate) {
    // A source with a history type but no files, reached as row 1 of the publisher list.
    HistorySource* empty = AddSource("NOH", "No History");
    empty->SetPluginValue("HistoryType", "H");
    TVMRProperties& w = Open();
    w.cbPublisher->setCurrentIndex(1);
    w.cbPublisherChange();
    ASSERT_EQ(PlugginMan->CurrentPlugin(), empty);
    // With no day of its own, the calendar stays on the converter's rates day.
    EXPECT_EQ(w.Cal->Date(), Day(2024, 3, 12));
    EXPECT_TRUE(w.Cal->DataDays.none());
    ASSERT_TRUE(w.lbHistory->isVisibleTo(&w));
    w.lbHistoryClick();
    // This text is literal, not a message number, and no question is asked before it.
    EXPECT_EQ(host.messages, (std::vector<std::string>{"History not available"}));
    EXPECT_TRUE(host.questions.empty());
}

TEST_F(PropertiesTest, HistoryMarkOnlyBeforeTodayWithMissingDaysAndAHistoryType) {
    source->SetPluginValue("HistoryType", "H");
    TVMRProperties& w = Open();
    // The opening day, 12 March, is before today and March has missing working days, so the mark
    // shows.
    EXPECT_TRUE(w.lbHistory->isVisibleTo(&w));
    w.Cal->SetDate(Day(2024, 3, 14));
    EXPECT_FALSE(w.lbHistory->isVisibleTo(&w)) << "today";
    // An all-zero mask leaves no working day, so no day can be missing.
    source->PublishMask = "0000000";
    w.SelectDate(Day(2024, 2, 12));
    EXPECT_EQ(w.MissingDays, 0u);
    EXPECT_FALSE(w.lbHistory->isVisibleTo(&w)) << "a month without missing days";
}

TEST_F(PropertiesTest, HistoryBoundsColourTheMarkAndAMonthOutsideDownloadsTheHistoryFirst) {
    source->SetPluginValue("HistoryType", "H");
    // Bounds are written as two day serials joined by '-', here the first and last day of
    // February.
    source->SetPluginValue("HistoryBounds", Format("%d-%d", static_cast<int>(Day(2024, 2, 1)), static_cast<int>(Day(2024, 2, 29))));
    TVMRProperties& w = Open();
    w.Cal->SetDate(Day(2024, 2, 12));
    ASSERT_TRUE(w.lbHistory->isVisibleTo(&w));
    EXPECT_EQ(w.HistoryColor(), TVMRProperties::HistoryPresentColor) << "inside the bounds: yellow";
    w.Cal->SetDate(Day(2024, 1, 12));
    // January 12 lies before the first bound, so the mark turns to HistoryMissingColor.
    EXPECT_EQ(w.HistoryColor(), TVMRProperties::HistoryMissingColor) << "before the first day: red";
    EXPECT_EQ(w.lbHistory->palette().color(QPalette::Window), TColorToQColor(TVMRProperties::HistoryMissingColor));

    // Red: the history file is fetched first (message 110), then the month is extracted.
    source->historyDays = {Day(2024, 1, 10), Day(2024, 1, 11)};
    // Runs only when the history download works, and widens the bounds so January is inside them
    // afterwards.
    host.onHistoryDownload = [this] {  // the fetched history reaches back to January
        source->SetPluginValue("HistoryBounds", Format("%d-%d", static_cast<int>(Day(2024, 1, 1)), static_cast<int>(Day(2024, 2, 29))));
    };
    w.lbHistoryClick();
    // Outside the bounds the user is asked message 110; the default answer true lets the history
    // download run.
    EXPECT_EQ(host.questions, (std::vector<std::string>{"m110"}));
    EXPECT_EQ(host.historyDownloads, 1);
    EXPECT_EQ(w.HistoryColor(), TVMRProperties::HistoryPresentColor);
    // The extraction is asked for the shown date, 12 January, after the download.
    ASSERT_EQ(source->asked, (std::vector<TDateTime>{Day(2024, 1, 12)}));
    EXPECT_TRUE(w.Cal->IsDataDay(10));
    EXPECT_TRUE(w.Cal->IsDataDay(11));
    EXPECT_FALSE(w.IsMissingDay(11));
    // The extracted files are stored enciphered with the rate files' key and still read.
    const std::string file = source->GetPluginDataFileName(Day(2024, 1, 11));
    // rfind with position 0 tests whether the text starts with "[VMR]"; an enciphered file does
    // not.
    EXPECT_NE(ReadText(file).rfind("[VMR]", 0), 0u) << "no longer plain";
    // The stored file still reads back the 1.3000 that HistorySource wrote.
    EXPECT_EQ(OpenStreamedIni(5, file)->ReadString("DATA", "USD", ""), "1.3000");
    EXPECT_GE(host.indicatorShown, 1);

    // Yellow asks message 61; a failing extraction says so.
    host.questions.clear();
    source->extractWorks = false;
    w.lbHistoryClick();
    EXPECT_EQ(host.questions, (std::vector<std::string>{"m61"}));
    // The failing extraction gives this literal text, not a message number.
    EXPECT_EQ(host.messages, (std::vector<std::string>{"Error extracting files"}));
}

TEST_F(PropertiesTest, AFailedHistoryDownloadSaysWhatHappenedElseGivesMessage71) {
    source->SetPluginValue("HistoryType", "Y");
    source->SetPluginValue("HistoryBounds", Format("%d-%d", static_cast<int>(Day(2024, 2, 1)), static_cast<int>(Day(2024, 2, 29))));
    host.historyDownloadWorks = false;
    TVMRProperties& w = Open();
    w.Cal->SetDate(Day(2024, 1, 12));
    // The first click fails with no failure text from the host, which gives "m71"; the second
    // gives the host's text.
    w.lbHistoryClick();
    host.historyFailure = "History not downloaded.\r\nNo connection.";
    w.lbHistoryClick();
    EXPECT_EQ(host.messages, (std::vector<std::string>{"m71", "History not downloaded.\r\nNo connection."}));
    // A failed history download is never followed by an extraction.
    EXPECT_TRUE(source->asked.empty());
}

TEST_F(PropertiesTest, DailyHistoryFetchesTheMissingDaysThroughTheOnDemandWindow) {
    source->SetPluginValue("HistoryType", "D");
    TVMRProperties& w = Open();
    w.Cal->SetDate(Day(2024, 2, 12));
    const std::vector<int> missing = Bits(w.MissingDays);
    // February's 21 working days have no files; each is sent to the on-demand window.
    ASSERT_EQ(missing.size(), 21u);
    w.lbHistoryClick();
    ASSERT_EQ(host.onDemandDates.size(), 21u);
    // Dates go to the on-demand window as day serial strings, newest first.
    EXPECT_EQ(host.onDemandDates.front(), std::to_string(static_cast<int>(Day(2024, 2, 29)))) << "the last day first";
    EXPECT_EQ(host.onDemandDates.back(), std::to_string(static_cast<int>(Day(2024, 2, 1))));
    // Each date reaches DownloadRates once, and writeDay writes its file.
    EXPECT_EQ(host.downloads.size(), 21u);
    EXPECT_EQ(Bits(w.Cal->DataDays), missing) << "the marks are made again";
    EXPECT_EQ(w.MissingDays, 0u);
    EXPECT_FALSE(w.lbHistory->isVisibleTo(&w));

    // Called directly although the mark is hidden; with no missing day left, message 97 is shown
    // and nothing is fetched.
    w.lbHistoryClick();  // nothing left to fetch
    EXPECT_EQ(host.messages, (std::vector<std::string>{"m97"}));
    EXPECT_EQ(host.onDemandDates.size(), 21u);
}

TEST_F(PropertiesTest, UpdateNowDownloadsTodayInTheBusyStateAndMovesToTheNewDay) {
    host.writeDay = [this](TDateTime day) {
        WriteDay(*source, day, "1.2000");
        // Setting the last update text to the downloaded day makes that day the source's newest.
        source->SetLastUpdateText(FormatDateStamp(day));
    };
    TVMRProperties& w = Open();
    w.btUpdSel->trigger();
    // The busy state is set before the download and cleared after it, once each.
    EXPECT_EQ(host.busyStates, (std::vector<bool>{true, false}));
    EXPECT_EQ(host.downloads, (std::vector<int>{static_cast<int>(Day(2024, 3, 14))}));
    ASSERT_EQ(host.processed.size(), 1u);
    EXPECT_EQ(host.processed[0].code, 9);
    EXPECT_TRUE(host.processed[0].isSelected);
    EXPECT_FALSE(host.processed[0].quiet);
    // The calendar moves to today, whose file was just written.
    EXPECT_EQ(w.Cal->Date(), Day(2024, 3, 14));
    EXPECT_TRUE(w.Cal->IsDataDay(14));
    EXPECT_EQ(host.listsRepainted, 1);

    w.btUpdAll->trigger();
    // "Update all" is passed to the host once and shows no message.
    EXPECT_EQ(host.updateRounds, 1);
    EXPECT_TRUE(host.messages.empty());
}

// Without a connection nothing is fetched, and the user, who asked, is told why: the source's
// rates for "Update now", the connection alone for "Update all".
TEST_F(PropertiesTest, UpdatesAskedForOfflineSayThereIsNoConnection) {
    // The message texts used to build the offline message: the publisher fills %s.
    host.texts[msg::RatesNotDownloaded] = "The rates of %s did not come.";
    host.texts[msg::NoConnection] = "No connection.";
    host.connected = false;
    TVMRProperties& w = Open();
    w.btUpdSel->trigger();
    w.btUpdAll->trigger();
    EXPECT_TRUE(host.downloads.empty());
    EXPECT_EQ(host.updateRounds, 0);
    // Nothing starts, so the busy state is never set.
    EXPECT_TRUE(host.busyStates.empty());
    EXPECT_EQ(host.messages,
              (std::vector<std::string>{"The rates of Test Bank did not come.\r\nNo connection.", "No connection."}));
}

// One case of "Update now": the code that DownloadRates returns, the host's failure text and
// whether a message is expected.
struct UpdateOutcome {
    const char* name;
    std::uint8_t code;
    const char* failure;  // what the host says of a failed download
    bool told;
};
void PrintTo(const UpdateOutcome& c, std::ostream* os) { *os << c.name; }

class UpdateOutcomeTest : public PropertiesTest, public ::testing::WithParamInterface<UpdateOutcome> {};

// "Update now" that went wrong in a way the host tells (the page did not come, an error page,
// a day that could not be filed) says what happened once the update is over; other outcomes
// stay with the update log, as a timed update's do.
TEST_P(UpdateOutcomeTest, WhatTheHostTellsOfTheDownloadIsTold) {
    host.texts[msg::RatesNotDownloaded] = "The rates of %s did not come.";
    host.downloadCode = GetParam().code;
    host.rateFailure = GetParam().failure;
    TVMRProperties& w = Open();
    w.btUpdSel->trigger();
    // The busy state ends before any message, since the host would add "shown while busy"
    // otherwise.
    EXPECT_EQ(host.busyStates, (std::vector<bool>{true, false}));
    const std::string told = std::string("The rates of Test Bank did not come.\r\n") + GetParam().failure;
    // A message is expected only in cases with a failure text; with empty failure text no message
    // is shown whatever the code.
    EXPECT_EQ(host.messages, GetParam().told ? std::vector<std::string>{told} : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Outcomes, UpdateOutcomeTest,
                         ::testing::Values(UpdateOutcome{"ServerError", 4, "The server answered: oops", true},
                                           UpdateOutcome{"GivenUpAsTheProgramQuits", 4, "", false},
                                           UpdateOutcome{"NoDateOnThePage", 2, "", false},
                                           UpdateOutcome{"AnErrorPageWithoutADay", 2, "The server answered: HTTP 503", true},
                                           UpdateOutcome{"AnErrorPageThatIsNoPage", 6, "The server answered: HTTP 404", true},
                                           UpdateOutcome{"Filed", 9, "", false},
                                           UpdateOutcome{"NotFiled", 9, "The folder cannot be written", true}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(PropertiesTest, AnUpdateLogThatCannotBeOpenedIsShownAndTheWindowGoesOn) {
    host.viaDataModule = true;
    // The manager's downloads for "Update all" go through the fixture's data module too.
    manager_->SetHost(&fixture.Dm());  // "Update all" downloads through the data module too
    fixture.Dm().ConnectionTest = [] { return true; };
    const std::string log = Tdm::UpdateLogPath();
    // A folder at the log's path stops the log from being opened as a file.
    ASSERT_TRUE(std::filesystem::create_directories(log));  // a folder in its place
    TVMRProperties& w = Open();
    w.btUpdAll->trigger();  // today's file is missing: the run downloads, and its outcome is logged
    w.btUpdSel->trigger();
    // Both updates log an outcome, and each message must name the log path; the first message is
    // printed on failure to help find the cause.
    ASSERT_EQ(host.messages.size(), 2u) << (host.messages.empty() ? "" : host.messages[0]);
    for (const std::string& message : host.messages) EXPECT_NE(message.find(log), std::string::npos) << message;
    // Only "Update now" goes through the host's busy state; "Update all" runs in the data module.
    EXPECT_EQ(host.busyStates, (std::vector<bool>{true, false}));
    // The failed log leaves the data module idle again.
    EXPECT_FALSE(fixture.Dm().IsBusy());
    EXPECT_EQ(host.listsRepainted, 2);
}

// The window's events go on while its update downloads: closing it then hides it, and it is
// freed once the update is over; while another update runs, its update buttons do nothing.
TEST_F(PropertiesTest, AWindowClosedDuringItsUpdateLivesUntilTheUpdateIsOver) {
    TVMRProperties& w = Open();
    QPointer<TVMRProperties> window(&w);
    bool aliveAfterClose = false;
    // Closes the window in the middle of the download and processes the deferred deletion,
    // recording whether the window survived it.
    host.writeDay = [&](TDateTime) {
        w.btClose->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        aliveAfterClose = !window.isNull();
    };
    w.btUpdSel->trigger();
    EXPECT_TRUE(aliveAfterClose);
    EXPECT_EQ(host.busyStates, (std::vector<bool>{true, false}));
    EXPECT_EQ(host.listsRepainted, 1) << "the update ran to its end";
    // The window is freed only after the update returns, by events processed while WaitFor waits.
    EXPECT_TRUE(WaitFor([&] { return window.isNull(); })) << "freed once the update is over";

    TVMRProperties& again = Open();
    // Another update now runs, so the new window's update buttons do nothing; the single recorded
    // download is from the first window.
    host.updateRunning = true;
    again.btUpdSel->trigger();
    again.btUpdAll->trigger();
    EXPECT_EQ(host.downloads.size(), 1u);
    EXPECT_EQ(host.updateRounds, 0);
}

// The same for the downloads of the history mark: the month's days through the on-demand
// window, and the history file before a month is extracted from it.
TEST_F(PropertiesTest, AWindowClosedDuringItsHistoryDownloadsLivesUntilTheyAreOver) {
    // D fetches the month through the on-demand window and Y fetches the history file first, so
    // closing is tried during each kind of download.
    for (const std::string type : {"D", "Y"}) {
        source->SetPluginValue("HistoryType", type);
        // Bounds of day serials 1 to 2 put February outside them.
        source->SetPluginValue("HistoryBounds", "1-2");  // outside: the history file comes first
        TVMRProperties& w = Open();
        w.Cal->SetDate(Day(2024, 2, 12));
        ASSERT_TRUE(w.lbHistory->isVisibleTo(&w));
        QPointer<TVMRProperties> window(&w);
        bool aliveAfterClose = false;
        bool closed = false;
        const auto closeNow = [&] {
            // std::exchange makes each loop run close the window once, whichever download reaches
            // it first.
            if (std::exchange(closed, true)) return;
            window->btClose->click();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            aliveAfterClose = !window.isNull();
        };
        host.writeDay = [&](TDateTime) { closeNow(); };
        host.onHistoryDownload = closeNow;
        w.lbHistoryClick();
        EXPECT_TRUE(aliveAfterClose) << type;
        EXPECT_FALSE(window.isNull()) << type << ": the click's work ends on a live window";
        EXPECT_TRUE(WaitFor([&] { return window.isNull(); })) << type << ": freed once the downloads are over";
        // The lambdas hold references to this iteration's locals, so they are cleared before those
        // locals go out of scope.
        host.writeDay = nullptr;
        host.onHistoryDownload = nullptr;
    }
    // Only the Y pass downloads the history file; the D pass goes through the on-demand window.
    EXPECT_EQ(host.historyDownloads, 1);
}

// While another download runs, the window's update and history downloads are refused, and
// the user is told so.
TEST_F(PropertiesTest, WhileADownloadRunsItsDownloadsAreRefusedWithAMessage) {
    host.downloadRunning = true;
    TVMRProperties& w = Open();
    w.btUpdSel->trigger();
    w.btUpdAll->trigger();
    EXPECT_TRUE(host.busyStates.empty());
    EXPECT_EQ(host.updateRounds, 0);
    w.Cal->SetDate(Day(2024, 2, 12));
    source->SetPluginValue("HistoryType", "D");
    // The D type would open the on-demand window; the refusal keeps it closed.
    w.lbHistoryClick();
    EXPECT_TRUE(host.onDemandDates.empty());
    source->SetPluginValue("HistoryType", "Y");
    source->SetPluginValue("HistoryBounds", "1-2");
    w.SelectDate(Day(2024, 2, 12));
    w.lbHistoryClick();
    EXPECT_EQ(host.historyDownloads, 0);
    // Four refused actions, each giving "m125": the two update buttons and the two history clicks.
    EXPECT_EQ(host.messages, (std::vector<std::string>(4, "m125")));
    EXPECT_TRUE(host.downloads.empty());
}

TEST_F(PropertiesTest, TheWindowComesBackWhereItWasAndOnlyOneIsOpen) {
    host.position = {321, 123};
    TVMRProperties& first = Open();
    EXPECT_EQ(first.pos(), QPoint(321, 123));
    // The window keeps a fixed size of 543 by 346 whatever position is remembered.
    EXPECT_EQ(first.size(), QSize(543, 346));
    first.move(150, 90);
    QPointer<TVMRProperties> closed(&first);
    // Opening again closes the first window, which stores its position through RememberPosition.
    TVMRProperties& second = Open();
    EXPECT_EQ(host.position, QPoint(150, 90)) << "closing keeps the position";
    EXPECT_TRUE(WaitFor([&] { return closed.isNull(); })) << "the closed window is freed";
    EXPECT_EQ(PropertiesWindow, &second);
    // The data module finds the window by its class name among the visible forms.
    EXPECT_EQ(FindVisibleFormByClass(QStringLiteral("TVMRProperties")), &second) << "how the data module finds it";
    EXPECT_EQ(second.pos(), QPoint(150, 90));
    second.btClose->click();
    // Closing the only window clears PropertiesWindow once it is freed.
    EXPECT_TRUE(WaitFor([] { return PropertiesWindow == nullptr; }));
}

TEST_F(PropertiesTest, TextsComeFromTheLanguageAndSpanishStartsOnMonday) {
    // A language file with a Spanish marker and two captions for the window's buttons.
    fixture.WriteLanguageFile("T.lib", "[Messages]\nm000=ESP\n[TVMRPROPERTIES]\nbtApply:Caption=Aplicar\nbtUpdAll:Caption=Todas\n");
    fixture.Dm().LoadMessageTable(fixture.folder / "T.lib");
    host.language = "ESP";
    TVMRProperties& w = Open();
    EXPECT_EQ(w.btApply->text(), "Aplicar");
    EXPECT_EQ(w.btUpdAll->text(), "Todas");
    EXPECT_EQ(w.Cal->firstDayOfWeek(), Qt::Monday);
    // Spanish uses the day-first record for today's date.
    EXPECT_EQ(w.lbToday->text().toStdString(), FormatDateTime(DmyFormat.ShortDateFormat, Day(2024, 3, 14), DmyFormat));
}

}  // namespace
}  // namespace vemra::test
