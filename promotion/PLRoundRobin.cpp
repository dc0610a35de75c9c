/*
 * Picks the next promoted item from a list by walking it from a running counter. The stored
 * variants go through chooseStored(), which loads the counter, runs choose(), and writes the
 * counter and mode back; the layout variant uses the caller's counter instead. Looking at an item
 * also asks for its picture, so a choice can start downloads.
 */
#include "promotion/PLRoundRobin.h"

#include "app/PLConfigDefaults.h"
#include "app/PLKeys.h"
#include "engine/base/RefValues.h"
#include "engine/storage/UserDefault.h"
#include "platform/IOSWrapper.h"
#include "promotion/PLAppItem.h"

#include <cstdint>

namespace {

bool installed(const PLAppItem* item) { return IOSWrapper::sharedInstance()->appIsInstalled(item->getAppBundleID()); }

// One of the stored variants: counter from the settings, "single" restarts
// it, the section's mode field may switch to "cycle".
PLRoundRobin::Choice chooseStored(PLAppSection* section, const char* counterKey, std::string mode,
                                  void (PLAppSection::*setMode)(const std::string&))
{
    if (!section) return {};
    const PLAppSection::Items& list = PLRoundRobin::choosePriorityArrayOrStandard(section);
    if (list.empty()) return {};
    engine::UserDefault* store = engine::UserDefault::getInstance();
    // In "single" mode every choice starts again at index 0, until an installed app switches the
    // mode to "cycle".
    int counter = mode == "single" ? 0 : store->getIntegerForKey(counterKey, 0);
    // choose() changes the local counter and mode, so both are written back afterwards.
    PLRoundRobin::Choice choice = PLRoundRobin::choose(list, counter, &mode, PLRoundRobin::WrapMarker::FirstVisited,
                                                       PLRoundRobin::ownAppIdentifier());
    (section->*setMode)(mode);
    store->setIntegerForKey(counterKey, counter);
    store->flush();
    return choice;
}

} // namespace

PLRoundRobin::Choice PLRoundRobin::choose(const PLAppSection::Items& list, int& counter, std::string* modeField,
                                          WrapMarker marker, const std::string& ownAppIdentifier)
{
    const std::size_t n = list.size();
    if (n == 0) return {};
    std::uint32_t c = static_cast<std::uint32_t>(counter);
    bool once = false, twice = false;
    bool haveFirst = false;
    std::size_t first = 0;
    Choice choice;
    for (std::size_t tries = 0;;) {
        const std::size_t i = c % n;
        choice.index = static_cast<unsigned>(i);
        if (!haveFirst) {
            haveFirst = true;
            first = i;
        }
        // The second visit to the marker ends a full turn and drops the installed and picture
        // tests. With 3 items, counter 4 and FirstVisited, the looks go 1, 2, 0, 1; the fourth may
        // accept an installed item, and the counter becomes 8.
        const bool atMarker = marker == WrapMarker::IndexZero ? i == 0 : i == first;
        if (atMarker) {
            if (once) twice = true;
            else once = true;
        }
        ++c;   // wraps as unsigned: no signed overflow
        PLAppItem* item = list[i].get();
        choice.item = item;
        const bool isInstalled = installed(item);
        if (modeField && *modeField == "single" && isInstalled) *modeField = "cycle";
        const bool ready = item->downloadThumb();
        bool retry;
        // This app is refused even when it is the only item; then only the look limit ends the
        // loop, and it is returned all the same.
        if (!ownAppIdentifier.empty() && item->getLocalAppIdentifier() == ownAppIdentifier) retry = true;
        else retry = ((!twice && (isInstalled || !ready)) || item->getStealthMode()) && n > 1;
        ++tries;
        // Stops after n + 6 looks, for example 9 looks for 3 items, so a list of nothing but
        // stealth items cannot loop forever.
        if (tries > n + 5 || !retry) break;
    }
    counter = static_cast<int>(c);
    return choice;
}

// The section must not be null. The result is a reference into it, so it is valid only while the
// section lives.
const PLAppSection::Items& PLRoundRobin::choosePriorityArrayOrStandard(PLAppSection* section)
{
    for (const auto& item : section->getAppPriorityItems())
        if (!installed(item.get())) return section->getAppPriorityItems();
    return section->getAppItems();
}

PLRoundRobin::Choice PLRoundRobin::chooseBigAdOnOpen(PLAppSection* section)
{
    // The null test is needed here because the mode is read before chooseStored() can check the
    // section.
    return chooseStored(section, PLKeys::kBigAdCounter, section ? section->getBigAdMode() : "",
                        &PLAppSection::setBigAdMode);
}

PLRoundRobin::Choice PLRoundRobin::chooseSlideAd(PLAppSection* section)
{
    return chooseStored(section, PLKeys::kSlideAdCounter, section ? section->getSlideMode() : "",
                        &PLAppSection::setSlideMode);
}

PLRoundRobin::Choice PLRoundRobin::chooseMenuAd(PLAppSection* section)
{
    return chooseStored(section, PLKeys::kMenuAdCounter, section ? section->getMenuAdMode() : "",
                        &PLAppSection::setMenuAdMode);
}

PLRoundRobin::Choice PLRoundRobin::chooseBigAdForLayout(PLAppSection* section, int& counter)
{
    if (!section) return {};
    // The list is a merged one, so the returned index counts through it and not through either of
    // the section's own lists.
    const PLAppSection::Items list = section->mergedItems();
    if (section->getBigAdMode() == "single") counter = 0;
    return choose(list, counter, nullptr, WrapMarker::IndexZero, ownAppIdentifier());
}

std::string PLRoundRobin::ownAppIdentifier()
{
    std::string id = PLConfigDefaults::sharedInstance()->getStringForKey("APP_IDENTIFIER");
    if (id.empty()) id = IOSWrapper::sharedInstance()->getAppIdentifier()->getString();
    return id;
}
