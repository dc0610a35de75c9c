#include "hosts/common/AutoPlayer.h"

#include "hosts/common/HostSession.h"
#include "hosts/common/NodeQuery.h"

#include "engine/director/Director.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/TreeDump.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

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
constexpr const char* kFinalePanel = "Checklist/kw_diagnosis_toystore.png";
constexpr const char* kBalloon = "kw_bg_balloon.png";
constexpr long long kTeddyTag = 101;   // the finale's first toy

std::string stopScene(int stop) { return "Level" + std::to_string(stop); }

std::string stopButton(int stop) { return "kw_map_btn_" + std::to_string(stop) + ".png"; }

bool enabled(const json& node)
{
    auto it = node.find("enabled");
    return it == node.end() || (it->is_boolean() && it->get<bool>());
}

// Players of the stops ---------------------------------------------------------------------

// The placeholder scene a stop opens until its treatment exists: its next
// button returns to the map.
std::vector<AutoPlayStep> placeholderPlayer(int stop)
{
    const std::string scene = stopScene(stop);
    return {tapPicture("tap the next button", scene, kContinueButton, 10),
            waitForScene("wait for the map", kMapLayer, 10)};
}

// The finale: its closing pop-up's continue button once the pop-up has
// fully grown; the teddy (the first toy a touch tries) once it stands
// still, which answers with a reaction (its box moves); the left balloon,
// which pops (its box drops below where it floated); then the cog, which
// leads straight to the title.
std::vector<AutoPlayStep> finalePlayer(int stop)
{
    const std::string scene = stopScene(stop);
    auto teddy = [](AutoPlay& play) -> const json* {
        NodeQuery query;
        query.className = "SkeletonAnimation";
        query.tag = kTeddyTag;
        query.shown = true;
        const std::vector<const json*> found = findNodes(play.tree(), query);
        return found.empty() ? nullptr : found.front();
    };
    auto boxBottom = [](const json& node) { return node.value("box", json::object()).value("y", 0.0); };
    return {
        {"dismiss the closing pop-up", 10,
         [scene](AutoPlay& play) {
             if (!play.sceneIs(scene)) return false;
             if (play.memory().tapped) return !play.shownPicture(kFinalePanel);
             const json* panel = play.shownPicture(kFinalePanel);
             const json* button = play.shownPicture(kContinueButton);
             if (!panel || !button || !fullSize(*panel) || !fullSize(*button)) return false;
             play.tap(*button);
             play.memory().tapped = true;
             return false;
         }},
        {"tap the teddy and see it answer", 15,
         [scene, teddy](AutoPlay& play) {
             if (!play.sceneIs(scene)) return false;
             const json* toy = teddy(play);
             if (!toy) return false;
             AutoPlayMemory& memory = play.memory();
             if (memory.tapped) return toy->value("box", json::object()).dump() != memory.lastBox;
             // Still through its happy animation until its box holds still.
             if (!stillAndEnabled(play, *toy)) return false;
             play.tap(*toy);
             memory.tapped = true;
             return false;
         }},
        {"pop the left balloon", 10,
         [scene, boxBottom](AutoPlay& play) {
             if (!play.sceneIs(scene)) return false;
             const json* balloon = play.shownPicture(kBalloon);
             if (!balloon) return false;
             AutoPlayMemory& memory = play.memory();
             if (memory.tapped) return boxBottom(*balloon) < std::stod(memory.lastBox) - 10;
             memory.lastBox = std::to_string(boxBottom(*balloon));
             play.tap(*balloon);
             memory.tapped = true;
             return false;
         }},
        tapPicture("tap the cog", scene, kCogButton, 10),
        waitForScene("wait for the title", kTitleLayer, 10),
    };
}

// The teddy (stop 1), treated as a child does it, from what the tree shows:
// the diagnosis dismissed, then each tool until its star shows on the tray.
std::vector<AutoPlayStep> teddyPlayer(int stop);
// The candy teddy (stop 5), the same way.
std::vector<AutoPlayStep> candyTeddyPlayer(int stop);

// One entry a stop; a level's own player replaces the placeholder here.
constexpr StopPlayer kStopPlayers[kStops] = {
    teddyPlayer,      placeholderPlayer, placeholderPlayer, placeholderPlayer,
    candyTeddyPlayer, placeholderPlayer, placeholderPlayer, finalePlayer,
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

// The candy teddy -------------------------------------------------------------------------------

struct Box {
    double x = 0, y = 0, w = 0, h = 0;
};

Box boxOf(const json& node)
{
    const json box = node.value("box", json::object());
    return {box.value("x", 0.0), box.value("y", 0.0), box.value("w", 0.0), box.value("h", 0.0)};
}

// From the finger (the tool's anchor point) to a point of the tool given
// as a fraction of its picture, for a tool turned clockwise by `degrees`
// whose world box (of the turned picture) is `box`.
void toolPointOffset(const Box& box, double degrees, double anchorX, double anchorY, double fx, double fy,
                     double& dx, double& dy)
{
    const double a = degrees * 3.14159265358979 / 180;
    const double c = std::fabs(std::cos(a)), s = std::fabs(std::sin(a));
    // The picture's own size from the turned box.
    double w = box.w, h = box.h;
    if (std::fabs(c * c - s * s) > 1e-3) {
        w = (box.w * c - box.h * s) / (c * c - s * s);
        h = (box.h * c - box.w * s) / (c * c - s * s);
    }
    const double vx = (fx - anchorX) * w, vy = (fy - anchorY) * h;
    dx = vx * std::cos(a) + vy * std::sin(a);
    dy = -vx * std::sin(a) + vy * std::cos(a);
}

const json* firstShown(const AutoPlay& play, const std::string& picture, long long tag = -2)
{
    for (const json* node : shownNodes(play, picture, tag))
        if (onScreen(*node)) return node;
    return nullptr;
}

// Carries the held sweet (the tool showing `heldPicture`) onto the side
// tray; false when nothing is held.
bool dropSweet(AutoPlay& play, const std::string& heldPicture, double degrees, double ax, double ay, double fx,
               double fy)
{
    const json* held = firstShown(play, heldPicture);
    if (!held) return false;
    const json* tray = firstShown(play, "Tools/kw_work_tray_empty.png");
    if (!tray) return true;   // still sliding in
    const Box b = boxOf(*held);
    double dx, dy, fromX, fromY, tx, ty;
    toolPointOffset(b, degrees, ax, ay, fx, fy, dx, dy);
    // The finger sits on the tool's anchor.
    fromX = b.x + b.w / 2;
    fromY = b.y + b.h / 2;
    {
        // The anchor point in world space: the box centre moved by the
        // centre's own offset from the anchor.
        double cx, cy;
        toolPointOffset(b, degrees, ax, ay, 0.5, 0.5, cx, cy);
        fromX -= cx;
        fromY -= cy;
    }
    centreOf(*tray, tx, ty);
    play.drag(fromX, fromY, tx - dx, ty - dy, 0.6);
    return true;
}

// Drags tray tool `task` so that its point (fx, fy) ends on the target.
void carryPointOnto(AutoPlay& play, int task, const std::string& toolPicture, double degrees, double ax, double ay,
                    double fx, double fy, const json& target)
{
    const json* button = trayButton(play, task);
    const auto tools = shownNodes(play, toolPicture);
    NodeQuery any;
    any.picture = toolPicture;
    const auto found = tools.empty() ? findNodes(play.tree(), any) : tools;
    if (!button || found.empty()) return;
    // A tool back in the tray is shrunk to nothing: its size is the one
    // last seen at full scale.
    static std::map<std::string, Box> fullBoxes;
    const json& t = *found.front();
    const double scale = t.value("scale", json::array({0, 0}))[0].get<double>();
    if (scale > 0.99) fullBoxes[toolPicture] = boxOf(t);
    if (!fullBoxes.count(toolPicture)) return;
    double dx, dy, bx, by, tx, ty;
    toolPointOffset(fullBoxes[toolPicture], degrees, ax, ay, fx, fy, dx, dy);
    centreOf(*button, bx, by);
    centreOf(target, tx, ty);
    play.drag(bx, by, tx - dx, ty - dy, 0.6);
}

std::vector<AutoPlayStep> candyTeddyPlayer(int stop)
{
    const std::string scene = stopScene(stop);
    constexpr long long kLollipopTag = 897841, kBeanTag = 564564, kStomachTag = 3, kGumTag = 4;
    std::vector<AutoPlayStep> steps;
    steps.push_back(tapPicture("dismiss the diagnosis", scene, kContinueButton, 10,
                               [](AutoPlay& p, const json& button) {
                                   const auto panels = shownNodes(p, "Checklist/kw_diagnosis_candy.png");
                                   return !panels.empty() && fullSize(*panels.front()) && fullSize(button);
                               }));
    steps.push_back({"wait for the tray", 5, [](AutoPlay& p) {
                         const json* button = trayButton(p, 1);
                         return button && stillAndEnabled(p, *button);
                     }});
    // The lollipop: the pliers' grip onto it, then onto the side tray.
    steps.push_back(actUntil("pull the lollipop", 40, 40, [](AutoPlay& p) { return taskDone(p, 1); }, [](AutoPlay& p) {
        if (dropSweet(p, "Tools/kw_pilers_stuck_lolly.png", 0, 0.5, 0.5, 0.3, 0.6)) return;
        if (const json* lolly = firstShown(p, "Injuries/kw_issue_lolly.png", kLollipopTag))
            carryPointOnto(p, 1, "Tools/kw_pilers_stuck_lolly_open.png", 0, 0.5, 0.5, 0.2, 0.6, *lolly);
    }));
    // The beans: one a trip, each once the side tray has gone again.
    steps.push_back(actUntil("pick the beans", 120, 40, [](AutoPlay& p) { return taskDone(p, 2); }, [](AutoPlay& p) {
        if (dropSweet(p, "Tools/kw_candy_tweezer_bean.png", 80, 0.9, 0.9, 0.1, 0.1)) return;
        if (firstShown(p, "Tools/kw_work_tray_empty.png") || firstShown(p, "Tools/kw_work_tray_bean.png")) return;
        if (const json* bean = firstShown(p, "Injuries/kw_candy_bean_green_stuck.png", kBeanTag))
            carryPointOnto(p, 2, "Tools/kw_tweezer_empty.png", 80, 0.9, 0.9, 0.1, 0.1, *bean);
    }));
    // The stomach ache and the gum: rubbed slowly until each has gone.
    steps.push_back(actUntil("rub the stomach ache", 60, 2, [](AutoPlay& p) { return taskDone(p, 3); },
                             [](AutoPlay& p) { carryOnto(p, 3, "Injuries/kw_issue_stomach.png", kStomachTag, 7.0); }));
    steps.push_back(actUntil("scrub the gum", 60, 2, [](AutoPlay& p) { return taskDone(p, 4); },
                             [](AutoPlay& p) { carryOnto(p, 4, "Injuries/kw_issue_gum.png", kGumTag, 7.0); }));
    // The perfume: carried to the middle, where it parks; its bulb squeezed.
    steps.push_back(actUntil("squeeze the perfume", 40, 50, [](AutoPlay& p) { return taskDone(p, 5); }, [](AutoPlay& p) {
        const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
        const json* bottle = firstShown(p, "Tools/kw_candy_perfume_bottle_isolated.png");
        if (bottle) {
            const Box b = boxOf(*bottle);
            const double cx = b.x + b.w / 2 - (visible.width / 2 + 80), cy = b.y + b.h / 2 - (visible.height / 2 - 48);
            if (std::fabs(cx) < 2 && std::fabs(cy) < 2) {
                if (const json* bulb = firstShown(p, "Tools/kw_candy_perfume_bottle_squeeze.png")) p.tap(*bulb);
                return;
            }
        }
        if (const json* button = trayButton(p, 5)) {
            double bx, by;
            centreOf(*button, bx, by);
            p.drag(bx, by, visible.width / 2, visible.height / 2, 0.6);
        }
    }));
    // The next button pulses as soon as the end begins.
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
