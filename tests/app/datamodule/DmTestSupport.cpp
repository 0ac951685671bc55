/*
 * Gives the data module's tests one offscreen QApplication, made on first use, and a way to run
 * events until a condition holds. It can also hold an HTTP answer back until an action has run on
 * the window thread. FakeAppWindows carries the named widgets the data module looks up by name.
 * DmFixture points AppData and PubData at one temporary folder and puts the globals back
 * afterwards. App() must run before any widget exists, so FakeAppWindows and DmFixture call it
 * before making widgets or the data module.
 */
#include "DmTestSupport.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <atomic>
#include <chrono>
#include <thread>

#include "StreamedIniFile.h"
#include "StreamKeys.h"
#include "vmrconsts.h"

namespace vemra::test {

QApplication& App() {
    static int argc = 1;
    static char name[] = "vemra-tests";
    static char* argv[] = {name, nullptr};
    // The lambda runs on the first call only, and the platform variable is set before construction
    // so no display is needed. argc and argv are static because Qt keeps referring to them for the
    // application's life.
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

bool WaitFor(const std::function<bool()>& condition, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    // The condition is checked before any events run, so one that already holds returns at once.
    // Each round runs events for at most 20 ms, then delivers the deleteLater requests, so the
    // poll timers of AnswerAfter are really destroyed.
    while (!condition()) {
        if (timer.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

std::function<int()> AnswerAfter(HttpTestServer& server, const std::string& path, HttpResponse response,
                                 std::function<void()> action) {
    // Every request on the path gets the same fixed response.
    return AnswerAfter(
        server, path, [response](const HttpRequest&) { return response; }, std::move(action));
}

std::function<int()> AnswerAfter(HttpTestServer& server, const std::string& path, HttpHandler answer,
                                 std::function<void()> action) {
    // Shared by the server thread's handler and the window thread's timer, hence the atomic flags;
    // runs is counted only by the timer.
    struct Held {
        std::atomic<bool> arrived{false};
        std::atomic<bool> acted{false};
        int runs = 0;
    };
    auto held = std::make_shared<Held>();
    server.Route(path, [held, answer = std::move(answer)](const HttpRequest& request) {
        held->arrived = true;
        // Bounded: a download that never runs the action still gets its answer.
        for (int i = 0; i < 3000 && !held->acted; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return answer(request);
    });
    auto* poll = new QTimer(qApp);
    poll->setInterval(5);
    // Once the request has arrived, the timer stops and runs the action once. Only then does it
    // set acted, so the server answers after the action has returned. The timer then deletes
    // itself.
    QObject::connect(poll, &QTimer::timeout, poll, [held, action = std::move(action), poll] {
        if (!held->arrived) return;
        poll->stop();
        ++held->runs;
        action();
        held->acted = true;
        poll->deleteLater();
    });
    poll->start();
    return [held] { return held->runs; };
}

FakeAppWindows::FakeAppWindows() {
    App();
    main = std::make_unique<QWidget>();
    // The three lists are found by these object names, as is each widget named below.
    for (const char* name : {"cbDateDesambi", "cbDesambi", "cbFormat"}) {
        auto* list = new QComboBox(main.get());
        list->setObjectName(QString::fromLatin1(name));
    }
    options = std::make_unique<QWidget>();
    cbLang = new QComboBox(options.get());
    cbLang->setObjectName(QStringLiteral("cbLang"));
    auto* subs = new QComboBox(main.get());
    subs->setObjectName(QStringLiteral("cbSubs"));
    auto* message = new QLabel(main.get());
    message->setObjectName(QStringLiteral("lbMessage"));
    auto* panel = new QWidget(options.get());
    panel->setObjectName(QStringLiteral("pnNewUpdate"));
    panel->hide();
    auto* newVersion = new QPushButton(panel);
    newVersion->setObjectName(QStringLiteral("btNewUpdate"));
}

FakeAppWindows::~FakeAppWindows() = default;

DmFixture::DmFixture()
    : savedAppData_(AppData), savedPubData_(PubData), savedLanguageFile_(LanguageFileName),
      savedLanguageName_(LanguageName) {
    App();
    // The data module's home is a temporary folder too.
    PointHomeAt(env_, home_.path());
    // Both globals point at one folder, so a language file written by WriteLanguageFile is where
    // the data module reads it.
    AppData = folder.path();
    PubData = folder.path();
    LanguageFileName.clear();
    LanguageName.clear();
    dm_ = std::make_unique<Tdm>();
    dm = dm_.get();
    dm_->SetAppWindows(&windows);
}

DmFixture::~DmFixture() {
    // The data module goes first, so whatever it does while being destroyed still sees the
    // temporary folders.
    dm_.reset();
    AppData = savedAppData_;
    PubData = savedPubData_;
    LanguageFileName = savedLanguageFile_;
    LanguageName = savedLanguageName_;
}

void DmFixture::WriteLanguageFile(const std::string& name, const std::string& iniText) {
    // The language files' key index makes UpdateFile store the text enciphered, as the program
    // stores it.
    TStreamedIniFile ini(kLanguageKeyIndex, folder / name);
    ini.SetText(iniText);
    ini.UpdateFile();
}

}  // namespace vemra::test
