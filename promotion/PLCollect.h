#pragma once
// The promotion system's entry point. Only a placeholder for now: the
// loading scene creates it at start-up, and the buttons that open the
// more-games screen reach show(), which only logs.

#include <string>

namespace engine {
class Layer;
}

class PLCollect {
public:
    static PLCollect* sharedInstance();

    // Opens the more-games screen over `layer` (null: the running scene),
    // or closes it when open; `immediate` skips the entrance, and a
    // non-empty `bigAdLocalId` asks for that app as the big ad. The screen
    // is not built yet: the call is logged and does nothing.
    void show(engine::Layer* layer, bool immediate, const std::string& bigAdLocalId);

private:
    PLCollect();
};
