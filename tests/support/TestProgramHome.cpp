// Linked into every test program: before anything else of the program runs, it points the
// home, the XDG folders, the temporary folder, the registry store and the machine-wide folders
// at a fresh folder of its own (PointHomeAt), and removes that folder when the program ends. So
// a test that sets up no home of its own, and whatever the programs and libraries under test
// (Qt, the installer, the download helper) decide by themselves, still writes nothing of the
// user's or the machine's own, also as root. A test program started by another one keeps the
// home it inherits, which its starter removes.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include "support/TestUtils.h"

namespace vemra::test {
namespace {

class TestProgramHome {
public:
    TestProgramHome() {
        if (const char* inherited = std::getenv(kTestHomeVariable); inherited != nullptr && *inherited != 0) return;
        try {
            // A short name, as the paths of the command sockets below it are bounded (108 bytes),
            // and no "vemra" in it: the installer takes a folder that holds the word as its own.
            folder_ = std::make_unique<TempFolder>("tests");
            PointHomeAt(env_, folder_->path());
            env_.Set(kTestHomeVariable, folder_->path());
            // As the system's own: another user that a test starts a program as can pass through
            // to the folders the test gives it, and make files in the temporary folder.
            ::chmod(folder_->path().c_str(), 0711);
            ::chmod((*folder_ / "tmp").c_str(), 01777);
            owner_ = ::getpid();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "no home for the tests: %s\n", e.what());
            std::_Exit(2);
        }
    }
    ~TestProgramHome() {
        // A child forked by a test (a death test) that ends through exit() leaves it to its parent.
        if (folder_ && ::getpid() != owner_) static_cast<void>(folder_.release());
    }
    TestProgramHome(const TestProgramHome&) = delete;
    TestProgramHome& operator=(const TestProgramHome&) = delete;

private:
    std::unique_ptr<TempFolder> folder_;
    ScopedEnv env_;
    pid_t owner_ = 0;
};

// Made before the program's other static objects, removed after them.
__attribute__((init_priority(101))) TestProgramHome g_home;

}  // namespace
}  // namespace vemra::test
