#pragma once
// Another program's windows as the user sees them on the X server (through xdotool): the names
// and sizes of those it shows. A started converter shows its splash window, named "Vemra" in
// every language, for its first two seconds; a test that counts or looks for the program's
// windows waits until it has come and gone. The result balloon is named "vemra".

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace vemra::test {

struct ShownWindow {
    std::string id;
    std::string name;
    int width = 0;
    int height = 0;
};

// The visible windows of the process; one that goes while it is looked at is left out.
inline std::vector<ShownWindow> ShownWindowsOf(long long pid) {
    const std::string command = "for w in $(xdotool search --onlyvisible --pid " + std::to_string(pid) +
                                " 2>/dev/null); do unset WIDTH HEIGHT; eval $(xdotool getwindowgeometry --shell $w "
                                "2>/dev/null); name=$(xdotool getwindowname $w 2>/dev/null) && [ -n \"$WIDTH\" ] && "
                                "echo \"$w $WIDTH $HEIGHT $name\"; done";
    std::string out;
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
        ::pclose(pipe);
    }
    std::vector<ShownWindow> windows;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        ShownWindow window;
        if (!(fields >> window.id >> window.width >> window.height)) continue;
        std::getline(fields >> std::ws, window.name);
        windows.push_back(window);
    }
    return windows;
}

inline bool ShowsSplash(long long pid) {
    for (const ShownWindow& window : ShownWindowsOf(pid))
        if (window.name == "Vemra") return true;
    return false;
}

// The result balloon: named as the program, and larger than the tray icon, which is too.
inline bool ShowsBalloon(long long pid) {
    for (const ShownWindow& window : ShownWindowsOf(pid))
        if (window.name == "vemra" && window.width > 60) return true;
    return false;
}

}  // namespace vemra::test
