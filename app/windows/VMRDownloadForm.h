#pragma once
// TVMRDownload: downloads a list of files one after the other, with a gauge that counts the
// files or follows the bytes of the current file, and closes itself 250 ms after the last.

#include <QElapsedTimer>
#include <functional>
#include <string>

#include "DownloadFailure.h"
#include "VMRProgressForm.h"
#include "rtl/StringList.h"

class QTimer;

namespace vemra {

// Looks at a file that a download brought; true takes it.
using TFileCheck = std::function<bool(const std::string& file)>;

class TVMRDownload : public TVMRProgress {
    Q_OBJECT
public:
    explicit TVMRDownload(QWidget* parent = nullptr);
    ~TVMRDownload() override;

    void DoWork() override;
    // The download's progress (total < 1: size unknown, done counts blocks). It comes for
    // every kilobyte; the gauge shows it, and the window lets events in, at most once every
    // kProgressShownMs, the first at once; one held back is shown when that time has passed,
    // also when no more comes (a silent server), and at the latest when the file is done.
    void DownloadProgress(int total, int done);
    static constexpr int kProgressShownMs = 200;

    QTimer* Tim;  // 250 ms, single shot: presses Close
    TStringList Addresses;
    TStringList Files;
    int Fetched = 0;
    bool CountFiles = false;
    TDownloadFailure Failure;  // why the last file that was not fetched failed
    // When set, a file that came stays only if this takes it; one it refuses is not fetched:
    // it goes, the old copy comes back, and the failure is none of the download's own.
    TFileCheck Accept;

private:
    // Puts the progress that came since it was last shown on the gauge.
    void ShowProgress();
    QTimer* progressDue_ = nullptr;  // shows the progress held back
    int progressMaximum_ = 0;
    int progressDone_ = 0;
    bool progressWaiting_ = false;
    QElapsedTimer progressShown_;
};

// Fetches the files of the lines ("|"-separated words, empty words not counted: word 4 the
// address, word 5 the target file; missing words give empty texts); the gauge counts files
// when countFiles is set. Returns the number of files fetched; failure, when given, gets why
// the last file that was not fetched failed; accept, when given, as TVMRDownload::Accept.
int RunDownloadList(const TStringList& lines, bool countFiles, TDownloadFailure* failure = nullptr,
                    const TFileCheck& accept = {});

}  // namespace vemra
