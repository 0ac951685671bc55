// Main of the tests that need a real X server: listing the tests needs no display; running
// them runs the program again under its own Xvfb (scripts/with-xvfb.sh), then on the xcb
// platform. The first run waits for it, so that it removes the temporary home both share once
// the second one is over.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  std::vector<std::string> original(argv, argv + argc);
  testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();

  if (!std::getenv("VEMRA_UNDER_XVFB")) {
    setenv("VEMRA_UNDER_XVFB", "1", 1);
    std::vector<std::string> command{VEMRA_WITH_XVFB};
    if (VEMRA_X11_WM) command.emplace_back("--wm");
    if (VEMRA_X11_TRAY) command.emplace_back("--tray");
    command.emplace_back("--");
    command.insert(command.end(), original.begin(), original.end());
    std::vector<char*> args;
    for (auto& a : command) args.push_back(a.data());
    args.push_back(nullptr);
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
      std::perror("fork");
      return 2;
    }
    if (child == 0) {
      // Ended with this program (a test run that is stopped), which stops its X server too.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      execv(args[0], args.data());
      std::perror("with-xvfb.sh");
      _exit(2);
    }
    int status = 0;
    pid_t waited = 0;
    do {
      waited = waitpid(child, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited != child) return 2;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
