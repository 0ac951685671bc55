// A large history file from a local server: the converter's download list (offscreen, through
// the download helper, with the gauge following the bytes) against a plain libcurl download of
// the same file into the same folder. Runs alternate so that all meet the same load; prints
// the median of each and their ratio. A third time tells what of the difference is the safe
// storing of the file: the plain download written to a temporary file that is flushed to disk
// and then renamed over the target, as the program stores every download.
//
// Two rounds: the server sends as fast as the client reads (what the program itself costs
// shows), then at the pace of a real link (what the user waits for).
//
//   bench_history_download [runs, default 9] [MiB, default 20] [link Mbit/s, default 100; 0: no such round]
//
// Every download starts alike: the target is there from the run before, and no file of an
// earlier download still waits to be written to the disk (its writing would slow whichever
// download came next). The download list's time ends when its work is over and it closes:
// the pause in which it shows the full gauge (its close timer) is set to nothing here, as it
// is no part of the transfer.
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "VMRDownloadForm.h"
#include "support/HttpTestServer.h"
#include "support/TestUtils.h"

namespace {

using vemra::test::HttpResponse;
using vemra::test::HttpTestServer;
using vemra::test::TempFolder;

// Everything the programs might write goes under the scratch folder.
void UseScratchHome(const std::string& root) {
    const std::string home = root + "/home";
    for (const char* sub : {"", "/.config", "/.local/share", "/.cache", "/run", "/tmp"})
        std::filesystem::create_directories(home + sub);
    std::filesystem::permissions(home + "/run", std::filesystem::perms::owner_all);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (home + "/run").c_str(), 1);
    ::setenv("TMPDIR", (home + "/tmp").c_str(), 1);
    ::setenv("VEMRA_REGISTRY_DIR", (home + "/registry").c_str(), 1);
    ::setenv("VEMRA_SYSTEM_ROOT", (root + "/machine").c_str(), 1);
    // The local server only: no proxy.
    ::setenv("no_proxy", "127.0.0.1,localhost", 1);
    ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
}

// What the earlier downloads wrote goes to the disk now, outside the timed downloads.
void Settle(std::initializer_list<std::string> files) {
    for (const std::string& name : files) {
        const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        ::fsync(fd);
        ::close(fd);
    }
}

std::size_t WriteToFile(char* data, std::size_t size, std::size_t count, void* file) {
    return std::fwrite(data, size, count, static_cast<std::FILE*>(file)) * size;
}

// A plain libcurl easy download into the file; seconds, or -1 when it failed. stored: into a
// temporary file, flushed to disk, then renamed over the target.
double PlainDownload(const std::string& url, const std::string& target, bool stored) {
    QElapsedTimer clock;
    clock.start();
    const std::string written = stored ? target + ".part" : target;
    std::FILE* file = std::fopen(written.c_str(), "wb");
    if (file == nullptr) return -1;
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteToFile);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, file);
    const CURLcode code = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    bool closed = std::fflush(file) == 0 && (!stored || ::fsync(::fileno(file)) == 0);
    closed = std::fclose(file) == 0 && closed;
    if (stored && closed) closed = std::rename(written.c_str(), target.c_str()) == 0;
    return code == CURLE_OK && closed ? clock.nsecsElapsed() / 1e9 : -1;
}

// The download list's close timer, set to nothing as the window shows.
struct NoClosingPause : QObject {
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show)
            if (auto* window = qobject_cast<vemra::TVMRDownload*>(watched)) window->Tim->setInterval(0);
        return false;
    }
};

double ListDownload(const std::string& url, const std::string& target) {
    QElapsedTimer clock;
    clock.start();
    vemra::TStringList lines;
    lines.Add("ECB|RAR|History File|" + url + "|" + target);
    const int fetched = vemra::RunDownloadList(lines, false);
    return fetched == 1 ? clock.nsecsElapsed() / 1e9 : -1;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One round of runs against the address; false when a download failed.
bool Round(const char* name, const std::string& url, const std::string& folder, int runs, std::uint64_t size) {
    const std::string plainTarget = folder + "/plain.zip";
    const std::string storedTarget = folder + "/stored.zip";
    const std::string listTarget = folder + "/list.zip";
    std::vector<double> plain;
    std::vector<double> stored;
    std::vector<double> list;
    for (int i = 0; i < runs; ++i) {
        Settle({plainTarget, listTarget, storedTarget});
        const double p = PlainDownload(url, plainTarget, false);
        Settle({plainTarget});
        const double l = ListDownload(url, listTarget);
        Settle({listTarget});
        const double s = PlainDownload(url, storedTarget, true);
        for (const std::string& target : {plainTarget, listTarget, storedTarget}) {
            if (p < 0 || l < 0 || s < 0 || std::filesystem::file_size(target) != size) {
                std::fprintf(stderr, "%s, run %d: a download failed\n", name, i + 1);
                return false;
            }
        }
        plain.push_back(p);
        list.push_back(l);
        stored.push_back(s);
        std::printf("%s, run %d: plain libcurl %.3f s, download list %.3f s, plain libcurl stored safely %.3f s\n",
                    name, i + 1, p, l, s);
        std::fflush(stdout);
    }
    const double p = Median(plain);
    const double l = Median(list);
    const double s = Median(stored);
    std::printf("%s, %llu MiB, median of %d runs: plain libcurl %.3f s, download list %.3f s, ratio %.2f\n", name,
                static_cast<unsigned long long>(size >> 20), runs, p, l, l / p);
    std::printf("%s: plain libcurl stored safely (flushed to disk, renamed) %.3f s: download list ratio %.2f\n", name,
                s, l / s);
    std::fflush(stdout);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const std::uint64_t mebibytes = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
    const std::uint64_t megabits = argc > 3 ? std::max(0, std::atoi(argv[3])) : 100;
    TempFolder scratch("vemra-bench-history");
    UseScratchHome(scratch.path());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    NoClosingPause noPause;
    app.installEventFilter(&noPause);
    curl_global_init(CURL_GLOBAL_DEFAULT);

    HttpTestServer server;
    const std::uint64_t size = mebibytes << 20;
    server.Route("/history.zip", HttpResponse{.generatedBytes = size});
    server.Route("/link/history.zip", HttpResponse{.generatedBytes = size, .bytesPerSecond = megabits * 1000000 / 8});

    bool done = Round("unthrottled", server.Url("/history.zip"), scratch.path(), runs, size);
    if (done && megabits > 0) {
        const std::string name = "at " + std::to_string(megabits) + " Mbit/s";
        done = Round(name.c_str(), server.Url("/link/history.zip"), scratch.path(), runs, size);
    }
    curl_global_cleanup();
    return done ? 0 : 1;
}
