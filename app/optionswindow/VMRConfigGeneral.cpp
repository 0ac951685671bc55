// The options window's frame and its conversions and preferences pages: page switch, change
// flags and the saves at close, colours, hot key, start-up entry, clipboard method, language,
// default currencies, the version band and the texts computed from the numbered messages.

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>

#include <exception>

#include "ConverterNumbers.h"
#include "CurrencyConverter.h"
#include "CurrencyFiles.h"
#include "DetailLog.h"
#include "MessageFormat.h"
#include "MessageNumbers.h"
#include "OnOffSwitch.h"
#include "PlugginMan.h"
#include "RefusalTexts.h"
#include "PluginItemDelegate.h"
#include "RateFile.h"
#include "SysCaller.h"
#include "SysStrings.h"
#include "VMRConfigForm.h"
#include "VMRConverterForm.h"
#include "dm.h"
#include "rtl/Format.h"
#include "rtl/StringList.h"
#include "rtl/SysUtils.h"
#include "ui_VMRConfigForm.h"
#include "vmrconsts.h"

namespace vemra {

namespace {

// The download page of the program's own service, with the running version as argument.
inline constexpr auto kNewVersionPath = ScrambleLiteral("/download/?from=%s");

// Gives "" while no data module exists, so every text lookup here tolerates running before the
// data module is made, or in tests.
std::string Message(int number) { return dm != nullptr ? dm->GetMessageText(number) : std::string(); }
QString QMessage(int number) { return QString::fromStdString(Message(number)); }

// Clicks on the panels (colour panels, the converter-state panel) and the window's close.
class TConfigEvents final : public QObject {
public:
    // Parented to the window, so the window owns and deletes this filter.
    explicit TConfigEvents(TVMRConfig& window) : QObject(&window), window_(window) {}

    // One filter serves the window itself and the seven clickable panels: it tells them apart by
    // the watched object and the event type.
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The close is only observed: returning false lets the window go on with its own close
        // handling after FormClose has saved.
        if (event->type() == QEvent::Close && watched == &window_) {
            window_.FormClose();
            return false;
        }
        // A click is taken on release, not on press.
        if (event->type() == QEvent::MouseButtonRelease) {
            const Ui::TVMRConfig& ui = *window_.ui;
            if (watched == ui.pnHotKeyState) {
                window_.pnHotKeyStateClick();
                // Returning true consumes the release so the panel does nothing more with it.
                return true;
            }
            // qobject_cast gives nullptr for any watched object that is not a QFrame, so only the
            // six colour panels reach the colour picker.
            if (auto* panel = qobject_cast<QFrame*>(watched); panel != nullptr && IsColourPanel(panel)) {
                window_.pnHintColor1Click(panel);
                return true;
            }
        }
        return false;
    }

    // The same six panels that ConnectGeneralHandlers watches; a panel added there must be added
    // here too, or its clicks are ignored.
    bool IsColourPanel(const QFrame* panel) const {
        const Ui::TVMRConfig& ui = *window_.ui;
        for (const QFrame* p : {ui.pnHintColor1, ui.pnHintColor2, ui.pnHintColorText, ui.pnATCColorCurrency,
                                ui.pnATCColorDate, ui.pnATCColorPlugin})
            if (p == panel) return true;
        return false;
    }

private:
    TVMRConfig& window_;
};

// The entries of a list from a message that holds one entry per line; the selected index is
// kept. A missing message leaves the entries as they are.
void FillEntries(QComboBox* list, int number) {
    // An empty message, such as one the language file lacks, returns before clear(), so the
    // design-time entries stay.
    const std::string text = Message(number);
    if (text.empty()) return;
    // Entries are split on CR LF only; a message with bare LF line ends gives one long entry.
    const QStringList entries = QString::fromStdString(text).split(QStringLiteral("\r\n"));
    // The old position is kept by index, not by text: with entry 4 selected and a new message of
    // three entries, the list ends with no selection (-1).
    const int index = list->currentIndex();
    // Blocking signals matters for the list widget below: its currentRowChanged would otherwise
    // run cbPropertiesChange during a text refill.
    const QSignalBlocker block(list);
    list->clear();
    list->addItems(entries);
    list->setCurrentIndex(index < list->count() ? index : -1);
}

// Same as the combo box form, for a list widget's current row.
void FillEntries(QListWidget* list, int number) {
    const std::string text = Message(number);
    if (text.empty()) return;
    const QStringList entries = QString::fromStdString(text).split(QStringLiteral("\r\n"));
    const int index = list->currentRow();
    const QSignalBlocker block(list);
    list->clear();
    list->addItems(entries);
    list->setCurrentRow(index < list->count() ? index : -1);
}

}  // namespace

// QColorDialog returns an invalid colour on cancel, which becomes false here and leaves chosen as
// it was.
std::function<bool(TColor, TColor&)> TVMRConfig::ChooseColor = [](TColor initial, TColor& chosen) {
    const QColor color = QColorDialog::getColor(TColorToQColor(initial), VMRConfig);
    if (!color.isValid()) return false;
    chosen = QColorToTColor(color);
    return true;
};

// Forwards to ShellOpen; any exception it throws reaches the caller, which OpenFile and
// btNewUpdateClick catch.
std::function<void(const std::string&)> TVMRConfig::OpenWithShell = [](const std::string& target) {
    ShellOpen(target);
};

// Must run only once: each further call would add a second filter and a second set of connections,
// so every handler would run twice.
void TVMRConfig::ConnectGeneralHandlers() {
    Ui::TVMRConfig& c = *ui;
    QLabel* const days[] = {c.pnDay1, c.pnDay2, c.pnDay3, c.pnDay4, c.pnDay5, c.pnDay6, c.pnDay7};
    // DayPanels[0] is pnDay1; LoadConfigTexts maps each position to a weekday through
    // PanelWeekday.
    for (int i = 0; i < 7; ++i) DayPanels[i] = days[i];

    // The window itself is filtered only for its Close event; the hot-key state panel and the
    // colour panels are filtered for clicks.
    auto* events = new TConfigEvents(*this);
    installEventFilter(events);
    c.pnHotKeyState->installEventFilter(events);
    for (QFrame* panel : {c.pnHintColor1, c.pnHintColor2, c.pnHintColorText, c.pnATCColorCurrency, c.pnATCColorDate,
                          c.pnATCColorPlugin}) {
        panel->installEventFilter(events);
        panel->setCursor(Qt::PointingHandCursor);
    }

    // Combo boxes react to the user's choice only, so the settings loader and the text
    // refills change them without marking anything.
    for (QAbstractButton* button : {static_cast<QAbstractButton*>(c.btPag1), static_cast<QAbstractButton*>(c.btPag2),
                                    static_cast<QAbstractButton*>(c.btPag3), static_cast<QAbstractButton*>(c.btPag0)})
        connect(button, &QAbstractButton::clicked, this, [this, button] { btPag0Click(button); });
    // activated fires on the user's choice only, so setCurrentIndex calls from the loader or from
    // btHintDefaultsClick mark nothing through these connections.
    for (QComboBox* list : {c.cbBadDateMethod, c.cbCrossTabSel})
        connect(list, &QComboBox::activated, this, [this](int) { SetConversionOptionsChanged(); });
    connect(c.chBadCurrIsText, &QCheckBox::clicked, this, [this] { SetConversionOptionsChanged(); });
    connect(c.btHintDefaults, &QPushButton::clicked, this, [this] { btHintDefaultsClick(); });
    connect(c.ofDetailLog, &TOnOffSwitch::clicked, this, [this] { ofDetailLogClick(); });
    connect(c.btOpenLog, &QPushButton::clicked, this, [this] { btOpenLogClick(); });
    connect(c.btLoadOnInit, &TOnOffSwitch::clicked, this, [this] { chLoadOnInitClick(); });
    connect(c.btHotKeyOn, &TOnOffSwitch::clicked, this, [this] { chHotKeyOnChange(); });
    connect(c.cbHKF, &QComboBox::activated, this, [this](int) { chHotKeyOnChange(); });
    connect(c.chHKCtrl, &QCheckBox::clicked, this, [this] { chHotKeyOnChange(); });
    connect(c.chHKAlt, &QCheckBox::clicked, this, [this] { chHotKeyOnChange(); });
    connect(c.cbLang, &QComboBox::activated, this, [this](int) { cbLangChange(); });
    connect(c.cbClipTech, &QComboBox::activated, this, [this](int) { cbClipTechChange(); });
    connect(c.cbLabeling, &QComboBox::activated, this, [this](int) { cbWhatShowChange(ui->cbLabeling); });
    connect(c.btDivEnable, &QPushButton::clicked, this, [this] { btDivEnableClick(); });
    connect(c.EDivIn, &QComboBox::activated, this, [this](int) { EDivInChange(); });
    connect(c.EDivOut, &QComboBox::activated, this, [this](int) { EDivOutChange(); });
    connect(c.btNewUpdate, &QPushButton::clicked, this, [this] { btNewUpdateClick(); });

    // The rate sources page.
    InstallPluginItemDrawing(c.cbSubscriptions);
    // Any change of the list's entry, also the main window's list setting it, is a choice;
    // this window's own settings of the entry run with the signals blocked.
    connect(c.cbSubscriptions, &QComboBox::currentIndexChanged, this,
            [this](int) { cbSubscriptionsChange(ui->cbSubscriptions); });
    // currentRowChanged also fires on changes made in code; FillEntries blocks it while refilling.
    connect(c.cbUpdProperties, &QListWidget::currentRowChanged, this, [this](int) { cbPropertiesChange(); });
    connect(c.btEditVal, &QPushButton::clicked, this, [this] { btEditValClick(); });
    connect(c.btOpenVal, &QPushButton::clicked, this, [this] { btOpenValClick(); });
    connect(c.btHisUpdate, &QPushButton::clicked, this, [this] { btHisUpdateClick(); });
    connect(c.btCalendar, &QPushButton::clicked, this, [this] { btCalendarClick(); });
    // Both source file buttons start disabled.
    c.btEditVal->setEnabled(false);
    c.btOpenVal->setEnabled(false);
}

// A button's page comes from its "Tag" property, set by the constructor; a null sender gives page
// 0.
void TVMRConfig::btPag0Click(QObject* sender) {
    const int page = sender != nullptr ? sender->property("Tag").toInt() : 0;
    ShowPage(page);
    // Pages other than the currency page need no preparation.
    if (ui->PC->currentWidget() != ui->TSDivControl) return;
    // The currency list is filled on its first showing only; with it already filled, an earlier
    // selection is kept.
    if (ui->ChList->count() == 0) cbWhatShowChange(nullptr);
    // With no row selected, the first currency is selected and its details shown, so the detail
    // fields never open empty beside a filled list.
    if (ui->ChList->count() > 0 && ui->ChList->currentRow() < 0) {
        ui->ChList->setCurrentRow(0);
        ChListClick(ui->ChList);
    }
}

void TVMRConfig::SetConversionOptionsChanged() {
    // While LoadSettings fills the controls (SettingsLoading 1), their handlers leave the flag
    // alone.
    if (SettingsLoading == 0) ConversionOptionsChanged = true;
}

// Closing with both flags set saves flags = Switches + ConversionsPage in one SaveSettings call.
void TVMRConfig::FormClose() {
    int flags = 0;
    if (ConfigChanged) flags += savegroup::Switches;
    if (ConversionOptionsChanged) flags += savegroup::ConversionsPage;
    // The currency list is saved on its own Modified flag, even when no settings group changed.
    if (CurrencyConverter != nullptr && CurrencyConverter->Currencies().Modified)
        SaveCurrencyConfig(CurrencyConverter->Currencies());
    if (flags > 0) {
        // chLoadOnInitClick always sets ConfigChanged with StartupChanged, so a start-up switch
        // change always reaches this branch.
        if (StartupChanged) {
            SetLoadOnStartup(ui->btLoadOnInit->Checked());
            StartupChanged = false;
        }
        if (VMRConverter != nullptr) VMRConverter->SaveSettings(flags);
        // The flags are cleared only here, after the save, so a window closed again with no
        // changes writes nothing.
        ConfigChanged = false;
        ConversionOptionsChanged = false;
    }
}

void TVMRConfig::pnHintColor1Click(QFrame* panel) {
    if (panel == nullptr || !ChooseColor) return;
    // chosen starts at the panel's colour; the picker receives the same colour as its initial
    // value.
    TColor chosen = PanelColor(panel);
    if (!ChooseColor(PanelColor(panel), chosen)) return;
    SetPanelColor(panel, chosen);
    // Marked directly, not through SetConversionOptionsChanged, because a colour pick is always
    // the user's doing.
    ConversionOptionsChanged = true;
}

void TVMRConfig::btHintDefaultsClick() {
    SetDefaultHintColors();
    // Each list goes back to its first entry; an empty list gets no selection.
    ui->cbBadDateMethod->setCurrentIndex(ui->cbBadDateMethod->count() > 0 ? 0 : -1);
    ui->cbCrossTabSel->setCurrentIndex(ui->cbCrossTabSel->count() > 0 ? 0 : -1);
    // The key stays registered until the next hot-key change or the program's end.
    ui->btHotKeyOn->SetChecked(false);
    ui->chHKCtrl->setChecked(false);
    ui->chHKAlt->setChecked(false);
    // The function key returns to index 11 when the list has twelve or more entries; with five
    // entries it gets the last (4), and with none, -1.
    ui->cbHKF->setCurrentIndex(std::min(11, ui->cbHKF->count() - 1));
    ConversionOptionsChanged = true;
}

void TVMRConfig::ofDetailLogClick() {
    // The detail log reads the switch itself (DetailLogEnabled); nothing else to keep.
}

void TVMRConfig::OpenFile(const std::string& path) {
    try {
        OpenWithShell(path);
    } catch (const std::exception& e) {
        // The shell's text names no file: the box names it, and where it is there but could
        // not be opened, says where the user finds it.
        if (dm == nullptr) return;
        // The box names the file, and FileExists picks whether it also says where the file lies.
        const int where = FileExists(path) ? msg::FileLocation : msg::FileNamed;
        // With no data module the failure is dropped, since there is nothing to show it with.
        dm->ShowMessageText(std::string(e.what()) + "\r\n" + MessageOrEnglish(dm, where, {FormatArg(path)}));
    }
}

void TVMRConfig::btOpenLogClick() {
    const std::string path = Tdm::UpdateLogPath();
    // A log that does not exist yet is not opened and nothing is shown.
    if (FileExists(path)) OpenFile(path);
}

void TVMRConfig::btOpenCRLogClick() {
    const std::string path = DetailLogFileName();
    if (FileExists(path)) OpenFile(path);
}

void TVMRConfig::chLoadOnInitClick() {
    StartupChanged = true;
    ConfigChanged = true;
}

void TVMRConfig::RegisterAppHotKey() {
    // Nothing is registered while the loader fills the controls, or while the hot-key switch's
    // label is disabled.
    if (SettingsLoading != 0 || !ui->lbBtHotKeyOn->isEnabled()) return;
    if (VMRConverter != nullptr) VMRConverter->RegisterAppHotKey();
}

void TVMRConfig::chHotKeyOnChange() {
    if (SettingsLoading != 0) return;
    // Only switching on or changing the combination registers; switching off registers nothing.
    if (ui->btHotKeyOn->Checked()) RegisterAppHotKey();
    SetConversionOptionsChanged();
}

void TVMRConfig::pnHotKeyStateClick() {
    // Passes no sender, as a click on the main window's state menu item would with none.
    if (VMRConverter != nullptr) VMRConverter->mniStateClick(nullptr);
}

void TVMRConfig::cbLangChange() {
    if (dm == nullptr) return;
    // The global language file name changes before loading, even if the load below then fails.
    LanguageFileName = ui->cbLang->currentText().toStdString();
    try {
        // A failed language load is shown, and the currency names and rates still reload.
        dm->LoadLanguageFile(LanguageFileName);
    } catch (const std::exception& e) {
        dm->ShowMessageText(e.what());
    }
    if (CurrencyConverter != nullptr) {
        TCurrencyChangeList& currencies = CurrencyConverter->Currencies();
        // The rate file's name is copied before the names load, so the same rate file loads after
        // them.
        const std::string rateFile = currencies.RateFileName;
        // The names come in the new language; the rates then load again over them.
        if (LoadCurrencyNames(currencies, currencies.ConfigFileName) && currencies.Count() > 0) {
            try {
                if (!rateFile.empty()) LoadRateFile(currencies, rateFile);
            } catch (const std::exception& e) {
                dm->ShowMessageText(e.what());
            }
            if (VMRConverter != nullptr) VMRConverter->RefillCurrencyLists();
            cbSubscriptionsChange(ui->cbSubscriptions);
            cbWhatShowChange(nullptr);
        }
    }
    // Marked even when the language file could not be loaded, since the choice itself is saved.
    ConfigChanged = true;
}

void TVMRConfig::cbClipTechChange() {
    // Each method has its own description message: method index 2 shows message ClipMethodBase +
    // 2; no selection (-1) shows the first method's text.
    ui->lbClipDesc->setText(QMessage(msg::ClipMethodBase + std::max(0, ui->cbClipTech->currentIndex())));
    // The watch is stopped and started again only while the converter is switched on, so the new
    // method takes effect at once.
    if (VMRConverter != nullptr && CurrencyConverter != nullptr && CurrencyConverter->SwitchedOn()) {
        VMRConverter->SetClipboardWatch(false);
        VMRConverter->SetClipboardWatch(true);
    }
    ConversionOptionsChanged = true;
}

void TVMRConfig::btDivEnableClick() {
    // Ctrl held: the main window's pair is reset to EUR -> USD, saved and converted again, and the
    // default combos are left as they are.
    if (QApplication::keyboardModifiers() & Qt::ControlModifier) {
        if (VMRConverter == nullptr) return;
        VMRConverter->FillCurrencyCombos("EUR", "USD");
        VMRConverter->SaveSettings(savegroup::CurrenciesAndLanguage);
        VMRConverter->BtConvertClick(nullptr);
        return;
    }
    // Without Ctrl the button only unlocks or locks the two default currency combos.
    ui->EDivIn->setEnabled(!ui->EDivIn->isEnabled());
    ui->EDivOut->setEnabled(!ui->EDivOut->isEnabled());
}

void TVMRConfig::EDivInChange() {
    if (CurrencyConverter == nullptr || VMRConverter == nullptr) return;
    // The combo's index counts in the user's currency list; an index with no currency there, such
    // as -1, changes nothing.
    const TCurrencyRec* currency = CurrencyConverter->UserCurrencies().GetCurrency(ui->EDivIn->currentIndex());
    if (currency == nullptr) return;
    CurrencyConverter->Table.DefaultSourceCode = currency->Code;
    // The main window's pair takes the new source and keeps its current target.
    VMRConverter->SelectCurrencyInCombo(currency->Code, VMRConverter->ChosenTargetCode());
    VMRConverter->SaveSettings(savegroup::CurrenciesAndLanguage);
    VMRConverter->BtConvertClick(nullptr);
}

void TVMRConfig::EDivOutChange() {
    if (CurrencyConverter == nullptr || VMRConverter == nullptr) return;
    const TCurrencyRec* currency = CurrencyConverter->UserCurrencies().GetCurrency(ui->EDivOut->currentIndex());
    if (currency == nullptr) return;
    CurrencyConverter->Table.DefaultTargetCode = currency->Code;
    // The main window's pair keeps its current source and takes the new target.
    VMRConverter->SelectCurrencyInCombo(VMRConverter->ChosenSourceCode(), currency->Code);
    VMRConverter->SaveSettings(savegroup::CurrenciesAndLanguage);
    VMRConverter->BtConvertClick(nullptr);
}

void TVMRConfig::btNewUpdateClick() {
    try {
        // The download page path, with the running version put in, becomes a full address of the
        // program's service before the shell opens it.
        OpenWithShell(Tdm::ServiceUrl(Format(UnscrambleLiteral(kNewVersionPath), ProgramVersion)));
    } catch (const std::exception& e) {
        if (dm != nullptr) dm->ShowMessageText(e.what());
    }
}

int TVMRConfig::PanelWeekday(int position) {
    // "ENG" puts Sunday first: position 0 shows weekday 6 (Sunday), position 3 shows weekday 2
    // (Wednesday). Other languages put Monday first, so the position is the weekday.
    if (vemra::LanguageName == "ENG") return position == 0 ? 6 : position - 1;
    return position;
}

void TVMRConfig::LoadConfigTexts() {
    // Refreshes the clipboard method description in the new language, with the same index rule as
    // cbClipTechChange.
    ui->lbClipDesc->setText(QMessage(msg::ClipMethodBase + std::max(0, ui->cbClipTech->currentIndex())));
    ui->lbInfoVer->setText(
        QString::fromStdString(FillMessage(dm, msg::VersionLabel, Message(msg::VersionLabel), ProgramVersion)));
    FillEntries(ui->cbBadDateMethod, msg::BadDateMethodList);
    FillEntries(ui->cbCrossTabSel, msg::CrossTableList);
    FillEntries(ui->cbUpdProperties, msg::SourcePropertyList);
    FillEntries(ui->cbWhatShow, msg::CurrencyFilterList);
    FillEntries(ui->cbLabeling, msg::LabelingList);

    TStringList names;
    names.SetCommaText(Message(msg::WeekdayNames));
    // A weekday message with fewer than seven comma-separated names leaves all seven panels' texts
    // unchanged.
    if (names.Count() >= 7) {
        for (int p = 0; p < 7; ++p)
            if (DayPanels[p] != nullptr) DayPanels[p]->setText(QString::fromStdString(names[PanelWeekday(p)]));
    }
    // The publication time and weekday colours follow the language too (day-lag text, order).
    ShowSourceDetails();
    FitCurrencyCaptions();
}

}  // namespace vemra
