// The converter as the installer leaves it: started from the installation on a real X server
// with a tray host, it converts a table copied with Ctrl held in another program and pastes
// the result back into it from its balloon; it keeps its settings when another program empties
// or overwrites the settings file.
#include <gtest/gtest.h>

#include <QProcess>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "CommandChannel.h"
#include "ConverterNumbers.h"
#include "SetupTestSupport.h"
#include "platform/GlobalAtoms.h"
#include "rtl/SysUtils.h"
#include "support/ProgramWindows.h"

namespace vemra::test {
namespace {

int Shell(const std::string& command) { return std::system(command.c_str()); }

std::string Capture(const std::string& command) {
    std::string out;
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
        ::pclose(pipe);
    }
    return out;
}

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

int DistanceToRect(const Geometry& g, int x, int y) {
    const int dx = x < g.x ? g.x - x : x > g.x + g.width ? x - g.x - g.width : 0;
    const int dy = y < g.y ? g.y - y : y > g.y + g.height ? y - g.y - g.height : 0;
    return dx + dy;
}

// The visible window of the process nearest to the mouse at (x, y): the balloon shows there
// (the tray icon is too small to count).
bool BalloonNear(qint64 pid, int x, int y, Geometry& found) {
    std::istringstream ids(Capture("xdotool search --onlyvisible --pid " + std::to_string(pid) + " 2>/dev/null"));
    bool any = false;
    for (std::string id; ids >> id;) {
        Geometry g;
        std::istringstream shell(Capture("xdotool getwindowgeometry --shell " + id));
        for (std::string line; std::getline(shell, line);) {
            const auto eq = line.find('=');
            if (eq == std::string::npos) continue;
            const std::string key = line.substr(0, eq);
            const int value = std::atoi(line.c_str() + eq + 1);
            if (key == "X") g.x = value;
            if (key == "Y") g.y = value;
            if (key == "WIDTH") g.width = value;
            if (key == "HEIGHT") g.height = value;
        }
        if (g.width > 60 && (!any || DistanceToRect(g, x, y) < DistanceToRect(found, x, y))) {
            found = g;
            any = true;
        }
    }
    return any;
}

TEST(InstalledConverterX11, StartsFromTheInstallationAndConvertsACopyMadeWithCtrl) {
    SetupHome home;
    ASSERT_TRUE(home.InstallUnattended(home.home / "Plug"));
    home.window.reset();

    QProcess converter;
    converter.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    converter.start(QString::fromStdString(home.home / ".local/opt/Vemra/vemra"), {});
    ASSERT_TRUE(converter.waitForStarted(5000));
    // Ready: it takes commands, and its splash window has come and gone.
    ASSERT_TRUE(WaitUntil([] { return ui::CommandServerAnswers(QString::fromLatin1(CommandWindowClass)); }, 20000))
        << "the converter does not take commands";
    EXPECT_NE(platform::GlobalFindAtom("JustOneVemraApp"), 0);
    const qint64 pid = converter.processId();
    ASSERT_TRUE(WaitUntil([pid] { return ShowsSplash(pid); }, 20000)) << "no splash window";
    ASSERT_TRUE(WaitUntil([pid] { return !ShowsSplash(pid); }, 20000)) << "the splash window stays";
    ASSERT_EQ(converter.state(), QProcess::Running);

    const std::string out = home.home / "pasted.txt";
    QProcess target;
    target.start(QString::fromUtf8(VEMRA_PASTE_TARGET), {QString::fromStdString(out)});
    ASSERT_TRUE(target.waitForStarted(5000));
    ASSERT_TRUE(WaitUntil([&] { return FileExists(out + ".ready"); }));

    Shell("xdotool keyup ctrl; xdotool mousemove 400 300");
    Shell("xdotool keydown ctrl");
    const std::string copied = "10\t20\n30\t40\n";
    WriteText(home.home / "copy.txt", copied);
    ASSERT_EQ(Shell("xclip -selection clipboard -t text/plain -i " + home.home / "copy.txt"), 0);
    // Found where it stays: the same place twice in a row.
    Geometry balloon{-1, -1, 0, 0};
    ASSERT_TRUE(WaitUntil(
        [&] {
            const Geometry before = balloon;
            return BalloonNear(pid, 400, 300, balloon) && balloon.x == before.x && balloon.y == before.y &&
                   balloon.width == before.width && balloon.height == before.height;
        },
        10000))
        << "no balloon";
    Shell("xdotool mousemove " + std::to_string(balloon.x + balloon.width - 7) + " " + std::to_string(balloon.y + 8) +
          " click 1");
    ASSERT_TRUE(WaitUntil([&] { return !ReadText(out).empty(); }, 10000)) << "nothing was pasted";
    Shell("xdotool keyup ctrl");
    const std::string pasted = ReadText(out);
    EXPECT_NE(pasted, "10\t20\n30\t40");
    EXPECT_NE(pasted.find('\t'), std::string::npos) << pasted;
    EXPECT_NE(pasted.find('\n'), std::string::npos) << pasted;

    target.kill();
    target.waitForFinished(2000);
    ui::PostCommand(QString::fromLatin1(CommandWindowClass), cmd::Quit, 0);
    EXPECT_TRUE(converter.waitForFinished(10000));
}

bool MarkerExists() { return platform::GlobalFindAtom("JustOneVemraApp") != 0; }

// The visible windows of the process larger than a tray icon (a message box, the splash), or
// with large false its tray icon.
std::vector<std::string> WindowsOf(qint64 pid, bool large = true) {
    std::vector<std::string> found;
    std::istringstream ids(Capture("xdotool search --onlyvisible --pid " + std::to_string(pid) + " 2>/dev/null"));
    for (std::string id; ids >> id;) {
        Geometry g;
        std::istringstream shell(Capture("xdotool getwindowgeometry --shell " + id + " 2>/dev/null"));
        for (std::string line; std::getline(shell, line);) {
            if (line.rfind("WIDTH=", 0) == 0) g.width = std::atoi(line.c_str() + 6);
            if (line.rfind("HEIGHT=", 0) == 0) g.height = std::atoi(line.c_str() + 7);
        }
        if ((g.width > 60 && g.height > 60) == large && g.width > 0) found.push_back(id);
    }
    return found;
}

// The installed converter, started and left running; boxesBeforeMarker counts the starts whose
// message box showed before the single-instance marker (the start tells of a damaged settings
// file there), each closed with its button.
class RunningConverter {
public:
    explicit RunningConverter(const std::string& program) {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QString::fromStdString(program), {});
    }
    // Waits until it runs as the converter, closing the boxes it shows before, and shows its tray
    // icon (from then on it answers commands and SIGTERM); the boxes closed, -1 when it never ran.
    int WaitUntilRunning() {
        int boxes = 0;
        const bool running = WaitUntil(
            [&] {
                if (MarkerExists()) return true;
                const std::vector<std::string> windows = WindowsOf(process_.processId());
                // The splash comes only after the marker: a window listed while there was none yet
                // is a box of the start.
                if (MarkerExists()) return true;
                for (const std::string& id : windows) {
                    Shell("xdotool key --window " + id + " Return 2>/dev/null");
                    ++boxes;
                    WaitUntil([&] { return WindowsOf(process_.processId()).empty(); }, 5000);
                }
                return false;
            },
            30000);
        if (!running || !WaitUntil([&] { return !WindowsOf(process_.processId(), false).empty(); }, 30000)) return -1;
        return boxes;
    }
    // Ends it by command 99 (as the installer does) or by SIGTERM; true when it ended.
    bool End(bool bySignal) {
        if (bySignal)
            process_.terminate();
        else if (!WaitUntil([] { return ui::PostCommand(QString::fromLatin1(CommandWindowClass), cmd::Quit, 0, 1000); }, 30000))
            return false;
        return process_.waitForFinished(30000) && process_.exitStatus() == QProcess::NormalExit;
    }

private:
    QProcess process_;
};

std::vector<std::string> AsideCopiesOf(const std::string& file) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(ExtractFileDir(file)))
        if (entry.path().string().rfind(file + ".damaged-", 0) == 0) found.push_back(entry.path().string());
    return found;
}

TEST(InstalledConverterX11, KeepsItsSettingsWhenAnotherProgramEmptiesOrOverwritesTheSettingsFile) {
    SetupHome home;
    ASSERT_TRUE(home.InstallUnattended(home.home / "Plug"));
    home.window.reset();
    const std::string program = home.home / ".local/opt/Vemra/vemra";
    const std::string hive = home.home / "registry/user.reg";
    const std::string garbage("\x1F\x8B\x08\0 not [a hive\n\xFF", 18);
    {
        RunningConverter first(program);  // the first start makes the settings
        ASSERT_EQ(first.WaitUntilRunning(), 0);
        ASSERT_TRUE(first.End(false));
    }
    // The user's own choices, as the options window would have saved them.
    std::string text = ReadText(hive);
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"\"FormatLeft\"=\" ( \"", "\"FormatLeft\"=\"[[\""},
                                   {"\"Favorites\"=\"USD,EUR,GBP,JPY,CHF\"", "\"Favorites\"=\"JPY,CHF\""}}) {
        const std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from << " in:\n" << text;
        text.replace(at, from.size(), to);
    }
    WriteText(hive, text);

    // Emptied or overwritten while it runs: the end of the run writes every setting again.
    struct Case {
        const char* name;
        std::string text;
        bool bySignal;
    };
    for (const Case& c : {Case{"EmptiedThenCommand99", "", false}, Case{"OverwrittenThenSigterm", garbage, true}}) {
        SCOPED_TRACE(c.name);
        RunningConverter converter(program);
        ASSERT_EQ(converter.WaitUntilRunning(), 0);
        WriteText(hive, c.text);
        ASSERT_TRUE(converter.End(c.bySignal));
        const std::string saved = ReadText(hive);
        for (const char* line : {"\"FormatLeft\"=\"[[\"", "\"Favorites\"=\"JPY,CHF\"",
                                        "[HKEY_CURRENT_USER\\Software\\Vemra\\Installations]"})
            EXPECT_NE(saved.find(line), std::string::npos) << line << " in:\n" << saved;
    }
    const std::size_t asideBefore = AsideCopiesOf(hive).size();  // the overwritten file, kept at the end

    // Damaged before a start: one box tells it, the damaged copy is kept, the start runs on the
    // defaults and saves them; the next start is quiet.
    WriteText(hive, garbage);
    {
        RunningConverter converter(program);
        EXPECT_EQ(converter.WaitUntilRunning(), 1);
        const std::vector<std::string> aside = AsideCopiesOf(hive);
        ASSERT_EQ(aside.size(), asideBefore + 1);
        EXPECT_TRUE(std::any_of(aside.begin(), aside.end(), [&](const std::string& f) { return ReadText(f) == garbage; }));
        const std::string saved = ReadText(hive);
        EXPECT_NE(saved.find("\"FormatLeft\"=\" ( \""), std::string::npos) << saved;
        ASSERT_TRUE(converter.End(false));
    }
    RunningConverter quiet(program);
    EXPECT_EQ(quiet.WaitUntilRunning(), 0);
    EXPECT_TRUE(quiet.End(false));
    EXPECT_EQ(AsideCopiesOf(hive).size(), asideBefore + 1);
}

}  // namespace
}  // namespace vemra::test
