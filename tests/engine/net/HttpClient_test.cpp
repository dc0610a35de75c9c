// The HTTP client against a real server on 127.0.0.1: every way a server can
// fail gives exactly one failed response on the main thread, bodies arrive
// byte for byte, limits and addresses are enforced, and shutdown drops what
// has not been delivered without waiting for a stuck server.

#include "engine/director/Director.h"
#include "engine/net/HttpClient.h"
#include "engine/net/HttpRequest.h"
#include "engine/net/HttpResponse.h"
#include "engine/scheduler/Scheduler.h"
#include "tests/engine/net/TlsTestServer.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/HttpTestServer.h"

#include <gtest/gtest.h>

#include <ostream>
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <thread>

using namespace std::chrono_literals;
using engine::HttpClient;
using engine::HttpRequest;
using engine::HttpResponse;
using engine::RefPtr;
using Failure = HttpResponse::Failure;
using testsupport::HttpTestServer;

namespace {

// What a response callback saw, kept for the test to check afterwards. The RefPtr holds the
// response beyond the callback, and calls counts deliveries so that a missing one and a repeated
// one both show.
struct Outcome {
    int calls = 0;
    bool onMainThread = false;
    HttpClient* client = nullptr;
    RefPtr<HttpResponse> response;
};

// Must be called on the main thread, whose id is captured here for comparison in the callback. The
// caller has to keep the outcome alive until delivery: the callback holds it weakly and records
// nothing once it is gone.
HttpRequest* makeRequest(const std::string& url, std::shared_ptr<Outcome> outcome)
{
    HttpRequest* request = HttpRequest::create();
    request->setUrl(url);
    std::thread::id mainThread = std::this_thread::get_id();
    // Weak: the outcome keeps the response, which keeps the request.
    std::weak_ptr<Outcome> weak = outcome;
    request->setResponseCallback([weak, mainThread](HttpClient* client, HttpResponse* response) {
        auto outcome = weak.lock();
        if (!outcome) return;
        ++outcome->calls;
        outcome->onMainThread = std::this_thread::get_id() == mainThread;
        outcome->client = client;
        outcome->response = response;
    });
    return request;
}

// Counts direct entries, hidden files and subfolders included, without descending. A folder that
// cannot be opened counts as empty.
std::size_t filesIn(const std::string& folder)
{
    std::size_t count = 0;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..") ++count;
        closedir(dir);
    }
    return count;
}

// Gives each test its own server and its own client, so limits, time-outs and request counts set
// by one test do not reach another.
class HttpClientTest : public testsupport::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // A failed ASSERT here ends SetUp and skips the test body, but TearDown still runs; client
        // is then null, which reset() accepts.
        ASSERT_TRUE(server.running());
        client = std::make_unique<HttpClient>();
    }
    void TearDown() override
    {
        client.reset();   // before the director goes
        server.stop();
        EngineTest::TearDown();
    }

    // Frames (with a short real pause so the worker gets on) until `done`;
    // the bound only keeps a broken client from hanging the run.
    bool pumpUntil(const std::function<bool()>& done)
    {
        // The condition is tested before the deadline and before the first frame, so one that
        // already holds returns true without running a frame. Responses are handed over during
        // frames, so sleeping alone would not bring them.
        auto giveUp = std::chrono::steady_clock::now() + 30s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > giveUp) return false;
            h().frame();
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    // Sends, checks nothing arrives inside send(), waits for the response,
    // then runs more frames so that a second delivery would show.
    std::shared_ptr<Outcome> fetch(HttpRequest* request, std::shared_ptr<Outcome> outcome)
    {
        client->send(request);
        // The outcome must be fresh and be the one given to makeRequest; one that already has a
        // delivery would fail here and end the wait below at once.
        EXPECT_EQ(outcome->calls, 0) << "delivered inside send()";
        EXPECT_TRUE(pumpUntil([&] { return outcome->calls > 0; })) << "no response for " << request->getUrl();
        for (int i = 0; i < 20; ++i) h().frame();
        EXPECT_EQ(outcome->calls, 1);
        EXPECT_TRUE(outcome->onMainThread);
        // The request must have left the client's books once its response is delivered, not merely
        // have called back.
        EXPECT_EQ(client->getPendingCount(), 0u);
        return outcome;
    }

    // Shorthand for a request with no headers, tag or body. The returned outcome holds the
    // response, so the test can read it after the client has let go.
    std::shared_ptr<Outcome> get(const std::string& url)
    {
        auto outcome = std::make_shared<Outcome>();
        return fetch(makeRequest(url, outcome), outcome);
    }

    HttpTestServer server;
    std::unique_ptr<HttpClient> client;
};

// Failure modes ----------------------------------------------------------------

struct FailureCase {
    const char* name;
    HttpTestServer::Route route;
    Failure failure;
    // HTTP status, or 0 when no status line arrived before the failure.
    long code;
    std::string body;   // what the callback sees
};
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class HttpClientFailureTest : public HttpClientTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(HttpClientFailureTest, GivesExactlyOneFailedResponse)
{
    const FailureCase& c = GetParam();
    // One second is far below the 60 s stalls of the slow routes, so those end by time-out. The 64
    // KiB limit is likewise far below the 4 MiB sent by the oversized routes.
    client->setTotalTimeout(1.0);
    client->setMaxBodySize(64 * 1024);
    server.setRoute("/case", c.route);

    auto outcome = get(server.url("/case"));

    ASSERT_TRUE(outcome->response);
    HttpResponse* response = outcome->response.get();
    EXPECT_FALSE(response->isSucceed());
    EXPECT_EQ(response->getFailure(), c.failure) << HttpResponse::failureName(response->getFailure()) << ": "
                                                 << response->getErrorBuffer();
    EXPECT_EQ(response->getResponseCode(), c.code);
    EXPECT_EQ(response->getResponseDataString(), c.body);
    EXPECT_FALSE(response->getErrorBuffer().empty());
    EXPECT_EQ(outcome->client, client.get());
    // Exactly one request reached the server, so a failure is not retried behind the caller's
    // back.
    EXPECT_EQ(server.requestCount("/case"), 1);
    EXPECT_GE(h().countLog("failed"), 1);
}

// Failure kind and status are independent: a transfer cut short or stalled in its body already has
// status 200. What arrived by then is kept, as with the "01234" of ten bytes in SlowInBody, while
// a body over the limit is dropped whole. The two oversized routes differ in whether the length is
// announced up front.
INSTANTIATE_TEST_SUITE_P(
    ServerModes, HttpClientFailureTest,
    ::testing::Values(
        FailureCase{"NotFound", HttpTestServer::status(404, "no such thing"), Failure::HttpStatus, 404, "no such thing"},
        FailureCase{"ServerError", HttpTestServer::status(500, "broken"), Failure::HttpStatus, 500, "broken"},
        FailureCase{"Truncated", HttpTestServer::truncated("first part", 500), Failure::Transfer, 200, "first part"},
        FailureCase{"ClosedWithoutAnswer", HttpTestServer::closeWithoutAnswer(), Failure::Transfer, 0, ""},
        FailureCase{"SlowBeforeAnswer", HttpTestServer::slowStart(60s), Failure::Timeout, 0, ""},
        FailureCase{"SlowInBody", HttpTestServer::slowBody(60s, "0123456789"), Failure::Timeout, 200, "01234"},
        FailureCase{"OversizedWithLength", HttpTestServer::oversized(4 * 1024 * 1024), Failure::BodyTooLarge, 200, ""},
        FailureCase{"OversizedChunked", HttpTestServer::oversizedChunked(4 * 1024 * 1024), Failure::BodyTooLarge, 200,
                    ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HttpClientTest, RefusedConnectionFailsOnce)
{
    // A second server is started only to obtain a port that was just in use; its address has to be
    // taken before it stops.
    HttpTestServer gone;
    std::string url = gone.url("/nothing");
    gone.stop();   // the port now refuses connections

    auto outcome = get(url);

    ASSERT_TRUE(outcome->response);
    EXPECT_EQ(outcome->response->getFailure(), Failure::Connect) << outcome->response->getErrorBuffer();
    EXPECT_EQ(outcome->response->getResponseCode(), 0);
}

// A listener whose accept queue is full and never drained: new connections
// get no answer to their SYN, so connecting hangs.
class StalledListener {
public:
    StalledListener()
    {
        // The address is zeroed, so bind gets port 0 and the system picks a free one. getsockname
        // then writes the real port back into address, which the connects below reuse.
        _fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(_fd, 0);
        ::getsockname(_fd, reinterpret_cast<sockaddr*>(&address), &length);
        _port = ntohs(address.sin_port);
        // The fillers occupy the accept queue of this listener with backlog 0. They must be
        // non-blocking: once the queue is full, a blocking connect would hang this constructor
        // itself.
        for (int i = 0; i < 8; ++i) {
            int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
            _fillers.push_back(filler);
        }
    }
    ~StalledListener()
    {
        for (int filler : _fillers) ::close(filler);
        ::close(_fd);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(_port) + "/"; }

private:
    int _fd = -1;
    int _port = 0;
    std::vector<int> _fillers;
};

TEST_F(HttpClientTest, ConnectTimeoutEndsAHangingConnect)
{
    StalledListener stalled;
    // The fixture's wait gives up after 30 s, so a response can come in time through this 0.3 s
    // limit but not through the 600 s one.
    client->setConnectTimeout(0.3);
    client->setTotalTimeout(600);   // only the connect time-out can end this in time

    auto outcome = get(stalled.url());

    ASSERT_TRUE(outcome->response);
    // A connect time-out is reported with the same kind as a time-out later in the transfer; the
    // code of 0 shows that no answer had begun.
    EXPECT_EQ(outcome->response->getFailure(), Failure::Timeout) << outcome->response->getErrorBuffer();
    EXPECT_EQ(outcome->response->getResponseCode(), 0);
}

TEST_F(HttpClientTest, RefusesAddressesOtherThanHttpAndHttpsWithoutSending)
{
    // The port of the running server is used, so an address accepted by mistake would reach it and
    // show in the request count at the end.
    std::string port = std::to_string(server.port());
    const std::vector<std::string> refused = {
        "",
        "ftp://127.0.0.1:" + port + "/file",
        "file:///etc/passwd",
        "127.0.0.1:" + port + "/no-scheme",
        "javascript:alert(1)",
        "gopher://127.0.0.1:" + port + "/",
        "http:/",
    };
    for (const std::string& url : refused) {
        SCOPED_TRACE(url);
        // Even an address refused without any network traffic is reported through the callback in
        // a later frame; get() fails if it arrives inside send().
        auto outcome = get(url);
        ASSERT_TRUE(outcome->response);
        EXPECT_EQ(outcome->response->getFailure(), Failure::InvalidUrl);
        EXPECT_TRUE(outcome->response->getResponseData().empty());
    }
    // Without a path the count covers requests to any path on the server.
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(HttpClientTest, RedirectIsFollowedOnlyToHttpAddresses)
{
    server.setRoute("/target", HttpTestServer::ok("arrived"));
    server.setRoute("/hop", HttpTestServer::redirect(server.url("/target")));
    server.setRoute("/to-file", HttpTestServer::redirect("file:///etc/passwd"));

    // Success is judged on the final hop: the body is the target's, not that of the redirect
    // answer.
    auto followed = get(server.url("/hop"));
    ASSERT_TRUE(followed->response);
    EXPECT_TRUE(followed->response->isSucceed());
    EXPECT_EQ(followed->response->getResponseDataString(), "arrived");

    auto refused = get(server.url("/to-file"));
    ASSERT_TRUE(refused->response);
    EXPECT_FALSE(refused->response->isSucceed());
    // The failure kind is left open here; what matters is that no contents of the local file
    // appear in the body. A password file normally has a "root:" line.
    EXPECT_EQ(refused->response->getResponseDataString().find("root:"), std::string::npos);
}

TEST_F(HttpClientTest, ASecureAddressIsNeverRedirectedToAPlainOne)
{
    testsupport::TempDir certificates;
    const std::string pem = certificates.file("server.pem");
    // The server's certificate file also serves as the client's CA file below. The secure
    // connection therefore succeeds, and the redirect is the one thing left to fail.
    TlsTestServer tls("IP:127.0.0.1", pem);
    ASSERT_TRUE(tls.running());
    server.setRoute("/plain", HttpTestServer::ok("in the clear"));
    tls.redirectTo(server.url("/plain"));
    client->setCaFile(pem);
    client->setTotalTimeout(10);

    auto outcome = get(tls.url("/secure"));
    ASSERT_TRUE(outcome->response);
    EXPECT_FALSE(outcome->response->isSucceed());
    // One answered request shows that the handshake passed and the redirect was really served.
    // Without this, a certificate failure would satisfy the other checks too.
    EXPECT_EQ(tls.answered(), 1);
    EXPECT_EQ(server.requestCount(), 0) << "followed to http";
    EXPECT_GE(h().countLog("failed"), 1);
}

// Text from outside (an address's parts, a stored e-mail) must not add
// header lines or a body of its own.
TEST_F(HttpClientTest, HeaderLinesWithLineBreaksFailWithoutSending)
{
    server.setRoute("/signup", HttpTestServer::ok("thanks"));
    // Three shapes: CR LF that would start another header, a double LF that would end the headers
    // and start a body, and a lone CR inside the header name.
    for (const char* line : {"X-Mail: a@b.test\r\nX-Injected: 1", "X-Mail: a@b.test\n\nbody", "X-Na\rme: v"}) {
        SCOPED_TRACE(line);
        // The log is emptied on each pass, so the count below cannot be met by the line from an
        // earlier pass.
        h().clearLog();
        auto outcome = std::make_shared<Outcome>();
        HttpRequest* request = makeRequest(server.url("/signup"), outcome);
        // The bad line comes second, after a good one, so checking only the first header would not
        // be enough.
        request->setHeaders({"Accept: text/plain", line});
        fetch(request, outcome);
        ASSERT_TRUE(outcome->response);
        EXPECT_EQ(outcome->response->getFailure(), Failure::InvalidRequest);
        EXPECT_GE(h().countLog("line break"), 1);
    }
    EXPECT_EQ(server.requestCount(), 0);
}

// An option the library will not take (here a body limit it cannot hold)
// fails the request with a log line; it never runs without the rule.
TEST_F(HttpClientTest, AnOptionTheLibraryRefusesFailsTheRequest)
{
    server.setRoute("/any", HttpTestServer::ok("body"));
    // With a 64-bit size_t this is 2^64 - 1, while curl takes the limit as a signed 64-bit number
    // that ends at 2^63 - 1.
    client->setMaxBodySize(std::numeric_limits<std::size_t>::max());
    auto outcome = get(server.url("/any"));
    ASSERT_TRUE(outcome->response);
    EXPECT_EQ(outcome->response->getFailure(), Failure::Transfer);
    // The message names the option that was refused, which a bare transfer failure would not tell.
    EXPECT_NE(outcome->response->getErrorBuffer().find("CURLOPT_MAXFILESIZE_LARGE"), std::string::npos)
        << outcome->response->getErrorBuffer();
    EXPECT_EQ(h().countLog("CURLOPT_MAXFILESIZE_LARGE"), 1);
    EXPECT_EQ(server.requestCount(), 0);
}

// Success ---------------------------------------------------------------------

TEST_F(HttpClientTest, GetDeliversFileBytesTagAndUserData)
{
    testsupport::TempDir folder;
    // 300 KiB of bytes of any value, zeros and line breaks included, so a body treated as text or
    // cut at a NUL would differ. The fixed seed gives the same bytes on each run.
    std::string bytes(300 * 1024, '\0');
    std::mt19937 random(7);
    for (char& b : bytes) b = static_cast<char>(random());
    folder.write("pictures/thumb.png", bytes);
    server.serveFolder(folder.path());

    auto outcome = std::make_shared<Outcome>();
    HttpRequest* request = makeRequest(server.url("/pictures/thumb.png"), outcome);
    // Only the address of marker matters: the same pointer must come back from the request.
    int marker = 0;
    request->setTag("GET test1");
    request->setUserData(&marker);
    request->setHeaders({"X-Toytown: yes", "Accept: image/png"});
    fetch(request, outcome);

    ASSERT_TRUE(outcome->response);
    HttpResponse* response = outcome->response.get();
    EXPECT_TRUE(response->isSucceed()) << response->getErrorBuffer();
    EXPECT_EQ(response->getFailure(), Failure::None);
    EXPECT_EQ(response->getResponseCode(), 200);
    EXPECT_TRUE(response->getErrorBuffer().empty());
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both bodies, 300 KiB of binary
    // each, when they differ.
    EXPECT_TRUE(response->getResponseDataString() == bytes) << "body differs";
    // The response leads back to the very object that was sent, not a copy, and keeps it alive for
    // these reads.
    EXPECT_EQ(response->getHttpRequest(), request);
    EXPECT_EQ(response->getHttpRequest()->getTag(), "GET test1");
    EXPECT_EQ(response->getHttpRequest()->getUserData(), &marker);

    auto received = server.requests();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "GET");
    EXPECT_EQ(received[0].header("X-Toytown"), "yes");
}

TEST_F(HttpClientTest, PostSendsBodyAndHeaders)
{
    server.setRoute("/signup", HttpTestServer::ok("thanks"));
    auto outcome = std::make_shared<Outcome>();
    HttpRequest* request = makeRequest(server.url("/signup?list=news"), outcome);
    request->setRequestType(HttpRequest::Type::POST);
    // The length is given because of the embedded NUL: 22 bytes stand before it and 3 after, 26 in
    // all. Built from the literal alone, the string would stop at 22.
    const std::string body("email=a%40b.test&zero=\0end", 26);
    request->setRequestData(body.data(), body.size());
    request->setHeaders({"Content-Type: application/x-www-form-urlencoded"});
    fetch(request, outcome);

    ASSERT_TRUE(outcome->response);
    EXPECT_TRUE(outcome->response->isSucceed()) << outcome->response->getErrorBuffer();
    EXPECT_EQ(outcome->response->getResponseDataString(), "thanks");
    auto received = server.requests();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "POST");
    // The route is set for the path alone, yet the recorded target has the query too, so the query
    // must have been sent along.
    EXPECT_EQ(received[0].target, "/signup?list=news");
    EXPECT_EQ(received[0].body, body);
    EXPECT_EQ(received[0].header("Content-Type"), "application/x-www-form-urlencoded");
}

TEST_F(HttpClientTest, ABodyLimitOfZeroMeansTheDefault)
{
    // Taken literally, a limit of zero would refuse the 2000 bytes below. The getter already
    // reports the default, so the replacement happens when the limit is set or read.
    client->setMaxBodySize(0);
    EXPECT_EQ(client->getMaxBodySize(), HttpClient::kDefaultMaxBodySize);
    server.setRoute("/some", HttpTestServer::ok(std::string(2000, 'a')));
    auto outcome = get(server.url("/some"));
    ASSERT_TRUE(outcome->response);
    EXPECT_TRUE(outcome->response->isSucceed()) << outcome->response->getErrorBuffer();
    EXPECT_EQ(outcome->response->getResponseData().size(), 2000u);
}

TEST_F(HttpClientTest, BodyLimitIsInclusive)
{
    const std::size_t limit = 1000;
    client->setMaxBodySize(limit);
    server.setRoute("/exact", HttpTestServer::ok(std::string(limit, 'a')));
    // 1000 bytes pass and 1001 fail. The body that is one byte over is dropped whole, not cut to
    // the limit.
    server.setRoute("/one-more", HttpTestServer::ok(std::string(limit + 1, 'b')));

    auto exact = get(server.url("/exact"));
    ASSERT_TRUE(exact->response);
    EXPECT_TRUE(exact->response->isSucceed()) << exact->response->getErrorBuffer();
    EXPECT_EQ(exact->response->getResponseData().size(), limit);

    auto over = get(server.url("/one-more"));
    ASSERT_TRUE(over->response);
    EXPECT_EQ(over->response->getFailure(), Failure::BodyTooLarge);
    EXPECT_TRUE(over->response->getResponseData().empty());
}

TEST_F(HttpClientTest, ManyRequestsEachDeliveredOnceToItsOwnCallback)
{
    client->setTotalTimeout(2);
    const int kRequests = 24;
    std::vector<std::shared_ptr<Outcome>> outcomes;
    for (int i = 0; i < kRequests; ++i) {
        std::string path = "/r" + std::to_string(i);
        // Indexes 3, 7, 11 and so on up to 23 fail, 6 of the 24, so failures and successes are in
        // flight together.
        if (i % 4 == 3)
            server.setRoute(path, HttpTestServer::status(503, "busy " + std::to_string(i)));
        else
            server.setRoute(path, HttpTestServer::ok("body " + std::to_string(i)));
        auto outcome = std::make_shared<Outcome>();
        HttpRequest* request = makeRequest(server.url(path), outcome);
        request->setTag(path);
        client->send(request);
        // The callbacks hold their outcomes weakly, so this vector is what keeps them alive until
        // the responses arrive.
        outcomes.push_back(outcome);
    }
    // The wait is for an empty client, not for a count of callbacks, so a lost response shows
    // below as an outcome with no calls. The extra frames give a second delivery time to show.
    ASSERT_TRUE(pumpUntil([&] { return client->getPendingCount() == 0; }));
    for (int i = 0; i < 10; ++i) h().frame();

    for (int i = 0; i < kRequests; ++i) {
        SCOPED_TRACE(i);
        const auto& outcome = outcomes[static_cast<std::size_t>(i)];
        ASSERT_EQ(outcome->calls, 1);
        // Tag, result and body all carry the index, so a response handed to another request's
        // callback would be noticed.
        EXPECT_EQ(outcome->response->getHttpRequest()->getTag(), "/r" + std::to_string(i));
        bool failing = i % 4 == 3;
        EXPECT_EQ(outcome->response->isSucceed(), !failing);
        EXPECT_EQ(outcome->response->getResponseDataString(), (failing ? "busy " : "body ") + std::to_string(i));
    }
    EXPECT_EQ(server.requestCount(), kRequests);
}

// A callback that sends again at once (as the promotion download does when
// its first address fails) gets the second response too.
TEST_F(HttpClientTest, CallbackMaySendTheNextRequest)
{
    server.setRoute("/first", HttpTestServer::status(404));
    server.setRoute("/fallback", HttpTestServer::ok("fallback document"));
    // Filled by reference from both callbacks, in the order of delivery.
    std::vector<std::string> seen;
    HttpRequest* first = HttpRequest::create();
    first->setUrl(server.url("/first"));
    std::string fallbackUrl = server.url("/fallback");
    first->setResponseCallback([&seen, fallbackUrl](HttpClient* client, HttpResponse* response) {
        seen.push_back(response->isSucceed() ? "ok" : "failed");
        HttpRequest* again = HttpRequest::create();
        again->setUrl(fallbackUrl);
        again->setResponseCallback([&seen](HttpClient*, HttpResponse* second) {
            seen.push_back(second->getResponseDataString());
        });
        // The client has to accept a new request while it is still in the middle of delivering
        // one.
        client->send(again);
    });
    client->send(first);

    ASSERT_TRUE(pumpUntil([&] { return seen.size() >= 2; }));
    for (int i = 0; i < 10; ++i) h().frame();
    EXPECT_EQ(seen, (std::vector<std::string>{"failed", "fallback document"}));
}

TEST_F(HttpClientTest, WritesNothingToDisk)
{
    testsupport::TempDir work;
    // The working directory and HOME belong to the whole process. Both point at an empty folder
    // during the transfers, so a cookie, cache or download file left in either would be counted.
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    const char* home = std::getenv("HOME");
    // Copied because setenv may overwrite the memory getenv returned. Afterwards home is only
    // tested for null, to tell an unset variable from an empty one.
    std::string oldHome = home ? home : "";
    ASSERT_EQ(chdir(work.path().c_str()), 0);
    setenv("HOME", work.path().c_str(), 1);

    server.setRoute("/doc.xml", HttpTestServer::ok("<config><timestamp>5</timestamp></config>", "application/xml"));
    auto got = get(server.url("/doc.xml"));
    auto outcome = std::make_shared<Outcome>();
    HttpRequest* post = makeRequest(server.url("/doc.xml"), outcome);
    post->setRequestType(HttpRequest::Type::POST);
    post->setRequestData("a=1", 3);
    fetch(post, outcome);

    // Restored before the first ASSERT on the results: a failing one would leave the test with the
    // process still inside a folder about to be removed.
    EXPECT_EQ(chdir(previous), 0);
    if (home)
        setenv("HOME", oldHome.c_str(), 1);
    else
        unsetenv("HOME");
    ASSERT_TRUE(got->response);
    EXPECT_TRUE(got->response->isSucceed());
    EXPECT_EQ(filesIn(work.path()), 0u);
    EXPECT_EQ(filesIn(h().dataDir().path()), 0u);
}

// The headless host waits only for requests younger than its patience.
TEST_F(HttpClientTest, PendingRequestsAreCountedByTheirAge)
{
    server.setRoute("/stuck", HttpTestServer::slowStart(600s));
    client->setTotalTimeout(600);
    auto outcome = std::make_shared<Outcome>();
    client->send(makeRequest(server.url("/stuck"), outcome));
    // Waits until the server has the request, so it is certainly in flight when its age is asked
    // for.
    ASSERT_TRUE(server.waitForRequests(1, 30s));
    EXPECT_EQ(client->getPendingCount(), 1u);
    EXPECT_EQ(client->getPendingCountYoungerThan(3600), 1u);
    // An age cannot be below zero, so a patience of zero or less counts nothing, even though the
    // request is still pending.
    EXPECT_EQ(client->getPendingCountYoungerThan(0), 0u);
    EXPECT_EQ(client->getPendingCountYoungerThan(-1), 0u);
    EXPECT_EQ(outcome->calls, 0);
}

// Shutdown --------------------------------------------------------------------

TEST_F(HttpClientTest, ShutdownWithAStuckServerDropsTheResponse)
{
    server.setRoute("/stuck", HttpTestServer::slowStart(600s));
    client->setTotalTimeout(600);
    auto outcome = std::make_shared<Outcome>();
    HttpRequest* request = makeRequest(server.url("/stuck"), outcome);
    // The test's own reference. It keeps the object readable after the client is gone, and must
    // then be the only one left.
    request->retain();
    client->send(request);
    ASSERT_TRUE(server.waitForRequests(1, 30s));
    h().frame();

    client.reset();   // aborts the transfer and joins the worker
    // Frames after the client is gone give a stray delivery its chance to run, and let references
    // that are dropped at the end of a frame go before the count is checked.
    for (int i = 0; i < 10; ++i) h().frame();

    EXPECT_EQ(outcome->calls, 0);
    EXPECT_EQ(request->getReferenceCount(), 1u) << "the client still holds the request";
    request->release();
}

TEST_F(HttpClientTest, ShutdownCancelsADeliveryAlreadyQueued)
{
    server.setRoute("/quick", HttpTestServer::ok("quick"));
    auto outcome = std::make_shared<Outcome>();
    client->send(makeRequest(server.url("/quick"), outcome));
    engine::Scheduler* scheduler = engine::Director::getInstance()->getScheduler();
    auto giveUp = std::chrono::steady_clock::now() + 30s;
    // Only sleeps and runs no frame: a frame would deliver the response. It waits until the
    // finished response sits in the scheduler's queue, the moment this test is about.
    while (scheduler->pendingMainThreadFunctions() == 0 && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(1ms);
    ASSERT_GT(scheduler->pendingMainThreadFunctions(), 0u);

    // The queued function outlives the client here, so running it in the frames below must neither
    // call back nor touch the destroyed client.
    client.reset();
    for (int i = 0; i < 10; ++i) h().frame();

    EXPECT_EQ(outcome->calls, 0);
}

TEST_F(HttpClientTest, SharedInstanceCanBeDestroyedAndMadeAgain)
{
    server.setRoute("/one", HttpTestServer::ok("one"));
    HttpClient* shared = HttpClient::getInstance();
    EXPECT_EQ(HttpClient::getInstance(), shared);
    auto first = std::make_shared<Outcome>();
    shared->send(makeRequest(server.url("/one"), first));
    // No frame has run since send(), so the response cannot have been delivered yet, however fast
    // the server was.
    HttpClient::destroyInstance();
    for (int i = 0; i < 10; ++i) h().frame();
    EXPECT_LE(first->calls, 0);

    auto second = std::make_shared<Outcome>();
    // getInstance() makes a new client after the destruction, and that one must work in full.
    HttpClient::getInstance()->send(makeRequest(server.url("/one"), second));
    EXPECT_TRUE(pumpUntil([&] { return second->calls > 0; }));
    EXPECT_EQ(second->calls, 1);
    EXPECT_TRUE(second->response && second->response->isSucceed());
    // TearDown resets only the fixture's own client, so the shared one has to be destroyed here,
    // while the director still exists.
    HttpClient::destroyInstance();
}

// HTTPS -----------------------------------------------------------------------

struct TlsCase {
    const char* name;
    // The name the certificate is issued for, as an "IP:" or "DNS:" entry. The client connects by
    // IP address, so only a matching IP entry fits.
    const char* subjectAltName;
    bool trustCertificate;
    bool succeeds;
};
void PrintTo(const TlsCase& c, std::ostream* out) { *out << c.name; }

class HttpClientTlsTest : public HttpClientTest, public ::testing::WithParamInterface<TlsCase> {};

TEST_P(HttpClientTlsTest, VerifiesPeerAndHostName)
{
    const TlsCase& c = GetParam();
    testsupport::TempDir certificates;
    std::string pem = certificates.file("server.pem");
    TlsTestServer tls(c.subjectAltName, pem);
    ASSERT_TRUE(tls.running());
    // Without this the client has no reason to accept the test server's certificate, which is the
    // point of the UnknownIssuer case.
    if (c.trustCertificate) client->setCaFile(pem);
    client->setTotalTimeout(10);

    auto outcome = get(tls.url("/secure"));
    ASSERT_TRUE(outcome->response);
    EXPECT_EQ(outcome->response->isSucceed(), c.succeeds) << outcome->response->getErrorBuffer();
    if (c.succeeds) {
        EXPECT_EQ(outcome->response->getResponseDataString(), "secure");
        EXPECT_EQ(tls.answered(), 1);
    } else {
        // A bad certificate has its own failure kind, apart from a refused connection or a broken
        // transfer.
        EXPECT_EQ(outcome->response->getFailure(), Failure::Tls) << outcome->response->getErrorBuffer();
        // The client did connect but no request was answered, so it gave up during the handshake,
        // before any exchange of HTTP.
        EXPECT_EQ(tls.answered(), 0);
        EXPECT_GE(tls.connections(), 1);
    }
}

// Each failing case differs from Trusted in one respect: UnknownIssuer lacks the CA file, and
// WrongHostName has it but names another host. Trusting the issuer therefore does not replace the
// check of the name.
INSTANTIATE_TEST_SUITE_P(Certificates, HttpClientTlsTest,
                         ::testing::Values(TlsCase{"Trusted", "IP:127.0.0.1", true, true},
                                           TlsCase{"UnknownIssuer", "IP:127.0.0.1", false, false},
                                           TlsCase{"WrongHostName", "DNS:elsewhere.test", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
