/*
 * Carries a request from send() on the main thread to its callback on that thread, with one worker
 * thread doing the libcurl work in between. send() records the request in _pending under a fresh
 * id and queues a plain Job; the worker turns it into a Transfer, drives it through the multi
 * handle and condenses the outcome into a Result. post() passes that to the director's main-thread
 * queue, where deliver() matches the id and calls back. The mutex in Shared guards the queue, the
 * stop flag and the transfer limit.
 */
#include "engine/net/HttpClient.h"

#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/net/HttpRequest.h"
#include "engine/net/HttpResponse.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <deque>
#include <list>
#include <mutex>
#include <vector>

namespace engine {

namespace {

HttpClient* gSharedClient = nullptr;
// curl_global_init must run once per process, however many clients are created.
std::once_flag gCurlInit;

// What the worker needs of a request: plain copies, no engine objects, so
// that nothing reference-counted is touched off the main thread.
struct Job {
    std::uint64_t id = 0;
    std::string url;
    bool post = false;
    std::vector<std::string> headers;
    std::vector<char> body;
    long connectMs = 0;
    long totalMs = 0;
    std::size_t maxBody = 0;
    std::string caFile;
};

bool hasScheme(const std::string& url, const char* prefix)
{
    std::size_t n = std::char_traits<char>::length(prefix);
    if (url.size() <= n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
    return true;
}

bool hasAllowedScheme(const std::string& url) { return hasScheme(url, "http://") || hasScheme(url, "https://"); }

// A header line with a line break would let its text add headers or a body
// of its own.
bool hasLineBreak(const std::string& line) { return line.find_first_of("\r\n") != std::string::npos; }

long toMillis(double seconds)
{
    if (seconds <= 0) return 0;   // 0: libcurl's own default / no limit
    double ms = seconds * 1000.0;
    // A tiny positive time must not round down to 0, which would lift the limit: 0.0004 s is 0.4
    // ms and becomes 1. The cap keeps the value within a 32-bit long.
    return ms < 1 ? 1 : static_cast<long>(std::min(ms, 2'000'000'000.0));
}

} // namespace

// The outcome of one request as it crosses threads. It names the request by id only, so the worker
// has no need of the HttpRequest itself.
struct HttpClient::Result {
    std::uint64_t id = 0;
    HttpResponse::Failure failure = HttpResponse::Failure::None;
    long code = 0;
    std::vector<char> body;
    std::string error;
};

// State shared by the main thread and the worker. `client` is read and
// written on the main thread only: a delivery queued before shutdown finds
// it null and does nothing.
struct HttpClient::Shared {
    std::mutex mutex;
    // Filled by send() and drained by the worker, both under the mutex; first in, first out.
    std::deque<Job> queue;
    bool stopping = false;
    int maxConcurrent = 4;
    // Created before the worker thread starts and cleaned up after it is joined, so the pointer
    // stays the same for as long as the worker runs.
    CURLM* multi = nullptr;
    HttpClient* client = nullptr;
};

namespace {

// One running transfer. libcurl holds raw pointers to this object, its error buffer, header list
// and POST body, so it must stay at one address until its easy handle is cleaned up.
struct Transfer {
    Job job;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    std::vector<char> body;
    // Set by writeBody() so that classify() can tell a body over the limit from other write
    // errors.
    bool tooLarge = false;
    char errorBuffer[CURL_ERROR_SIZE] = {};
};

std::size_t writeBody(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    std::size_t bytes = size * count;
    std::size_t limit = transfer->job.maxBody;
    // Written as a subtraction so that the sum cannot overflow; the first test keeps limit - bytes
    // from wrapping. With a limit of 100, 70 bytes held and 40 arriving, 70 > 60 stops the
    // transfer.
    if (bytes > limit || transfer->body.size() > limit - bytes) {
        transfer->tooLarge = true;
        return 0;   // anything short of `bytes` makes libcurl abort
    }
    transfer->body.insert(transfer->body.end(), data, data + bytes);
    return bytes;
}

// Sets every option a transfer relies on. Each one is checked: a library
// built without an option (the protocol allow-list of older versions, TLS
// verification without a TLS backend) must fail the transfer rather than
// run it without the rule. Returns "" or what went wrong.
std::string setUp(Transfer& t)
{
    t.easy = curl_easy_init();
    if (!t.easy) return "curl_easy_init failed";
    CURL* e = t.easy;
    // Keeps the first refusal. Later calls of set() then do nothing, so the message names the
    // option that failed first.
    std::string refused;
    auto set = [&](CURLoption option, const char* name, auto value) {
        if (!refused.empty()) return;
        CURLcode code = curl_easy_setopt(e, option, value);
        if (code != CURLE_OK) refused = std::string("the library refused ") + name + ": " + curl_easy_strerror(code);
    };
    // A secure address never leads to a plain one.
    const bool secure = hasScheme(t.job.url, "https://");
    set(CURLOPT_URL, "CURLOPT_URL", t.job.url.c_str());
    set(CURLOPT_NOSIGNAL, "CURLOPT_NOSIGNAL", 1L);
    set(CURLOPT_PROTOCOLS_STR, "CURLOPT_PROTOCOLS_STR", secure ? "https" : "http,https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "CURLOPT_REDIR_PROTOCOLS_STR", secure ? "https" : "http,https");
    set(CURLOPT_FOLLOWLOCATION, "CURLOPT_FOLLOWLOCATION", 1L);
    set(CURLOPT_MAXREDIRS, "CURLOPT_MAXREDIRS", 5L);
    set(CURLOPT_PROXY, "CURLOPT_PROXY", "");   // never a proxy from the environment
    set(CURLOPT_SSL_VERIFYPEER, "CURLOPT_SSL_VERIFYPEER", 1L);
    set(CURLOPT_SSL_VERIFYHOST, "CURLOPT_SSL_VERIFYHOST", 2L);
    if (!t.job.caFile.empty()) set(CURLOPT_CAINFO, "CURLOPT_CAINFO", t.job.caFile.c_str());
    set(CURLOPT_CONNECTTIMEOUT_MS, "CURLOPT_CONNECTTIMEOUT_MS", t.job.connectMs);
    set(CURLOPT_TIMEOUT_MS, "CURLOPT_TIMEOUT_MS", t.job.totalMs);
    set(CURLOPT_MAXFILESIZE_LARGE, "CURLOPT_MAXFILESIZE_LARGE", static_cast<curl_off_t>(t.job.maxBody));
    set(CURLOPT_ERRORBUFFER, "CURLOPT_ERRORBUFFER", t.errorBuffer);
    set(CURLOPT_WRITEFUNCTION, "CURLOPT_WRITEFUNCTION", writeBody);
    set(CURLOPT_WRITEDATA, "CURLOPT_WRITEDATA", static_cast<void*>(&t));
    set(CURLOPT_PRIVATE, "CURLOPT_PRIVATE", static_cast<void*>(&t));
    // Stops before the header list is built; the caller cleans up the easy handle on this and the
    // other error paths.
    if (!refused.empty()) return refused;
    // Conveniences: a library without them still transfers correctly.
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(e, CURLOPT_USERAGENT, "Toytown/1.0");
    for (const std::string& line : t.job.headers) {
        // The result goes into a separate variable because a failed append returns null, and the
        // list built so far must stay in t.headers for the caller to free.
        curl_slist* grown = curl_slist_append(t.headers, line.c_str());
        if (!grown) return "out of memory for the headers";
        t.headers = grown;
    }
    if (t.headers) set(CURLOPT_HTTPHEADER, "CURLOPT_HTTPHEADER", t.headers);
    // libcurl copies neither the header list nor the POST body, which is why both live in the
    // Transfer. The explicit size lets a body hold zero bytes.
    if (t.job.post) {
        set(CURLOPT_POST, "CURLOPT_POST", 1L);
        set(CURLOPT_POSTFIELDSIZE_LARGE, "CURLOPT_POSTFIELDSIZE_LARGE", static_cast<curl_off_t>(t.job.body.size()));
        set(CURLOPT_POSTFIELDS, "CURLOPT_POSTFIELDS", t.job.body.empty() ? "" : t.job.body.data());
    } else {
        set(CURLOPT_HTTPGET, "CURLOPT_HTTPGET", 1L);
    }
    return refused;
}

// Maps libcurl's many codes to the few reasons a callback sees. A finished exchange is None here
// whatever its HTTP status; the worker's finish step checks the status afterwards.
HttpResponse::Failure classify(CURLcode code, const Transfer& t)
{
    using F = HttpResponse::Failure;
    switch (code) {
    case CURLE_OK: return F::None;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT: return F::InvalidUrl;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT: return F::Connect;
    case CURLE_OPERATION_TIMEDOUT: return F::Timeout;
    case CURLE_FILESIZE_EXCEEDED: return F::BodyTooLarge;
    // writeBody() returning 0 surfaces as this code, so only the flag shows whether the size limit
    // was the cause.
    case CURLE_WRITE_ERROR: return t.tooLarge ? F::BodyTooLarge : F::Transfer;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS: return F::Tls;
    default: return F::Transfer;
    }
}

} // namespace

// Main thread ---------------------------------------------------------------------

HttpClient* HttpClient::getInstance()
{
    if (!gSharedClient) gSharedClient = new HttpClient();
    return gSharedClient;
}

void HttpClient::destroyInstance()
{
    // The pointer is cleared before the destructor runs, so the shared client is already gone from
    // the global while it shuts down.
    delete std::exchange(gSharedClient, nullptr);
}

HttpClient::HttpClient() : _shared(std::make_shared<Shared>())
{
    std::call_once(gCurlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    _shared->client = this;
}

// The order matters: raise the stop flag, wake and join the worker, and only then clean up the
// multi handle it was using. The worker has by then removed its easy handles, as libcurl expects.
HttpClient::~HttpClient()
{
    {
        std::lock_guard<std::mutex> lock(_shared->mutex);
        _shared->stopping = true;
        _shared->queue.clear();
    }
    if (_worker.joinable()) {
        // The worker may be asleep in curl_multi_poll; without the wake-up the join could wait up
        // to a second for it.
        curl_multi_wakeup(_shared->multi);
        _worker.join();
    }
    if (_shared->multi) curl_multi_cleanup(_shared->multi);
    _shared->multi = nullptr;
    _shared->client = nullptr;   // deliveries already queued become no-ops
    _pending.clear();
    // Covers a shared client that is deleted directly instead of through destroyInstance().
    if (gSharedClient == this) gSharedClient = nullptr;
}

// Counts entries sent after a cut-off point. With 5 seconds, a request sent 3 seconds ago counts
// and one sent 8 seconds ago does not.
std::size_t HttpClient::getPendingCountYoungerThan(double seconds) const
{
    const auto since = std::chrono::steady_clock::now() - std::chrono::duration<double>(seconds);
    std::size_t count = 0;
    for (const auto& entry : _pending)
        if (entry.second.sent > since) ++count;
    return count;
}

void HttpClient::setConnectTimeout(double seconds) { _connectTimeout = seconds; }
void HttpClient::setTotalTimeout(double seconds) { _totalTimeout = seconds; }

void HttpClient::setMaxConcurrentTransfers(int count)
{
    std::lock_guard<std::mutex> lock(_shared->mutex);
    // Zero or a negative count would leave queued jobs waiting forever, so the floor is 1.
    // Lowering the limit does not stop transfers already running; it only delays new ones.
    _shared->maxConcurrent = std::max(1, count);
}

void HttpClient::send(HttpRequest* request)
{
    if (!request) {
        log("HttpClient::send: null request ignored");
        return;
    }
    Director::getInstance();   // deliveries need one; make sure it exists on this thread
    std::uint64_t id = _nextId++;
    // Recorded before any check, since deliver() ignores ids it cannot find and a refused request
    // must reach its callback too.
    _pending.emplace(id, Pending{RefPtr<HttpRequest>(request), std::chrono::steady_clock::now()});

    // A refusal takes the same way through post() as a finished transfer, so callers handle both
    // in their callback.
    auto refuse = [&](HttpResponse::Failure failure, const std::string& why) {
        log("HttpClient: refusing \"%s\": %s", request->getUrl().c_str(), why.c_str());
        Result result;
        result.id = id;
        result.failure = failure;
        result.error = why;
        post(std::move(result));
    };
    if (!hasAllowedScheme(request->getUrl())) {
        refuse(HttpResponse::Failure::InvalidUrl, "only http:// and https:// addresses are accepted");
        return;
    }
    for (const std::string& line : request->getHeaders())
        if (hasLineBreak(line)) {
            refuse(HttpResponse::Failure::InvalidRequest, "a header line holds a line break");
            return;
        }

    Job job;
    job.id = id;
    job.url = request->getUrl();
    job.post = request->getRequestType() == HttpRequest::Type::POST;
    job.headers = request->getHeaders();
    if (job.post) job.body = request->getRequestData();
    job.connectMs = toMillis(_connectTimeout);
    job.totalMs = toMillis(_totalTimeout);
    job.maxBody = _maxBodySize == 0 ? kDefaultMaxBodySize : _maxBodySize;
    job.caFile = _caFile;

    startWorker();
    // Reading the pointer without the lock is fine because only this thread assigns it. After a
    // failure no thread is running, so the next send() tries to start one again.
    if (!_shared->multi) {
        Result result;
        result.id = id;
        result.failure = HttpResponse::Failure::Transfer;
        result.error = "the HTTP worker could not start";
        post(std::move(result));
        return;
    }
    {
        std::lock_guard<std::mutex> lock(_shared->mutex);
        _shared->queue.push_back(std::move(job));
    }
    // Cuts short the worker's poll so the job starts promptly. A wake-up that comes before the
    // poll is remembered and makes the next poll return at once.
    curl_multi_wakeup(_shared->multi);
}

// Runs on the main thread. The entry leaves _pending before the callback is called, so the
// callback sees a pending count without this request and may send new ones.
void HttpClient::deliver(Result& result)
{
    auto found = _pending.find(result.id);
    if (found == _pending.end()) return;
    // Takes over the reference, keeping the request alive through the callback although its entry
    // is erased on the next line.
    RefPtr<HttpRequest> request = std::move(found->second.request);
    _pending.erase(found);

    HttpResponse* response = HttpResponse::create(request.get());
    response->setResponseCode(result.code);
    response->setResponseData(std::move(result.body));
    if (result.failure != HttpResponse::Failure::None) {
        response->setFailure(result.failure, result.error);
        log("HttpClient: %s %s failed (%s): %s",
            request->getRequestType() == HttpRequest::Type::POST ? "POST" : "GET", request->getUrl().c_str(),
            HttpResponse::failureName(result.failure), result.error.c_str());
    }
    // Copied: the callback may drop the last other reference to the request.
    HttpRequest::Callback callback = request->getResponseCallback();
    // The last use of the client here, since the callback receives it and could destroy it.
    if (callback) callback(this, response);
}

// Hands a result to the main thread. Called on the main thread for refused
// addresses and on the worker for finished transfers.
void HttpClient::post(Result result)
{
    // Asks for an existing director only, so that the worker never creates one on its own thread.
    Director* director = Director::getInstanceIfExists();
    if (!director) {
        log("HttpClient: no director; response dropped");
        return;
    }
    std::shared_ptr<Shared> shared = _shared;
    // Captures the shared state instead of `this`, because the client may be destroyed before the
    // queue runs. The lambda is mutable so that deliver() can move the body out.
    director->runOnMainThread([shared, result = std::move(result)]() mutable {
        if (HttpClient* client = shared->client) client->deliver(result);
    });
}

// Worker ------------------------------------------------------------------------

void HttpClient::startWorker()
{
    // One thread serves the client from its first accepted request to its destruction; later calls
    // return here.
    if (_worker.joinable()) return;
    if (!_shared->multi) _shared->multi = curl_multi_init();
    if (!_shared->multi) {
        log("HttpClient: curl_multi_init failed");
        return;
    }
    // The thread uses `this` and the shared state without owning either, which is why the
    // destructor joins it before any member goes away.
    _worker = std::thread([this] {
        Shared& shared = *_shared;
        // A list, because erasing or adding one transfer leaves the addresses of the others
        // unchanged, and libcurl points at them.
        std::list<Transfer> active;

        // Turns a completed transfer into a Result and releases it. Everything needed is read or
        // moved out before the erase, which ends the life of `t`.
        auto finish = [&](std::list<Transfer>::iterator it, CURLcode code) {
            Transfer& t = *it;
            Result result;
            result.id = t.job.id;
            curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &result.code);
            result.failure = classify(code, t);
            // libcurl reports success for any answered request: a 404 arrives as CURLE_OK and
            // becomes HttpStatus here, with its body kept.
            if (result.failure == HttpResponse::Failure::None && (result.code < 200 || result.code > 299)) {
                result.failure = HttpResponse::Failure::HttpStatus;
                result.error = "HTTP status " + std::to_string(result.code);
            } else if (result.failure == HttpResponse::Failure::BodyTooLarge) {
                result.error = "body larger than " + std::to_string(t.job.maxBody) + " bytes";
            } else if (result.failure != HttpResponse::Failure::None) {
                // The buffer holds the more specific text but can be empty, in which case the
                // general text for the code is used.
                result.error = t.errorBuffer[0] ? t.errorBuffer : curl_easy_strerror(code);
            }
            // Other failures keep whatever part of the body arrived; an oversized one is
            // discarded.
            if (result.failure != HttpResponse::Failure::BodyTooLarge) result.body = std::move(t.body);
            // The easy handle must leave the multi handle before it is cleaned up, and the header
            // list may be freed only once no handle uses it.
            curl_multi_remove_handle(shared.multi, t.easy);
            curl_easy_cleanup(t.easy);
            curl_slist_free_all(t.headers);
            active.erase(it);
            post(std::move(result));
        };

        for (;;) {
            std::vector<Job> starting;
            {
                std::lock_guard<std::mutex> lock(shared.mutex);
                if (shared.stopping) break;
                // Jobs picked in this round are counted too, as they are not yet in `active`. With
                // a limit of 4, three running and two queued, one is taken and the other stays in
                // the queue.
                while (!shared.queue.empty() && static_cast<int>(active.size() + starting.size()) < shared.maxConcurrent) {
                    starting.push_back(std::move(shared.queue.front()));
                    shared.queue.pop_front();
                }
            }
            // Set-up happens after the lock is released, so send() on the main thread does not
            // wait for it.
            for (Job& job : starting) {
                // The Transfer gets its place in the list first, because setUp() hands its address
                // to libcurl.
                active.emplace_back();
                auto it = std::prev(active.end());
                it->job = std::move(job);
                std::string problem = setUp(*it);
                if (problem.empty() && curl_multi_add_handle(shared.multi, it->easy) != CURLM_OK)
                    problem = "curl_multi_add_handle failed";
                // The handle was not added to the multi handle, so it is cleaned up without being
                // removed from it. The easy handle may be null if its creation failed.
                if (!problem.empty()) {
                    Result result;
                    result.id = it->job.id;
                    result.failure = HttpResponse::Failure::Transfer;
                    result.error = "could not set up the transfer: " + problem;
                    if (it->easy) curl_easy_cleanup(it->easy);
                    curl_slist_free_all(it->headers);
                    active.erase(it);
                    post(std::move(result));
                }
            }

            int running = 0;
            curl_multi_perform(shared.multi, &running);
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(shared.multi, &left)) {
                if (message->msg != CURLMSG_DONE) continue;
                Transfer* done = nullptr;
                // Recovers the Transfer stored through CURLOPT_PRIVATE; the search below turns it
                // into the list position that finish() needs for erasing.
                curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &done);
                // Copied now because the message is no longer valid once finish() removes the
                // handle.
                CURLcode code = message->data.result;
                auto it = std::find_if(active.begin(), active.end(), [&](const Transfer& t) { return &t == done; });
                if (it != active.end()) finish(it, code);
            }
            // Sleeps until there is socket activity, a libcurl timer is due, a wake-up arrives or
            // a second has passed, so an idle worker uses next to no processor time.
            curl_multi_poll(shared.multi, nullptr, 0, 1000, nullptr);
        }

        // Shutdown: transfers in flight are dropped without a delivery.
        for (Transfer& t : active) {
#if LIBCURL_VERSION_NUM >= 0x075700
            // A name lookup still running is left to finish on its own
            // instead of being waited for.
            curl_easy_setopt(t.easy, CURLOPT_QUICK_EXIT, 1L);
#endif
            // Same order of release as in finish(), but without a Result. The list itself goes
            // away when the thread function returns.
            curl_multi_remove_handle(shared.multi, t.easy);
            curl_easy_cleanup(t.easy);
            curl_slist_free_all(t.headers);
        }
    });
}

} // namespace engine
