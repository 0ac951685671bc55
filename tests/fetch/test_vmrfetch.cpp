// The helper run as the converter runs it: bounds it cannot honour are refused before any
// request, so a size or a deadline of 0 never reaches libcurl as "no limit"; a large document
// on a fast link is reported and handed to the disk while it comes, not only at its end.

#include <fcntl.h>
#include <linux/magic.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/HttpTestServer.h"
#include "support/TestUtils.h"

extern char** environ;

namespace vemra::test {
namespace {

struct Bounds {
    const char* name;
    bool toFile;
    std::vector<std::string> rest;  // after the address (and the target)
};
void PrintTo(const Bounds& c, std::ostream* out) { *out << c.name; }

class VmrfetchTest : public ::testing::Test {
protected:
    void SetUp() override {
        env_.Set("no_proxy", "*");
        server_.Route("/page", HttpResponse{.body = "hello"});
    }
    // Starts the helper, its output going to Out() and Errors(); 0 when it could not start.
    pid_t Start(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), VEMRA_FETCH_PROGRAM);
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, (temp_ / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, (temp_ / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = 0;
        const int started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        return started == 0 ? pid : 0;
    }
    // The helper's exit code (-1 when it did not exit).
    static int Finished(pid_t pid) {
        int status = 0;
        if (pid == 0 || waitpid(pid, &status, 0) != pid) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    int Run(std::vector<std::string> arguments) { return Finished(Start(std::move(arguments))); }
    // Ends a running helper as the converter does.
    static void Stop(pid_t pid) {
        if (pid == 0) return;
        ::kill(pid, SIGTERM);
        Finished(pid);
    }
    std::string Out() const { return ReadText(temp_ / "out"); }
    // The whole lines of the output that start with the prefix, without it.
    std::vector<std::string> OutLines(const std::string& prefix) const {
        const std::string out = Out();
        std::vector<std::string> lines;
        for (std::size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1)
            if (out.compare(at, prefix.size(), prefix) == 0)
                lines.push_back(out.substr(at + prefix.size(), end - at - prefix.size()));
        return lines;
    }
    std::string Errors() const { return ReadText(temp_ / "err"); }

    HttpTestServer server_;
    TempFolder temp_{"vemra-vmrfetch"};
    ScopedEnv env_;
};

TEST_F(VmrfetchTest, ABodyWithinItsBoundsComesOnStandardOutput) {
    EXPECT_EQ(Run({"body", server_.Url("/page"), "5", "1"}), 0);
    EXPECT_EQ(Out(), "hello");
    EXPECT_EQ(Run({"body", server_.Url("/page"), "4", "1"}), 1);
    EXPECT_EQ(Errors(), "too large\n");
}

// True once the condition holds, false when it has not within the timeout.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::seconds timeout = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

constexpr std::int64_t MiB = 1 << 20;

// A large document of which the server sends the first half at once, then falls silent: the
// helper is in the middle of a transfer that a fast link gave it quickly.
HttpResponse HalfSent(std::int64_t size) {
    return HttpResponse{.contentLength = std::to_string(size),
                        .generatedBytes = static_cast<std::uint64_t>(size / 2),
                        .silenceAfterBody = std::chrono::seconds(60)};
}

struct StallCase {
    const char* name;
    std::int64_t size;  // the server sends half of it, then falls silent
};
void PrintTo(const StallCase& c, std::ostream* out) { *out << c.name; }

class VmrfetchStallTest : public VmrfetchTest, public ::testing::WithParamInterface<StallCase> {};

// While the server is silent every kilobyte that came is reported, also the last ones, which
// came too close together to go out one by one: the gauge shows where the transfer stands.
TEST_P(VmrfetchStallTest, EveryKilobyteThatCameIsReportedWhileTheServerIsSilent) {
    const std::int64_t size = GetParam().size;
    server_.Route("/history.zip", HalfSent(size));
    const pid_t helper =
        Start({"file", server_.Url("/history.zip"), temp_ / "history.zip", std::to_string(64 * MiB), "60", "progress"});
    ASSERT_NE(helper, 0);
    std::vector<std::string> reported;
    const bool caughtUp = WaitUntil([&] {
        reported = OutLines("P ");
        return !reported.empty() && std::stoll(reported.back().substr(reported.back().find(' ') + 1)) >= size / 2;
    });
    Stop(helper);
    EXPECT_TRUE(caughtUp) << reported.size() << " kilobytes reported while the server was silent";
    EXPECT_EQ(static_cast<std::int64_t>(reported.size()), size / 2 / 1024);
    // A line for every kilobyte, in order.
    for (std::size_t i = 0; i < reported.size(); ++i)
        ASSERT_EQ(reported[i], std::to_string(size) + " " + std::to_string((i + 1) * 1024)) << "line " << i;
}

INSTANTIATE_TEST_SUITE_P(, VmrfetchStallTest,
                         ::testing::Values(StallCase{"AFewKilobytes", 40 * 1024}, StallCase{"AFastLinksMegabytes", 8 * MiB}),
                         [](const auto& p) { return std::string(p.param.name); });

// The pages of a file not yet written to the disk (Linux's cachestat); nullopt when the system
// cannot tell.
std::optional<std::int64_t> UnwrittenPages(int fd) {
    struct {
        std::uint64_t offset = 0;
        std::uint64_t length = 0;  // to the end of the file
    } range;
    struct {
        std::uint64_t cached, dirty, writeback, evicted, recentlyEvicted;
    } stat{};
    constexpr long kCachestat = 451;
    if (::syscall(kCachestat, fd, &range, &stat, 0) != 0) return std::nullopt;
    return static_cast<std::int64_t>(stat.dirty);
}

// When the server falls silent, all but what came since the last hand-over (at most a MiB and a
// piece) is written or being written: the flush before the rename then has only that left.
TEST_F(VmrfetchTest, ALargeDocumentIsHandedToTheDiskWhileItComes) {
    struct statfs folder {};
    ASSERT_EQ(::statfs(temp_.path().c_str(), &folder), 0);
    if (folder.f_type == TMPFS_MAGIC || folder.f_type == RAMFS_MAGIC)
        GTEST_SKIP() << "the temporary folder is in memory";
    server_.Route("/history.zip", HalfSent(16 * MiB));
    const pid_t helper =
        Start({"file", server_.Url("/history.zip"), temp_ / "history.zip", std::to_string(64 * MiB), "60"});
    ASSERT_NE(helper, 0);
    std::vector<std::string> announced;
    struct stat file {};
    const bool halfWritten = WaitUntil([&] {
        announced = OutLines("T ");
        return !announced.empty() && ::stat(announced[0].c_str(), &file) == 0 && file.st_size >= 8 * MiB;
    });
    const int fd = halfWritten ? ::open(announced[0].c_str(), O_RDONLY | O_CLOEXEC) : -1;
    std::optional<std::int64_t> unwritten = fd >= 0 ? UnwrittenPages(fd) : std::nullopt;
    const bool cannotTell = fd >= 0 && !unwritten && errno == ENOSYS;
    const std::int64_t pagesOfTwoMiB = 2 * MiB / ::sysconf(_SC_PAGESIZE);
    const bool onDisk = unwritten && WaitUntil([&] {
                            unwritten = UnwrittenPages(fd);
                            return unwritten && *unwritten <= pagesOfTwoMiB;
                        });
    if (fd >= 0) ::close(fd);
    Stop(helper);
    if (cannotTell) GTEST_SKIP() << "the system does not tell a file's unwritten pages";
    ASSERT_TRUE(halfWritten) << Out();
    EXPECT_TRUE(onDisk) << (unwritten ? *unwritten : -1) << " pages of the first 8 MiB still wait for the disk";
    EXPECT_EQ(FolderEntries(temp_.path()), (std::vector<std::string>{"err", "out"}));
}

class VmrfetchBoundsTest : public VmrfetchTest, public ::testing::WithParamInterface<Bounds> {};

TEST_P(VmrfetchBoundsTest, IsRefusedAsWrongArgumentsWithoutARequest) {
    std::vector<std::string> arguments = {GetParam().toFile ? "file" : "body", server_.Url("/page")};
    if (GetParam().toFile) arguments.push_back(temp_ / "page.html");
    arguments.insert(arguments.end(), GetParam().rest.begin(), GetParam().rest.end());
    EXPECT_EQ(Run(arguments), 3);
    EXPECT_EQ(Out(), "");
    EXPECT_EQ(Errors().rfind("usage: vmrfetch", 0), 0u) << Errors();
    EXPECT_TRUE(server_.Requests().empty());
    EXPECT_EQ(FolderEntries(temp_.path()), (std::vector<std::string>{"err", "out"}));
}

INSTANTIATE_TEST_SUITE_P(
    Bounds, VmrfetchBoundsTest,
    ::testing::Values(Bounds{"BodyBoundsOfZero", false, {"0", "0"}}, Bounds{"BodySizeOfZero", false, {"0", "5"}},
                      Bounds{"BodyDeadlineOfZero", false, {"100", "0"}},
                      Bounds{"BodyNegativeSize", false, {"-1", "5"}},
                      Bounds{"BodySizeNotANumber", false, {"10k", "5"}},
                      Bounds{"FileBoundsOfZero", true, {"0", "0"}},
                      Bounds{"FileDeadlineOfZeroWithProgress", true, {"100", "0", "progress"}},
                      Bounds{"FileWordsInTheWrongOrder", true, {"100", "5", "success-only", "progress"}},
                      Bounds{"FileUnknownWord", true, {"100", "5", "progress", "successful"}}),
    [](const auto& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace vemra::test
