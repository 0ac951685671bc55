/*
 * Drives the download functions against a local HttpTestServer and checks what they return, what
 * they store and what they ask the server for. Each test routes canned answers on the server and
 * calls InetDownloadToFile, InetDownloadToStream, InetDownloadLines or InetGetRemoteSize. It then
 * compares the stored bytes, the progress calls, InetLastStatus or InetLastError, and the requests
 * the server saw. The NetUtilsTest fixture opens the process-wide session before each test, closes
 * it after, and keeps every output file in its temporary folder; parameterised suites built on it
 * cover size bounds, success-only answers and deadlines. RouteTableTest writes its own route
 * tables and points InetIsConnected at them through InetSetRouteTablePaths.
 */
#include "NetUtils.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "rtl/SysUtils.h"
#include "support/HttpTestServer.h"
#include "support/TestUtils.h"

namespace vemra {
namespace {

using test::BodyFraming;
using test::HttpResponse;
using test::HttpTestServer;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::StartsWith;
using Progress = std::vector<std::pair<int, int>>;

class NetUtilsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Nothing may go through a proxy of the machine running the tests.
        setenv("no_proxy", "*", 1);
        // A failed ASSERT in SetUp ends the test before its body runs, so no test below starts
        // without an open session.
        ASSERT_TRUE(InetOpenSession());
    }
    // Several tests close the session themselves; OneSessionUntilClosedThenDownloadsFail shows
    // that a second close is accepted, so this call may follow theirs.
    void TearDown() override { InetCloseSession(); }
    // Every output file goes inside the fixture's temporary folder, so a test can list that folder
    // and see exactly what a download left behind.
    std::string File(const std::string& name) const { return (dir_ / name).string(); }
    std::vector<std::string> Methods() const {
        std::vector<std::string> out;
        // Joins method and target with one space, e.g. "HEAD /data", in the order Requests()
        // returns them, so a whole exchange can be compared with a single ElementsAre.
        for (const auto& r : server_.Requests()) out.push_back(r.method + " " + r.target);
        return out;
    }
    // Downloads with a callback that records every call.
    Progress DownloadWithProgress(const std::string& address, bool expected = true) {
        Progress calls;
        // The destination is always out.bin. The success value is checked against expected here,
        // and the recorded (total, done) pairs are returned even for a failed download, so callers
        // can see how far it got.
        EXPECT_EQ(InetDownloadToFile(address, File("out.bin"),
                                     [&](int total, int done) { calls.emplace_back(total, done); }),
                  expected);
        return calls;
    }

    HttpTestServer server_;
    test::TempFolder temp_{"vemra-net"};
    // Members are initialised in declaration order, so temp_ must stay above dir_, which reads
    // temp_.path() while being built.
    std::filesystem::path dir_ = temp_.path();
};

// Makes n bytes cycling through a to z, so every offset holds a known byte: Body(28) is the
// alphabet followed by "ab". A body cut short or shifted never compares equal to it.
std::string Body(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
    return s;
}

// An address with host and port but no scheme works for all three calls. The expected request list
// also shows that a download without a callback sends only a GET, and that the size query sends
// only a HEAD.
TEST_F(NetUtilsTest, AddressWithoutSchemeIsFetchedOverHttpAtItsPort) {
    server_.Route("/page", HttpResponse{.body = "hello"});
    TMemoryStream stream;
    EXPECT_TRUE(InetDownloadToStream(server_.HostPort("/page"), stream));
    EXPECT_EQ(stream.Bytes(), "hello");
    EXPECT_TRUE(InetDownloadToFile(server_.HostPort("/page"), File("page.html")));
    EXPECT_EQ(ReadFileBytes(File("page.html")), "hello");
    EXPECT_EQ(InetGetRemoteSize(server_.HostPort("/page")), 5);
    EXPECT_THAT(Methods(), ElementsAre("GET /page", "GET /page", "HEAD /page"));
}

// The size comes from Content-Length only when it is all digits and at most nine of them, so
// "1234567890" gives 0. Without a length, or when chunked, the answer is 0. The 404 case gives 4,
// the length of "gone", so the status plays no part.
TEST_F(NetUtilsTest, RemoteSizeComesFromAValidContentLength) {
    struct Case {
        const char* name;
        HttpResponse response;
        int expected;
    };
    const std::vector<Case> cases = {
        {"length", {.body = Body(2500)}, 2500},
        {"nine digits", {.contentLength = "123456789"}, 123456789},
        {"no length", {.body = Body(10), .framing = BodyFraming::CloseDelimited}, 0},
        {"chunked", {.body = Body(10), .framing = BodyFraming::Chunked}, 0},
        {"not a number", {.contentLength = "12ab"}, 0},
        {"ten digits", {.contentLength = "1234567890"}, 0},
        {"error page", {.status = 404, .body = "gone"}, 4},
    };
    for (const auto& c : cases) {
        // Each case replaces the one route, so every query sees that case's answer only.
        server_.Route("/size", c.response);
        EXPECT_EQ(InetGetRemoteSize(server_.Url("/size")), c.expected) << c.name;
    }
}

TEST_F(NetUtilsTest, HeadRequestAsksPastCachesForTheObjectOnly) {
    server_.Route("/dir/file.txt", HttpResponse{.body = "12345678"});
    // The address carries credentials and a query whose value holds a colon. The request target
    // checked below keeps only the path, and no Authorization header goes out.
    EXPECT_EQ(InetGetRemoteSize("http://user:secret@" + server_.HostPort("/dir/file.txt?when=10:30")), 8);
    const auto requests = server_.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "HEAD");
    EXPECT_EQ(requests[0].target, "/dir/file.txt");
    EXPECT_EQ(requests[0].Header("Cache-Control"), "no-cache");
    EXPECT_EQ(requests[0].Header("Pragma"), "no-cache");
    EXPECT_EQ(requests[0].Header("User-Agent"), "Mozilla/5.0 (Windows NT 10.0; Win64; x64)");
    EXPECT_FALSE(requests[0].HasHeader("Authorization"));
}

TEST_F(NetUtilsTest, HeadRequestFollowsNoRedirect) {
    server_.Route("/moved", HttpResponse{.status = 302, .headers = {{"Location", "/big"}}, .body = "moved"});
    server_.Route("/big", HttpResponse{.body = Body(3000)});
    // 5 is the length of the 302 answer's own body "moved", not the 3000 bytes at /big, and only
    // the HEAD for /moved reaches the server.
    EXPECT_EQ(InetGetRemoteSize(server_.Url("/moved")), 5);
    EXPECT_THAT(Methods(), ElementsAre("HEAD /moved"));
}

TEST_F(NetUtilsTest, RemoteSizeIsZeroWithoutAskingForAddressesItCannotAsk) {
    server_.Route("/", HttpResponse{.body = "root"});
    // Each of these is turned down before any connection: an ftp scheme, a host with no path after
    // it, a port above 65535, and finally any address once the session is closed. The empty
    // request list shows that nothing was sent.
    EXPECT_EQ(InetGetRemoteSize("ftp://" + server_.HostPort("/")), 0);
    EXPECT_EQ(InetGetRemoteSize(server_.HostPort("")), 0);  // no "/" after the host
    EXPECT_EQ(InetGetRemoteSize("127.0.0.1:99999/"), 0);
    InetCloseSession();
    EXPECT_EQ(InetGetRemoteSize(server_.Url("/")), 0);
    EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(NetUtilsTest, DownloadWithoutCallbackSendsNoHead) {
    server_.Route("/data", HttpResponse{.body = Body(1500)});
    EXPECT_TRUE(InetDownloadToFile(server_.Url("/data"), File("data.bin")));
    EXPECT_THAT(Methods(), ElementsAre("GET /data"));
    EXPECT_FALSE(server_.Requests()[0].HasHeader("Pragma"));
}

TEST_F(NetUtilsTest, ProgressWithKnownSizeCountsBytes) {
    server_.Route("/data", HttpResponse{.body = Body(2500)});
    // The HEAD supplies the total 2500. done grows by 1024-byte blocks to 1024, then 2048, then
    // 2500 with the last 452 bytes. One more call repeats 2500 for the read that finds the end and
    // returns nothing.
    EXPECT_THAT(DownloadWithProgress(server_.Url("/data")),
                ElementsAre(std::pair(2500, 1024), std::pair(2500, 2048), std::pair(2500, 2500),
                            std::pair(2500, 2500)));
    EXPECT_THAT(Methods(), ElementsAre("HEAD /data", "GET /data"));
    EXPECT_EQ(ReadFileBytes(File("out.bin")), Body(2500));
}

// With no total, the callback gets 0 and done counts calls instead of bytes. 2500 bytes are blocks
// of 1024, 1024 and 452 plus the empty end read, four calls; 2048 bytes give two blocks plus the
// end, three calls; an empty body gives only the end read.
TEST_F(NetUtilsTest, ProgressWithUnknownSizeCountsBlocksAndTheFinalEmptyRead) {
    struct Case {
        std::size_t size;
        BodyFraming framing;
        std::vector<int> done;
    };
    const std::vector<Case> cases = {
        {2500, BodyFraming::CloseDelimited, {1, 2, 3, 4}},
        {2500, BodyFraming::Chunked, {1, 2, 3, 4}},  // 700-byte chunks still give 1024-byte blocks
        {2048, BodyFraming::Chunked, {1, 2, 3}},
        {0, BodyFraming::CloseDelimited, {1}},
    };
    for (const auto& c : cases) {
        server_.Route("/data", HttpResponse{.body = Body(c.size), .framing = c.framing, .chunkSize = 700});
        Progress expected;
        for (int d : c.done) expected.emplace_back(0, d);
        // Printing the size names the failing case, since every case reuses the same route path.
        EXPECT_THAT(DownloadWithProgress(server_.Url("/data")), ElementsAreArray(expected)) << c.size;
        EXPECT_EQ(ReadFileBytes(File("out.bin")), Body(c.size));
    }
}

// Stored, and its status kept, so that a reader that finds no page in it can say the server's error.
TEST_F(NetUtilsTest, ErrorPageIsStoredLikeAnyAnswerWithItsStatus) {
    server_.Route("/missing", HttpResponse{.status = 404, .body = "<html>No such page</html>"});
    server_.Route("/busy", HttpResponse{.status = 503});
    EXPECT_TRUE(InetDownloadToFile(server_.Url("/missing"), File("page.html")));
    EXPECT_EQ(ReadFileBytes(File("page.html")), "<html>No such page</html>");
    // A 404 page counts as a stored answer: the call succeeds and the status is kept for
    // InetLastStatus.
    EXPECT_EQ(InetLastStatus(), 404);
    EXPECT_TRUE(InetDownloadToFile(server_.Url("/busy"), File("page.html")));
    // The 503 route has no body, so the file now reads as empty.
    EXPECT_EQ(ReadFileBytes(File("page.html")), "");
    EXPECT_EQ(InetLastStatus(), 503);
    // A download that stores nothing has no status.
    const std::string closed = "127.0.0.1:" + std::to_string(HttpTestServer::ClosedPort()) + "/page";
    EXPECT_FALSE(InetDownloadToFile(closed, File("page.html")));
    // The failed connection resets the status to 0, so a caller does not see the 503 of the call
    // before.
    EXPECT_EQ(InetLastStatus(), 0);
}

TEST_F(NetUtilsTest, RedirectsAreFollowedForDownloads) {
    server_.Route("/old", HttpResponse{.status = 302, .headers = {{"Location", "/new"}}, .body = "moved"});
    server_.Route("/new", HttpResponse{.body = "fresh"});
    EXPECT_TRUE(InetDownloadToFile(server_.Url("/old"), File("page.html")));
    EXPECT_EQ(ReadFileBytes(File("page.html")), "fresh");
    // After a 302 to /new, the stored body and the status are those of the final answer, not of
    // the redirect.
    EXPECT_EQ(InetLastStatus(), 200) << "the status of the answer stored";
}

TEST_F(NetUtilsTest, UnreachableServerLeavesTheFileUntouched) {
    WriteFileAtomic(File("keep.txt"), "old content");
    const std::string address = "127.0.0.1:" + std::to_string(HttpTestServer::ClosedPort()) + "/file";
    // No connection means no progress call at all, and the message checked below begins with "no
    // connection: ".
    EXPECT_TRUE(DownloadWithProgress(address, false).empty());
    EXPECT_FALSE(InetDownloadToFile(address, File("keep.txt")));
    EXPECT_THAT(InetLastError(), StartsWith("no connection: "));
    EXPECT_EQ(ReadFileBytes(File("keep.txt")), "old content");
}

TEST_F(NetUtilsTest, TransferBrokenOffIsAFailure) {
    // The answer promises 5000 bytes but sends 2000; every download form must take the short body
    // as a failure rather than a complete document.
    server_.Route("/cut", HttpResponse{.body = Body(2000), .contentLength = "5000"});
    EXPECT_FALSE(InetDownloadToFile(server_.Url("/cut"), File("cut.bin")));
    EXPECT_THAT(InetLastError(), StartsWith("server error: "));
    TMemoryStream stream;
    EXPECT_FALSE(InetDownloadToStream(server_.Url("/cut"), stream));
    // A failed lines download still yields a list object, only an empty one, since Empty() is
    // called on it directly.
    EXPECT_TRUE(InetDownloadLines(server_.Url("/cut"))->Empty());
}

TEST_F(NetUtilsTest, ADownloadCutOffLeavesTheOldFileWholeAndNoTemporaryFile) {
    const std::string old = "the rates of yesterday\n" + Body(3000);
    WriteFileAtomic(File("rates.txt"), old);
    // Mode 0640 is set on the old file so that the later replacement can be checked for keeping
    // it.
    ASSERT_EQ(::chmod(File("rates.txt").c_str(), 0640), 0);
    server_.Route("/cut", HttpResponse{.body = Body(6000), .contentLength = "20000"});
    EXPECT_FALSE(InetDownloadToFile(server_.Url("/cut"), File("rates.txt")));
    // The callback gets blocks before the cut, so the failure comes after writing has begun; even
    // so, out.bin must not exist afterwards.
    EXPECT_FALSE(DownloadWithProgress(server_.Url("/cut"), false).empty());  // blocks came, then the cut
    EXPECT_EQ(ReadFileBytes(File("rates.txt")), old);
    EXPECT_FALSE(std::filesystem::exists(File("out.bin")));

    // A whole document replaces the file and keeps its permission bits.
    server_.Route("/whole", HttpResponse{.body = Body(5000)});
    EXPECT_TRUE(InetDownloadToFile(server_.Url("/whole"), File("rates.txt")));
    EXPECT_EQ(ReadFileBytes(File("rates.txt")), Body(5000));
    // owner_read, owner_write and group_read together are the 0640 set above, so the replacement
    // kept the old file's mode.
    EXPECT_EQ(std::filesystem::status(File("rates.txt")).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write | std::filesystem::perms::group_read);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
    // Only rates.txt remains: neither cut download left a temporary file, and no out.bin exists.
    EXPECT_THAT(names, ElementsAre("rates.txt"));
}

// The error names the folder and gives the system's reason, also through the helper.
TEST_F(NetUtilsTest, FileThatCannotBeCreatedRaises) {
    server_.Route("/page", HttpResponse{.body = "hello"});
    try {
        InetDownloadToFile(server_.Url("/page"), File("no/such/folder/page.html"));
        // Reached only when the call returns instead of throwing, which is why its return value is
        // ignored.
        ADD_FAILURE() << "no error";
    } catch (const EInetWriteError& e) {
        // Folder holds the parent folder of the target, not the full file name; Reason holds the
        // system text for ENOENT.
        EXPECT_EQ(e.Folder, File("no/such/folder"));
        EXPECT_EQ(e.Reason, std::strerror(ENOENT));
        EXPECT_EQ(std::string(e.what()), "cannot write " + File("no/such/folder") + ": " + std::strerror(ENOENT));
    }
    EXPECT_TRUE(InetDownloadToFile(server_.Url("/page"), File("page.html")));  // the session still works
}

// No file at all is a file that cannot be made: nothing is asked for, and nothing is written in
// the current folder either.
TEST_F(NetUtilsTest, AnEmptyFileNameRaisesWithoutARequest) {
    server_.Route("/page", HttpResponse{.body = "hello"});
    const std::filesystem::path current = std::filesystem::current_path();
    // The current folder is switched to the test's folder, so anything written relative to "."
    // would show up in the listing checked below. It is switched back before that check.
    std::filesystem::current_path(dir_);
    try {
        InetDownloadToFile(server_.Url("/page"), "");
        ADD_FAILURE() << "no error";
    } catch (const EInetWriteError& e) {
        // An empty file name is reported against the folder ".".
        EXPECT_EQ(e.Folder, ".");
        EXPECT_EQ(e.Reason, std::strerror(ENOENT));
    }
    std::filesystem::current_path(current);
    EXPECT_TRUE(server_.Requests().empty());
    EXPECT_THAT(test::FolderEntries(temp_.path()), ElementsAre());
}

TEST_F(NetUtilsTest, OneSessionUntilClosedThenDownloadsFail) {
    server_.Route("/page", HttpResponse{.body = "hello"});
    const TInetSessionRec* first = InetSession();
    // Opening again while a session is open succeeds and keeps the same session record rather than
    // making a second one.
    EXPECT_TRUE(InetOpenSession());
    EXPECT_EQ(InetSession(), first);

    InetCloseSession();
    EXPECT_EQ(InetSession(), nullptr);
    // A second close of an already closed session is accepted, and the session stays null.
    InetCloseSession();
    TMemoryStream stream;
    EXPECT_FALSE(InetDownloadToStream(server_.Url("/page"), stream));
    EXPECT_FALSE(InetDownloadToFile(server_.Url("/page"), File("page.html")));
    // The refused download must not create even an empty destination file.
    EXPECT_FALSE(FileExists(File("page.html")));
    EXPECT_TRUE(server_.Requests().empty());

    EXPECT_TRUE(InetOpenSession());
    EXPECT_TRUE(InetDownloadToStream(server_.Url("/page"), stream));
    EXPECT_EQ(stream.Bytes(), "hello");
}

TEST_F(NetUtilsTest, ClosingTheSessionFromTheProgressCallbackEndsTheTransfer) {
    server_.Route("/data", HttpResponse{.body = Body(50000), .framing = BodyFraming::CloseDelimited});
    int calls = 0;
    // 50000 close-delimited bytes give many blocks, so the callback runs while the transfer is
    // still going. Closing the session inside it makes the download return false.
    EXPECT_FALSE(InetDownloadToFile(server_.Url("/data"), File("out.bin"), [&](int, int) {
        ++calls;
        InetCloseSession();
    }));
    EXPECT_GE(calls, 1);
    EXPECT_EQ(InetSession(), nullptr);
    EXPECT_TRUE(InetOpenSession());
    TMemoryStream stream;
    // After reopening, the same address yields all 50000 bytes, so the ended transfer does not
    // spoil the new session.
    EXPECT_TRUE(InetDownloadToStream(server_.Url("/data"), stream));
    EXPECT_EQ(stream.Bytes().size(), 50000u);
}

TEST_F(NetUtilsTest, StreamReceivesTheDocumentAtItsPosition) {
    server_.Route("/page", HttpResponse{.body = "XYZ"});
    TMemoryStream stream;
    stream.WriteString("head:");
    // The stream is written from its current position, after the five bytes of "head:", which
    // gives "head:XYZ".
    EXPECT_TRUE(InetDownloadToStream(server_.Url("/page"), stream));
    EXPECT_EQ(stream.Bytes(), "head:XYZ");
    stream.SetPosition(2);
    // From position 2, the three bytes "ad:" are overwritten and the rest stays, giving "he" +
    // "XYZ" + "XYZ".
    EXPECT_TRUE(InetDownloadToStream(server_.Url("/page"), stream));
    EXPECT_EQ(stream.Bytes(), "heXYZXYZ");
}

TEST_F(NetUtilsTest, LinesOpenTheSessionAndSplitAtEveryLineBreak) {
    server_.Route("/list", HttpResponse{.body = "one\r\ntwo\nthree\rfour\r\n"});
    // The session is closed first to show that the lines call opens one by itself.
    InetCloseSession();
    const auto lines = InetDownloadLines(server_.HostPort("/list"));
    ASSERT_NE(lines, nullptr);
    const std::vector<std::string> items = test::Strings(*lines);
    // CRLF, LF and a lone CR each end a line, and the break after "four" does not add an empty
    // fifth line.
    EXPECT_THAT(items, ElementsAre("one", "two", "three", "four"));
    EXPECT_NE(InetSession(), nullptr);
    // An unreachable address also yields a list object, only an empty one.
    EXPECT_TRUE(InetDownloadLines("127.0.0.1:" + std::to_string(HttpTestServer::ClosedPort()) + "/x")->Empty());
}

// ---- the bounds of a download ----

std::vector<std::string> Names(const std::filesystem::path& dir) {
    // Lists the file names in a folder. Callers compare it with a single expected name, so the
    // listing order plays no part.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    return names;
}

struct HugePage {
    const char* name;
    BodyFraming framing;
};
// Names each parameter in gtest's failure output instead of printing its bytes.
void PrintTo(const HugePage& c, std::ostream* out) { *out << c.name; }

class NetUtilsSizeBoundTest : public NetUtilsTest, public ::testing::WithParamInterface<HugePage> {};

// A page declared 100 MB long is refused before its body; one without a length (or chunked)
// stops at the bound. Neither is written in full, and the old file stays.
TEST_P(NetUtilsSizeBoundTest, AHundredMegabytePageIsNotStoredAndTheOldFileStays) {
    // 100ull << 20 is 100 MiB; the parameter decides whether that length is declared, left out, or
    // sent chunked.
    server_.Route("/huge", HttpResponse{.framing = GetParam().framing, .generatedBytes = 100ull << 20});
    WriteFileAtomic(File("page.html"), "OLD");
    EXPECT_FALSE(InetDownloadToFile(server_.Url("/huge"), File("page.html")));
    EXPECT_EQ(InetLastError(), "too large");
    EXPECT_EQ(ReadFileBytes(File("page.html")), "OLD");
    EXPECT_THAT(Names(dir_), ElementsAre("page.html"));
    EXPECT_TRUE(InetDownloadLines(server_.Url("/huge"))->Empty());
    // The bound is twice kPageLimits.MaxBytes plus 8 MiB, far below the 100 MiB on offer, so a
    // reader that kept reading long after its limit fails it.
    EXPECT_LT(server_.SlowBodyBytesSent(), 2 * (kPageLimits.MaxBytes + (8 << 20))) << "reading went on past the bound";
    // A history file may be larger than a page.
    server_.Route("/history", HttpResponse{.framing = GetParam().framing, .generatedBytes = 20ull << 20});
    // The same framing with 20 MiB is accepted under kHistoryLimits, and the file holds every
    // byte.
    EXPECT_TRUE(InetDownloadToFile(server_.Url("/history"), File("history.csv"), nullptr, kHistoryLimits));
    EXPECT_EQ(std::filesystem::file_size(File("history.csv")), 20u << 20);
}

// Each case name becomes the test-name suffix, e.g.
// Framings/NetUtilsSizeBoundTest.AHundredMegabytePageIsNotStoredAndTheOldFileStays/Chunked.
INSTANTIATE_TEST_SUITE_P(Framings, NetUtilsSizeBoundTest,
                         ::testing::Values(HugePage{"DeclaredLength", BodyFraming::ContentLength},
                                           HugePage{"NoLength", BodyFraming::CloseDelimited},
                                           HugePage{"Chunked", BodyFraming::Chunked}),
                         [](const auto& test) { return std::string(test.param.name); });

// Neither implementation lets a bound of 0 mean "unbounded": no request is made.
TEST_F(NetUtilsTest, BoundsOfZeroAreRefusedWithoutARequest) {
    server_.Route("/page", HttpResponse{.body = "hello"});
    WriteFileAtomic(File("page.html"), "OLD");
    // Each pair has at least one zero: no byte bound, no deadline, or neither.
    for (const TInetLimits limits : {TInetLimits{0, 0}, TInetLimits{0, 120}, TInetLimits{1 << 20, 0}}) {
        SCOPED_TRACE(std::to_string(limits.MaxBytes) + " bytes, " + std::to_string(limits.DeadlineSeconds) + " s");
        TMemoryStream stream;
        EXPECT_FALSE(InetDownloadToStream(server_.Url("/page"), stream, limits));
        EXPECT_EQ(InetLastError(), "no bounds");
        EXPECT_EQ(stream.Size(), 0);
        EXPECT_FALSE(InetDownloadToFile(server_.Url("/page"), File("page.html"), nullptr, limits));
        EXPECT_EQ(InetLastError(), "no bounds");
        // The callback form is checked too, since with a callback a download first sends a HEAD;
        // the empty request list below shows that none went out.
        EXPECT_FALSE(InetDownloadToFile(server_.Url("/page"), File("page.html"), [](int, int) {}, limits));
        EXPECT_EQ(InetLastError(), "no bounds");
        EXPECT_TRUE(InetDownloadLines(server_.Url("/page"), limits)->Empty());
    }
    // Not one of the calls in the loop reached the server.
    EXPECT_TRUE(server_.Requests().empty());
    EXPECT_EQ(ReadFileBytes(File("page.html")), "OLD");
    EXPECT_THAT(Names(dir_), ElementsAre("page.html"));
}

// ---- downloads that take a success only ----

struct HistoryAnswer {
    const char* name;
    std::vector<std::pair<std::string, HttpResponse>> routes;  // the first is asked for
    bool withProgress;
    const char* error;  // InetLastError after it; "" when the answer is taken
};
void PrintTo(const HistoryAnswer& c, std::ostream* out) { *out << c.name; }

class NetUtilsSuccessOnlyTest : public NetUtilsTest, public ::testing::WithParamInterface<HistoryAnswer> {};

// An answer that is not a success, also the one a redirect ends at and one without a body,
// writes nothing: the old file stays as it was and no temporary file is left.
TEST_P(NetUtilsSuccessOnlyTest, AnErrorAnswerLeavesTheOldFileAndSaysItsStatus) {
    const HistoryAnswer& c = GetParam();
    for (const auto& [path, response] : c.routes) server_.Route(path, response);
    WriteFileAtomic(File("history.csv"), "the old history");
    Progress calls;
    TInetProgress progress;
    // Without progress the callable stays empty, so the same call covers downloads with and
    // without a callback.
    if (c.withProgress) progress = [&](int total, int done) { calls.emplace_back(total, done); };
    // An empty error text marks the cases whose answer must be stored.
    const bool taken = *c.error == 0;
    EXPECT_EQ(InetDownloadToFile(server_.Url(c.routes.front().first), File("history.csv"), progress, kHistoryLimits,
                                 TInetAnswers::SuccessOnly),
              taken);
    EXPECT_EQ(InetLastError(), c.error);
    EXPECT_EQ(ReadFileBytes(File("history.csv")), taken ? "the new history" : "the old history");
    EXPECT_THAT(Names(dir_), ElementsAre("history.csv"));
    // Progress is reported only for an answer that is taken: the refused 500 with 3000 bytes of
    // body produces no call even with a callback.
    EXPECT_EQ(calls.empty(), !c.withProgress || !taken);
}

// 203 counts as a success and is stored. A 300 without Location, and a redirect ending at a 404,
// are both refused with the final status in the message.
INSTANTIATE_TEST_SUITE_P(
    Answers, NetUtilsSuccessOnlyTest,
    ::testing::Values(
        HistoryAnswer{"NotFound", {{"/h", {.status = 404, .body = "<html>No such file</html>"}}}, false, "server error: HTTP 404"},
        HistoryAnswer{"ServerFaultWithProgress", {{"/h", {.status = 500, .body = Body(3000)}}}, true, "server error: HTTP 500"},
        HistoryAnswer{"NotFoundWithoutABody", {{"/h", {.status = 404}}}, false, "server error: HTTP 404"},
        HistoryAnswer{"RedirectToNotFound",
                      {{"/h", {.status = 302, .headers = {{"Location", "/gone"}}, .body = "moved"}},
                       {"/gone", {.status = 404, .body = "gone"}}},
                      false, "server error: HTTP 404"},
        HistoryAnswer{"RedirectWithoutALocation", {{"/h", {.status = 300, .body = "choose"}}}, false, "server error: HTTP 300"},
        HistoryAnswer{"RedirectToTheHistory",
                      {{"/h", {.status = 301, .headers = {{"Location", "/new"}}, .body = "moved"}},
                       {"/new", {.body = "the new history"}}},
                      true, ""},
        HistoryAnswer{"NonAuthoritative", {{"/h", {.status = 203, .body = "the new history"}}}, false, ""}),
    [](const auto& test) { return std::string(test.param.name); });

struct SlowServer {
    const char* name;
    HttpResponse response;
};
void PrintTo(const SlowServer& c, std::ostream* out) { *out << c.name; }

class NetUtilsDeadlineTest : public NetUtilsTest, public ::testing::WithParamInterface<SlowServer> {
protected:
    void TearDown() override {
        // Unset before the base TearDown so that later tests get the default deadline.
        unsetenv(kDeadlineVariable);
        NetUtilsTest::TearDown();
    }
};

// The stall limit alone lets a server that sends a byte now and then hold a download for
// ever; the deadline (shortened here through the environment) ends it.
TEST_P(NetUtilsDeadlineTest, ASlowServerEndsAtTheDeadlineAndTheOldFileStays) {
    // Two seconds instead of the default keeps the run short; the time taken must fall between 1.5
    // s and 15 s.
    setenv(kDeadlineVariable, "2", 1);
    server_.Route("/slow", GetParam().response);
    WriteFileAtomic(File("page.html"), "OLD");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(InetDownloadToFile(server_.Url("/slow"), File("page.html")));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(InetLastError(), "deadline passed");
    EXPECT_GE(took, std::chrono::milliseconds(1500));
    EXPECT_LT(took, std::chrono::seconds(15));
    EXPECT_EQ(ReadFileBytes(File("page.html")), "OLD");
    EXPECT_THAT(Names(dir_), ElementsAre("page.html"));
}

// HeadThenSilence sends its headers and then waits 60 s. OneByteASecond would need 300 s for its
// body while never stalling. Only the deadline ends either of them in time.
INSTANTIATE_TEST_SUITE_P(
    Servers, NetUtilsDeadlineTest,
    ::testing::Values(SlowServer{"HeadThenSilence", HttpResponse{.body = "x", .silenceAfterHead = std::chrono::seconds(60)}},
                      SlowServer{"OneByteASecond", HttpResponse{.body = Body(300), .byteInterval = std::chrono::seconds(1)}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(NetDeadline, TheEnvironmentOnlyShortensTheDeadline) {
    // Against a base of 120: a whole number below it is taken, 0 and -3 become 1, 999 cannot raise
    // it, and empty text or "7s" leaves 120.
    const std::pair<const char*, int> cases[] = {{"", 120}, {"5", 5}, {"0", 1}, {"-3", 1}, {"999", 120}, {"7s", 120}};
    for (const auto& [text, expected] : cases) {
        setenv(kDeadlineVariable, text, 1);
        EXPECT_EQ(InetEffectiveDeadline(120), expected) << '"' << text << '"';
    }
    unsetenv(kDeadlineVariable);
    // With the variable unset, the base passes through unchanged.
    EXPECT_EQ(InetEffectiveDeadline(120), 120);
}

TEST_F(NetUtilsTest, ARedirectToAnotherSchemeIsRefusedAndSaysSo) {
    server_.Route("/moved", HttpResponse{.status = 302, .headers = {{"Location", "file:///etc/hostname"}}, .body = "m"});
    EXPECT_FALSE(InetDownloadToFile(server_.Url("/moved"), File("page.html")));
    // The redirect names a file: address; it is not followed, and no file is created.
    EXPECT_THAT(InetLastError(), ::testing::StartsWith("redirect refused"));
    EXPECT_FALSE(FileExists(File("page.html")));
    server_.Route("/page", HttpResponse{.body = "fine"});
    EXPECT_TRUE(InetDownloadToFile(server_.Url("/page"), File("page.html")));
    // The next good download clears the message that the refusal left.
    EXPECT_EQ(InetLastError(), "");
}

class RouteTableTest : public ::testing::Test {
protected:
    // Empty paths undo the override, so the next test does not read this test's tables.
    void TearDown() override { InetSetRouteTablePaths("", ""); }
    bool ConnectedWith(const std::string& ipv4, const std::string& ipv6) {
        WriteFileAtomic((dir_ / "route").string(), ipv4);
        WriteFileAtomic((dir_ / "ipv6_route").string(), ipv6);
        // Both tables are written before they are pointed at, so each call sees exactly the two
        // texts given.
        InetSetRouteTablePaths((dir_ / "route").string(), (dir_ / "ipv6_route").string());
        return InetIsConnected();
    }
    test::TempFolder temp_{"vemra-routes"};
    std::filesystem::path dir_ = temp_.path();
};

// The heading row of an IPv4 table. Every case starts with it, and a file holding only this row
// has no routes.
constexpr const char* Ipv4Heading =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
// Three IPv6 rows that the cases below treat as no connection, whether alone or with other rows
// that do not count.
constexpr const char* Ipv6LinkLocalOnly =
    "fe800000000000000000000000000000 40 00000000000000000000000000000000 00 "
    "00000000000000000000000000000000 00000100 00000001 00000000 00000001     eth0\n"
    "ff000000000000000000000000000000 08 00000000000000000000000000000000 00 "
    "00000000000000000000000000000000 00000100 00000003 00000000 00000001     eth0\n"
    "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
    "00000000000000000000000000000000 ffffffff 00000001 00000000 00200200       lo\n";

TEST_F(RouteTableTest, ConnectedWhenARouteLeavesThroughARealInterface) {
    const std::string defaultRoute = "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n";
    const std::string lanRoute = "eth0\t0001A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n";
    const std::string loopback = "lo\t0000007F\t00000000\t0001\t0\t0\t0\t000000FF\t0\t0\t0\n";
    const std::string downRoute = "eth0\t00000000\t0101A8C0\t0002\t0\t0\t100\t00000000\t0\t0\t0\n";
    const std::string rejected = "eth0\t00000000\t00000000\t0201\t0\t0\t100\t00000000\t0\t0\t0\n";
    const std::string v6Default =
        "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
        "fe800000000000000000000000000001 00000400 00000001 00000000 00000003     wlan0\n";
    const std::string v6Global =
        "20010db8000000000000000000000000 40 00000000000000000000000000000000 00 "
        "00000000000000000000000000000000 00000100 00000001 00000000 00000001     eth0\n";

    // A default route or a LAN route through eth0 counts on its own, with an empty IPv6 table.
    EXPECT_TRUE(ConnectedWith(Ipv4Heading + defaultRoute, ""));
    EXPECT_TRUE(ConnectedWith(Ipv4Heading + lanRoute, ""));
    // The IPv4 loopback row does not count, so the IPv6 row through wlan0 decides this case.
    EXPECT_TRUE(ConnectedWith(Ipv4Heading + loopback, std::string(Ipv6LinkLocalOnly) + v6Default));
    EXPECT_TRUE(ConnectedWith(Ipv4Heading, v6Global));

    // Neither table has a counting route here: the IPv6 rows do not count, and IPv4 holds only the
    // heading or loopback.
    EXPECT_FALSE(ConnectedWith(Ipv4Heading, Ipv6LinkLocalOnly));
    EXPECT_FALSE(ConnectedWith(Ipv4Heading + loopback, ""));
    // downRoute differs from defaultRoute only in its Flags column, and rejected differs in its
    // Gateway and Flags columns; neither counts.
    EXPECT_FALSE(ConnectedWith(Ipv4Heading + downRoute + rejected, Ipv6LinkLocalOnly));
    // An empty IPv4 file and an IPv6 file that does not parse read as not connected rather than as
    // an error.
    EXPECT_FALSE(ConnectedWith("", "garbage\n"));
}

TEST_F(RouteTableTest, MissingTablesMeanNotConnected) {
    // Neither file exists, which reads as not connected.
    InetSetRouteTablePaths((dir_ / "none").string(), (dir_ / "none6").string());
    EXPECT_FALSE(InetIsConnected());
}

}  // namespace
}  // namespace vemra
