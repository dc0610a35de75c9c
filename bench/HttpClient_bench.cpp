// The HTTP client's cost over plain libcurl, against a local server:
// a blocking curl_easy_perform per request is the floor; the client adds the
// hand-over to its worker and the delivery through the main-thread queue.
// Compare the rows of one run (ratios), not absolute numbers.

#include "engine/director/Director.h"
#include "engine/net/HttpClient.h"
#include "engine/net/HttpRequest.h"
#include "engine/net/HttpResponse.h"
#include "tests/support/HttpTestServer.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <memory>
#include <string>
#include <thread>

namespace {

testsupport::HttpTestServer& server()
{
    static auto* instance = [] {
        auto* s = new testsupport::HttpTestServer();
        s->setRoute("/small", testsupport::HttpTestServer::ok(std::string(200, 's')));
        s->setRoute("/large", testsupport::HttpTestServer::ok(std::string(1 << 20, 'l')));
        return s;
    }();
    return *instance;
}

std::size_t discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

void BM_PlainCurlGet(benchmark::State& state, const char* path)
{
    std::string url = server().url(path);
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);   // the server closes every connection
    for (auto _ : state) {
        if (curl_easy_perform(curl) != CURLE_OK) state.SkipWithError("transfer failed");
    }
    curl_easy_cleanup(curl);
    state.SetItemsProcessed(state.iterations());
}

// `batch` requests sent at once, frames run until all are delivered.
void BM_ClientGet(benchmark::State& state, const char* path)
{
    const int batch = static_cast<int>(state.range(0));
    std::string url = server().url(path);
    engine::Director* director = engine::Director::getInstance();
    auto client = std::make_unique<engine::HttpClient>();
    client->setMaxConcurrentTransfers(batch);
    for (auto _ : state) {
        int delivered = 0;
        for (int i = 0; i < batch; ++i) {
            engine::HttpRequest* request = engine::HttpRequest::create();
            request->setUrl(url);
            request->setResponseCallback([&delivered, &state](engine::HttpClient*, engine::HttpResponse* response) {
                if (!response->isSucceed()) state.SkipWithError("transfer failed");
                ++delivered;
            });
            client->send(request);
        }
        while (delivered < batch) {
            director->mainLoop(1.0f / 60);
            std::this_thread::yield();
        }
    }
    client.reset();
    engine::Director::resetInstance();
    state.SetItemsProcessed(state.iterations() * batch);
}

} // namespace

BENCHMARK_CAPTURE(BM_PlainCurlGet, small, "/small")->UseRealTime();
BENCHMARK_CAPTURE(BM_ClientGet, small, "/small")->Arg(1)->Arg(4)->Arg(16)->UseRealTime();
BENCHMARK_CAPTURE(BM_PlainCurlGet, large_1MiB, "/large")->UseRealTime();
BENCHMARK_CAPTURE(BM_ClientGet, large_1MiB, "/large")->Arg(1)->Arg(4)->UseRealTime();
