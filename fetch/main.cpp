// vmrfetch: runs one download for the converter, which starts it per request and reads its
// output without blocking its window thread; libcurl and the many libraries it brings are
// loaded here, never in the resident converter.
//
//   vmrfetch file <address> <target> <max bytes> <deadline s> [progress] [success-only]
//       the document into the target file (temporary file, then rename); on standard
//       output "T <temporary file>" once it is made and, with "progress", "P <total> <done>"
//       for every progress call (gathered: see ProgressLines), and once the file is in place
//       "S <status>", the HTTP status of the answer it holds; with "success-only" an answer
//       whose status is not 2xx is not taken (exit code 1, "server error: HTTP <status>")
//   vmrfetch body <address> <max bytes> <deadline s>
//       the document's bytes on standard output
//   vmrfetch size <address>
//       the remote size as a decimal number on standard output
//
// Exit codes: 0 done; 1 not fetched (the reason on standard error); 2 the target could not
// be written ("cannot write <folder>: <reason>" on standard error); 3 wrong arguments (also a
// bound below 1, which libcurl would take as none). SIGTERM (also sent when the parent dies)
// ends a transfer within about a second, without leaving a temporary file; one left by a kill
// is removed by the converter, which reads its name from the "T" line.

#include <pthread.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "NetFetch.h"
#include "NetUtils.h"
#include "rtl/Streams.h"
#include "rtl/SysUtils.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

void OnStop(int) { g_stop = 1; }

// Whole lines at once, so the reader never sees half of one between two writes. A failed
// write means the reader is gone; the transfer ends at the next check.
void WriteOut(std::string_view text) { vemra::WriteAllToFd(STDOUT_FILENO, text); }

// The "P" lines, one for each kilobyte, gathered and written together: a write for each would
// cost the helper and the converter more than the transfer. A line goes out at once when none
// went out for 50 ms, else with the next one after that, before any other line or at the end;
// the converter still gets every one of them, in order. On a fast link the lines also go out
// whenever 16 KiB of them wait (some 800 KiB of the document): the converter then reads them
// while the transfer runs, instead of the helper waiting at the end until it has read them all.
// When the server falls silent no next line comes, and libcurl looks in only once a second: a
// thread of its own sends the lines that wait once their 50 ms have passed, so the gauge never
// lags behind what came.
class ProgressLines {
public:
    ~ProgressLines() { Stop(); }

    // Starts the thread that sends waiting lines when no new one comes.
    void Start() {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (sender_.joinable()) return;
        stop_ = false;
        // The signals that end a transfer are the main thread's: they interrupt its waits.
        sigset_t all;
        sigset_t before;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &before);
        sender_ = std::thread([this] { SendWhenDue(); });
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    // Sends what waits and ends the thread.
    void Stop() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
            FlushLocked();
        }
        due_.notify_all();
        if (sender_.joinable()) sender_.join();
    }
    void Add(int total, int done) {
        const std::lock_guard<std::mutex> lock(mutex_);
        const bool first = pending_.empty();
        pending_ += "P " + std::to_string(total) + " " + std::to_string(done) + "\n";
        if (pending_.size() >= kBatchBytes || std::chrono::steady_clock::now() - sent_ >= kBatchTime)
            FlushLocked();
        else if (first)
            due_.notify_all();  // the thread now waits for this line's time
    }
    // Sends the waiting lines, then line, so that no line of another kind comes between them.
    void Send(std::string_view line) {
        const std::lock_guard<std::mutex> lock(mutex_);
        FlushLocked();
        WriteOut(line);
    }

private:
    void FlushLocked() {
        if (!pending_.empty()) WriteOut(pending_);
        pending_.clear();
        sent_ = std::chrono::steady_clock::now();
    }
    void SendWhenDue() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!stop_) {
            if (pending_.empty())
                due_.wait(lock);
            else if (std::chrono::steady_clock::now() - sent_ >= kBatchTime)
                FlushLocked();
            else
                due_.wait_until(lock, sent_ + kBatchTime);
        }
    }

    static constexpr std::chrono::milliseconds kBatchTime{50};
    static constexpr std::size_t kBatchBytes = 16 * 1024;  // a quarter of a pipe's usual buffer
    std::mutex mutex_;
    std::condition_variable due_;
    std::thread sender_;
    bool stop_ = false;
    std::string pending_;
    std::chrono::steady_clock::time_point sent_ = std::chrono::steady_clock::now();
};

ProgressLines g_progress;

bool Number(const char* text, long long& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtoll(text, &end, 10);
    return errno == 0 && end != text && *end == 0 && value > 0;
}

// The words after a file download's bounds, each at most once, in this order.
bool FileOptions(int count, char** words, bool& withProgress, bool& successOnly) {
    int at = 0;
    if (at < count && std::string_view(words[at]) == "progress") {
        withProgress = true;
        ++at;
    }
    if (at < count && std::string_view(words[at]) == "success-only") {
        successOnly = true;
        ++at;
    }
    return at == count;
}

int Failed() {
    std::fprintf(stderr, "%s\n", vemra::InetLastError().c_str());
    return 1;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: vmrfetch file <address> <target> <max bytes> <deadline s> [progress] [success-only]\n"
                 "       vmrfetch body <address> <max bytes> <deadline s>\n"
                 "       vmrfetch size <address>\n");
    return 3;
}

}  // namespace

int main(int argc, char* argv[]) {
    // A converter that ends (or is killed) takes its download with it.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    struct sigaction action {};
    action.sa_handler = &OnStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    vemra::InetSetCancelFlag(&g_stop);

    if (argc < 3) return Usage();
    const std::string mode = argv[1];
    const std::string address = argv[2];
    if (!vemra::InetOpenSession()) {
        std::fprintf(stderr, "no session\n");
        return 1;
    }
    try {
        long long maxBytes = 0;
        long long deadline = 0;
        if (mode == "size" && argc == 3) {
            WriteOut(std::to_string(vemra::InetGetRemoteSize(address)) + "\n");
            return 0;
        }
        if (mode == "body" && argc == 5 && Number(argv[3], maxBytes) && Number(argv[4], deadline)) {
            vemra::TMemoryStream stream;
            const vemra::TInetLimits limits{maxBytes, static_cast<int>(std::min<long long>(deadline, 1 << 20))};
            if (!vemra::InetDownloadToStream(address, stream, limits)) return Failed();
            WriteOut(stream.Bytes());
            return 0;
        }
        bool withProgress = false;
        bool successOnly = false;
        if (mode == "file" && argc >= 6 && argc <= 8 && Number(argv[4], maxBytes) && Number(argv[5], deadline) &&
            FileOptions(argc - 6, argv + 6, withProgress, successOnly)) {
            vemra::InetSetTemporaryFileNotice([](const std::string& temp) { g_progress.Send("T " + temp + "\n"); });
            vemra::TInetProgress progress;
            if (withProgress) {
                progress = [](int total, int done) { g_progress.Add(total, done); };
                g_progress.Start();
            }
            const vemra::TInetLimits limits{maxBytes, static_cast<int>(std::min<long long>(deadline, 1 << 20))};
            const bool fetched = vemra::InetDownloadToFile(
                address, argv[3], progress, limits,
                successOnly ? vemra::TInetAnswers::SuccessOnly : vemra::TInetAnswers::Any);
            g_progress.Stop();
            if (!fetched) return Failed();
            WriteOut("S " + std::to_string(vemra::InetLastStatus()) + "\n");
            return 0;
        }
    } catch (const vemra::EInOutError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 2;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return Usage();
}
