#pragma once
// A menu that follows one finger at a time and takes no touch while it or
// any of its ancestors is hidden. A touch that starts on no item passes on
// to the handlers below; one that starts on an item highlights it, moves
// the highlight as the finger moves, and activates the item it ends on.
//
// The engine's menu already tracks exactly this way (one finger, visible
// ancestors); this class is the shared library's name for it, so the
// library's screens and node-graph files keep working if the engine's
// menu ever changes.

#include "engine/nodes/Menu.h"

#include <initializer_list>

class PLModalMenu : public engine::Menu {
public:
    // The items up to the first null (the list ends with none).
    static PLModalMenu* create(std::initializer_list<engine::MenuItem*> items);
    static PLModalMenu* create();
    const char* getDescription() const override { return "PLModalMenu"; }

    // The item the tracked finger is on (null when none is tracked).
    engine::MenuItem* getTrackedItem() const { return getSelectedItem(); }
};
