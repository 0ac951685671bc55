/*
 * Fetches the rate source's day rate file for each listed day and lists each outcome.
 * RunOnDemandDownload starts an on-demand download operation, then runs TVMROnDemand modally. Its
 * DoWork asks an IOnDemandRates for each day's file name and download attempt. Only a written file
 * is passed on for processing, and the last failure text then decides whether the day counts as
 * fetched or failed. DataModuleRates forwards those calls to dm and the plug-in manager.
 */
#include "VMROnDemandForm.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

#include "DownloadOperation.h"
#include "PngImage.h"
#include "MessageNumbers.h"
#include "PlugginMan.h"
#include "RefusalTexts.h"
#include "SmallWindows.h"
#include "dm.h"
#include "rtl/NumParse.h"
#include "rtl/SysUtils.h"
#include "ui_VMROnDemandForm.h"

namespace vemra {

namespace {

// When dm or the working plugin is null, this gives an empty name, NotDownloaded or "", and
// processes nothing.
class DataModuleRates final : public IOnDemandRates {
public:
    std::string DayRateFileName(TDateTime day) override {
        THTMLConverterPlugInn* source = PlugginMan != nullptr ? PlugginMan->WorkingPlugin() : nullptr;
        return source != nullptr ? source->GetPluginDataFileName(day) : std::string();
    }
    std::uint8_t DownloadRates(TDateTime day) override {
        return dm != nullptr ? dm->DownloadRates(day) : ratecode::NotDownloaded;
    }
    void ProcessRateUpdate(std::uint8_t code, bool isSelected, bool quiet) override {
        if (dm != nullptr) dm->ProcessRateUpdate(code, isSelected, quiet);
    }
    std::string DownloadFailure() override { return dm != nullptr ? dm->DownloadFailure.Text(*dm) : std::string(); }
};

}  // namespace

// A function-local static: every caller shares one stateless object, built on first use.
IOnDemandRates& DataModuleOnDemandRates() {
    static DataModuleRates rates;
    return rates;
}

TVMROnDemand::TVMROnDemand(const TStringList& dates, IOnDemandRates& rates, QWidget* parent)
    : TVMRProgress(parent), rates_(rates), ui_(std::make_unique<Ui::TVMROnDemand>()) {
    InitSmallWindowResources();
    ui_->setupUi(this);
    setObjectName(QStringLiteral("VMROnDemand"));
    lvItems = ui_->lvItems;
    iml = {ui::LoadPngIcon(QStringLiteral(":/vemra/dayfailed.png")), ui::LoadPngIcon(QStringLiteral(":/vemra/dayfetched.png"))};
    Dates.Assign(dates);

    // The inherited components take this window's places.
    setFixedSize(461, 251);
    fondo->setGeometry(rect());
    lbMsg->setGeometry(144, 8, 301, 33);
    lbFile->setGeometry(16, 176, 429, 17);
    FBar->setGeometry(16, 196, 429, 16);
    btOk->setGeometry(252, 218, 89, 25);
    btKo->setGeometry(356, 218, 89, 25);
    // One gauge step per day; with no dates the maximum stays 1, because a maximum of 0 would turn
    // QProgressBar into a busy indicator.
    FBar->setMaximum(std::max(Dates.Count(), 1));
}

TVMROnDemand::~TVMROnDemand() = default;

QString TVMROnDemand::ColumnCaption() const { return lvItems->headerItem()->text(0); }
void TVMROnDemand::SetColumnCaption(const QString& caption) { lvItems->headerItem()->setText(0, caption); }

void TVMROnDemand::DoWork() {
    lvItems->setColumnWidth(0, 333);
    Cancelled = false;
    Fetched = 0;
    Failed = 0;
    NotDownloaded = 0;
    DownloadFailure.clear();
    for (int i = 0; i < Dates.Count(); ++i) {
        const TDateTime day = StrToInt(Dates[i]);
        const QString name = QString::fromStdString(ExtractFileName(rates_.DayRateFileName(day)));
        lbFile->setText(MessageText(msg::OnDemandFetching) + name);
        // Checked after the label is set but before the download, so a cancel adds no item for
        // that day.
        if (Cancelled) break;
        const std::uint8_t code = rates_.DownloadRates(day);
        // Inserted at index 0 so the newest day is on top; its fetching text is replaced below by
        // the outcome.
        auto* item = new QTreeWidgetItem(QStringList(lbFile->text()));
        lvItems->insertTopLevelItem(0, item);
        const std::string fileName = name.toStdString();
        // Only a written file is processed, as selected and quietly; the failure text is read
        // afterwards so that it also covers the filing.
        if (code == ratecode::FileWritten) rates_.ProcessRateUpdate(ratecode::FileWritten, true, true);
        // A day whose file could not be filed is not there: it failed, and says why.
        const std::string why = rates_.DownloadFailure();
        // Example: FileWritten with a filing reason counts in Failed and NotDownloaded; any other
        // code with "" counts in Failed only and adds nothing to the closing message.
        if (code != ratecode::FileWritten || !why.empty()) {
            item->setText(0, FormatMessage(msg::OnDemandDayFailed, {fileName}));
            item->setIcon(0, iml[0]);
            ++Failed;
            if (!why.empty()) {
                ++NotDownloaded;
                DownloadFailure = why;
            }
        } else {
            item->setText(0, FormatMessage(msg::OnDemandDayFetched, {fileName}));
            item->setIcon(0, iml[1]);
            ++Fetched;
        }
        // After the third of five days, the gauge stands at 3 of 5.
        SetGaugePosition(FBar, i + 1);
        FBar->repaint();
        lvItems->repaint();
        LetEventsRun();
    }
    // Only a finished run shows the summary and hides btKo, leaving btOk to close the window.
    if (!Cancelled) {
        lbFile->setText(FormatMessage(msg::OnDemandSummary, {Fetched, Failed}));
        btKo->hide();
    } else {
        lbFile->clear();
    }
    // Started by hand: the days that are not available for want of a download say why, over
    // the list that shows them.
    if (NotDownloaded > 0 && dm != nullptr)
        dm->ShowMessageText(MessageOrEnglish(dm, msg::DaysNotDownloaded, {FormatArg(NotDownloaded)}) + "\r\n" +
                            DownloadFailure);
}

void RunOnDemandDownload(const TStringList& dates) { RunOnDemandDownload(dates, DataModuleOnDemandRates()); }

void RunOnDemandDownload(const TStringList& dates, IOnDemandRates& rates) {
    // The operation opens the session and keeps the source of the days.
    const TDownloadOperation operation(TDownloadKind::OnDemand);
    // When the operation cannot start, dm is told and no window opens.
    if (!operation.Started()) {
        if (dm != nullptr) dm->RefuseDownload();
        return;
    }
    std::unique_ptr<TVMROnDemand> window(TVMRMsg::Create<TVMROnDemand>(dates, rates));
    window->exec();
}

}  // namespace vemra
