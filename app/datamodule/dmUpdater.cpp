// The data module's update timer: the update run with its busy state and version check, one
// download attempt of a rate source for a day, and what follows from its result code.

#include <sys/stat.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <utility>

#include "AppWindows.h"
#include "ConverterNumbers.h"
#include "CurrencyConverter.h"
#include "MessageFormat.h"
#include "MessageNumbers.h"
#include "NetUtils.h"
#include "PlugginMan.h"
#include "RateFile.h"
#include "RefusalTexts.h"
#include "SysCaller.h"
#include "SysStrings.h"
#include "dm.h"
#include "rtl/Format.h"
#include "rtl/IniFiles.h"
#include "rtl/SysUtils.h"
#include "vmrconsts.h"

namespace vemra {

namespace {

// The version query of the program's service: the selected source's code and the language.
inline constexpr auto kVersionQuery = ScrambleLiteral("/version.php?sub=%s&lang=%s");

// Where a widget's own cursor waits while the busy state shows the hourglass: the shape, or
// -1 when it had none of its own.
constexpr const char* kSavedCursor = "vemraBusySavedCursor";

// Test hook, read once: VEMRA_FIRST_UPDATE_MS shortens (or lengthens) the first interval after
// start-up, at least 500 ms; without it the design interval holds.
int FirstUpdateInterval() {
    static const int interval = [] {
        const char* text = std::getenv("VEMRA_FIRST_UPDATE_MS");
        if (text == nullptr || *text == '\0') return Tdm::kUpdaterDesignInterval;
        char* end = nullptr;
        const long value = std::strtol(text, &end, 10);
        if (end == text || *end != '\0' || value <= 0) return Tdm::kUpdaterDesignInterval;
        return static_cast<int>(std::clamp(value, 500L, 3600L * 1000L));
    }();
    return interval;
}

// Whether a day of the source (its file's header) may take the place of the converter's
// rates. The source's own rates give way only to a later day of it. No rates, or another
// source's (the start found no day of the selected source), give way to any day of it: else
// the converter would keep them for the whole session. Nothing gives way while a day the user
// applied during the running download stays.
bool DayReplacesRates(const TCurrencyConverter& converter, const TRateFileHeader& header, const std::string& sourceCode) {
    const TCurrencyChangeList& rates = converter.Currencies();
    return header.ProviderCode == sourceCode &&
           (rates.ProviderCode != sourceCode || ParseDateTimeStamp(rates.DateText) < header.Date) &&
           TDownloadOperation::MayReplaceRates();
}

void SetWaitCursor(QWidget* root) {
    if (root == nullptr) return;
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* widget : widgets) {
        if (widget->property(kSavedCursor).isValid()) continue;  // already waiting
        widget->setProperty(kSavedCursor,
                            widget->testAttribute(Qt::WA_SetCursor) ? static_cast<int>(widget->cursor().shape()) : -1);
        widget->setCursor(Qt::WaitCursor);
    }
}

void RestoreCursor(QWidget* root) {
    if (root == nullptr) return;
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* widget : widgets) {
        const QVariant saved = widget->property(kSavedCursor);
        if (!saved.isValid()) continue;
        if (saved.toInt() < 0)
            widget->unsetCursor();
        else
            widget->setCursor(static_cast<Qt::CursorShape>(saved.toInt()));
        widget->setProperty(kSavedCursor, QVariant());
    }
}

// The properties window's two update commands.
void EnablePropertiesUpdates(QWidget* properties, bool enabled) {
    if (properties == nullptr) return;
    if (auto* item = properties->findChild<QAction*>(QStringLiteral("btUpdAll"))) item->setEnabled(enabled);
    if (auto* button = properties->findChild<QWidget*>(QStringLiteral("btUpd"))) button->setEnabled(enabled);
}

// Every day rate file the program has written is read-only.
void MakeReadOnly(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) ::chmod(path.c_str(), st.st_mode & 07555);
}

std::string QueryValue(const std::string& value) {
    return QUrl::toPercentEncoding(QString::fromStdString(value)).toStdString();
}

}  // namespace

// ---- the timer ----

void Tdm::CreateUpdater() {
    Updater = new QTimer(this);
    Updater->setObjectName(QStringLiteral("Updater"));
    Updater->setInterval(FirstUpdateInterval());
    connect(Updater, &QTimer::timeout, this, [this] {
        // A fault must not leave the event loop; the next run tries again.
        try {
            UpdaterTimer(Updater);
        } catch (const std::exception& e) {
            qWarning("vemra: update run failed: %s", e.what());
        } catch (...) {
            qWarning("vemra: update run failed");
        }
    });
}

void Tdm::StartUpdater() {
    Updater->setInterval(FirstUpdateInterval());
    Updater->start();
}

void Tdm::ScheduleUpdater() {
    Updater->setInterval((QRandomGenerator::global()->bounded(60) + 300) * 1000);
    Updater->start();
}

bool Tdm::IsBusy() {
    QWidget* main = windows_ != nullptr ? windows_->MainWindow() : nullptr;
    auto* subs = main != nullptr ? main->findChild<QComboBox*>(QStringLiteral("cbSubs")) : nullptr;
    return busy_ || (subs != nullptr && subs->property("Tag").toInt() == 1) ||
           TDownloadOperation::Running() != TDownloadKind::None;
}

bool Tdm::RefuseDownload() {
    // Named, so that the user knows what to wait for.
    switch (TDownloadOperation::Running()) {
        case TDownloadKind::None:
            return false;
        case TDownloadKind::Update:
            ShowMessageNumber(msg::RateUpdateRuns);
            return true;
        case TDownloadKind::History:
            ShowMessageNumber(msg::HistoryDownloadRuns);
            return true;
        case TDownloadKind::OnDemand:
            ShowMessageNumber(msg::OnDemandDownloadRuns);
            return true;
    }
    return true;
}

void Tdm::DownloadEnded(TDownloadKind kind) {
    if (kind == TDownloadKind::Update || !updateWaiting_) return;
    updateWaiting_ = false;
    Updater->setInterval(kUpdaterDesignInterval);
    Updater->start();
}

void Tdm::SetBusyState(bool busy) {
    TCurrencyConverter* converter = windows_ != nullptr ? windows_->RateConverter() : nullptr;
    QWidget* main = windows_ != nullptr ? windows_->MainWindow() : nullptr;
    auto* message = main != nullptr ? main->findChild<QLabel*>(QStringLiteral("lbMessage")) : nullptr;
    auto* subs = main != nullptr ? main->findChild<QComboBox*>(QStringLiteral("cbSubs")) : nullptr;
    // A hidden properties window shows again later: its update actions must wait as well.
    QWidget* properties = windows_ != nullptr ? windows_->ExistingPropertiesWindow() : nullptr;
    if (busy) {
        savedConverterOn_ = converter != nullptr && converter->SwitchedOn();
        if (converter != nullptr) converter->SetSwitchedOn(false);
        if (windows_ != nullptr) windows_->AttachHintHandler(false);
        if (message != nullptr) message->setText(QString::fromStdString(GetMessageText(msg::UpdateRunning)));
        SetWaitCursor(main);
        if (subs != nullptr) {
            subs->hide();
            subs->setProperty("Tag", 1);
        }
        busy_ = true;
        SetWaitCursor(properties);
        EnablePropertiesUpdates(properties, false);
        Updater->stop();
        // Also opens the session, which only this operation's end closes.
        if (TDownloadOperation::Running() == TDownloadKind::None)
            busyOperation_ = std::make_unique<TDownloadOperation>(TDownloadKind::Update);
        return;
    }
    busy_ = false;
    if (subs != nullptr) subs->setProperty("Tag", 0);
    if (converter != nullptr) converter->SetSwitchedOn(savedConverterOn_);
    // Rates loaded during the run wrote a tip that says the converter is off: it says again
    // how the converter is.
    if (windows_ != nullptr) windows_->ShowConverterState();
    RestoreCursor(main);
    if (windows_ != nullptr) windows_->SaveUserSettings(savegroup::PositionsOnly);
    if (message != nullptr) message->clear();
    RestoreCursor(properties);
    EnablePropertiesUpdates(properties, true);
    if (windows_ != nullptr) windows_->AttachHintHandler(true);
    ScheduleUpdater();
    busyOperation_.reset();
}

void Tdm::UpdaterTimer(QObject* sender) {
    const bool connected = ConnectionTest ? ConnectionTest() : InetIsConnected();
    if (!busy_ && TDownloadOperation::Running() != TDownloadKind::None) {
        // A history or on-demand download holds the session: the timer's run follows its end,
        // the run the user asked for is refused.
        if (sender == nullptr) {
            RefuseDownload();
        } else if (!updateWaiting_) {
            updateWaiting_ = true;
            Updater->stop();
            WriteLogLine("UPD", "UPDATE WAITS FOR THE RUNNING DOWNLOAD");
        }
        return;
    }
    if (IsBusy() || !connected) return;
    SetBusyState(true);
    try {
        VersionCheckedToday = (Now() - LastVersionCheck) < 1.0;
        if (!VersionCheckedToday && sender != nullptr) {
            // The check time is recorded also when the check fails, so none follows for a day.
            struct Checked {
                Tdm& module;
                ~Checked() {
                    module.LastVersionCheck = Now();
                    module.VersionCheckedToday = true;
                }
            } checked{*this};
            std::string version;
            if (CheckNewVersion(version)) {
                QWidget* options = windows_ != nullptr ? windows_->OptionsWindow() : nullptr;
                auto* button = options != nullptr ? options->findChild<QPushButton*>(QStringLiteral("btNewUpdate")) : nullptr;
                auto* panel = options != nullptr ? options->findChild<QWidget*>(QStringLiteral("pnNewUpdate")) : nullptr;
                if (button != nullptr)
                    button->setText(QString::fromStdString(FormatMessageText(*this, msg::NewVersion, version)));
                if (panel != nullptr) panel->setVisible(true);
            }
        }
        if (PlugginMan != nullptr) PlugginMan->UpdateAllPlugins();
    } catch (...) {
        SetBusyState(false);
        throw;
    }
    SetBusyState(false);
}

bool Tdm::CheckNewVersion(std::string& version) {
    version.clear();
    const std::string code = PlugginMan != nullptr ? PlugginMan->SelectedCode : std::string();
    const std::string suffix =
        Format(UnscrambleLiteral(kVersionQuery), QueryValue(code), QueryValue(GetMessageText(msg::LanguageName)));
    const std::unique_ptr<TStringList> lines = InetDownloadLines(ServiceUrl(suffix));
    if (lines == nullptr || lines->Count() == 0) return false;
    TMemIniFile ini;
    ini.SetStrings(*lines);
    version = ini.ReadString("VEMRA", "VERSION", "");
    return VersionToInt(ProgramVersion) < VersionToInt(version);
}

// ---- one download attempt ----

std::uint8_t Tdm::DownloadRatePage(const std::string& address) {
    THTMLConverterPlugInn* source = PlugginMan != nullptr ? PlugginMan->WorkingPlugin() : nullptr;
    if (source == nullptr) return ratecode::NoDate;
    DownloadedPageFile = source->GetPluginValue(pvDataFolder) + "/Data.txt";
    try {
        try {
            if (!InetDownloadToFile(address, DownloadedPageFile)) {
                DownloadFailure = TDownloadFailure::FromLastError(InetLastError());
                return ratecode::NotDownloaded;
            }
        } catch (const EInetWriteError& error) {
            // A full disk or a folder that cannot be written is no page without a date.
            DownloadFailure = TDownloadFailure::FromWriteError(error);
            return ratecode::NotDownloaded;
        }
        pageStatus_ = InetLastStatus();
        if (!source->PreCleanPluginText(DownloadedPageFile)) return ratecode::NotAPage;
        source->LoadHtmlPage(DownloadedPageFile);
        DownloadedPageDate = source->GetPageDate();
        if (DownloadedPageDate == 0) return ratecode::NoDate;
    } catch (...) {
        // A fault leaves the page undated, which the attempt reports as code 2.
    }
    return 0;
}

std::uint8_t Tdm::DownloadRates(TDateTime date) {
    DatedRateFile.clear();
    DownloadedPageDate = 0;
    DownloadFailure = {};
    pageStatus_ = 0;
    THTMLConverterPlugInn* source = PlugginMan != nullptr ? PlugginMan->WorkingPlugin() : nullptr;
    if (source == nullptr || !source->LoadPluginLibrary()) return ratecode::NoLibrary;
    // Held while the page downloads: a window that opens and unloads the library meanwhile
    // leaves it to this attempt.
    source->HoldLibrary();
    struct Unload {
        THTMLConverterPlugInn& source;
        ~Unload() {
            source.ReleaseLibrary();
            source.UnloadPluginLibrary();
        }
    } unload{*source};
    std::uint8_t code = ratecode::NoAddress;
    const std::string address = Trim(source->ComposeQueryUrl(1, date));
    if (!address.empty()) code = DownloadRatePage(address);
    if (code == 0) {
        DatedRateFile = source->GetPluginDataFileName(DownloadedPageDate);
        if (DownloadedPageDate <= 0)
            code = ratecode::NoDate;
        else if (FileExists(DatedRateFile))
            code = ratecode::DayThere;
        else
            code = static_cast<std::uint8_t>(source->ExtractPageRates(DownloadedPageDate));
    }
    // Any answer is stored and read as the page, a server's error page too (some servers send the
    // page with an odd status): when it gives neither a day nor rates, the server's error is what
    // happened, not a page without them.
    const bool errorStatus = pageStatus_ != 0 && (pageStatus_ < 200 || pageStatus_ > 299);
    if (errorStatus && (code == ratecode::NoDate || code == ratecode::NothingRead || code == ratecode::NotAPage))
        DownloadFailure = TDownloadFailure::FromStatus(pageStatus_);
    return code;
}

void Tdm::SetDatedRateFile(const std::string& fileName) { DatedRateFile = fileName; }

void Tdm::LoadWaitingRates() {
    if (waitingRates_.empty() || windows_ == nullptr || windows_->MainWindowMode() != 0) return;
    const std::string file = std::exchange(waitingRates_, std::string());
    THTMLConverterPlugInn* source = PlugginMan != nullptr ? PlugginMan->CurrentPlugin() : nullptr;
    TCurrencyConverter* converter = windows_->RateConverter();
    if (source == nullptr || converter == nullptr || !FileExists(file)) return;
    // Run from the balloon's timer or a close button, which cannot carry a fault: told here.
    try {
        // A day the user applied since, or another source chosen, is the source's last file now.
        if (PlugginMan->LastRateFile(*source) != file) return;
        TRateFileHeader header;
        ReadRateFileHeader(file, header);
        if (!DayReplacesRates(*converter, header, source->Code)) return;
        WriteLogLine("UPD", Format("%s : %s", source->Code, "UPDATED : " + file));
        if (LoadRateFile(converter->Currencies(), file)) windows_->ShowLoadedRates();
    } catch (const std::exception& error) {
        ShowMessageText(error.what());
    }
}

// ---- its outcome ----

void Tdm::ProcessRateUpdate(std::uint8_t code, bool isSelected, bool quiet) {
    THTMLConverterPlugInn* source = PlugginMan != nullptr ? PlugginMan->WorkingPlugin() : nullptr;
    if (source == nullptr) return;
    // The user may have chosen another source while the download waited.
    isSelected = isSelected && source == PlugginMan->CurrentPlugin();
    const std::string& sourceCode = source->Code;
    auto logResult = [&](const std::string& text) { WriteLogLine("UPD", Format("%s : %s", sourceCode, text)); };
    switch (code) {
        case 1: {
            // A library that is there but that others can change is named as refused, not missing.
            const std::string refused = source->RefusedLibrary();
            if (!refused.empty()) {
                WriteLogLine("UPD", "LIBRARY REFUSED, OTHERS CAN CHANGE IT: " + refused);
                if (!quiet) ShowMessageText(LibraryRefusedText(this, refused));
                break;
            }
            const std::string library = source->PluginLibraryPath();
            WriteLogLine("UPD", "ERROR LOADING: " + library);
            if (!quiet) ShowMessageText(FormatMessageText(*this, msg::SourceMissing, library));
            break;
        }
        // A server's error page is told as the server's error, with its status.
        case ratecode::NoDate:
            logResult(DownloadFailure.Fault != TDownloadFault::None ? DownloadFailure.LogText() : "ERROR PARSING DATE");
            break;
        case ratecode::NothingRead:
            if (DownloadFailure.Fault != TDownloadFault::None) logResult(DownloadFailure.LogText());
            break;
        case ratecode::NotAPage:
            logResult(DownloadFailure.Fault != TDownloadFault::None ? DownloadFailure.LogText() : "ERROR PARSING HTML");
            break;
        case ratecode::NotDownloaded:
            // A server that sends the page elsewhere (file://, ...) or more than a page is
            // reachable, and a page that cannot be written is no network fault: each says what
            // happened. A download abandoned because the program is quitting leaves no line.
            if (const std::string text = DownloadFailure.LogText(); !text.empty()) logResult(text);
            break;
        case ratecode::ItemsMissing: logResult("VALUE/S MISSING"); break;
        case ratecode::FileWritten: {
            // What goes wrong now is this outcome's own, not the page's.
            DownloadFailure = {};
            // Only a fresh download is filed: a day rate file that is already there stays as it is.
            const std::string fresh = source->GetPluginValue(pvDataFolder) + "/Data.vmr";
            if (!DatedRateFile.empty() && !FileExists(DatedRateFile) && FileExists(fresh)) {
                errno = 0;
                if (CopyFileTo(fresh, DatedRateFile, false)) {
                    MakeReadOnly(DatedRateFile);
                } else {
                    // A full disk or a flush that failed: the log and a hand update's box say so.
                    const int error = errno;
                    DownloadFailure = TDownloadFailure::FromWriteError(
                        ExtractFileDir(DatedRateFile), error != 0 ? std::strerror(error) : "the copy failed");
                    logResult(DownloadFailure.LogText());
                }
            }
            // A day that is not there (its copy failed, or no download left one to file) is
            // neither recorded, loaded nor announced.
            if (!FileExists(DatedRateFile)) break;

            std::string alert;
            std::int32_t missing = 0;
            std::string missingCodes;
            source->FindMissingCheckItems(DatedRateFile, missing, missingCodes);
            if (missing > 0) {
                ShowMessageText(Format("Warning: %d missing in %s.\r\nCheck log for more information.", missing,
                                       ExtractFileName(DatedRateFile)));
                alert = " \xC2\xA1" "ALERT! " + missingCodes + " MISSING";
            }

            TRateFileHeader header;
            ReadRateFileHeader(DatedRateFile, header);
            // A file without CODE still is the day's download. It does not become the source's last
            // file while a day of the selected source that the user applied during the download
            // stays: the balloon's close and the next start return to the source's last file.
            source->SetLastUpdate(DateOf(header.Date) + TimeOf(Now()));
            if (!isSelected || TDownloadOperation::MayReplaceRates()) PlugginMan->SetLastRateFile(*source, DatedRateFile);

            TCurrencyConverter* converter = windows_ != nullptr ? windows_->RateConverter() : nullptr;
            const bool replaces = isSelected && converter != nullptr && DayReplacesRates(*converter, header, sourceCode);
            // Not under the user's eyes: the day waits until neither the window nor the balloon shows.
            const bool reload = replaces && windows_->MainWindowMode() == 0;
            if (replaces) waitingRates_ = reload ? std::string() : DatedRateFile;
            const std::string notice =
                Format("%s\r\n\r\n%s", source->GetPluginValue(pvPublisher), ExtractFileName(DatedRateFile));
            if (reload) {
                logResult("UPDATED : " + DatedRateFile + alert);
                if (LoadRateFile(converter->Currencies(), DatedRateFile)) {
                    windows_->ShowLoadedRates();
                    if (!quiet) ShowNotification("*", notice);
                } else if (quiet) {
                    ShowMessageNumber(msg::RatesNotLoaded);
                }
            } else {
                logResult("NOTIFIED : " + DatedRateFile + alert);
                if (!quiet) ShowNotification("*", notice);
            }
            break;
        }
        default: break;  // 0, 3 and 8 pass silently
    }
    PlugginMan->SavePluginDefinition(*source);
    if (windows_ != nullptr) windows_->RefreshRateSourcePage();
}

}  // namespace vemra
