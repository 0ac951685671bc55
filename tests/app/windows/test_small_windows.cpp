// The conversion-warnings list, the table-conversion progress window, the viewer, the splash
// and the rate-source list items.

#include <QAbstractItemView>
#include <QBuffer>
#include <QComboBox>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QTest>
#include <QToolTip>
#include <QScreen>
#include <QStyleOptionViewItem>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "FormVMRViewer.h"
#include "HTMLConverterPlugInn.h"
#include "MessageNumbers.h"
#include "PluginItemDelegate.h"
#include "SmallWindowsTestSupport.h"
#include "StreamKeys.h"
#include "StreamedIniFile.h"
#include "VMRCalcProgressForm.h"
#include "VMRSplashForm.h"
#include "VMRWarningsForm.h"
#include "rtl/SysUtils.h"
#include "support/TestUtils.h"
#include "vmrconsts.h"

namespace vemra::test {
namespace {

std::vector<std::string> Items(const QListWidget& list) {
    std::vector<std::string> items;
    for (int i = 0; i < list.count(); ++i) items.push_back(list.item(i)->text().toStdString());
    return items;
}

// Flushes deferred deletions so a window freed with deleteLater is really gone before a QPointer
// guard is checked; processEvents then runs whatever else the close queued.
void RunPendingDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// ---- conversion warnings ----

TEST(ConvertWarningTest, EachLineOfTheTextBecomesOneItem) {
    // Each test that builds widgets calls this first, before any window is created.
    SmallWindowsApp();
    std::unique_ptr<TVMRConvertWarning> window(TVMRMsg::Create<TVMRConvertWarning>());
    // CRLF, LF and lone CR all split lines, and the trailing CRLF adds no empty fifth item.
    window->SetMessageText(QStringLiteral("first\r\nsecond\nthird\rfourth\r\n"));
    EXPECT_EQ(Items(*window->lbwarns), (std::vector<std::string>{"first", "second", "third", "fourth"}));
    window->SetMessageText(QStringLiteral("only"));
    EXPECT_EQ(Items(*window->lbwarns), (std::vector<std::string>{"only"})) << "the items are replaced";
    EXPECT_TRUE(window->lbMsg->isHidden());
    EXPECT_EQ(window->size(), QSize(425, 224));
}

TEST(ConvertWarningTest, ShowsModallyWithTheSingleButton) {
    SmallWindowsApp();
    bool okHidden = false, koShown = false;
    std::vector<std::string> items;
    // The first lambda accepts any warning box; the second runs while the box's modal loop is
    // running, because Execute returns only after the box has closed. Clicking btKo is what ends
    // that loop, so the checks have to come before the click.
    WhenModal<TVMRConvertWarning>([](TVMRConvertWarning&) { return true; }, [&](TVMRConvertWarning& window) {
        okHidden = window.btOk->isHidden();
        koShown = window.btKo->isVisible();
        items = Items(*window.lbwarns);
        window.btKo->click();
    });
    auto* window = TVMRMsg::Create<TVMRConvertWarning>();
    // The QPointer turns null once the box is deleted, where the raw pointer would dangle; it is
    // what proves the box frees itself.
    QPointer<TVMRConvertWarning> guard(window);
    // With false as the second argument, only btKo is offered, and closing through it still makes
    // Execute return true.
    EXPECT_TRUE(window->Execute(QStringLiteral("a\r\nb"), false));
    EXPECT_TRUE(okHidden);
    EXPECT_TRUE(koShown);
    EXPECT_EQ(items, (std::vector<std::string>{"a", "b"}));
    // The box frees itself by deferred deletion, so pending deletes must run before the guard can
    // read null.
    RunPendingDeletes();
    EXPECT_TRUE(guard.isNull()) << "the box frees itself when it closes";
}

// ---- table-conversion progress ----

TEST(CalcProgressTest, PlacedByTheScreenWidth) {
    // Widening the screen by 256 pixels moves x by 128 and leaves y at 278, so only x follows the
    // screen width, and it follows half of it.
    EXPECT_EQ(CalcProgressPlace(1024, QSize(426, 86)), QPoint(470, 278));
    EXPECT_EQ(CalcProgressPlace(1280, QSize(426, 86)), QPoint(598, 278));
    // Rounded toward zero, also below zero.
    EXPECT_EQ(CalcProgressPlace(0, QSize(343, 643)), QPoint(0, 0));
    EXPECT_EQ(CalcProgressPlace(0, QSize(345, 645)), QPoint(-1, -1));
}

TEST(CalcProgressTest, OpensFormatsItsProgressAndCloses) {
    SmallWindowsApp();
    // This text is what the window shows when ShowCalcProgress gets an empty text.
    FakeMessages messages({{msg::ProgressText, "Please wait"}});
    TCalcProgressHost host;
    ASSERT_FALSE(host.CalcProgressOpen());
    host.ShowCalcProgress("");
    ASSERT_TRUE(host.CalcProgressOpen());
    // The pattern takes the step first and the maximum second, as the "120 of 500 cells" expected
    // below shows.
    host.SetCalcProgressRange("%d of %d cells", 500);
    host.RevealCalcProgress();
    host.SetProgress(60);
    // Until the delay has passed, showing, revealing and stepping only record state; the window
    // itself is built lazily by a later step.
    EXPECT_EQ(VMRCalcProgress, nullptr) << "a run that ends at once builds no window";
    EXPECT_TRUE(host.CalcProgressOpen());
    // The conversion blocks the event loop for a while: the next step builds and shows the
    // window, with what the run set before.
    std::this_thread::sleep_for(std::chrono::milliseconds(CalcProgressRevealDelayMs));
    host.SetProgress(120);
    TVMRCalcProgress* window = VMRCalcProgress;
    ASSERT_NE(window, nullptr);
    QPointer<TVMRCalcProgress> guard(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->Shown);
    EXPECT_EQ(window->lbKeep->text(), QStringLiteral("Please wait")) << "message 121 for an empty text";
    EXPECT_EQ(window->size(), QSize(426, 86));
    EXPECT_EQ(window->lbPro->text(), QStringLiteral("120 of 500 cells"));
    EXPECT_EQ(window->PBar->maximum(), 500);
    EXPECT_EQ(window->PBar->value(), 120);
    // The new range re-renders the label at once with the stored step, even though 120 is above
    // the new maximum of 40.
    host.SetCalcProgressRange("%d of %d rows", 40);
    EXPECT_EQ(window->lbPro->text(), QStringLiteral("120 of 40 rows")) << "a new pattern shows at once";

    // Closing ends the run at once but deletes the window later, so the guard is checked only
    // after the pending deletes have run.
    host.CloseCalcProgress();
    EXPECT_FALSE(host.CalcProgressOpen());
    RunPendingDeletes();
    EXPECT_TRUE(guard.isNull());
    host.SetProgress(5);  // nothing open: nothing happens
}

TEST(CalcProgressTest, ARunRevealedLateOrClosedEarly) {
    SmallWindowsApp();
    TCalcProgressHost host;
    // Closed before its time: no window, and nothing shows for later steps.
    host.ShowCalcProgress("Keep Ctrl held");
    host.RevealCalcProgress();
    host.CloseCalcProgress();
    EXPECT_FALSE(host.CalcProgressOpen());
    std::this_thread::sleep_for(std::chrono::milliseconds(CalcProgressRevealDelayMs));
    host.SetProgress(3);
    EXPECT_EQ(VMRCalcProgress, nullptr);

    // Revealed only after the delay (the steps came first): the reveal shows it at once,
    // placed by the screen's width, with the step reached.
    host.ShowCalcProgress("Keep Ctrl held");
    host.SetCalcProgressRange("%d of %d", 10);
    // Steps that come before the reveal are recorded; the later step to 7 replaces the 4.
    host.SetProgress(4);
    std::this_thread::sleep_for(std::chrono::milliseconds(CalcProgressRevealDelayMs));
    host.SetProgress(7);
    // The delay has passed, but without a reveal the step still builds nothing.
    EXPECT_EQ(VMRCalcProgress, nullptr) << "not revealed yet";
    host.RevealCalcProgress();
    ASSERT_NE(VMRCalcProgress, nullptr);
    EXPECT_TRUE(VMRCalcProgress->isVisible());
    EXPECT_EQ(VMRCalcProgress->lbKeep->text(), QStringLiteral("Keep Ctrl held"));
    EXPECT_EQ(VMRCalcProgress->lbPro->text(), QStringLiteral("7 of 10"));
    const int screenWidth = QGuiApplication::primaryScreen()->geometry().width();
    // The position comes from the primary screen's width and the fixed 426x86 size, through the
    // same function that the placement test covers.
    EXPECT_EQ(VMRCalcProgress->pos(), CalcProgressPlace(screenWidth, QSize(426, 86)));
    host.CloseCalcProgress();
    RunPendingDeletes();
}

TEST(CalcProgressTest, AGivenTextAndABadPatternShowAsTheyStand) {
    SmallWindowsApp();
    // Called with a text, the free ShowCalcProgress builds the window at once, unlike the host
    // path, which waits for the delay.
    ShowCalcProgress(QStringLiteral("Keep Ctrl held"));
    ASSERT_NE(VMRCalcProgress, nullptr);
    EXPECT_EQ(VMRCalcProgress->lbKeep->text(), QStringLiteral("Keep Ctrl held"));
    // A pattern with %s in place of %d is set straight on the window.
    VMRCalcProgress->ProgressFormat = "%s of %s";
    // Temporary hosts reveal and close a run that was opened by the free function.
    TCalcProgressHost().RevealCalcProgress();
    std::this_thread::sleep_for(std::chrono::milliseconds(CalcProgressRevealDelayMs));
    SetProgress(3);
    // The bad pattern is shown as written, with no numbers put in.
    EXPECT_EQ(VMRCalcProgress->lbPro->text(), QStringLiteral("%s of %s"));
    TCalcProgressHost().CloseCalcProgress();
    RunPendingDeletes();
}

// ---- viewer ----

class ViewerTest : public ::testing::Test {
protected:
    // The hook that enciphers and deciphers files is swapped for StreamKey here and put back in
    // TearDown, so other tests keep their own hook.
    void SetUp() override {
        SmallWindowsApp();
        savedKeys_ = StreamKeyProc;
        StreamKeyProc = StreamKey;
    }
    void TearDown() override {
        // A viewer left open is closed and deleted before the key hook is restored.
        if (VMRViewer != nullptr) VMRViewer->close();
        RunPendingDeletes();
        StreamKeyProc = savedKeys_;
    }
    // A day rate file as the program stores it: enciphered, its DATE not matching its name.
    std::string WriteRateFile(const std::string& name, const std::string& date) {
        const std::string path = folder / name;
        // kDayRateKeyIndex selects the day-rate key, so the file is written enciphered as the
        // program stores it; UpdateFile is what puts it on disk.
        TStreamedIniFile file(kDayRateKeyIndex, path);
        file.WriteString("VMR", "DATE", date);
        file.WriteString("DATA", "USD", "1.0945");
        file.UpdateFile();
        return path;
    }

    TempFolder folder{"vemra-viewer"};
    TStreamKeyProc savedKeys_;
};

TEST_F(ViewerTest, ShowsTheDecodedLinesUnderTheFileName) {
    const std::string path = WriteRateFile("2024.01.02-ECB.vmr", "2024.01.03");
    // The raw bytes do not contain "USD", so any "USD=" line in the viewer proves that it
    // deciphered the file.
    ASSERT_EQ(ReadText(path).find("USD"), std::string::npos) << "the fixture is enciphered";
    ShowTextFile(path);
    ASSERT_NE(VMRViewer, nullptr);
    EXPECT_TRUE(VMRViewer->isVisible());
    EXPECT_FALSE(VMRViewer->isModal());
    // The title is the bare file name, not the full path written to the temp folder.
    EXPECT_EQ(VMRViewer->windowTitle(), QStringLiteral("2024.01.02-ECB.vmr"));
    const QStringList lines = VMRViewer->VMRStrings->toPlainText().split(QLatin1Char('\n'));
    // DATE shows the value stored inside the file, not the date in the file's name.
    EXPECT_EQ(lines.mid(0, 2), (QStringList{QStringLiteral("[VMR]"), QStringLiteral("DATE=2024.01.03")}));
    EXPECT_TRUE(lines.contains(QStringLiteral("USD=1.0945")));
    EXPECT_TRUE(VMRViewer->VMRStrings->isReadOnly());
}

TEST_F(ViewerTest, OneViewerShowsTheLastFileAndClosingFreesIt) {
    ShowTextFile(WriteRateFile("2024.01.02-ECB.vmr", "x"));
    TVMRViewer* first = VMRViewer;
    QPointer<TVMRViewer> guard(first);
    ShowTextFile(WriteRateFile("2024.01.05-ECB.vmr", "y"));
    // A second file reuses the existing viewer object instead of opening another one.
    EXPECT_EQ(VMRViewer, first);
    EXPECT_EQ(VMRViewer->windowTitle(), QStringLiteral("2024.01.05-ECB.vmr"));
    EXPECT_FALSE(VMRViewer->VMRStrings->toPlainText().contains(QStringLiteral("DATE=x"))) << "cleared first";
    VMRViewer->close();
    // The global is cleared as soon as the viewer closes; the object itself goes only with the
    // pending deletes.
    EXPECT_EQ(VMRViewer, nullptr);
    RunPendingDeletes();
    EXPECT_TRUE(guard.isNull());
}

// A viewer shown while a modal window is open belongs to that window, also one that was open
// before; a modal window would otherwise block it.
TEST_F(ViewerTest, AViewerShownOverAModalWindowBelongsToIt) {
    ShowTextFile(WriteRateFile("2024.01.02-ECB.vmr", "x"));
    // With no modal window open, the viewer has no parent.
    ASSERT_EQ(VMRViewer->parentWidget(), nullptr);
    QWidget modal;
    modal.setWindowModality(Qt::ApplicationModal);
    modal.show();
    ASSERT_EQ(QApplication::activeModalWidget(), &modal);
    ShowTextFile(WriteRateFile("2024.01.05-ECB.vmr", "y"));
    // It takes the active modal widget as its parent, yet stays a separate, visible top-level
    // window.
    EXPECT_EQ(VMRViewer->parentWidget(), &modal);
    EXPECT_TRUE(VMRViewer->isWindow());
    EXPECT_TRUE(VMRViewer->isVisible());
    VMRViewer->close();
    RunPendingDeletes();
}

// ---- splash ----

TEST(SplashTest, ClosesByItselfUnlessKeptOpen) {
    SmallWindowsApp();
    FakeMessages messages({{msg::VersionLabel, "Version %s"}});
    const std::string savedVersion = ProgramVersion;
    // The global version is swapped for a known one and restored at the end; EXPECT failures do
    // not return early, so the restore is always reached.
    ProgramVersion = "1.2.3.4";
    std::string label;
    QSize size;
    bool timerRuns = true;
    WhenModal<TVMRSplash>([](TVMRSplash&) { return true; }, [&](TVMRSplash& splash) {
        label = splash.lbInfoVer->text().toStdString();
        size = splash.size();
        timerRuns = splash.InfoTimer->isActive();
        // A click on the picture closes it.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(50, 50), QPointF(50, 50), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(50, 50), QPointF(50, 50), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        // A press followed by a release on Mask is the click that closes a splash that is kept
        // open.
        QCoreApplication::sendEvent(splash.Mask, &press);
        QCoreApplication::sendEvent(splash.Mask, &release);
    });
    // With true, the splash starts no timer and returns only after the click has closed it.
    ShowSplash(true);
    EXPECT_EQ(label, "Version 1.2.3.4");
    EXPECT_EQ(size, QSize(422, 244));
    EXPECT_FALSE(timerRuns) << "kept open: no timer";

    bool started = false;
    int interval = 0;
    WhenModal<TVMRSplash>([](TVMRSplash&) { return true; }, [&](TVMRSplash& splash) {
        started = splash.InfoTimer->isActive();
        interval = splash.InfoTimer->interval();
    });
    // No click happens here, so this call blocks until the 2000 ms timer closes the splash.
    ShowSplash(false);  // returns once InfoTimer closed it
    EXPECT_TRUE(started);
    EXPECT_EQ(interval, 2000);
    ProgramVersion = savedVersion;
}

// ---- rate-source list items ----

class PluginItemTest : public ::testing::Test {
protected:
    // Publishes at 16:00 in zone +1; last update 2 January 2024.
    static std::unique_ptr<THTMLConverterPlugInn> Source(bool enabled) {
        TStringList definition;
        definition.Add("Publisher=Test bank");
        definition.Add("Settings=1111100:1111100:D:1:960:1");
        definition.Add("LastUpdate=2024.01.02");
        definition.Add(std::string("Enabled=") + (enabled ? "1" : "0"));
        return std::make_unique<THTMLConverterPlugInn>(definition, "TST");
    }
    // 2 January 2024 at 16:00, the publication time written in the source's definition.
    const TDateTime published = EncodeDate(2024, 1, 2) + 16 * OneHour;
};

struct AgeCase {
    const char* name;
    bool enabled;
    double hoursAfter;  // after the publication seen from UT with a bias of 0 (one hour earlier)
    int bias;
    TColor color;
};
// This gives each parameter case its name in gtest's output.
void PrintTo(const AgeCase& c, std::ostream* os) { *os << c.name; }

class PluginMarkTest : public PluginItemTest, public ::testing::WithParamInterface<AgeCase> {};

TEST_P(PluginMarkTest, ColourFollowsTheAge) {
    auto source = Source(GetParam().enabled);
    // FreshIsGreen puts the clock at 2 January 16:00 - 1 h + 23.5 h, which is 3 January 14:30. The
    // cases at 23.5/24.1 and 47.5/48.1 hours place the colour changes just after one day and just
    // after two days.
    const TDateTime utcNow = published - OneHour + GetParam().hoursAfter * OneHour;
    // With a bias of -60, the same 23.5 hours already reads as orange: the bias moves the
    // publication enough to cross the one-day line.
    EXPECT_EQ(PluginMarkColor(*source, utcNow, GetParam().bias), GetParam().color);
}

INSTANTIATE_TEST_SUITE_P(
    Ages, PluginMarkTest,
    ::testing::Values(AgeCase{"FreshIsGreen", true, 23.5, 0, clGreen}, AgeCase{"OneDayIsOrange", true, 24.1, 0, 0x0080FF},
                      AgeCase{"UnderTwoDaysIsOrange", true, 47.5, 0, 0x0080FF},
                      AgeCase{"TwoDaysIsRed", true, 48.1, 0, clRed},
                      AgeCase{"BiasMovesThePublication", true, 23.5, -60, 0x0080FF},
                      AgeCase{"DisabledIsSilver", false, 1, 0, clSilver}),
    [](const ::testing::TestParamInfo<AgeCase>& p) { return std::string(p.param.name); });

TEST_F(PluginItemTest, DrawsPictureDotAndText) {
    SmallWindowsApp();
    auto source = Source(false);  // silver dot, whatever the clock says
    // The picture is white with a blue 8x8 square at x 4..11 and y 3..10; its white bottom-left
    // pixel makes white the transparent colour.
    QImage picture(16, 14, QImage::Format_RGB32);
    picture.fill(Qt::white);  // the bottom-left colour: transparent
    for (int x = 4; x < 12; ++x)
        for (int y = 3; y < 11; ++y) picture.setPixel(x, y, qRgb(0, 0, 255));
    QBuffer bytes;
    bytes.open(QIODevice::WriteOnly);
    // The picture is encoded as BMP in memory and handed to the source as if it had been read from
    // TST.bmp.
    ASSERT_TRUE(picture.save(&bytes, "BMP"));
    source->ProviderBitmap.FileName = "TST.bmp";
    source->ProviderBitmap.Data = bytes.data().toStdString();

    QImage canvas(200, 16, QImage::Format_RGB32);
    // The red fill shows up any pixel that DrawPluginItem leaves untouched.
    canvas.fill(Qt::red);
    {
        QPainter painter(&canvas);
        DrawPluginItem(painter, QRect(0, 0, 200, 16), QStringLiteral("TST - Test bank"), source.get(),
                       QColor(Qt::yellow), 16);
    }
    EXPECT_EQ(canvas.pixel(0, 0), qRgb(255, 255, 0)) << "filled with the list's colour";
    // Picture pixel (8, 7) lies inside the blue square; drawn at an offset of (2, 1), it lands at
    // canvas (10, 8).
    EXPECT_EQ(canvas.pixel(2 + 8, 1 + 7), qRgb(0, 0, 255)) << "the picture at (left + 2, top + 1)";
    // Picture pixel (1, 1) is white, the transparent colour, so the yellow list background shows
    // through.
    EXPECT_EQ(canvas.pixel(2 + 1, 1 + 1), qRgb(255, 255, 0)) << "its transparent colour shows the list";
    // The dot spans (19 + 2, 2) to (19 + 16 - 2, 14).
    EXPECT_EQ(canvas.pixel(19 + 8, 8), qRgb(0xC0, 0xC0, 0xC0));
    // x = 20 lies just left of where the dot starts at 21, so it keeps the background.
    EXPECT_EQ(canvas.pixel(19 + 1, 8), qRgb(255, 255, 0));
    // The text starts at 19 + 18 = 37 in black.
    bool black = false, beforeText = false;
    for (int x = 37; x < 200; ++x)
        for (int y = 2; y < 16; ++y) black = black || canvas.pixel(x, y) == qRgb(0, 0, 0);
    // The picture is blue and white and the dot is silver, so any black left of x = 37 would mean
    // the text started too early.
    for (int x = 0; x < 37; ++x)
        for (int y = 0; y < 16; ++y) beforeText = beforeText || canvas.pixel(x, y) == qRgb(0, 0, 0);
    EXPECT_TRUE(black);
    EXPECT_FALSE(beforeText);
}

TEST_F(PluginItemTest, AComboBoxDrawsItsClosedFaceAndItsEntriesTheSameWay) {
    SmallWindowsApp();
    auto source = Source(false);
    QComboBox combo;
    combo.resize(220, 22);
    InstallPluginItemDrawing(&combo);
    combo.addItem(QStringLiteral("TST - Test bank"));
    // The item holds a raw pointer to the source. source is declared before combo, so it outlives
    // the combo, as that pointer requires.
    combo.setItemData(0, QVariant::fromValue(reinterpret_cast<quintptr>(source.get())), PluginItemRole);
    // grab renders the closed face offscreen, without showing the combo.
    const QImage face = combo.grab().toImage();
    bool silver = false;
    for (int x = 0; x < face.width(); ++x)
        for (int y = 0; y < face.height(); ++y) silver = silver || face.pixel(x, y) == qRgb(0xC0, 0xC0, 0xC0);
    EXPECT_TRUE(silver) << "the closed face shows the source's dot";
    // The delegate makes each entry 16 pixels tall, the size passed to DrawPluginItem.
    EXPECT_EQ(combo.itemDelegate()->sizeHint(QStyleOptionViewItem(), combo.model()->index(0, 0)).height(), 16);
}

// A source name too long for its room ends in an ellipsis, drawn exactly as the cut name would
// be, instead of being clipped mid-letter; cut on the closed face or in the open list, it shows
// whole as the tooltip there. A name that fits shows no tooltip of its own.
TEST_F(PluginItemTest, ANameTooLongEndsInAnEllipsisAndShowsWholeAsTheTooltip) {
    SmallWindowsApp();
    auto source = Source(false);
    const QString longName = QStringLiteral("CBR - Central Bank of the Russian Federation");
    const QString shortName = QStringLiteral("TST - Test bank");

    // The text starts after the picture and the dot: 2 * 16 + 5 pixels in.
    const auto draw = [&](int width, const QFont& font, const QColor& color, const QString& text) {
        QImage canvas(width, 16, QImage::Format_RGB32);
        QPainter painter(&canvas);
        painter.setFont(font);
        DrawPluginItem(painter, canvas.rect(), text, source.get(), color, 16);
        return canvas;
    };
    // Elides the long name to the width that is left after the picture and the dot, using the
    // given font.
    const auto cut = [](const QFont& font, int width) {
        return QFontMetrics(font).elidedText(QStringLiteral("CBR - Central Bank of the Russian Federation"),
                                             Qt::ElideRight, width - (2 * 16 + 5));
    };
    const QFont font = QApplication::font();
    // Makes sure 220 pixels really forces a cut; otherwise the next comparison would pass
    // trivially.
    ASSERT_NE(cut(font, 220), longName);
    // Drawing the full long name must give the same pixels as drawing the pre-cut text.
    EXPECT_EQ(draw(220, font, Qt::white, longName), draw(220, font, Qt::white, cut(font, 220)));

    QComboBox combo;
    combo.setGeometry(100, 100, 240, 22);
    InstallPluginItemDrawing(&combo);
    for (const QString& name : {shortName, longName}) {
        combo.addItem(name);
        combo.setItemData(combo.count() - 1, QVariant::fromValue(reinterpret_cast<quintptr>(source.get())),
                          PluginItemRole);
    }
    // The combo has to be shown before tooltips or its popup can appear.
    combo.show();
    // Hides any earlier tip, sends a synthetic tooltip event at the point, and returns the tip
    // text, or an empty string if no tip appeared.
    const auto tipAt = [](QWidget* widget, QPoint point) {
        QToolTip::hideText();
        QHelpEvent help(QEvent::ToolTip, point, widget->mapToGlobal(point));
        QApplication::sendEvent(widget, &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    const QPoint middle = combo.rect().center();
    combo.setCurrentIndex(0);
    EXPECT_EQ(tipAt(&combo, middle), QString());
    combo.setCurrentIndex(1);
    EXPECT_EQ(tipAt(&combo, middle), longName);

    // With entry 0 current, the long entry is not highlighted, so it is drawn on the Base colour
    // that the comparison below assumes.
    combo.setCurrentIndex(0);  // the long name's entry is drawn unmarked
    combo.showPopup();
    QAbstractItemView* view = combo.view();
    // The popup opens asynchronously, so the test waits until its view is visible.
    ASSERT_TRUE(QTest::qWaitFor([view] { return view->isVisible(); }));
    const auto entry = [view](int row) { return view->visualRect(view->model()->index(row, 0)).center(); };
    EXPECT_EQ(tipAt(view->viewport(), entry(0)), QString());
    EXPECT_EQ(tipAt(view->viewport(), entry(1)), longName);
    // The open list is sized for the texts alone, narrower than the entries: the name ends in
    // the ellipsis at the list's edge.
    const int shownWidth = view->viewport()->width();
    // The popup's viewport is narrower than the entries, so the name is cut at the list's edge;
    // this makes sure it really is cut.
    ASSERT_NE(cut(view->font(), shownWidth), longName);
    const QRect row = view->visualRect(view->model()->index(1, 0));
    // The grab is converted to RGB32 to match the format of draw's canvas before the
    // pixel-for-pixel comparison.
    EXPECT_EQ(view->viewport()->grab(QRect(row.left(), row.top(), shownWidth, 16)).toImage().convertToFormat(QImage::Format_RGB32),
              draw(shownWidth, view->font(), view->palette().color(QPalette::Base), cut(view->font(), shownWidth)));
    // The popup and tip are closed so that they do not leak into later tests.
    combo.hidePopup();
    QToolTip::hideText();
}

}  // namespace
}  // namespace vemra::test
