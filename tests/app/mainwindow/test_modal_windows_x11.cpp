// The converter's windows under a real window manager (openbox on Xvfb, with a tray host), as
// the user meets them: what the tray opens while the modal options window is open, and the
// keyboard on the way back.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTimer>

#include <chrono>
#include <functional>
#include <thread>

#include "ConverterTestSupport.h"
#include "VMRConfigForm.h"
#include "VMRConverterForm.h"
#include "X11TestSupport.h"
#include "support/TestUtils.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace vemra::test {
namespace {

// The window the window manager has given the keyboard (_NET_ACTIVE_WINDOW); 0 when none.
WId ActiveWindow() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return 0;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    WId active = 0;
    if (XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_ACTIVE_WINDOW", False), 0,
                           1, False, XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
        data != nullptr && count == 1)
        active = static_cast<WId>(*reinterpret_cast<const Window*>(data));
    if (data != nullptr) XFree(data);
    XCloseDisplay(display);
    return active;
}

class ModalWindowsTest : public ::testing::Test, protected ConverterHome {
protected:
    ModalWindowsTest() : ConverterHome("", "vemra-modal-x11") {}
    void SetUp() override {
        ASSERT_TRUE(LayOut(VEMRA_SHIPPED_DIR)) << layoutError;
        ASSERT_EQ(Start(), 0) << shown;
    }
};

// With the options window open, the tray's Open does not show the main window under it, where
// the window manager would give it clicks and keys that the modal options window keeps from
// it: the options window stays in front with the keyboard. Esc closes the options window, and
// the main window then shows with the keyboard: what the user types lands in its input.
TEST_F(ModalWindowsTest, OpenWhileTheOptionsWindowIsOpenShowsTheMainWindowWithTheKeyboardOnceItCloses) {
    ASSERT_FALSE(window->isVisible());
    bool optionsActive = false, shownUnder = true, optionsKeptKeyboard = false, escClosed = false;
    QTimer::singleShot(0, [&] {
        if (!WaitUntil([] { return QApplication::activeModalWidget() == VMRConfig; })) return;
        optionsActive = WaitUntil([] { return ActiveWindow() == VMRConfig->winId(); });
        window->mniOpen->trigger();
        WaitUntil([] { return false; }, 300);  // what the window manager makes of it
        shownUnder = window->isVisible();
        optionsKeptKeyboard = ActiveWindow() == VMRConfig->winId();
        RunTool("xdotool", {"key", "Escape"});
        escClosed = WaitUntil([] { return !VMRConfig->isVisible(); }, 3000);
        if (!escClosed) VMRConfig->hide();
    });
    window->btShowConfigClick(window->mniConfig);
    ASSERT_TRUE(optionsActive) << "the options window never took the keyboard";
    EXPECT_FALSE(shownUnder) << "the main window shows under the modal options window";
    EXPECT_TRUE(optionsKeptKeyboard);
    EXPECT_TRUE(escClosed) << "Esc does not close the options window";

    ASSERT_TRUE(WaitUntil([this] { return window->isVisible() && ActiveWindow() == window->winId(); }))
        << "the main window has not come with the keyboard";
    EXPECT_EQ(window->WindowMode, 2);
    RunTool("xdotool", {"type", "--delay", "20", "12"});
    EXPECT_TRUE(WaitUntil([this] { return window->MEINNMemo->toPlainText() == QStringLiteral("12"); }))
        << window->MEINNMemo->toPlainText().toStdString();
    EXPECT_TRUE(window->isVisible()) << "the release of the Esc that closed the options window hid it";
}

}  // namespace
}  // namespace vemra::test
