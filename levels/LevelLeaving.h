#pragma once
// How a level scene leaves: the steps every level takes before the map
// replaces it.

namespace engine {
class Layer;
}
class MenuClass;

class LevelLeaving {
public:
    // Flushes the stored settings, hides the platform's progress indicator
    // and drops its delegate, stops the looping effect, removes every
    // running action, the layer's timers and per-frame update, its touch
    // registration and its observers, and breaks the settings menu's tie to
    // the layer.
    static void cleanUp(engine::Layer& layer, MenuClass* settingsMenu);

    // Level `number` is finished: "NextLevel" true, "PreviewNumber" number
    // + 1, "Progression" raised to number + 1.
    static void recordFinished(int number);
    static void raiseProgression(int to);

    // An interstitial ad, then the map through a 0.5 s fade through white.
    static void toMap();
};
