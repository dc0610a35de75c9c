#pragma once
// The game's application: the shared launch, then the loading scene as
// the first scene.

#include "app/PLApplication.h"

class GameApplication : public PLApplication {
public:
    bool applicationDidFinishLaunching() override;
};
