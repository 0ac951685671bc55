// A large history file from a local server: the converter's download list (offscreen, through
// the download helper, with the gauge following the bytes) against a plain libcurl download of
// the same file into the same folder. Runs alternate so that all meet the same load; prints
// the median of each and their ratio. A third time tells what of the difference is the safe
// storing of the file: the plain download written to a temporary file that is flushed to disk
// and then renamed over the target, as the program stores every download.
//
//   bench_history_download [runs, default 7] [MiB, default 20]
//
// The download list's time ends when its work is over and it closes: the pause in which it
// shows the full gauge (its close timer) is set to nothing here, as it is no part of the
// transfer.
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>

#include <curl/curl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const std::uint64_t mebibytes = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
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
    const std::string url = server.Url("/history.zip");
    const std::string plainTarget = scratch / "plain.zip";
    const std::string storedTarget = scratch / "stored.zip";
    const std::string listTarget = scratch / "list.zip";

    std::vector<double> plain;
    std::vector<double> stored;
    std::vector<double> list;
    for (int i = 0; i < runs; ++i) {
        const double p = PlainDownload(url, plainTarget, false);
        const double l = ListDownload(url, listTarget);
        const double s = PlainDownload(url, storedTarget, true);
        for (const std::string& target : {plainTarget, listTarget, storedTarget}) {
            if (p < 0 || l < 0 || s < 0 || std::filesystem::file_size(target) != size) {
                std::fprintf(stderr, "run %d: a download failed\n", i + 1);
                return 1;
            }
        }
        plain.push_back(p);
        list.push_back(l);
        stored.push_back(s);
        std::printf("run %d: plain libcurl %.3f s, download list %.3f s, plain libcurl stored safely %.3f s\n", i + 1, p,
                    l, s);
        std::fflush(stdout);
    }
    const double p = Median(plain);
    const double l = Median(list);
    const double s = Median(stored);
    std::printf("%llu MiB, median of %d runs: plain libcurl %.3f s, download list %.3f s, ratio %.2f\n",
                static_cast<unsigned long long>(mebibytes), runs, p, l, l / p);
    std::printf("plain libcurl stored safely (flushed to disk, renamed) %.3f s: download list ratio %.2f\n", s, l / s);
    curl_global_cleanup();
    return 0;
}
