#include "hosts/common/AutoPlayer.h"

#include "hosts/common/HostSession.h"
#include "hosts/common/NodeQuery.h"

#include "engine/director/Director.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/TreeDump.h"

#include <nlohmann/json.hpp>

#include <cstdio>

namespace host {

using nlohmann::json;

namespace {

constexpr int kStops = 8;
// The tree is read every few frames: a child does not react faster.
constexpr int kPollFrames = 3;
// Polls a moving button must hold still before it is pressed (its slide has ended).
constexpr int kStillPolls = 6;
// How long the map may stand still before its stop button is tapped.
constexpr double kDriveOnWait = 6.0;

// What the game shows (picture and class names), as a player finds it.
constexpr const char* kTitleLayer = "IntroScene";
constexpr const char* kMapLayer = "ChooseScene";
constexpr const char* kPlayButton = "kw_intro_new_btn_play.png";
constexpr const char* kIntroPanel = "Checklist/kw_diagnosis_opening.png";
constexpr const char* kContinueButton = "Checklist/kw_btn_continue.png";
constexpr const char* kCogButton = "kw_btn_cog.png";
constexpr const char* kHomeButton = "kw_choose_btn_home.png";

std::string stopScene(int stop) { return "Level" + std::to_string(stop); }

std::string stopButton(int stop) { return "kw_map_btn_" + std::to_string(stop) + ".png"; }

bool enabled(const json& node)
{
    auto it = node.find("enabled");
    return it == node.end() || (it->is_boolean() && it->get<bool>());
}

// Players of the stops ---------------------------------------------------------------------

// The placeholder scene every stop opens until its treatment exists: its
// next button returns to the map; the finale has none, so its settings
// menu's home button does.
std::vector<AutoPlayStep> placeholderPlayer(int stop)
{
    const std::string scene = stopScene(stop);
    std::vector<AutoPlayStep> steps;
    if (stop < kStops) {
        steps.push_back(tapPicture("tap the next button", scene, kContinueButton, 10));
    } else {
        steps.push_back(tapPicture("tap the cog", scene, kCogButton, 10));
        steps.push_back(tapPicture("tap home in the settings menu", scene, kHomeButton, 10, stillAndEnabled));
    }
    steps.push_back(waitForScene("wait for the map", kMapLayer, 10));
    return steps;
}

// One entry a stop; a level's own player replaces the placeholder here.
constexpr StopPlayer kStopPlayers[kStops] = {
    placeholderPlayer, placeholderPlayer, placeholderPlayer, placeholderPlayer,
    placeholderPlayer, placeholderPlayer, placeholderPlayer, placeholderPlayer,
};

// Title and map -------------------------------------------------------------------------------

std::vector<AutoPlayStep> titleToMap()
{
    return {
        waitForScene("wait for the title", kTitleLayer, 15),
        tapPicture("tap Play on the title", kTitleLayer, kPlayButton, 5),
        waitForScene("wait for the map", kMapLayer, 10),
        // The first visit's introduction: pressed once its panel has popped
        // fully in (it ignores taps before); no panel, no introduction.
        {"dismiss the map's introduction", 10,
         [](AutoPlay& play) {
             if (!play.sceneIs(kMapLayer)) return false;
             if (!play.hasPicture(kIntroPanel)) return true;
             if (play.memory().tapped) return !play.shownPicture(kIntroPanel);
             const json* panel = play.shownPicture(kIntroPanel);
             const json* button = play.shownPicture(kContinueButton);
             if (!panel || !button || !fullSize(*panel) || !fullSize(*button)) return false;
             play.tap(*button);
             play.memory().tapped = true;
             return false;
         }},
    };
}

// From the map to the stop's scene: the map drives on by itself after a
// finished stop; when it stands still, the stop's button is tapped.
AutoPlayStep openStop(int stop)
{
    const std::string scene = stopScene(stop);
    return {"open stop " + std::to_string(stop) + " from the map", kDriveOnWait + 15, [scene, stop](AutoPlay& play) {
                if (play.sceneIs(scene)) return true;
                if (play.memory().tapped || play.stepSeconds() < kDriveOnWait || !play.sceneIs(kMapLayer))
                    return false;
                if (const json* button = play.shownPicture(stopButton(stop))) {
                    play.tap(*button);
                    play.memory().tapped = true;
                }
                return false;
            }};
}

} // namespace

// Steps ----------------------------------------------------------------------------------------------

bool fullSize(const json& node)
{
    auto scale = node.find("scale");
    return scale != node.end() && scale->is_array() && scale->size() == 2 && (*scale)[0] == 1.0 && (*scale)[1] == 1.0;
}

AutoPlayStep tapPicture(std::string what, std::string scene, std::string picture, double timeout,
                        std::function<bool(AutoPlay&, const json&)> ready)
{
    return {std::move(what), timeout, [scene, picture, ready](AutoPlay& play) {
                if (!play.sceneIs(scene)) return false;
                const json* node = play.shownPicture(picture);
                if (!node || (ready && !ready(play, *node))) return false;
                play.tap(*node);
                return true;
            }};
}

AutoPlayStep waitForScene(std::string what, std::string scene, double timeout)
{
    return {std::move(what), timeout, [scene](AutoPlay& play) { return play.sceneIs(scene); }};
}

bool stillAndEnabled(AutoPlay& play, const json& node)
{
    AutoPlayMemory& memory = play.memory();
    const std::string box = node.contains("box") ? node["box"].dump() : "";
    memory.stillPolls = box == memory.lastBox ? memory.stillPolls + 1 : 0;
    memory.lastBox = box;
    return enabled(node) && memory.stillPolls >= kStillPolls;
}

// AutoPlay ---------------------------------------------------------------------------------------

AutoPlay::AutoPlay(HostSession& session, const json& tree, double stepSeconds, AutoPlayMemory& memory)
    : _session(session), _tree(tree), _stepSeconds(stepSeconds), _memory(memory)
{
}

bool AutoPlay::sceneIs(const std::string& layerClassOrSceneName) const
{
    if (!_tree.is_object()) return false;
    if (_tree.value("class", "") == "TransitionFade") return false;
    if (_tree.value("name", "") == layerClassOrSceneName) return true;
    auto children = _tree.find("children");
    return children != _tree.end() && children->is_array() && !children->empty() &&
           (*children)[0].value("class", "") == layerClassOrSceneName;
}

const json* AutoPlay::shownPicture(const std::string& picture) const
{
    NodeQuery query;
    query.picture = picture;
    query.shown = true;
    const std::vector<const json*> nodes = findNodes(_tree, query);
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        const json box = (*it)->value("box", json::object());
        if (box.value("w", 0.0) > 0 && box.value("h", 0.0) > 0) return *it;
    }
    return nullptr;
}

bool AutoPlay::hasPicture(const std::string& picture) const
{
    NodeQuery query;
    query.picture = picture;
    return !findNodes(_tree, query).empty();
}

void AutoPlay::tap(const json& node)
{
    double x = 0, y = 0;
    boxCentre(node, x, y);
    const engine::Vec2 at(static_cast<float>(x), static_cast<float>(y));
    _session.playGesture(at, at, 0);
}

// AutoPlayer -------------------------------------------------------------------------------------

struct AutoPlayer::Stage {
    int stop;
    std::vector<AutoPlayStep> steps;
};

AutoPlayer::AutoPlayer(HostSession& session) : _session(session)
{
    for (int stop = 1; stop <= kStops; ++stop) {
        Stage stage{stop, {}};
        if (stop == 1) stage.steps = titleToMap();
        stage.steps.push_back(openStop(stop));
        for (AutoPlayStep& step : kStopPlayers[stop - 1](stop)) stage.steps.push_back(std::move(step));
        _stages.push_back(std::move(stage));
    }
}

AutoPlayer::~AutoPlayer() = default;

void AutoPlayer::fail(const std::string& why)
{
    const Stage& stage = _stages[_stage];
    std::printf("autoplay: failed at stop %d (%s), step \"%s\": %s\n", stage.stop, stopScene(stage.stop).c_str(),
                stage.steps[_step].what.c_str(), why.c_str());
    std::fflush(stdout);
    _done = true;
    _session.quit(1);
}

void AutoPlayer::stageDone()
{
    std::printf("autoplay: stop %d (%s) done at %.1f s\n", _stages[_stage].stop, stopScene(_stages[_stage].stop).c_str(),
                _session.time());
    std::fflush(stdout);
    _step = 0;
    if (++_stage == _stages.size()) {
        std::printf("autoplay: all %d stops played in %.1f s\n", kStops, _session.time());
        std::fflush(stdout);
        _done = true;
        _session.quit(0);
    }
}

void AutoPlayer::frameDone()
{
    if (_done) return;
    const double seconds = _session.options().seconds;
    if (seconds > 0 && _session.time() + kScriptTimeSlack >= seconds) {
        fail("the run ended (--seconds) first");
        return;
    }
    // The background stops the game; the player waits for it as a child would.
    if (++_frames % kPollFrames != 0 || _session.inBackground() || _session.gesturesInPlay()) return;
    const json tree = engine::describeTree(engine::Director::getInstance()->getRunningScene());
    const AutoPlayStep& step = _stages[_stage].steps[_step];
    const double elapsed = _session.time() - _stepStart;
    AutoPlay play(_session, tree, elapsed, _memory);
    if (step.poll(play)) {
        _memory = AutoPlayMemory{};
        _stepStart = _session.time();
        if (++_step == _stages[_stage].steps.size()) stageDone();
        return;
    }
    if (elapsed > step.timeout) {
        char why[64];
        std::snprintf(why, sizeof why, "not done within %g s", step.timeout);
        fail(why);
    }
}

} // namespace host
