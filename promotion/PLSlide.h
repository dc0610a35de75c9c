#pragma once
// The slide-up ad: a banner for one of the maker's apps that rises from
// the bottom edge of the title scene. A placeholder for now: show() only
// logs, so no banner rises and "PLSLIDE_WILL_SHOW" is never posted.

namespace engine {
class Layer;
}

class PLSlide {
public:
    // Shows a banner over `layer` (null: the running scene).
    static void show(engine::Layer* layer);
};
