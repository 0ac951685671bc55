#pragma once
// What the tests on a real X server share: waiting on a condition while the event loop runs,
// and running another program (xdotool, xclip) as the user's other programs do.

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <thread>

namespace vemra::test {

// True once the condition holds, false when it has not within timeoutMs; events run meanwhile.
inline bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The program's exit code; -1 when it did not end within 10 s.
inline int RunTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(10000)) return -1;
    return process.exitCode();
}

}  // namespace vemra::test
