#pragma once
// --autoplay: a player that gets through the game by touches alone. It
// reads only the node tree the driver exposes (engine/nodes/TreeDump.h)
// and acts only through touches played by the session, never through
// scene code, so a green run means a child could get through too.
//
// The run: Play on the title; on the map the first-visit introduction is
// dismissed; then each of the eight stops in turn: the map drives on by
// itself after a finished stop (a stop's button is tapped when it does
// not), and the stop's player plays its scene until the map is back (the
// finale's, until its cog has led to the title). One
// progress line a stop goes to stdout ("autoplay: stop 3 (Level3) done at
// 191.6 s: dinosaur, 5 tasks done"); after the last the run ends with status 0. A step that is not
// done in its time ends the run with status 1 and one line naming the stop
// and the step. The more-games screen, opened over the game by a push
// offer waiting from an earlier launch, is closed before the step goes on.
// The line closing a round also gives the engine objects
// alive when the title first came to rest and when it did again after the
// finale. With --rounds N the game is played N times over in one process;
// once the first round has made what lives on (singletons, the pictures
// the caches keep, the promotion picture the title shows on later visits),
// every round must end with the same count: a scene that leaves something
// behind makes it grow.
//
// A stop's player is a list of steps (`AutoPlayStep`); the table of
// players in AutoPlayer.cpp has one entry a stop, so a level plugs in its
// own touch sequence there.

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <string>
#include <vector>

namespace host {

class HostSession;

// What a step keeps from one poll to the next (reset for every step).
struct AutoPlayMemory {
    bool tapped = false;
    int stillPolls = 0;       // polls the watched box has not moved
    std::string lastBox;
    // A step that keeps a finger down across polls walks through phases.
    int phase = 0;
    int count = 0;            // polls in the phase, tries, ...
    int choice = 0;
    double phaseStart = 0;    // step seconds when the phase began
    double x = 0, y = 0;      // a point to remember (a gap, a finger)
};

// The held finger, kept across steps (a step may hand it on held).
struct AutoPlayFinger {
    bool down = false;
    double x = 0, y = 0;
};

// What a step sees (the tree after the last frame) and does (taps).
class AutoPlay {
public:
    AutoPlay(HostSession& session, const nlohmann::json& tree, double stepSeconds, AutoPlayMemory& memory,
             AutoPlayFinger& finger);

    const nlohmann::json& tree() const { return _tree; }
    // Seconds of simulated time since the step began.
    double stepSeconds() const { return _stepSeconds; }
    AutoPlayMemory& memory() { return _memory; }
    // No fade runs and the running scene's first layer has this class
    // ("ChooseScene"), or the scene has this name ("Level3").
    bool sceneIs(const std::string& layerClassOrSceneName) const;
    // The top-most shown node showing the picture with a box to touch, or null.
    const nlohmann::json* shownPicture(const std::string& picture) const;
    // True when some node (shown or not) shows or holds the picture.
    bool hasPicture(const std::string& picture) const;
    // A tap at the centre of the node's world box.
    void tap(const nlohmann::json& node);
    // One finger from `from` to `to` over `seconds` (design points).
    void drag(double fromX, double fromY, double toX, double toY, double seconds);
    // The player's own finger, held down across polls (one at a time):
    // down, moved as the step follows what it aims at, up.
    // Its id lies above every id the session's gestures count up to.
    static constexpr int kHeldFinger = 1 << 30;
    void fingerDown(double x, double y);
    void fingerMove(double x, double y);
    void fingerUp();
    bool fingerIsDown() const;
    const AutoPlayFinger& finger() const { return _finger; }
    // Moves to the next phase of a held-finger step.
    void enterPhase(int phase);

private:
    HostSession& _session;
    const nlohmann::json& _tree;
    double _stepSeconds;
    AutoPlayMemory& _memory;
    AutoPlayFinger& _finger;
};

struct AutoPlayStep {
    std::string what;    // "tap the next button", as the failure line names it
    double timeout;      // simulated seconds
    // Polled after frames until it returns true.
    std::function<bool(AutoPlay&)> poll;
};

// Steps that play stop `stop`'s scene from its arrival until the map is back.
using StopPlayer = std::vector<AutoPlayStep> (*)(int stop);

// Steps players are made of. A tap waits until the picture is shown in the
// scene named (a layer class or a scene name, see AutoPlay::sceneIs) and
// `ready` agrees, then taps it once.
AutoPlayStep tapPicture(std::string what, std::string scene, std::string picture, double timeout,
                        std::function<bool(AutoPlay&, const nlohmann::json&)> ready = nullptr);
AutoPlayStep waitForScene(std::string what, std::string scene, double timeout);
// `ready` for a button that slides into place: enabled, and its box has
// held still for a few polls.
bool stillAndEnabled(AutoPlay& play, const nlohmann::json& node);
// The node is at its full size (scale [1, 1]), as a pop-up that has opened.
bool fullSize(const nlohmann::json& node);

class AutoPlayer {
public:
    explicit AutoPlayer(HostSession& session);
    ~AutoPlayer();
    // Called by the session after each frame.
    void frameDone();
    bool done() const { return _done; }

private:
    struct Stage;
    void fail(const std::string& why);
    void stageDone();
    // True while the more-games screen is up (its close is pressed once).
    bool closeMoreGames(const nlohmann::json& tree);

    HostSession& _session;
    std::vector<Stage> _stages;
    std::size_t _stage = 0, _step = 0;
    double _stepStart = 0;
    int _frames = 0;
    AutoPlayMemory _memory;
    AutoPlayMemory _aside;   // closing the more-games screen
    AutoPlayFinger _finger;
    double _lastPoll = 0;
    int _tasksDone = 0;   // the most tray stars seen in the current stop
    // Engine objects alive each time the title has come to rest: first, then after each round.
    std::vector<long long> _liveAtTitle;
    bool _done = false;
};

} // namespace host
