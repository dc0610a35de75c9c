// Promotion document reader: any bytes, read as a full and as a stealth
// document, must be refused or give a model that keeps the reader's
// promises: a valid timestamp, unique item tags, cache names that can only
// be picture files, and no stealth item in a section.
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Log.h"
#include "promotion/PLAppItem.h"
#include "promotion/PLConfigReader.h"

#include <tinyxml2.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

namespace {

// Ends the process at the first broken promise, so code after a call to it can take the tested
// condition as true.
void fail(const char* what, const std::string& input)
{
    std::fprintf(stderr, "promotion_fuzz: %s\n--- input ---\n%s\n", what, input.c_str());
    std::abort();
}

// Only picture files may be written under a downloaded name.
bool isPictureName(const std::string& name)
{
    // Lower case lets "A.PNG" pass like "a.png". The cast to unsigned char is needed because
    // tolower is undefined for negative values other than EOF.
    std::string lower;
    for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* ext : {".png", ".jpg", ".jpeg"}) {
        // The strict comparison demands at least one character before the extension: "a.png" has 5
        // > 4 and passes, while ".png" has 4 > 4 and does not.
        const std::size_t n = std::strlen(ext);
        if (lower.size() > n && lower.compare(lower.size() - n, n, ext) == 0) return true;
    }
    return false;
}

// The caller owns the tag set and passes the same one for a whole reading, so uniqueness holds
// across sections and lists, not just within one list.
void checkItem(const PLAppItem* item, std::set<int>& tags, const std::string& input)
{
    // The lowest tag allowed is 2. insert() reports false in second when the tag is already in the
    // set.
    if (item->getTag() < 2 || !tags.insert(item->getTag()).second) fail("item tags are not unique", input);
    // An empty name is accepted and skips the checks, which also keeps name[0] on a real
    // character.
    const std::string name = PLAppItem::cacheFileNameForUrl(item->getImageUrl());
    if (!name.empty() && (name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
                          name[0] == '.' || !isPictureName(name)))
        fail("a picture address gave an unsafe cache name", input);
    // The low-resolution address only ever adds "-sd".
    const std::string low = PLAppItem::lowResolutionUrl(item->getImageUrl());
    if (low != item->getImageUrl() && low.size() != item->getImageUrl().size() + 3)
        fail("the low-resolution address changed more than its suffix", input);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static bool quiet = [] {
        engine::setLogSink([](const std::string&) {});
        engine::setLogToStderr(false);
        return true;
    }();
    (void)quiet;

    const std::string input(reinterpret_cast<const char*>(data), size);
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    // This verdict is the yardstick for both readings below. The timestamp is looked up only after
    // a successful parse.
    const bool valid = PLConfigReader::parse(input, doc) && PLConfigReader::timestampOf(doc).has_value();

    PLConfigReader::Model model;
    if (PLConfigReader::readDocument(input, false, model) != valid) fail("full reading disagrees with the check", input);
    if (!valid && !model.sections.empty()) fail("a refused document gave sections", input);
    std::set<int> tags;
    for (const auto& section : model.sections) {
        // The loop runs over the addresses of the two lists, so comparing list with the priority
        // list's address tells which one an item came from.
        for (const PLAppSection::Items* list : {&section->getAppPriorityItems(), &section->getAppItems()})
            for (const auto& item : *list) {
                if (item->getStealthMode()) fail("a section holds a stealth item", input);
                if (item->getAppIsPriority() != (list == &section->getAppPriorityItems()))
                    fail("an item is in the wrong list", input);
                checkItem(item.get(), tags, input);
            }
        PLConfigReader::isSafeColorWord(section->getColor());
    }

    PLConfigReader::Model stealth;
    if (PLConfigReader::readDocument(input, true, stealth) != valid) fail("stealth reading disagrees", input);
    // A set of its own, because the same document is read twice and its tags may repeat between
    // the readings.
    std::set<int> stealthTags;
    for (const auto& item : stealth.stealthItems) {
        if (!item->getStealthMode()) fail("a stealth item is not in stealth mode", input);
        checkItem(item.get(), stealthTags, input);
        PLConfigReader::isSafeIdentifier(item->getLocalAppIdentifier());
    }
    // The counts are compared only when the full reading put items in sections: 3 against 2 fails,
    // while 0 against 3 passes.
    if (tags.size() != 0 && stealthTags.size() != tags.size()) fail("stealth and full readings found different items", input);
    // Reached for refused documents as well, so it also runs on a doc that did not parse.
    PLConfigReader::advertSettings(doc);
    // Both models drop their items before the pool is cleared.
    model = {};
    stealth = {};
    engine::AutoreleasePool::current().clear();
    return 0;
}
