#pragma once
// The game's application: the shared launch, then the loading scene as
// the first scene. Ending it (the hosts drop it at exit) takes the game's
// process-wide screens with it: the parental gate.

#include "app/PLApplication.h"

class GameApplication : public PLApplication {
public:
    ~GameApplication() override;
    bool applicationDidFinishLaunching() override;
};
