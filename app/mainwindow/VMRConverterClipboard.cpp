// The main window's clipboard side: watching the clipboard while Ctrl is held, reading the
// copied text or the tables of copied HTML, converting it and placing the result balloon at
// the mouse; the paste-back into the other program.
#include <QButtonGroup>
#include <QClipboard>
#include <QComboBox>
#include <QCursor>
#include <QGuiApplication>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSignalBlocker>
#include <QTimer>

#include <exception>

#include "ClipboardHtml.h"
#include "ColorHint.h"
#include "ConversionRun.h"
#include "CurrencyConverter.h"
#include "PlugginMan.h"
#include "RateFile.h"
#include "VMRConfigForm.h"
#include "VMRConverterForm.h"
#include "VMRWarningsForm.h"
#include "WindowSystem.h"
#include "dm.h"
#include "html/HTMLParser.h"
#include "platform/ShellOpen.h"
#include "ui_VMRConfigForm.h"

namespace vemra {

namespace {

// Every read, the watch and the paste-back reach the application's clipboard through this one
// accessor.
QClipboard* Clipboard() { return QGuiApplication::clipboard(); }

// Converts through UTF-8 with an explicit byte count, so an embedded NUL character stays in the
// std::string. CutAtNul depends on that to find it: "a\0b" stays three bytes here.
std::string ToStd(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// The available geometry of the screen that holds the point (the nearest screen's when none
// does, as at the edge between two screens).
QRect AvailableScreenAt(const QPoint& point) {
    // screenAt gives null for a point on no screen. The fallback keeps the screen whose centre is
    // nearest by squared distance, computed in qint64 so that large coordinates cannot overflow
    // int.
    QScreen* screen = QGuiApplication::screenAt(point);
    if (screen == nullptr) {
        // For example, a point (1930, 500) against centres (960, 540) and (2880, 540) gives 942500
        // and 904100, so the second screen wins. A best of -1 marks that no screen has been
        // measured yet.
        qint64 best = -1;
        for (QScreen* each : QGuiApplication::screens()) {
            const QPoint d = each->geometry().center() - point;
            const qint64 distance = qint64(d.x()) * d.x() + qint64(d.y()) * d.y();
            if (best < 0 || distance < best) {
                best = distance;
                screen = each;
            }
        }
    }
    // The fixed 1024x768 rectangle is used only when the screen list itself is empty.
    return screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

// Counts a trailing "\r" as well as "\n". ConvertClipboard records the result so that
// BuildPasteText can match the input's ending.
bool EndsWithLineBreak(const std::string& text) {
    return !text.empty() && (text.back() == '\n' || text.back() == '\r');
}

// The copied text up to its first NUL, as a zero-terminated text is read.
std::string CutAtNul(std::string text) {
    // With no NUL present, the text comes back unchanged.
    const std::size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
    return text;
}

}  // namespace

// Wires the balloon to this window. Its timer polls Ctrl, its presses become queued commands, and
// its dismissal hands control back to the form.
void TVMRConverter::CreateColorHint() {
    ColorHint = new TColorHint(this);
    // HintTimerTick runs on each tick and dismisses the balloon once Ctrl is released.
    connect(ColorHint->HintTimer, &QTimer::timeout, this, [this] { HintTimerTick(); });
    ColorHint->PostCommand = [this](int command, std::uint32_t argument) {
        // After the balloon's own press handling, as a posted message runs.
        QMetaObject::invokeMethod(this, [this, command, argument] { WMVmrCommand(command, argument); },
                                  Qt::QueuedConnection);
    };
    // WindowMode goes back to 0 on every dismissal, so the next copy can show a balloon again.
    ColorHint->OnDismiss = [this](bool followUp) {
        WindowMode = 0;
        if (!followUp) return;  // the command shows the balloon again
        // Reached for Dismiss(true), as from HintTimerTick. WindowShow dismisses with false and
        // skips this resync.
        SyncFormWithConverter();
        if (dm != nullptr) dm->LoadWaitingRates();
    };
    ColorHint->OpenWebsite = [] { platform::OpenWithDesktop(Tdm::WebsiteUrl(""), ""); };
    ColorHint->ShowWarnings = [this] {
        if (CurrencyConverter == nullptr) return;
        auto* box = TVMRMsg::Create<TVMRConvertWarning>(this);
        box->Execute(QString::fromStdString(CurrencyConverter->Warnings().Text()), false);
    };
}

// currentIndex is -1 with no item chosen, which is clamped to 0. Without an options window the
// method is also 0.
int TVMRConverter::ClipboardMethod() const {
    if (VMRConfig == nullptr) return 0;
    return std::max(0, VMRConfig->ui->cbClipTech->currentIndex());
}

// Returns a width of 0 when no balloon has been created.
int TVMRConverter::CalcHintWidth(const std::string& text, int maxWidth) {
    return ColorHint != nullptr ? ColorHint->CalcHintRect(maxWidth, text, 0).width() : 0;
}

// ---- watching ----

void TVMRConverter::SetClipboardWatch(bool on) {
    // Listener and viewer chain both watch the clipboard's own notices; only the selection
    // (what a half-finished mouse selection produces) is never watched.
    if (on) {
        // ClipboardChanged reads nothing while this flag is set.
        IgnoreClipboard = true;
        QClipboard* clipboard = Clipboard();
        // The runtime_error reaches callers such as mniStateClick, which report it.
        if (clipboard == nullptr) throw std::runtime_error("The clipboard cannot be watched");
        // clipWatching_ together with Qt::UniqueConnection keeps a repeated call from connecting
        // the slot twice.
        if (!clipWatching_) {
            connect(clipboard, &QClipboard::dataChanged, this, &TVMRConverter::ClipboardChanged, Qt::UniqueConnection);
            clipWatching_ = true;
        }
        IgnoreClipboard = false;
    } else {
        // Disconnects only when a watch was made, then clears the flag either way.
        if (clipWatching_ && Clipboard() != nullptr)
            disconnect(Clipboard(), &QClipboard::dataChanged, this, &TVMRConverter::ClipboardChanged);
        clipWatching_ = false;
    }
}

// Acts only while Ctrl is held, the converter is switched on and no own write is under way. Plain
// text is preferred; HTML is read only when the plain text came back empty.
void TVMRConverter::ClipboardChanged() {
    int count = 0;
    if (IsCtrlDown() && !IgnoreClipboard && CurrencyConverter != nullptr && CurrencyConverter->SwitchedOn()) {
        const QMimeData* mime = Clipboard()->mimeData(QClipboard::Clipboard);
        plainClipText_.clear();
        htmlClipText_.clear();
        // The notice of the program's own copy comes late on X11, after IgnoreClipboard is
        // clear again: an own (empty) read counts for nothing, so it never empties the window.
        if (mime != nullptr && mime->hasText()) {
            plainClipText_ = ReadClipboardText(QStringLiteral("text/plain"));
            // An oversized copy comes back as "-", which still counts. ConvertClipboard then finds
            // clipTooLarge_ set and shows the notice instead of converting.
            if (!plainClipText_.empty()) ++count;
        }
        if (plainClipText_.empty() && mime != nullptr && mime->hasHtml()) {
            htmlClipText_ = ReadClipboardText(QStringLiteral("text/html"));
            if (!htmlClipText_.empty()) ++count;
        }
    }
    // The viewer chain has no next viewer to pass the notice to here.
    if (count > 0) ConvertClipboard();
}

// Clears clipTooLarge_ first, so each read reports only its own size.
std::string TVMRConverter::ReadClipboardText(const QString& format) {
    clipTooLarge_ = 0;
    const QMimeData* mime = Clipboard()->mimeData(QClipboard::Clipboard);
    if (mime == nullptr) return {};
    // A copy carrying this program's own format with the serial last written by BtPasteClick is
    // its own paste-back and reads as empty.
    if (OwnClipboardHandle != 0 && mime->hasFormat(QLatin1String(OwnClipboardFormat)) &&
        mime->data(QLatin1String(OwnClipboardFormat)).toULongLong() == OwnClipboardHandle)
        return {};
    // The size is compared in QString characters before conversion. The HTML is then cut at its
    // first NUL and passed through PresentAsHtmlFormat.
    if (format == QLatin1String("text/html")) {
        const QString html = mime->html();
        if (static_cast<std::size_t>(html.size()) > MaxClipboardHtml) {
            clipTooLarge_ = MaxClipboardHtml;
            return "-";  // stands for the copy; its conversion is refused
        }
        return PresentAsHtmlFormat(CutAtNul(ToStd(html)));
    }
    // The plain-text path uses the same check against MaxClipboardText.
    const QString text = mime->text();
    if (static_cast<std::size_t>(text.size()) > MaxClipboardText) {
        clipTooLarge_ = MaxClipboardText;
        return "-";
    }
    return CutAtNul(ToStd(text));
}

// ---- conversion ----

void TVMRConverter::ShowTooLargeNotice(std::size_t limit) {
    // The limit is shown divided by 1024, so a limit of 524288 appears as 512.
    if (dm == nullptr || ColorHint == nullptr) return;
    dm->ShowNotification("*", ToStd(ColorHint->TooLargeText.arg(limit / 1024)));
}

// Always returns 0. Its outcomes are a too-large notice, a balloon at the mouse, a refreshed
// window, or nothing.
int TVMRConverter::ConvertClipboard() {
    try {
        if (WindowMode == 1) {
            // Read, not converted, while the balloon shows.
            plainClipText_.clear();
            htmlClipText_.clear();
            return 0;
        }
        // The flag is taken and cleared before anything else, so one oversized copy shows exactly
        // one notice.
        const std::size_t tooLarge = clipTooLarge_;
        clipTooLarge_ = 0;
        if (tooLarge > 0) {
            plainClipText_.clear();
            htmlClipText_.clear();
            ShowTooLargeNotice(tooLarge);
            return 0;
        }
        // Fills clipResultText_ and empties both staged inputs.
        HtmlClipToText();
        if (clipAbandoned_) return 0;
        // Checked again after HTML tables have become text, since that text can exceed the
        // plain-text limit.
        if (clipResultText_.size() > MaxClipboardText) {
            clipResultText_.clear();
            ShowTooLargeNotice(MaxClipboardText);
            return 0;
        }
        // The trailing line break is recorded before clipResultText_ is released.
        meClipLines_.SetText(clipResultText_);
        inputEndsWithLineBreak_ = EndsWithLineBreak(clipResultText_);
        clipResultText_.clear();
        // With the window hidden, the balloon appears only when at least one line was staged.
        if (WindowMode == 0) {
            if (meClipLines_.Count() >= 1) {
                RunConversion(true);
                const QPoint at = QCursor::pos();
                ShowResultHint(at.x(), at.y());
            }
        } else if (WindowMode == 2) {
            RunConversion(true);
            ForceForegroundWindow(this);
        }
    } catch (...) {
        // A failed conversion shows no balloon; the next copy starts afresh.
    }
    return 0;
}

// Chooses the text to convert: the HTML's tables as text, the plain text, or nothing when the
// parser abandons the HTML.
void TVMRConverter::HtmlClipToText() {
    clipAbandoned_ = false;
    // With no HTML or no parser, the plain text is used as it stands.
    if (htmlClipText_.empty() || HtmlParser == nullptr) {
        clipResultText_ = plainClipText_;
    } else {
        std::string text;
        switch (HtmlTableToText(*HtmlParser, htmlClipText_, text)) {
            case THtmlTableResult::Table: clipResultText_ = std::move(text); break;
            case THtmlTableResult::NoTable: clipResultText_ = plainClipText_; break;
            case THtmlTableResult::Abandoned:
                clipResultText_.clear();
                // ConvertClipboard stops on this flag without any notice.
                clipAbandoned_ = true;
                break;
        }
    }
    htmlClipText_.clear();
    // shrink_to_fit returns the memory a large copy held, not just its length.
    htmlClipText_.shrink_to_fit();
    plainClipText_.clear();
    plainClipText_.shrink_to_fit();
}

// ---- the balloon ----

void TVMRConverter::ShowResultHint(int x, int y) {
    // half < CellCount holds only for at least one cell. With 10 cells, half is 5, so the balloon
    // shows when fewer than 5 cells stayed unconverted.
    CellCount = run_->CellCount;
    UnconvertedCount = run_->UnconvertedCount;
    const int half = CellCount / 2;
    if (half < CellCount && UnconvertedCount < half && ColorHint != nullptr && CurrencyConverter != nullptr) {
        TCurrencyConverter& conv = *CurrencyConverter;
        // The balloon is translated again only after the language file changes.
        if (dm != nullptr && hintLanguage_ != LanguageFileName) {
            dm->TranslateForm(ColorHint);
            hintLanguage_ = LanguageFileName;
        }
        if (VMRConfig != nullptr) {
            const Ui::TVMRConfig& c = *VMRConfig->ui;
            // Colours from the options panels, in the order the balloon expects: two background
            // colours, text, then currency, date and plugin highlights.
            ColorHint->Colors = {TVMRConfig::PanelColor(c.pnHintColor1), TVMRConfig::PanelColor(c.pnHintColor2),
                                 TVMRConfig::PanelColor(c.pnHintColorText), TVMRConfig::PanelColor(c.pnATCColorCurrency),
                                 TVMRConfig::PanelColor(c.pnATCColorDate), TVMRConfig::PanelColor(c.pnATCColorPlugin)};
        }
        ColorHint->Anchor = QPoint(x, y);
        ColorHint->Converter = &conv;
        ColorHint->SingleRateDay = run_->SingleRateDay;

        TResultHintInput in;
        in.X = x;
        in.Y = y;
        // Each label is measured against a maximum width. The source column gets 12 extra pixels.
        in.PairWidth = ColorHint->CalcHintRect(480, conv.PairLabel(), 7).width();
        in.ModeWidth = ColorHint->CalcHintRect(480, conv.ConversionModeName(), 7).width();
        in.SourceWidth = ColorHint->CalcHintRect(640, conv.Table.ShownProviderCode, 7).width() + 12;
        in.DateColumn = conv.Table.DateOrder != 1;
        // At least one column, never more than ColumnWidths holds, each widened by 3. For example,
        // widths {40, 60} give 43 + 63 = 106.
        const int columns = std::max(1, conv.Table.ColumnCount);
        for (int c = 0; c < columns && c < static_cast<int>(conv.Table.ColumnWidths.size()); ++c)
            in.ColumnsWidth += conv.Table.ColumnWidths[static_cast<std::size_t>(c)] + 3;
        in.Rows = conv.Table.RowCount;
        if (!conv.Warnings().Empty()) in.WarningWidth = ColorHint->CalcHintRect(480, conv.WarningCountText(), 7).width();

        THintLayout layout;
        // CalcResultHintRect fits the rectangle to the available area of the screen under the
        // point and fills layout for the balloon.
        BalloonRect = CalcResultHintRect(in, AvailableScreenAt(QPoint(x, y)), layout);
        ColorHint->Layout = layout;
        ColorHint->StartHint(BalloonRect, true);
        // Mode 1 makes ConvertClipboard drop copies while the balloon shows.
        WindowMode = 1;
    } else {
        // Too few cells converted: every staged list and memo is emptied. MEINNMemo's signals are
        // blocked so that clearing it triggers no handler.
        WindowMode = 0;
        meClipLines_.Clear();
        meinnLines_.Clear();
        meoutLines_.Clear();
        meinnStale_ = meoutStale_ = false;
        if (MeClipMemo != nullptr) MeClipMemo->clear();
        if (MEINNMemo != nullptr) {
            const QSignalBlocker block(MEINNMemo);
            MEINNMemo->clear();
        }
        if (MEOUTMemo != nullptr) MEOUTMemo->clear();
    }
    // Both branches leave the converter switched on.
    if (CurrencyConverter != nullptr) CurrencyConverter->SetSwitchedOn(true);
}

// After the first tick the timer polls every 100 ms. Releasing Ctrl dismisses the balloon with a
// follow-up.
void TVMRConverter::HintTimerTick() {
    if (ColorHint == nullptr) return;
    if (ColorHint->HintTimer->interval() > 100) ColorHint->HintTimer->setInterval(100);
    if (!IsCtrlDown()) ColorHint->Dismiss(true);
}

void TVMRConverter::SyncFormWithConverter() {
    if (CurrencyConverter == nullptr) return;
    TCurrencyConverter& conv = *CurrencyConverter;
    TConverterTable& table = conv.Table;
    // The form is brought back to the table's saved state, starting with the rate source.
    if (PlugginMan != nullptr && table.RateSourceIndex != PluginSelectedIndex()) SetPluginSelectedIndex(table.RateSourceIndex);
    bool loaded = false;
    // A rate file is loaded only when it is named and differs from the one already held.
    if (!table.RateFileName.empty() && conv.Currencies().RateFileName != table.RateFileName) {
        try {
            loaded = LoadRateFile(conv.Currencies(), table.RateFileName);
        } catch (const std::exception& error) {
            // Run from the balloon's timer: the fault is told here, and the form still follows.
            if (dm != nullptr) dm->ShowMessageText(error.what());
        }
    }
    // Each combo's "Tag" property holds its index. It is applied with signals blocked, and only
    // when in range.
    for (QComboBox* combo : {CBINN, CBOUT}) {
        if (combo == nullptr) continue;
        const int tag = combo->property("Tag").toInt();
        if (combo->currentIndex() != tag && tag < combo->count()) {
            const QSignalBlocker block(combo);
            combo->setCurrentIndex(tag);
        }
    }
    if (!table.SavedSourceCode.empty() && conv.SourceCode() != table.SavedSourceCode) conv.SetFromCurrency(table.SavedSourceCode);
    if (!table.SavedTargetCode.empty() && conv.TargetCode() != table.SavedTargetCode) conv.SetToCurrency(table.SavedTargetCode);
    if (RGFormatGroup != nullptr && RGFormatIndex() != table.OutputOrder) SetRGFormatIndex(table.OutputOrder);
    if (cbFormat != nullptr && cbFormat->currentIndex() != table.LabelStyle) cbFormat->setCurrentIndex(table.LabelStyle);
    // AsTable is reset on each sync.
    table.AsTable = false;
    // A fresh load shows its rates; otherwise only the indicator is updated.
    if (loaded)
        ShowLoadedRates();
    else
        ShowRateIndicator();
    // For method 2 the watch is dropped and made again.
    if (ClipboardMethod() == 2) {
        SetClipboardWatch(false);
        SetClipboardWatch(true);
    }
}

// ---- paste-back ----

void TVMRConverter::BtPasteClick(QObject* sender) {
    // Raised for the whole write, so the clipboard change this causes is not read as a copy.
    IgnoreClipboard = true;
    const TConverterTable* table = CurrencyConverter != nullptr ? &CurrencyConverter->Table : nullptr;
    const std::string text = BuildPasteText(
        Results != nullptr ? Results->Text() : std::string(), dm != nullptr ? dm->EmptyCellText : std::string(),
        table != nullptr ? table->LineEndPadding : std::string(),
        table != nullptr ? table->LeadingBlankLines : std::string(), inputEndsWithLineBreak_);
    // The staged lines are the list; the hidden MeClip widget is not filled with them: nobody
    // sees or reads it, and a memo takes seconds for the lines of a large table.
    meClipLines_.SetText(text);
    // Each paste-back carries a new serial in the own format. ReadClipboardText matches it against
    // OwnClipboardHandle to skip this copy.
    static std::uint64_t serial = 0;
    auto* mime = new QMimeData();
    mime->setText(QString::fromStdString(text));
    mime->setData(QLatin1String(OwnClipboardFormat), QByteArray::number(static_cast<qulonglong>(++serial)));
    OwnClipboardHandle = serial;
    // QClipboard::setMimeData takes ownership of the mime object.
    Clipboard()->setMimeData(mime, QClipboard::Clipboard);
    if (CalcProgressOpen()) CloseCalcProgress();
    // A null sender marks the balloon's paste command, which also types Ctrl+V into the other
    // program. A button press only fills the clipboard.
    if (sender == nullptr) SendPasteKeys();
    IgnoreClipboard = false;
}

void TVMRConverter::SendPasteKeys() {
    // The Ctrl state is recorded first so that a held key can be pressed again afterwards.
    const bool held = IsCtrlDown();
    if (!held) KeyDown(VK_CONTROL);
    PressKey('V');
    KeyUp(VK_CONTROL);
    if (held) KeyDown(VK_CONTROL);  // the user's Ctrl stays down
}

}  // namespace vemra
