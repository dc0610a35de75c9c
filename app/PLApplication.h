#pragma once
// The maker's shared application: the launch set-up every game of the
// maker shares (texture key, device metrics, launch flags, reminders) and
// what happens on going to the background and coming back (reminders,
// analytics, animation, sound, events). A game derives from it and adds
// its first scene.

#include "engine/director/Application.h"

class PLApplication : public engine::Application {
public:
    PLApplication();
    ~PLApplication() override;

    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;
};
