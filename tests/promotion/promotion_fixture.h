/*
 * Builds promotion documents and pictures in memory and runs the promotion system against a local
 * server, one per test. SetUp() points PLCollect at that server before a test can create requests,
 * and tests then step frames with pumpUntil() or settle() until the answers are in. After that
 * they compare what the server was asked for, what lies in the writable folder and which sections
 * PLCollect holds.
 */
#pragma once
// What the promotion tests share: a harness with a real HTTP server on
// 127.0.0.1 as the promotion server, promotion documents written from a
// few parameters, real PNG pictures, frames stepped until the network has
// answered, and the list of files the system left in the writable folder.

#include "engine/director/Director.h"
#include "engine/jni/DesktopJava.h"
#include "engine/net/HttpClient.h"
#include "engine/nodes/Image.h"
#include "engine/storage/FileUtils.h"
#include "engine/storage/UserDefault.h"
#include "promotion/PLCollect.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/HttpTestServer.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace promotest {

// Server paths the promotion system asks for (app identifier of the
// shipped configuration).
inline const std::string kAppConfig = "/plcollect/config/android/plcollectv2_android_com.example.toytownclinic.xml";
inline const std::string kDefaultConfig = "/plcollect/config/android/plcollectv2_android.xml";
// The name for this app ends in an underscore before .xml, unlike the plain configuration above.
// Requests are counted by path, so the constant has to match to the letter.
inline const std::string kAppStealth =
    "/plcollect/config/android/plcollectv2_stealth_android_com.example.toytownclinic_.xml";
inline const std::string kDefaultStealth = "/plcollect/config/android/plcollectv2_stealth_android.xml";

// The defaults describe an ordinary new app, so a test fills in only what it is about. An empty
// imageUrl or status leaves its element out of the document.
struct App {
    std::string name, localId, bundleId, imageUrl, title = "app", status = "new", priority = "false";
};
struct Section {
    std::string title, color;
    std::vector<App> apps;
    std::string extra;   // more section children, as XML
};

// Values are inserted as they stand, so they must already be valid XML text: an ampersand in a URL
// has to be passed as an entity.
inline std::string appXml(const App& a)
{
    std::string x = "<appitem><enabled>true</enabled><app_is_priority>" + a.priority + "</app_is_priority>";
    x += "<app_name>" + a.name + "</app_name><app_id>1</app_id>";
    // Left out altogether when empty, which is a different document from one with an empty
    // element.
    if (!a.imageUrl.empty()) x += "<image_url>" + a.imageUrl + "</image_url>";
    x += "<app_local_url>" + a.localId + "</app_local_url><app_bundleID>" + a.bundleId + "</app_bundleID>";
    x += "<appstore_url>https://apps.example.com/store/details?id=" + a.bundleId + "</appstore_url>";
    x += "<app_title>" + a.title + "</app_title>";
    if (!a.status.empty()) x += "<app_status>" + a.status + "</app_status>";
    return x + "<open_mode>store</open_mode></appitem>";
}

inline std::string documentXml(const std::string& timestamp, const std::vector<Section>& sections,
                               const std::string& mode = "normal")
{
    std::string x = "<?xml version=\"1.0\"?>\n<plcollect>";
    // An empty timestamp gives a document without the element.
    if (!timestamp.empty()) x += "<timestamp>" + timestamp + "</timestamp>";
    x += "<mode>" + mode + "</mode>";
    for (const Section& s : sections) {
        x += "<section><title>" + s.title + "</title>";
        if (!s.color.empty()) x += "<color>" + s.color + "</color>";
        // Raw XML, placed after the colour and ahead of the apps.
        x += s.extra;
        for (const App& a : s.apps) x += appXml(a);
        x += "</section>";
    }
    return x + "</plcollect>\n";
}

// A small real PNG of one colour.
inline std::string pngBytes(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    // The width is widened before multiplying, so the product is not computed in int. A picture of
    // 2 x 2 takes 16 bytes, and the loop starts its pixels at 0, 4, 8 and 12.
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = r;
        rgba[i + 1] = g;
        rgba[i + 2] = b;
        rgba[i + 3] = 255;
    }
    std::vector<std::uint8_t> out;
    engine::Image::encodePNG(w, h, rgba.data(), out);
    return std::string(out.begin(), out.end());
}

inline void writeFile(const std::string& path, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The stream is a temporary, closed at the end of this statement, so the file can be read back
    // at once.
    std::ofstream(path, std::ios::binary) << bytes;
}

// A file that cannot be opened gives an empty string, just as an empty file does; use exists() to
// tell them apart.
inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class PromotionTest : public testsupport::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // The server is a member, built with the fixture, so it must be up before its address is
        // handed on.
        ASSERT_TRUE(server.running());
        PLCollect::setServerBaseURLOverride(server.url("/"));
        // Short limits, so that a request without an answer is given up instead of keeping
        // settle() waiting.
        engine::HttpClient::getInstance()->setTotalTimeout(2);
        engine::HttpClient::getInstance()->setConnectTimeout(1);
        engine::DesktopJava::instance().setLinkOpener("");
    }
    void TearDown() override
    {
        // The server stops before the base class takes the engine down.
        server.stop();
        EngineTest::TearDown();
    }

    std::string writable(const std::string& name) const
    {
        // The name is appended directly, so this relies on the writable path ending in a
        // separator.
        return engine::FileUtils::getInstance()->getWritablePath() + name;
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(writable(name)); }

    // Frames (with a little real time for the network) until `done`, or
    // false after `seconds` of real time.
    bool pumpUntil(const std::function<bool()>& done, double seconds = 5)
    {
        // The steady clock keeps the limit right even if the system time is changed during the
        // test.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        // The condition is tested first: if it already holds, no frame is run.
        while (!done()) {
            if (std::chrono::steady_clock::now() > limit) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            h().frame();
        }
        return true;
    }
    // Until every request sent has been answered.
    bool settle(double seconds = 5)
    {
        // With nothing sent yet the count is already zero and this returns at once, so call it
        // after the request has gone out.
        return pumpUntil([] { return engine::HttpClient::getInstance()->getPendingCount() == 0; }, seconds);
    }

    // Everything in the writable folder, by name.
    std::set<std::string> writableFiles() const
    {
        std::set<std::string> names;
        // The walk goes into subfolders and lists the folders too, each by its path relative to
        // the writable folder.
        for (const auto& e : std::filesystem::recursive_directory_iterator(
                 engine::FileUtils::getInstance()->getWritablePath()))
            names.insert(std::filesystem::relative(e.path(), engine::FileUtils::getInstance()->getWritablePath()));
        return names;
    }

    int requestsTo(const std::string& path) const { return server.requestCount(path); }
    std::vector<std::string> requestedPaths() const
    {
        std::vector<std::string> paths;
        for (const auto& r : server.requests()) paths.push_back(r.path);
        return paths;
    }

    std::vector<std::string> sectionTitles() const
    {
        std::vector<std::string> titles;
        // Looks without creating: if no PLCollect exists the list is empty.
        if (PLCollect* c = PLCollect::getInstanceIfExists())
            for (const auto& s : c->getSections()) titles.push_back(s->getTitle());
        return titles;
    }

    testsupport::HttpTestServer server;
};

} // namespace promotest
