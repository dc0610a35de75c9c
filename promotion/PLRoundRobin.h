#pragma once
// The round-robin choice of the next promoted item, one rule for the big
// ad (when the more-games screen opens and when it is laid out), the
// slide-up ad and the menu ad. The variants differ only in their inputs:
// the list, where the counter lives, which mode field a "single" section
// switches to "cycle" once its picked app is installed, and the wrap
// marker.
//
// The rule: starting at counter mod n, look at items in turn, counting up;
// skip an item that is installed or whose picture is not ready until the
// marker has been visited twice (one full turn), always skip stealth items
// and this app itself, and give up after n + 6 looks, keeping the last item
// looked at. An empty list chooses nothing and leaves the counter alone.
// The counter wraps around as an unsigned 32-bit number would.

#include "promotion/PLAppSection.h"

#include <string>

class PLAppItem;

class PLRoundRobin {
public:
    enum class WrapMarker { FirstVisited, IndexZero };

    struct Choice {
        PLAppItem* item = nullptr;   // null only for an empty list
        unsigned index = 0;          // index of the item in the list
    };

    // The rule itself. `modeField` may be null (no switch to "cycle").
    static Choice choose(const PLAppSection::Items& list, int& counter, std::string* modeField, WrapMarker marker,
                         const std::string& ownAppIdentifier);

    // The priority list when it holds an app that is not installed, else
    // the standard list.
    static const PLAppSection::Items& choosePriorityArrayOrStandard(PLAppSection* section);

    // The four variants. The stored ones read their counter from the stored
    // settings ("bigAdCounter", "slideAdCounter", "menuAdCounter"), start
    // it at 0 when the section's mode is "single", and store it back.
    static Choice chooseBigAdOnOpen(PLAppSection* section);
    // The layout's choice: priority then standard items, an in-memory
    // counter, the marker at index 0, no mode switch.
    static Choice chooseBigAdForLayout(PLAppSection* section, int& counter);
    static Choice chooseSlideAd(PLAppSection* section);
    static Choice chooseMenuAd(PLAppSection* section);

    // The app's own identifier (configuration "APP_IDENTIFIER", else the
    // platform's).
    static std::string ownAppIdentifier();
};
