// The options window's rate sources page: choosing a source program-wide, its schedule,
// weekdays, properties and history bounds, the history download and the calendar.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>

#include <cstdio>
#include <exception>

#include "ConverterNumbers.h"
#include "CurrencyConverter.h"
#include "FormVMRViewer.h"
#include "MessageFormat.h"
#include "MessageNumbers.h"
#include "PlugginMan.h"
#include "RefusalTexts.h"
#include "RateFile.h"
#include "VMRConfigForm.h"
#include "VMRConverterForm.h"
#include "VMRDownloadForm.h"
#include "WindowSystem.h"
#include "dm.h"
#include "rtl/DateUtils.h"
#include "rtl/Format.h"
#include "rtl/StringList.h"
#include "rtl/SysUtils.h"
#include "ui_VMRConfigForm.h"
#include "vmrconsts.h"

namespace vemra {

namespace {

// Returns "" while there is no data module, so callers that format or show the text get an empty
// string rather than a fault.
std::string Message(int number) { return dm != nullptr ? dm->GetMessageText(number) : std::string(); }

// Formats the day with the short date form of the program's LocaleFormat, not the form the
// properties window picks by language.
QString ShortDate(TDateTime day) { return QString::fromStdString(FormatDateTime(LocaleFormat.ShortDateFormat, day, LocaleFormat)); }

// True while a source choice runs: the properties window answers a choice by running the
// choice again with its own list, which would load the rates and notify a second time.
bool choosingSource = false;

// Blocks the list's signals for the move, so mirroring a choice into a list does not run its
// change handler again. A null list, or one already at the index, is left untouched.
void SetQuietly(QComboBox* list, int index) {
    if (list == nullptr || list->currentIndex() == index) return;
    const QSignalBlocker block(list);
    list->setCurrentIndex(index);
}

// The local history file, or (while the definition names none) the file name of the
// history address; "" when neither gives a name.
std::string HistoryTarget(const THTMLConverterPlugInn& source) {
    // A history file named in the definition wins. Otherwise the address supplies the name.
    if (!source.GetPluginValue(pvHistoryFile).empty()) return source.GetHistoryFilePath();
    std::string name = source.GetPluginValue(pvHistoryUrl);
    // Query and fragment go first. For example, an address ending in "/rates/hist.zip?v=2" is cut
    // to ".../rates/hist.zip" and the name becomes "hist.zip".
    const std::size_t query = name.find_first_of("?#");
    if (query != std::string::npos) name.resize(query);
    const std::size_t slash = name.rfind('/');
    // An address with no slash, or one that ends in a slash, yields "", so the caller downloads
    // nothing.
    name = slash == std::string::npos ? std::string() : name.substr(slash + 1);
    if (name.empty()) return {};
    return source.GetPluginValue(pvDataFolder) + PathDelim + name;
}

// The source's last day rate file; "" when its record cannot be written (the handler's caller,
// the event loop, cannot carry the fault: it is told here).
std::string LastRateFileOf(THTMLConverterPlugInn& source) {
    // LastRateFile can throw when it writes the record; the message is shown and "" tells the
    // caller to load nothing.
    try {
        return PlugginMan->LastRateFile(source);
    } catch (const std::exception& e) {
        if (dm != nullptr) dm->ShowMessageText(e.what());
        return {};
    }
}

}  // namespace


// Called with the sending list when a list changes, or with null from code. The guard stops
// re-entry while a choice runs: ShowSourceInPropertiesWindow leads back here through the
// properties window's own handler.
void TVMRConfig::cbSubscriptionsChange(QObject* sender) {
    if (PlugginMan == nullptr || choosingSource) return;
    choosingSource = true;
    // The destructor clears the flag on every return and on an escaping exception, so no path
    // leaves choices blocked for good.
    struct Reset {
        ~Reset() { choosingSource = false; }
    } reset;

    THTMLConverterPlugInn* source = PlugginMan->CurrentPlugin();
    // The code is captured before the index moves, so the save further down runs only when the
    // source really changes.
    const std::string previous = source != nullptr ? source->Code : std::string();
    if (sender != nullptr) {
        auto* list = qobject_cast<QComboBox*>(sender);
        // A sender that is not a combo list, or has no entry chosen, gives -1 and changes nothing.
        const int i = list != nullptr ? list->currentIndex() : -1;
        if (i >= 0) {
            PlugginMan->SelectedIndex = i;
            SetQuietly(VMRConverter != nullptr ? VMRConverter->cbSubs : nullptr, i);
            SetQuietly(ui->cbSubscriptions, i);
            QWidget* properties = CurrentPropertiesWindow();
            // The properties window is told only when it did not send the choice itself; otherwise
            // it would be set back to the index it already shows.
            if (properties != nullptr && list->window() != properties) ShowSourceInPropertiesWindow(properties, i);
        }
    } else {
        // A call from code takes the options list's index as it stands.
        PlugginMan->SelectedIndex = ui->cbSubscriptions->currentIndex();
    }

    source = PlugginMan->CurrentPlugin();
    if (source != nullptr) {
        if (source->Code != previous) {
            PlugginMan->SelectedCode = source->Code;
            // Not saved: the settings' own save makes a lost key again with every setting, this
            // choice with them, or tells once that the file cannot be written.
            if (!PlugginMan->SaveSelectedPlugin() && VMRConverter != nullptr)
                VMRConverter->SaveSettings(savegroup::PositionsOnly);
        }
        // Rates are loaded only for a choice made in a list. A call from code only refreshes the
        // page.
        const std::string file = sender != nullptr ? LastRateFileOf(*source) : std::string();
        if (!file.empty() && FileExists(file) && CurrencyConverter != nullptr) {
            TCurrencyChangeList& currencies = CurrencyConverter->Currencies();
            // The converter's file before the load, so that a failed load can put it back.
            const std::string before = currencies.RateFileName;
            bool loaded = false;
            try {
                loaded = LoadRateFile(currencies, file);
            } catch (const std::exception& e) {
                if (dm != nullptr) dm->ShowMessageText(e.what());
            }
            // A file that cannot be used leaves the converter at the rates it had.
            if (!loaded && !before.empty() && before != file) {
                try {
                    LoadRateFile(currencies, before);
                } catch (const std::exception&) {
                }
            }
            // After a load, the converter window, the what-to-show choice and the conversion are
            // refreshed in that order before the notice appears.
            if (loaded) {
                if (VMRConverter != nullptr) VMRConverter->ShowLoadedRates();
                cbWhatShowChange(nullptr);
                if (VMRConverter != nullptr) VMRConverter->BtConvertClick(nullptr);
                if (dm != nullptr)
                    dm->ShowNotification(Message(msg::RatesApplied),
                                         Format("%s\r\n\r\n%s", source->GetPluginValue(pvPublisher), currencies.DateText));
            }
        }
    }
    ShowSourceDetails();
}

void TVMRConfig::ShowSourceDetails() {
    Ui::TVMRConfig& c = *ui;
    THTMLConverterPlugInn* source = PlugginMan != nullptr ? PlugginMan->CurrentPlugin() : nullptr;
    // Without a source every field is emptied. The deselection is made with signals blocked, and
    // cbPropertiesChange then runs once explicitly.
    if (source == nullptr) {
        c.cbUpdProperties->setEnabled(false);
        {
            const QSignalBlocker block(c.cbUpdProperties);
            c.cbUpdProperties->setCurrentRow(-1);
        }
        c.btHisUpdate->setEnabled(false);
        c.EUpdSettings->clear();
        c.EHisStart->clear();
        c.EHisEnd->clear();
        cbPropertiesChange();
        return;
    }
    std::string schedule = source->PublicationTimeText;
    // The day lag is added to the publication time only when it is positive.
    if (source->DayLag > 0) schedule += FillMessage(dm, msg::DayLag, Message(msg::DayLag), source->DayLag);
    c.EUpdSettings->setText(QString::fromStdString(schedule));

    // Each of the seven panels maps to a weekday index into SecondMask. A '1' gives the first
    // colour. Any other character, or an index past the mask's end, gives the second colour and
    // sets "Published" to false.
    for (int p = 0; p < 7; ++p) {
        if (DayPanels[p] == nullptr) continue;
        const std::size_t k = static_cast<std::size_t>(PanelWeekday(p));
        const bool published = k < source->SecondMask.size() && source->SecondMask[k] == '1';
        const QString color = TColorToQColor(published ? TColor(0x008000) : TColor(0x0000FF)).name();
        SetStyleSheetWhenShown(DayPanels[p], QStringLiteral("border:1px solid #c0c0c0;color:%1;").arg(color));
        DayPanels[p]->setProperty("Published", published);
    }

    const std::string type = source->GetPluginValue(pvHistoryType);
    // Only the history types "H" and "Y" keep a file that can be downloaded.
    c.btHisUpdate->setEnabled(type == "H" || type == "Y");

    const double first = source->HistoryBound(false);
    const double last = source->HistoryBound(true);
    // Both bounds 0 means no history has been read. An open end (last 0) shows today: first 40000
    // with last 0 shows day 40000 to today.
    if (first + last > 0) {
        c.EHisStart->setText(ShortDate(first));
        c.EHisEnd->setText(ShortDate(last != 0 ? last : Date()));
    } else {
        c.EHisStart->clear();
        c.EHisEnd->clear();
    }
    c.cbUpdProperties->setEnabled(true);
    cbPropertiesChange();
}

void TVMRConfig::cbPropertiesChange() {
    Ui::TVMRConfig& c = *ui;
    // Row 1 is the only editable one. Open is enabled for the other rows above 0 here, then
    // settled by the switch; with no row chosen (-1) both buttons stay disabled.
    const int e = c.cbUpdProperties->currentRow();
    c.btEditVal->setEnabled(e == 1);
    c.btOpenVal->setEnabled(e > 0 && !c.btEditVal->isEnabled());
    THTMLConverterPlugInn* source = PlugginMan != nullptr ? PlugginMan->CurrentPlugin() : nullptr;
    if (source == nullptr) {
        c.btEditVal->setEnabled(false);
        c.btOpenVal->setEnabled(false);
        c.EUpdValue->clear();
        return;
    }
    std::string value;
    bool open = true;
    switch (e) {
        case 0:
            value = ExtractFileName(LastRateFileOf(*source));
            break;
        case 1:
            // The stored text shows only when it parses to a positive update time.
            value = source->GetLastUpdate() > 0 ? source->GetPluginValue(pvLastUpdate) : std::string();
            open = false;
            break;
        case 2: value = source->GetPluginValue(pvDataSite); break;
        case 3: value = source->GetPluginValue(pvDataUrlHuman); break;
        case 4: value = source->GetPluginValue(pvHistoryUrl); break;
        case 5: {
            const std::string type = source->GetPluginValue(pvHistoryType);
            // An empty type counts as none. 'D' shows the daily-history message, 'H' and 'Y' show
            // the file path, and any other letter shows the no-history message.
            const char kind = type.empty() ? ' ' : type[0];
            if (kind == 'D') value = Message(msg::HistoryDaily);
            else if (kind == 'H' || kind == 'Y') value = source->GetHistoryFilePath();
            else value = Message(msg::HistoryNone);
            break;
        }
        case 6: open = false; break;
        default: return;  // no entry chosen: the value stays
    }
    c.EUpdValue->setText(QString::fromStdString(value));
    c.btOpenVal->setEnabled(open);
}

// Works as a toggle. The first click makes the value editable and retitles the button; the second
// click saves when allowed, locks the field again and reloads the stored value, so a rejected text
// disappears.
void TVMRConfig::btEditValClick() {
    Ui::TVMRConfig& c = *ui;
    if (c.EUpdValue->isReadOnly()) {
        c.btEditVal->setText(QString::fromStdString(Message(msg::SaveCaption)));
        c.EUpdValue->setReadOnly(false);
        c.EUpdValue->setEnabled(true);
        return;
    }
    THTMLConverterPlugInn* source = PlugginMan != nullptr ? PlugginMan->CurrentPlugin() : nullptr;
    const std::string text = Trim(c.EUpdValue->text().toStdString());
    // A text that is no date stamp is dropped: "LastUpdate" drives the update schedule.
    if (c.cbUpdProperties->currentRow() == 1 && source != nullptr && ParseDateTimeStamp(text) > 0) {
        source->SetLastUpdateText(text);
        try {
            // The definition is written only when SetLastUpdateText marked the source modified. A
            // write fault is shown, and the new text stays in memory.
            if (source->Modified) PlugginMan->SaveCurrentPluginDefinition();
        } catch (const std::exception& e) {
            if (dm != nullptr) dm->ShowMessageText(e.what());
        }
    }
    c.btEditVal->setText(QString::fromStdString(Message(msg::EditCaption)));
    c.EUpdValue->setReadOnly(true);
    c.EUpdValue->setEnabled(false);
    cbPropertiesChange();
}

void TVMRConfig::btOpenValClick() {
    THTMLConverterPlugInn* source = PlugginMan != nullptr ? PlugginMan->CurrentPlugin() : nullptr;
    if (source == nullptr) return;
    const int e = ui->cbUpdProperties->currentRow();
    try {
        switch (e) {
            case 0: {
                // The file is read anew, because the value field shows only its name part.
                const std::string file = PlugginMan->LastRateFile(*source);
                if (!file.empty() && FileExists(file)) ShowTextFile(file);
                break;
            }
            case 2:
            case 5: {
                // Entry 5 is a file only for the history kinds that keep one.
                const std::string type = source->GetPluginValue(pvHistoryType);
                if (e == 5 && type != "H" && type != "Y") break;
                const std::string value = ui->EUpdValue->text().toStdString();
                if (value.empty()) break;
                // Entry 5 opens the local history file; entry 2 hands the site to the shell.
                if (e == 5)
                    OpenFile(value);
                else
                    OpenWithShell(value);
                break;
            }
            case 3:
            case 4: {
                std::string address;
                // The library is unloaded on both paths. The rethrown fault reaches the outer
                // catch and is shown there.
                source->LoadPluginLibrary();
                try {
                    address = source->ComposeQueryUrl(e == 3 ? 0 : 2, Date());
                } catch (...) {
                    source->UnloadPluginLibrary();
                    throw;
                }
                source->UnloadPluginLibrary();
                if (!address.empty()) OpenWithShell(address);
                break;
            }
            default: break;
        }
    } catch (const std::exception& ex) {
        if (dm != nullptr) dm->ShowMessageText(ex.what());
    }
}

void TVMRConfig::btHisUpdateClick() {
    // A refused download returns without a message.
    if (dm != nullptr && dm->RefuseDownload()) return;
    bool updated = false;
    try {
        // After a fault, updated stays false, so both the fault and the failure text are shown.
        updated = UpdateHistoryFile();
    } catch (const std::exception& e) {
        if (dm != nullptr) dm->ShowMessageText(e.what());
    }
    if (dm == nullptr) return;
    if (updated)
        dm->ShowMessageNumber(msg::HistoryUpdated);
    else
        dm->ShowMessageText(HistoryFailureText());
}

std::string TVMRConfig::HistoryFailureText() {
    if (dm == nullptr) return {};
    // The text is built from HistoryFailure as the last download recorded it. When nothing was
    // recorded, the general failure message is used.
    const std::string told = DownloadFailureBox(*dm, MessageOrEnglish(dm, msg::HistoryNotDownloaded), HistoryFailure);
    return told.empty() ? Message(msg::HistoryFailed) : told;
}

bool TVMRConfig::UpdateHistoryFile() {
    // Cleared first, so a failure left from an earlier run is never reported for this one.
    HistoryFailure = {};
    THTMLConverterPlugInn* source = PlugginMan != nullptr ? PlugginMan->CurrentPlugin() : nullptr;
    if (source == nullptr || dm == nullptr) return false;
    const std::string historyFile = HistoryTarget(*source);
    if (historyFile.empty()) return false;
    std::string target = historyFile;
    const std::string ext = source->GetPluginValue(pvHistoryUrlExt);
    // An extension found in "ZIP,RAR" marks an archive. It downloads next to the history file:
    // ".../hist.dat" with "ZIP" becomes ".../hist.dat.ZIP".
    const bool archive = !ext.empty() && std::string("ZIP,RAR").find(ext) != std::string::npos;
    if (archive) target += "." + ext;

    // What came takes the place of the history the source has only once the source's library
    // has read it as a history (an error page answered as a success, a damaged archive or one
    // without the file is none): until then the old file and its bounds stay.
    double firstDay = 0;
    double lastDay = 0;
    // A successful read fills firstDay and lastDay, which are stored further down.
    const auto readable = [source, &firstDay, &lastDay](const std::string& file) {
        return source->ReadHistoryBounds(file, firstDay, lastDay);
    };
    TStringList lines;
    // One download entry whose fields are separated by '|': code, kind, caption, address and
    // target.
    lines.Add(Format("%s|RAR|%s|%s|%s", source->Code, "History File", source->GetPluginValue(pvHistoryUrl), target));
    // A plain file must read as a history before it replaces the old one. An archive is checked
    // only once unpacked. Zero items downloaded, or no target on disk, ends the run.
    if (RunDownloadList(lines, false, &HistoryFailure, archive ? TFileCheck() : TFileCheck(readable)) <= 0 ||
        !FileExists(target))
        return false;

    if (archive) {
        const std::string name = ExtractFileName(historyFile);
        // The unpacked copy counts only when readable reads it as a history. The archive is
        // deleted whether or not extraction succeeded.
        const bool extracted = dm->ExtractArchive(target, source->GetPluginValue(pvDataFolder), nullptr,
                                                  [&](const std::string& unpacked) {
                                                      return readable(unpacked + PathDelim + name);
                                                  });
        std::remove(target.c_str());
        if (!extracted) return false;
    }
    // Reached only after a successful read, so the bounds always belong to the file now in place.
    source->SetHistoryBounds(firstDay, lastDay);
    source->SetHistoryFile(historyFile);
    // The new bounds reach the store now, so a later fault cannot lose them.
    PlugginMan->SavePluginDefinition(*source);
    // The page shows another source when the user chose one while the download waited.
    if (source != PlugginMan->CurrentPlugin()) {
        ShowSourceDetails();
        return true;
    }

    const double first = source->HistoryBound(false);
    const double last = source->HistoryBound(true);
    // Here the dates show only when both bounds are nonzero. A bound of 0 clears both fields.
    if (first * last > 0) {
        ui->EHisStart->setText(ShortDate(first));
        ui->EHisEnd->setText(ShortDate(last));
    } else {
        ui->EHisStart->clear();
        ui->EHisEnd->clear();
    }
    cbPropertiesChange();
    return true;
}

void TVMRConfig::btCalendarClick() {
    // An open window is closed first, and CreatePropertiesWindow records the new one as current.
    if (QWidget* open = CurrentPropertiesWindow(); open != nullptr && open->isVisible()) open->close();
    if (QWidget* properties = CreatePropertiesWindow(this)) {
        properties->show();
        properties->raise();
    }
}

}  // namespace vemra
