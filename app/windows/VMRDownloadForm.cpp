#include "VMRDownloadForm.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "NetUtils.h"
#include "DownloadOperation.h"
#include "SmallWindows.h"
#include "dm.h"
#include "ZEPHStrUtils.h"
#include "rtl/SysUtils.h"

namespace vemra {

namespace {

// The target's old copy stays aside until the new one has arrived, so that a failed
// download (no network, a broken transfer) neither loses it nor leaves half a file.
class TargetBackup {
public:
    explicit TargetBackup(std::string target) : target_(std::move(target)) {
        if (!FileExists(target_)) return;
        backup_ = target_ + ".vmrold";
        DeleteFile(backup_);
        if (!RenameFile(target_, backup_)) {
            backup_.clear();
            DeleteFile(target_);
        }
    }
    // Not fetched: what a broken transfer left goes, and the old copy comes back.
    void Finish(bool fetched) {
        if (fetched) {
            if (!backup_.empty()) DeleteFile(backup_);
            return;
        }
        if (!target_.empty()) DeleteFile(target_);
        if (!backup_.empty()) RenameFile(backup_, target_);
    }

private:
    std::string target_;
    std::string backup_;
};

}  // namespace

TVMRDownload::TVMRDownload(QWidget* parent) : TVMRProgress(parent) {
    setObjectName(QStringLiteral("VMRDownload"));
    Tim = new QTimer(this);
    Tim->setObjectName(QStringLiteral("Tim"));
    Tim->setInterval(250);
    Tim->setSingleShot(true);
    connect(Tim, &QTimer::timeout, btOk, &QPushButton::click);
    progressDue_ = new QTimer(this);
    progressDue_->setSingleShot(true);
    connect(progressDue_, &QTimer::timeout, this, [this] {
        ShowProgress();
        progressShown_.start();
    });
}

TVMRDownload::~TVMRDownload() = default;

void TVMRDownload::DoWork() {
    if (Addresses.Empty()) return;
    if (CountFiles) FBar->setMaximum(Addresses.Count());
    SetGaugePosition(FBar, 0);
    Fetched = 0;
    Cancelled = false;
    // RunDownloadList's operation holds the session already; a session opened elsewhere is
    // closed here only if opened here.
    const bool ownSession = InetSession() == nullptr;
    InetOpenSession();
    for (int i = 0; i < Addresses.Count() && !Cancelled; ++i) {
        const std::string& target = Files[i];
        lbFile->setText(QString::fromStdString(ExtractFileName(target)));
        lbFile->repaint();
        TargetBackup backup(target);
        bool fetched = false;
        try {
            // The list carries history files, with their larger bounds. A server's error page
            // is no history: it must not take the place of the one the user has.
            if (CountFiles) {
                fetched = InetDownloadToFile(Addresses[i], target, nullptr, kHistoryLimits, TInetAnswers::SuccessOnly);
                if (fetched) SetGaugePosition(FBar, FBar->value() + 1);
            } else {
                SetGaugePosition(FBar, 0);
                fetched = InetDownloadToFile(Addresses[i], target,
                                             [this](int total, int done) { DownloadProgress(total, done); },
                                             kHistoryLimits, TInetAnswers::SuccessOnly);
            }
            if (!fetched) {
                Failure = TDownloadFailure::FromLastError(InetLastError());
            } else if (Accept && !Accept(target)) {
                fetched = false;
                Failure = {};
            }
        } catch (const EInetWriteError& error) {
            // A target that cannot be written is a file not fetched, for that reason.
            Failure = TDownloadFailure::FromWriteError(error);
        } catch (const std::exception& error) {
            Failure = {TDownloadFault::Other, error.what(), {}};
        }
        ShowProgress();  // where the file ended, painted below
        backup.Finish(fetched);
        if (fetched) ++Fetched;
        LetEventsRun();
    }
    if (ownSession) InetCloseSession();
    SetGaugePosition(FBar, 100);
    Tim->start();
}

void TVMRDownload::DownloadProgress(int total, int done) {
    progressMaximum_ = total < 1 ? (done / 20 + 1) * 20 : total;
    progressDone_ = done;
    progressWaiting_ = true;
    // A repaint and a turn of the event loop for each kilobyte would make a large history
    // take many times its transfer; a few times a second is what the eye follows.
    if (progressShown_.isValid() && !progressShown_.hasExpired(kProgressShownMs)) {
        if (!progressDue_->isActive())
            progressDue_->start(static_cast<int>(std::max<qint64>(0, kProgressShownMs - progressShown_.elapsed())));
        return;
    }
    progressDue_->stop();
    ShowProgress();
    LetEventsRun();
    progressShown_.start();
}

void TVMRDownload::ShowProgress() {
    if (!progressWaiting_) return;
    progressWaiting_ = false;
    if (FBar->maximum() != progressMaximum_) FBar->setMaximum(progressMaximum_);
    SetGaugePosition(FBar, progressDone_);
}

int RunDownloadList(const TStringList& lines, bool countFiles, TDownloadFailure* failure,
                    const TFileCheck& accept) {
    const TDownloadOperation operation(TDownloadKind::History);
    if (!operation.Started()) {
        if (dm != nullptr) dm->RefuseDownload();
        return 0;
    }
    std::unique_ptr<TVMRDownload> window(TVMRMsg::Create<TVMRDownload>());
    window->lbMsg->hide();
    window->CountFiles = countFiles;
    window->Accept = accept;
    TStringCutter cutter(MakeCharSet("|"));
    for (const auto& line : lines.Items()) {
        cutter.Text = line.str;
        window->Addresses.Add(cutter.Word(4));
        window->Files.Add(cutter.Word(5));
    }
    window->exec();
    if (failure != nullptr) *failure = window->Failure;
    return window->Fetched;
}

}  // namespace vemra
