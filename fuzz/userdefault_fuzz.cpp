// Stored settings from any file: the store must open without a fault,
// either keeping what parsed or moving a damaged file aside untouched, and
// a flush followed by a reopen must give back every value.
#include "engine/base/Log.h"
#include "engine/storage/FileUtils.h"
#include "engine/storage/Plist.h"
#include "engine/storage/UserDefault.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Set once by setUp() and shared by every input. It ends with a slash, so file names are appended
// directly.
std::string gFolder;

// The error_code overload keeps a failed removal from throwing while the process exits.
void removeFolder() { std::error_code ignored; fs::remove_all(gFolder, ignored); }

void setUp()
{
    engine::setLogSink([](const std::string&) {});
    engine::setLogToStderr(false);
    // Memory-backed when the machine has it: every flush syncs to disk.
    std::string base = fs::is_directory("/dev/shm") ? "/dev/shm" : fs::temp_directory_path().string();
    // mkdtemp replaces the six X characters in place, so it needs a writable buffer, and pattern
    // holds the real folder name afterwards.
    std::string pattern = base + "/userdefault-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    gFolder = pattern + "/";
    std::atexit(removeFolder);
    engine::FileUtils::getInstance()->setWritablePath(gFolder);
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void fail(const char* what)
{
    std::fprintf(stderr, "userdefault_fuzz: %s\n", what);
    std::abort();
}

} // namespace

// Each input becomes the settings file of a fresh store. What the store loaded is checked against
// a direct parse, a marker is added and flushed, and a second store must then return the same
// values plus the marker.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static bool ready = (setUp(), true);
    (void)ready;

    // Leftovers would spoil the checks below, which expect this input's damaged copy under the
    // suffix ".damaged-1" and none at all for a good file.
    for (const auto& entry : fs::directory_iterator(gFolder)) fs::remove_all(entry.path());
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string file = gFolder + "UserDefault.plist";
    {
        // The inner block closes the stream, so all bytes are in the file before the store opens
        // it.
        std::ofstream out(file, std::ios::binary);
        out << input;
    }

    engine::ValueMap loaded;
    {
        engine::UserDefault store;
        // Copied before the marker is set, so loaded holds only what came from the file, and it
        // outlives the store.
        loaded = store.values();
        bool parsed = false;
        engine::Value expected = engine::parsePlistTyped(input, &parsed);
        // Parsing alone is not enough: a list at the root parses but counts as damaged, since
        // settings need a map.
        if (parsed && expected.isMap()) {
            if (fs::exists(file + ".damaged-1")) fail("a good file was moved aside");
            if (engine::writePlist(expected) != engine::writePlist(engine::Value(loaded)))
                fail("the store holds other values than the file");
        } else {
            if (!loaded.empty()) fail("a damaged file gave values");
            if (fs::exists(file)) fail("damaged file left in place");
            if (readFile(file + ".damaged-1") != input) fail("damaged file changed when moved aside");
        }
        for (const auto& [key, value] : loaded) {
            (void)store.getBoolForKey(key);
            (void)store.getIntegerForKey(key);
            (void)store.getFloatForKey(key);
            (void)store.getDoubleForKey(key);
            (void)store.getStringForKey(key);
        }
        // Gives the flush something to write even when the input held no values.
        store.setIntegerForKey("fuzz-marker", 1);
        if (!store.flush()) fail("flush failed");
    }

    // Compared through the writer: its output is canonical, NaN included.
    engine::UserDefault reopened;
    engine::ValueMap back = reopened.values();
    // back is a copy, so erasing the marker from it leaves the reopened store able to answer the
    // second test.
    if (back.erase("fuzz-marker") != 1 || reopened.getIntegerForKey("fuzz-marker") != 1)
        fail("flushed value missing after reopen");
    // The input may itself contain this key, with a value that the marker overwrote. Removing it
    // from both sides keeps the comparison fair.
    loaded.erase("fuzz-marker");
    if (engine::writePlist(engine::Value(back)) != engine::writePlist(engine::Value(loaded)))
        fail("reopened store differs from what was stored");
    return 0;
}
