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

// The teddy (stop 1), treated as a child does it, from what the tree shows:
// the diagnosis dismissed, then each tool until its star shows on the tray.
std::vector<AutoPlayStep> teddyPlayer(int stop);

// One entry a stop; a level's own player replaces the placeholder here.
constexpr StopPlayer kStopPlayers[kStops] = {
    teddyPlayer,       placeholderPlayer, placeholderPlayer, placeholderPlayer,
    placeholderPlayer, placeholderPlayer, placeholderPlayer, placeholderPlayer,
};

// The teddy --------------------------------------------------------------------------------------

constexpr const char* kTrayStar = "Buttons/kw_work_tray_star_small.png";

std::vector<const json*> shownNodes(const AutoPlay& play, const std::string& picture, long long tag = -2)
{
    NodeQuery query;
    query.picture = picture;
    query.shown = true;
    if (tag != -2) query.tag = tag;
    return findNodes(play.tree(), query);
}

void centreOf(const json& node, double& x, double& y) { boxCentre(node, x, y); }

// The node's centre lies on the screen (pieces wait off it until used).
bool onScreen(const json& node)
{
    double x = 0, y = 0;
    boxCentre(node, x, y);
    const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
    return x >= 0 && y >= 0 && x <= visible.width && y <= visible.height;
}

const json& childrenOf(const json& node)
{
    static const json none = json::array();
    auto it = node.find("children");
    return it != node.end() && it->is_array() ? *it : none;
}

// The tray button of a task shows its star once the task is done.
bool taskDone(const AutoPlay& play, int task)
{
    NodeQuery trayQuery;
    trayQuery.name = "tray";
    const auto trays = findNodes(play.tree(), trayQuery);
    if (trays.empty()) return false;
    for (const json& button : childrenOf(*trays.front()))
        if (button.value("tag", 0) == task)
            for (const json& child : childrenOf(button))
                if (child.value("picture", "") == kTrayStar && child.value("shown", false)) return true;
    return false;
}

const json* trayButton(const AutoPlay& play, int task)
{
    NodeQuery trayQuery;
    trayQuery.name = "tray";
    const auto trays = findNodes(play.tree(), trayQuery);
    if (trays.empty()) return nullptr;
    for (const json& button : childrenOf(*trays.front()))
        if (button.value("tag", 0) == task) return &button;
    return nullptr;
}

// Acts (a gesture) whenever the last action has had `settle` polls to
// take effect, until `done` holds.
AutoPlayStep actUntil(std::string what, double timeout, int settle, std::function<bool(AutoPlay&)> done,
                      std::function<void(AutoPlay&)> act)
{
    return {std::move(what), timeout, [settle, done, act](AutoPlay& play) {
                if (done(play)) return true;
                if (play.memory().stillPolls > 0) {
                    --play.memory().stillPolls;
                    return false;
                }
                act(play);
                play.memory().stillPolls = settle;
                return false;
            }};
}

// Drags task `task`'s tool from the tray onto the first shown node with
// the picture (and tag); false when there is none.
bool carryOnto(AutoPlay& play, int task, const std::string& picture, long long tag, double seconds)
{
    const json* button = trayButton(play, task);
    const auto targets = shownNodes(play, picture, tag);
    if (!button || targets.empty()) return false;
    double fx, fy, tx, ty;
    centreOf(*button, fx, fy);
    centreOf(*targets.front(), tx, ty);
    play.drag(fx, fy, tx, ty, seconds);
    return true;
}

std::vector<AutoPlayStep> teddyPlayer(int stop)
{
    const std::string scene = stopScene(stop);
    constexpr long long kSocketTag = 1, kSpotTag = 564531, kTearTag = 897451;
    std::vector<AutoPlayStep> steps;
    steps.push_back(tapPicture("dismiss the diagnosis", scene, kContinueButton, 10,
                               [](AutoPlay& p, const json& button) {
                                   const auto panels = shownNodes(p, "Checklist/kw_diagnosis_teddy.png");
                                   return !panels.empty() && fullSize(*panels.front()) && fullSize(button);
                               }));
    steps.push_back({"wait for the tray", 5, [](AutoPlay& p) {
                         const json* button = trayButton(p, 1);
                         return button && stillAndEnabled(p, *button);
                     }});
    // The eye: onto the socket, pressed twice, one more touch.
    steps.push_back(actUntil("fit the eye", 30, 8, [](AutoPlay& p) { return taskDone(p, 1); }, [](AutoPlay& p) {
        // The eye waits above the screen until it is taken; fitted, it sits in the socket.
        const auto eye = shownNodes(p, "Tools/kw_teddy_big_eye.png");
        if (!eye.empty() && onScreen(*eye.front()) && eye.front()->value("scale", json::array({0, 0}))[0].get<double>() > 0.5) {
            p.tap(*eye.front());
            return;
        }
        carryOnto(p, 1, "Injuries/kw_teddy_missing_eye.png", kSocketTag, 0.5);
    }));
    // The holes: a patch onto each, one chosen from the tray.
    steps.push_back(actUntil("patch the holes", 40, 6, [](AutoPlay& p) { return taskDone(p, 2); }, [](AutoPlay& p) {
        const auto border = shownNodes(p, "kw_tray_border.png");
        if (!border.empty()) {
            if (!fullSize(*border.front())) return;
            const auto item = shownNodes(p, "MenuItems/kw_teddy_patch_btn_7.png");
            if (!item.empty()) p.tap(*item.front());
            return;
        }
        carryOnto(p, 2, "Injuries/kw_teddy_stuffing_spot_2.png", kSpotTag, 0.5);
    }));
    // The tears: the glove onto one, then taps on the magnifier (three a
    // stitch, one more pulls the thread).
    steps.push_back(actUntil("sew the tears", 60, 2, [](AutoPlay& p) { return taskDone(p, 3); }, [](AutoPlay& p) {
        const auto magnifier = shownNodes(p, "kw_teddy_mag.png");
        if (!magnifier.empty() && onScreen(*magnifier.front())) {
            p.tap(*magnifier.front());
            return;
        }
        if (!carryOnto(p, 3, "Injuries/kw_teddy_tear_fold.png", kTearTag, 0.5)) p.memory().stillPolls = 20;
    }));
    // The stains: the sponge dragged slowly over each until it has gone.
    steps.push_back(actUntil("wipe the stains", 60, 2, [](AutoPlay& p) { return taskDone(p, 4); }, [](AutoPlay& p) {
        for (const char* stain : {"Injuries/kw_teddy_oil_stains_bottom.png", "Injuries/kw_teddy_oil_stains_head.png"})
            if (carryOnto(p, 4, stain, -2, 7.0)) return;
        // Both faded, the last stroke ended with them: one more stroke.
        const json* button = trayButton(p, 4);
        if (button) {
            double x, y;
            centreOf(*button, x, y);
            p.drag(x, y, x + 120, y, 0.5);
        }
    }));
    // The heart: the x-ray opened, its screen steered up and down the
    // picture in lanes, right then left, until the heart shows mended.
    steps.push_back(actUntil("find the heart with the x-ray", 90, 1, [](AutoPlay& p) { return taskDone(p, 5); },
                             [](AutoPlay& p) {
                                 const auto base = shownNodes(p, "Tools/kw_work_xray_joystick_base.png");
                                 const auto screen = shownNodes(p, "Tools/kw_work_xray_screen.png");
                                 double bx = 0, by = 0, sx = 0, sy = 0;
                                 if (!base.empty()) centreOf(*base.front(), bx, by);
                                 if (base.empty() || screen.empty() || !onScreen(*base.front())) {
                                     if (const json* button = trayButton(p, 5)) p.tap(*button);
                                     p.memory().stillPolls = 20;   // the view slides in
                                     p.memory().tapped = false;
                                     return;
                                 }
                                 centreOf(*screen.front(), sx, sy);
                                 // Lanes about 27 points apart: down, a step right, up, ...
                                 const bool goingDown = !p.memory().tapped;
                                 const double dy = goingDown ? -1 : 1;
                                 if (goingDown ? sy > 110 : sy < 470) {
                                     p.drag(bx, by, bx, by + 28 * dy, 1.0);
                                 } else {
                                     const double dx = sx < 230 ? 1 : -1;
                                     p.drag(bx, by, bx + 28 * dx, by, 0.3);
                                     p.memory().tapped = !p.memory().tapped;
                                 }
                             }));
    steps.push_back(tapPicture("close the checklist", scene, kContinueButton, 15, [](AutoPlay& p, const json& button) {
        const auto card = shownNodes(p, "Checklist/kw_checklist_tray_blank.png");
        return !card.empty() && fullSize(*card.front()) && fullSize(button);
    }));
    steps.push_back(tapPicture("tap the next button", scene, "Buttons/kw_btn_next.png", 10,
                               [](AutoPlay&, const json& next) {
                                   return next.value("scale", json::array({0, 0}))[0].get<double>() >= 0.95;
                               }));
    steps.push_back(waitForScene("wait for the map", kMapLayer, 10));
    return steps;
}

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

void AutoPlay::drag(double fromX, double fromY, double toX, double toY, double seconds)
{
    _session.playGesture(engine::Vec2(static_cast<float>(fromX), static_cast<float>(fromY)),
                         engine::Vec2(static_cast<float>(toX), static_cast<float>(toY)), seconds);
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
