#pragma once
// A small stand-in application for the hosts until the game is wired in:
// a coloured scene with a spinning picture, a label and a button that
// plays a sound, posts "DEMO_BUTTON" and fades to a second scene; a
// smaller yellow button opens the shared library's app collection tray, a
// purple one its advert carousel.

#include "engine/director/Application.h"

namespace engine {
class Scene;
}

namespace host {

class DemoApplication : public engine::Application {
public:
    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;

    // The demo's scene number `index` (0 or 1).
    static engine::Scene* createDemoScene(int index);
};

} // namespace host
