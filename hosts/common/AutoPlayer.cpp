#include "hosts/common/AutoPlayer.h"

#include "hosts/common/HostSession.h"
#include "hosts/common/NodeQuery.h"

#include "engine/base/Ref.h"
#include "engine/director/Director.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/TreeDump.h"

#include <nlohmann/json.hpp>

#include <algorithm>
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
// The rate prompt's "later" button (its other two: rate, and never).
constexpr const char* kRateOtherButton = "AlertView/popup_rate_btn_other.png";
constexpr long long kRateLaterTag = 1;
// The more-games screen's layer and its close button.
constexpr const char* kMoreGamesLayer = "PLCollectContainer";
constexpr long long kMoreGamesCloseTag = 3876;
constexpr const char* kContinueButton = "Checklist/kw_btn_continue.png";
constexpr const char* kCogButton = "kw_btn_cog.png";
constexpr const char* kFinalePanel = "Checklist/kw_diagnosis_toystore.png";
constexpr const char* kBalloon = "kw_bg_balloon.png";
constexpr long long kTeddyTag = 101;   // the finale's first toy
constexpr const char* kWaitForTitle = "wait for the title";
// The step whose end counts the live engine objects: the title has run its
// entrance, so both counts see it at rest.
constexpr const char* kTitleAtRest = "let the title come to rest";
constexpr double kTitleRestSeconds = 5;

AutoPlayStep titleAtRest()
{
    return {kTitleAtRest, kTitleRestSeconds + 5, [](AutoPlay& play) {
                return play.sceneIs(kTitleLayer) && play.stepSeconds() >= kTitleRestSeconds;
            }};
}

std::string stopScene(int stop) { return "Level" + std::to_string(stop); }

// Who waits at each stop, for the progress lines.
constexpr const char* kPatients[kStops] = {"teddy bear", "rag doll",      "dinosaur",    "robot",
                                           "candy teddy", "fire engine", "lens creature", "finale"};

std::string stopButton(int stop) { return "kw_map_btn_" + std::to_string(stop) + ".png"; }

bool enabled(const json& node)
{
    auto it = node.find("enabled");
    return it == node.end() || (it->is_boolean() && it->get<bool>());
}

// Players of the stops ---------------------------------------------------------------------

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
        waitForScene(kWaitForTitle, kTitleLayer, 10),
        titleAtRest(),
    };
}

// The teddy (stop 1), treated as a child does it, from what the tree shows:
// the diagnosis dismissed, then each tool until its star shows on the tray.
std::vector<AutoPlayStep> teddyPlayer(int stop);
// The candy teddy (stop 5), the same way.
std::vector<AutoPlayStep> candyTeddyPlayer(int stop);

// The rag doll (stop 2): the box cut open, then each tool in turn.
std::vector<AutoPlayStep> dollyPlayer(int stop);
// The dinosaur (stop 3): each tool in turn; the broken tooth found by trying each.
std::vector<AutoPlayStep> dinoPlayer(int stop);
// The robot (stop 4): each tool held on its place, the cog's seat shown by
// the hint's arrow, the arm swapped on its tray.
std::vector<AutoPlayStep> robotPlayer(int stop);
// The fire engine (stop 6): each part held on its place, the tyres pumped by taps.
std::vector<AutoPlayStep> fireEnginePlayer(int stop);
// The lens creature (stop 7): fog and mud rubbed away, the leg swapped on
// its tray, the focus wheel and the lens held on their places.
std::vector<AutoPlayStep> lensCreaturePlayer(int stop);

// One entry a stop.
constexpr StopPlayer kStopPlayers[kStops] = {
    teddyPlayer,      dollyPlayer,      dinoPlayer,         robotPlayer,
    candyTeddyPlayer, fireEnginePlayer, lensCreaturePlayer, finalePlayer,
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

// Steps every treatment scene shares (below).
AutoPlayStep dismissDiagnosis(const std::string& scene);
AutoPlayStep waitForTray();
void closeAndGoOn(std::vector<AutoPlayStep>& steps, const std::string& scene);

std::vector<AutoPlayStep> teddyPlayer(int stop)
{
    const std::string scene = stopScene(stop);
    constexpr long long kSocketTag = 1, kSpotTag = 564531, kTearTag = 897451;
    std::vector<AutoPlayStep> steps;
    steps.push_back(dismissDiagnosis(scene));
    steps.push_back(waitForTray());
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
    closeAndGoOn(steps, scene);
    return steps;
}

// Shared treatment steps -----------------------------------------------------------------------

const json* firstNamed(const AutoPlay& play, const std::string& name, bool mustBeShown)
{
    NodeQuery query;
    query.name = name;
    if (mustBeShown) query.shown = true;
    const auto nodes = findNodes(play.tree(), query);
    return nodes.empty() ? nullptr : nodes.front();
}

bool anyShown(const AutoPlay& play, const std::string& picture) { return !shownNodes(play, picture).empty(); }

// The first shown injury of the patient with one of the tags (or, with
// `fading`, the first one not hidden, though it may have faded out).
const json* shownInjury(const AutoPlay& play, const std::vector<long long>& tags, bool fading = false)
{
    const json* patient = firstNamed(play, "patient", false);
    if (!patient) return nullptr;
    for (long long tag : tags)
        for (const json& child : childrenOf(*patient))
            if (child.value("tag", 0LL) == tag && child.value(fading ? "visible" : "shown", false)) return &child;
    return nullptr;
}

// The tool in hand for a task (the tools layer's child with its tag).
const json* toolOf(const AutoPlay& play, int task)
{
    const json* tools = firstNamed(play, "tools", false);
    if (!tools) return nullptr;
    for (const json& child : childrenOf(*tools))
        if (child.value("tag", 0) == task) return &child;
    return nullptr;
}

// Where the held finger must go for the tool's point (fractions of its
// box) to reach the target: the tool hangs off the finger.
void fingerForToolPoint(const AutoPlay& play, const AutoPlayFinger& finger, int task, double fx, double fy,
                        double tx, double ty, double& x, double& y)
{
    x = tx;
    y = ty;
    const json* tool = toolOf(play, task);
    if (!tool || !tool->contains("box")) return;
    const json& box = (*tool)["box"];
    const double px = box.value("x", 0.0) + fx * box.value("w", 0.0);
    const double py = box.value("y", 0.0) + fy * box.value("h", 0.0);
    x = tx - (px - finger.x);
    y = ty - (py - finger.y);
}

// The finger a little way towards the point each poll, as a hand moves.
void moveToward(AutoPlay& play, const AutoPlayFinger& finger, double x, double y, double most = 45)
{
    const double dx = x - finger.x, dy = y - finger.y;
    const double d = std::sqrt(dx * dx + dy * dy);
    if (d <= most) {
        play.fingerMove(x, y);
    } else {
        play.fingerMove(finger.x + dx * most / d, finger.y + dy * most / d);
    }
}

bool trayButtonCentre(const AutoPlay& play, int task, double& x, double& y)
{
    const json* button = trayButton(play, task);
    if (!button) return false;
    centreOf(*button, x, y);
    return true;
}

AutoPlayStep dismissDiagnosis(const std::string& scene)
{
    return tapPicture("dismiss the diagnosis", scene, kContinueButton, 10, [](AutoPlay& p, const json& button) {
        const json* panel = firstNamed(p, "diagnosis", true);
        return panel && fullSize(*panel) && fullSize(button);
    });
}

AutoPlayStep waitForTray()
{
    return {"wait for the tray", 8, [](AutoPlay& p) {
                const json* button = trayButton(p, 1);
                return button && onScreen(*button) && stillAndEnabled(p, *button);
            }};
}

// The checklist's continue once its card has popped in, then next.
void closeAndGoOn(std::vector<AutoPlayStep>& steps, const std::string& scene)
{
    steps.push_back(tapPicture("close the checklist", scene, kContinueButton, 15, [](AutoPlay& p, const json& button) {
        const auto card = shownNodes(p, "Checklist/kw_checklist_tray_blank.png");
        return !card.empty() && fullSize(*card.front()) && fullSize(button);
    }));
    steps.push_back(tapPicture("tap the next button", scene, "Buttons/kw_btn_next.png", 10,
                               [](AutoPlay&, const json& next) {
                                   return next.value("scale", json::array({0, 0}))[0].get<double>() >= 0.95;
                               }));
    steps.push_back(waitForScene("wait for the map", kMapLayer, 10));
}

// Next as soon as it shows (the levels that are not the checklist's delegate).
void goOnAtOnce(std::vector<AutoPlayStep>& steps, const std::string& scene)
{
    steps.push_back(tapPicture("tap the next button", scene, "Buttons/kw_btn_next.png", 10,
                               [](AutoPlay&, const json& next) {
                                   return next.value("scale", json::array({0, 0}))[0].get<double>() >= 0.95;
                               }));
    steps.push_back(waitForScene("wait for the map", kMapLayer, 10));
}

// Counts down the polls the last try is given to take effect: true while it does.
bool settling(AutoPlayMemory& m)
{
    if (m.stillPolls <= 0) return false;
    --m.stillPolls;
    return true;
}

// A tool rubbed over each injury with the tags (wiggled about it) until it
// has gone or `stroke` seconds have passed, until the task shows done.
AutoPlayStep rubAway(std::string what, double timeout, int task, std::vector<long long> tags, double wiggleX,
                     double wiggleY, double stroke)
{
    return {std::move(what), timeout, [task, tags, wiggleX, wiggleY, stroke](AutoPlay& p) {
                AutoPlayMemory& m = p.memory();
                if (m.phase == 0) {
                    if (taskDone(p, task)) return true;
                    if (settling(m)) return false;
                    double x, y;
                    if (!shownInjury(p, tags, true) || !trayButtonCentre(p, task, x, y)) return false;
                    p.fingerDown(x, y);
                    p.enterPhase(1);
                    return false;
                }
                // A faded injury may still be drying: the stroke goes on until its task shows done.
                const json* injury = shownInjury(p, tags, true);
                if (!injury || taskDone(p, task) || p.stepSeconds() - m.phaseStart > stroke) {
                    p.fingerMove(m.x, m.y);   // a task is checked on a move
                    p.fingerUp();
                    p.enterPhase(0);
                    m.stillPolls = 10;
                    return false;
                }
                double x, y;
                centreOf(*injury, x, y);
                ++m.count;
                if (m.count > 4) {
                    x += (m.count / 3) % 2 ? wiggleX : -wiggleX;
                    y += (m.count / 2) % 2 ? wiggleY : -wiggleY;
                }
                m.x = x;
                m.y = y;
                moveToward(p, p.finger(), x, y, 60);
                return false;
            }};
}

// A choice of the menu tray that has popped in (patches already placed
// on the patient show the same picture).
void tapMenuChoice(AutoPlay& play, const json& border, const std::string& item)
{
    NodeQuery query;
    query.picture = item;
    query.shown = true;
    const auto choices = findNodes(border, query);
    if (!choices.empty()) play.tap(*choices.front());
}

// The patch tool onto a hole, one patch chosen from the menu tray, until
// every hole is patched.
AutoPlayStep patchHoles(std::string what, double timeout, int task, long long spotTag, std::string item)
{
    return actUntil(std::move(what), timeout, 6, [task](AutoPlay& p) { return taskDone(p, task); },
                    [task, spotTag, item](AutoPlay& p) {
                        if (const json* border = firstNamed(p, "menu tray", true)) {
                            if (fullSize(*border)) tapMenuChoice(p, *border, item);
                            return;
                        }
                        const json* button = trayButton(p, task);
                        const json* spot = shownInjury(p, {spotTag});
                        if (!button || !spot) return;
                        double fx, fy, tx, ty;
                        centreOf(*button, fx, fy);
                        centreOf(*spot, tx, ty);
                        p.drag(fx, fy, tx, ty, 0.5);
                    });
}

// The glove onto a tear, then taps on the magnifier (three a stitch, one
// more pulls the thread); a patch from the menu tray when one is asked for.
AutoPlayStep sewTears(std::string what, double timeout, int task, long long tearTag, std::string patchItem)
{
    return actUntil(std::move(what), timeout, 2, [task](AutoPlay& p) { return taskDone(p, task); },
                    [task, tearTag, patchItem](AutoPlay& p) {
                        if (const json* border = firstNamed(p, "menu tray", true)) {
                            if (fullSize(*border)) tapMenuChoice(p, *border, patchItem);
                            p.memory().stillPolls = 10;
                            return;
                        }
                        if (const json* magnifier = firstNamed(p, "magnifier", true); magnifier && onScreen(*magnifier)) {
                            p.tap(*magnifier);
                            return;
                        }
                        const json* button = trayButton(p, task);
                        const json* tear = shownInjury(p, {tearTag});
                        if (!button || !tear) {
                            p.memory().stillPolls = 20;
                            return;
                        }
                        double fx, fy, tx, ty;
                        centreOf(*button, fx, fy);
                        centreOf(*tear, tx, ty);
                        p.drag(fx, fy, tx, ty, 0.5);
                        p.memory().stillPolls = 20;   // the magnifier opens
                    });
}

// A tray button tapped (once it holds still) until its task shows done.
AutoPlayStep tapTrayButton(std::string what, double timeout, int task)
{
    return actUntil(std::move(what), timeout, 15, [task](AutoPlay& p) { return taskDone(p, task); },
                    [task](AutoPlay& p) {
                        if (const json* button = trayButton(p, task)) p.tap(*button);
                    });
}

// The rag doll ------------------------------------------------------------------------------------

std::vector<AutoPlayStep> dollyPlayer(int stop)
{
    const std::string scene = stopScene(stop);
    constexpr int kTweezers = 1, kTowel = 2, kGlove = 3, kDryer = 4, kNewBox = 5;
    constexpr long long kThornTag = 545612, kTearTag = 897451, kWetHeadTag = 4549, kWetBodyTag = 98511,
                        kFrizzTag = 4;
    std::vector<AutoPlayStep> steps;
    steps.push_back(dismissDiagnosis(scene));
    // The box first: the scissors up past the dotted line, until the tray slides in.
    steps.push_back({"cut the box open", 20, [](AutoPlay& p) {
                         AutoPlayMemory& m = p.memory();
                         if (m.phase == 1) {
                             if (p.stepSeconds() - m.phaseStart < 1.2) return false;
                             const json* tray = firstNamed(p, "tray", false);
                             double x = 0, y = 0;
                             if (tray) centreOf(*tray, x, y);
                             if (tray && x > 0) return true;
                             p.enterPhase(0);
                             return false;
                         }
                         const json* scissors = firstNamed(p, "scissors", true);
                         if (!scissors || !onScreen(*scissors)) return false;
                         // They wobble where they wait: their centre holds still.
                         double x, y;
                         centreOf(*scissors, x, y);
                         const std::string at = std::to_string(std::lround(x)) + "," + std::to_string(std::lround(y));
                         m.stillPolls = at == m.lastBox ? m.stillPolls + 1 : 0;
                         m.lastBox = at;
                         if (m.stillPolls < kStillPolls) return false;
                         const double height = engine::Director::getInstance()->getVisibleSize().height;
                         p.drag(x, y, x, 0.6 * height, 0.5);
                         p.enterPhase(1);
                         return false;
                     }});
    steps.push_back(waitForTray());
    // The thorns: the tweezers' tip onto one until it is held, then over the
    // thorn tray until it drops; again while any is left.
    steps.push_back({"pull the thorns", 90, [](AutoPlay& p) {
                         AutoPlayMemory& m = p.memory();
                         const double inPhase = p.stepSeconds() - m.phaseStart;
                         if (m.phase == 0) {
                             if (settling(m)) return false;
                             if (taskDone(p, kTweezers)) return true;
                             double x, y;
                             if (!shownInjury(p, {kThornTag}) || !trayButtonCentre(p, kTweezers, x, y)) return false;
                             p.fingerDown(x, y);
                             p.enterPhase(1);
                             return false;
                         }
                         if (m.phase == 1) {
                             const json* thorn = shownInjury(p, {kThornTag});
                             if (anyShown(p, "Tools/kw_candy_tweezer_torn.png")) {
                                 p.enterPhase(2);
                             } else if (!thorn || inPhase > 3) {
                                 p.fingerUp();
                                 p.enterPhase(0);
                                 m.stillPolls = 10;
                             } else {
                                 double tx, ty, x, y;
                                 centreOf(*thorn, tx, ty);
                                 fingerForToolPoint(p, p.finger(), kTweezers, 0.1, 0.1, tx, ty, x, y);
                                 moveToward(p, p.finger(), x, y);
                             }
                             return false;
                         }
                         const json* side = firstNamed(p, "thorn tray", false);
                         if (!side || inPhase > 5 || anyShown(p, "Tools/kw_tweezer_empty.png")) {
                             p.fingerUp();
                             p.enterPhase(0);
                             m.stillPolls = 25;   // the thorn tray slides out again
                             return false;
                         }
                         double tx, ty, x, y;
                         centreOf(*side, tx, ty);
                         fingerForToolPoint(p, p.finger(), kTweezers, 0.1, 0.1, tx, ty, x, y);
                         moveToward(p, p.finger(), x, y);
                         return false;
                     }});
    steps.push_back(rubAway("dry the wet patches", 60, kTowel, {kWetHeadTag, kWetBodyTag}, 10, 5, 9));
    steps.push_back(sewTears("sew and patch the tears", 120, kGlove, kTearTag, "extra_patches/kw_dolly_patch_btn_3.png"));
    steps.push_back(rubAway("dry the frizzy hair", 60, kDryer, {kFrizzTag}, 6, 0, 12));
    steps.push_back(tapTrayButton("close the new box", 15, kNewBox));
    closeAndGoOn(steps, scene);
    return steps;
}

// The dinosaur ---------------------------------------------------------------------------------

// The world centre of a skeleton slot's attachment, false when it has none.
bool slotCentre(const AutoPlay& play, const std::string& slot, double& x, double& y)
{
    const json* patient = firstNamed(play, "patient", false);
    if (!patient || !patient->contains("slots")) return false;
    for (const json& entry : (*patient)["slots"])
        if (entry.value("name", "") == slot && entry.contains("box")) {
            centreOf(entry, x, y);
            return true;
        }
    return false;
}

std::vector<AutoPlayStep> dinoPlayer(int stop)
{
    const std::string scene = stopScene(stop);
    constexpr int kSponge = 1, kPatch = 2, kGlove = 3, kSpray = 4, kPliers = 5;
    constexpr long long kBodyGooTag = 444, kLeftFootGooTag = 1949, kRightFootGooTag = 11236, kStuffingTag = 564531,
                        kTearTag = 897451;
    std::vector<AutoPlayStep> steps;
    steps.push_back(dismissDiagnosis(scene));
    steps.push_back(waitForTray());
    steps.push_back(rubAway("wipe the goo", 60, kSponge, {kBodyGooTag, kLeftFootGooTag, kRightFootGooTag}, 10, 4, 8));
    steps.push_back(patchHoles("patch the holes", 90, kPatch, kStuffingTag, "extra_patches/kw_dino_patch_btn_3.png"));
    steps.push_back(sewTears("sew the tears", 180, kGlove, kTearTag, "extra_patches/kw_dino_patch_btn_3.png"));
    // The breath: the spray carried to the mouth and left there, then
    // pressed for longer than three seconds.
    steps.push_back({"spray the breath for three seconds", 60, [](AutoPlay& p) {
                         AutoPlayMemory& m = p.memory();
                         const double inPhase = p.stepSeconds() - m.phaseStart;
                         const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
                         const double cx = visible.width / 2, cy = visible.height / 2;
                         switch (m.phase) {
                         case 0: {
                             if (settling(m)) return false;
                             if (taskDone(p, kSpray)) return true;
                             double x, y;
                             if (!trayButtonCentre(p, kSpray, x, y)) return false;
                             p.fingerDown(x, y);
                             p.enterPhase(1);
                             return false;
                         }
                         case 1: {
                             NodeQuery smoke;
                             smoke.name = "breath smoke";
                             smoke.visible = true;
                             const bool parked = !findNodes(p.tree(), smoke).empty();
                             if (parked || inPhase > 3) {
                                 p.fingerUp();
                                 p.enterPhase(parked ? 2 : 0);
                                 m.stillPolls = 10;
                                 return false;
                             }
                             moveToward(p, p.finger(), inPhase < 0.5 ? cx + 30 : cx, inPhase < 0.5 ? cy + 30 : cy);
                             return false;
                         }
                         case 2: {
                             if (inPhase < 0.6) return false;
                             const json* spray = toolOf(p, kSpray);
                             if (!spray) return false;
                             double x, y;
                             centreOf(*spray, x, y);
                             p.drag(x, y, x, y, 3.4);
                             p.enterPhase(3);
                             return false;
                         }
                         default:
                             if (inPhase < 0.6) return false;
                             if (taskDone(p, kSpray)) return true;
                             p.enterPhase(0);
                             m.stillPolls = 10;
                             return false;
                         }
                     }});
    // The tooth: pliers taken, their tip tried on each tooth until one comes
    // out, carried to the side tray, then a new one from the tooth tray into the gap.
    steps.push_back({"pull and replace the broken tooth", 90, [](AutoPlay& p) {
                         AutoPlayMemory& m = p.memory();
                         const double inPhase = p.stepSeconds() - m.phaseStart;
                         constexpr const char* kHolding = "Tools/kw_dino_pliers_right_tooth.png";
                         switch (m.phase) {
                         case 0: {
                             if (settling(m)) return false;
                             if (taskDone(p, kPliers)) return true;
                             double x, y;
                             if (!trayButtonCentre(p, kPliers, x, y)) return false;
                             p.fingerDown(x, y);
                             p.enterPhase(1);
                             if (m.choice < 1 || m.choice > 3) m.choice = 1;
                             return false;
                         }
                         case 1: {
                             if (anyShown(p, kHolding)) {
                                 p.enterPhase(2);
                                 return false;
                             }
                             double tx, ty, x, y;
                             const std::string slot = "Tooth " + std::to_string(m.choice);
                             if (slotCentre(p, slot, tx, ty)) {
                                 m.x = tx;
                                 m.y = ty;
                             }
                             if (inPhase > 2) {   // not this one: the next tooth
                                 m.choice = m.choice % 3 + 1;
                                 m.phaseStart = p.stepSeconds();
                                 if (++m.count > 6) {
                                     p.fingerUp();
                                     p.enterPhase(0);
                                     m.stillPolls = 10;
                                 }
                                 return false;
                             }
                             fingerForToolPoint(p, p.finger(), kPliers, 0.1, 0.9, m.x, m.y, x, y);
                             moveToward(p, p.finger(), x, y);
                             return false;
                         }
                         case 2: {
                             const json* side = firstNamed(p, "pulled tooth tray", false);
                             if (anyShown(p, "Tools/kw_work_tray_tooth.png")) {
                                 p.fingerUp();
                                 p.enterPhase(3);
                                 return false;
                             }
                             if (!side || inPhase > 5) {
                                 p.fingerUp();
                                 p.enterPhase(0);
                                 m.stillPolls = 10;
                                 return false;
                             }
                             double tx, ty, x, y;
                             centreOf(*side, tx, ty);
                             fingerForToolPoint(p, p.finger(), kPliers, 0.1, 0.9, tx, ty, x, y);
                             moveToward(p, p.finger(), x, y);
                             return false;
                         }
                         case 3: {
                             if (inPhase < 1.2) return false;
                             const json* toothTray = firstNamed(p, "tooth tray", true);
                             if (!toothTray) return false;
                             double fx, fy;
                             centreOf(*toothTray, fx, fy);
                             p.drag(fx, fy, m.x, m.y, 0.5);
                             p.enterPhase(4);
                             return false;
                         }
                         default:
                             if (inPhase < 0.6) return false;
                             if (taskDone(p, kPliers)) return true;
                             p.enterPhase(3);
                             return false;
                         }
                     }});
    closeAndGoOn(steps, scene);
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
    goOnAtOnce(steps, scene);
    return steps;
}

// The robot, the fire engine and the lens creature ------------------------------------------------------------------

// The picture a skeleton slot of the patient shows now ("" when empty or unknown).
std::string slotShows(const AutoPlay& play, const std::string& slot)
{
    const json* patient = firstNamed(play, "patient", false);
    if (!patient || !patient->contains("slots")) return "";
    for (const json& entry : (*patient)["slots"])
        if (entry.value("name", "") == slot) return entry.value("attachment", "");
    return "";
}

// Where a held finger aims this poll; false while there is nothing to aim at.
using AimAt = std::function<bool(AutoPlay&, double&, double&)>;

// A tool from the tray held on a place of the patient: the finger goes
// down on the task's tray button and follows `aim` (wiggling a little, as
// a held hand does, so the scene sees moves) until `reached` holds or
// `hold` seconds pass; then it lifts, and the next try waits `settle`
// polls. With a menu item, a menu tray that has popped in is answered
// with it. Done once the task shows done.
AutoPlayStep holdToolOn(std::string what, double timeout, int task, AimAt aim, std::function<bool(AutoPlay&)> reached,
                        double hold, int settle, std::string menuItem = "")
{
    return {std::move(what), timeout, [task, aim, reached, hold, settle, menuItem](AutoPlay& p) {
                AutoPlayMemory& m = p.memory();
                if (m.phase == 0) {
                    if (taskDone(p, task)) return true;
                    if (settling(m)) return false;
                    if (const json* border = firstNamed(p, "menu tray", true); border && !menuItem.empty()) {
                        if (fullSize(*border)) tapMenuChoice(p, *border, menuItem);
                        m.stillPolls = settle;
                        return false;
                    }
                    double x, y;
                    if (!trayButtonCentre(p, task, x, y)) return false;
                    p.fingerDown(x, y);
                    p.enterPhase(1);
                    m.lastBox.clear();   // what `aim` notes of this try
                    return false;
                }
                if (reached(p) || p.stepSeconds() - m.phaseStart > hold) {
                    p.fingerUp();
                    p.enterPhase(0);
                    m.stillPolls = settle;
                    return false;
                }
                double x, y;
                if (!aim(p, x, y)) return false;
                ++m.count;
                moveToward(p, p.finger(), x + (m.count % 2 ? 3 : -3), y);
                return false;
            }};
}

// The finger on a slot's picture (its centre as drawn now).
AimAt onSlot(std::string slot)
{
    return [slot](AutoPlay& p, double& x, double& y) { return slotCentre(p, slot, x, y); };
}

std::function<bool(AutoPlay&)> taskShowsDone(int task)
{
    return [task](AutoPlay& p) { return taskDone(p, task); };
}

std::function<bool(AutoPlay&)> menuTrayShown()
{
    return [](AutoPlay& p) { return firstNamed(p, "menu tray", true) != nullptr; };
}

// A tools-layer node that is shown with its centre on the screen.
const json* toolInSight(const AutoPlay& play, long long tag)
{
    const json* node = toolOf(play, static_cast<int>(tag));
    return node && node->value("shown", false) && onScreen(*node) ? node : nullptr;
}

// A part swapped through the side tray: the wrench onto the part's joint
// until the broken part is in hand, that part onto the tray sliding in,
// then the mended one taken from the tray once it shows it and stands, and
// carried back onto the joint (its place remembered: the slot is empty
// meanwhile).
struct SwapParts {
    int wrenchTask;
    std::string slot;
    long long brokenTag, mendedTag, trayTag;
    std::string trayMended;
};

AutoPlayStep swapPart(std::string what, double timeout, SwapParts part)
{
    return {std::move(what), timeout, [part](AutoPlay& p) {
        AutoPlayMemory& m = p.memory();
        const double inPhase = p.stepSeconds() - m.phaseStart;
        const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
        auto onTray = [&](double& x, double& y) {
            const json* tray = toolOf(p, part.trayTag);
            if (!tray) return false;
            centreOf(*tray, x, y);
            x = std::min(x, static_cast<double>(visible.width) - 1);
            return true;
        };
        double x, y;
        switch (m.phase) {
        case 0:
            if (taskDone(p, part.wrenchTask)) return true;
            if (settling(m)) return false;
            if (!slotCentre(p, part.slot, m.x, m.y) || !trayButtonCentre(p, part.wrenchTask, x, y)) return false;
            p.fingerDown(x, y);
            p.enterPhase(1);
            return false;
        case 1:
            if (toolInSight(p, part.brokenTag)) {
                p.enterPhase(2);
            } else if (inPhase > 4) {
                p.fingerUp();
                p.enterPhase(0);
                m.stillPolls = 20;
            } else {
                moveToward(p, p.finger(), m.x + (++m.count % 2 ? 3 : -3), m.y);
            }
            return false;
        case 2:
            if (!toolInSight(p, part.brokenTag) || inPhase > 5) {
                p.fingerUp();
                p.enterPhase(3);
                return false;
            }
            if (onTray(x, y)) moveToward(p, p.finger(), x, y);
            return false;
        case 3: {
            // The tray comes back with the mended arm and stands.
            const json* tray = toolOf(p, part.trayTag);
            if (!tray || tray->value("picture", "") != part.trayMended ||
                !stillAndEnabled(p, *tray) || !onTray(x, y))
                return false;
            p.fingerDown(x, y);
            p.enterPhase(4);
            return false;
        }
        default:
            if (taskDone(p, part.wrenchTask)) {
                p.fingerUp();
                return true;
            }
            if (inPhase > 5 || (inPhase > 0.5 && !toolInSight(p, part.mendedTag))) {
                p.fingerUp();
                p.enterPhase(3);
                return false;
            }
            moveToward(p, p.finger(), m.x + (++m.count % 2 ? 3 : -3), m.y);
            return false;
        }
            }};
}

std::vector<AutoPlayStep> robotPlayer(int stop)
{
    const std::string scene = stopScene(stop);
    constexpr int kSponge = 1, kBattery = 2, kCog = 3, kHammer = 4, kWrench = 5;
    constexpr long long kMudTag = 1, kDentTag = 5465, kMendedArmTag = 211, kBrokenArmTag = 212, kArmTrayTag = 897855;
    std::vector<AutoPlayStep> steps;
    steps.push_back(dismissDiagnosis(scene));
    steps.push_back(waitForTray());
    steps.push_back(rubAway("wipe the mud", 60, kSponge, {kMudTag}, 8, 4, 12));
    // The new battery waits on the old one's place until it may go in.
    steps.push_back(holdToolOn("fit the battery", 40, kBattery, onSlot("Battery"), taskShowsDone(kBattery), 6, 70));
    // The cog's seat is empty: the hint's arrow shows where it goes.
    steps.push_back(holdToolOn(
        "replace the cog", 40, kCog,
        [](AutoPlay& p, double& x, double& y) {
            const json* arrow = firstNamed(p, "arrow", false);
            if (!arrow || !arrow->value("visible", false)) return false;
            centreOf(*arrow, x, y);
            return true;
        },
        menuTrayShown(), 4, 15, "MenuItems/kw_robot_menu_cog_size_1.png"));
    // The hammer's head (the top of its far edge) onto each dent in turn.
    steps.push_back(holdToolOn(
        "strike the dents", 90, kHammer,
        [](AutoPlay& p, double& x, double& y) {
            const json* dent = shownInjury(p, {kDentTag});
            if (!dent) return false;
            double tx, ty;
            centreOf(*dent, tx, ty);
            p.memory().lastBox = std::to_string(dent->value("id", 0LL));
            fingerForToolPoint(p, p.finger(), kHammer, 1.0, 0.95, tx, ty, x, y);
            return true;
        },
        [](AutoPlay& p) {
            const json* dent = shownInjury(p, {kDentTag});
            const std::string& aimed = p.memory().lastBox;
            return !aimed.empty() && (!dent || std::to_string(dent->value("id", 0LL)) != aimed);
        },
        4, 40));
    // The arm: the wrench onto its joint, the broken arm onto the tray,
    // the mended one back onto the joint.
    steps.push_back(swapPart("swap the arm", 60, {kWrench, "Left arm", kBrokenArmTag, kMendedArmTag, kArmTrayTag,
                                                  "Tools/kw_work_tray_robot_fixed.png"}));
    closeAndGoOn(steps, scene);
    return steps;
}

std::vector<AutoPlayStep> fireEnginePlayer(int stop)
{
    const std::string scene = stopScene(stop);
    constexpr int kSponge = 1, kSiren = 2, kBackLight = 3, kHeadlights = 4, kPump = 5;
    constexpr long long kMudTag = 1, kPumpUnitTag = 781;
    std::vector<AutoPlayStep> steps;
    steps.push_back(dismissDiagnosis(scene));
    steps.push_back(waitForTray());
    steps.push_back(rubAway("wipe the mud", 60, kSponge, {kMudTag}, 6, 3, 12));
    steps.push_back(holdToolOn("fit the siren", 30, kSiren, onSlot("Siren"), taskShowsDone(kSiren), 3, 50));
    steps.push_back(holdToolOn("choose a back light", 30, kBackLight, onSlot("Back light"), menuTrayShown(), 3, 15,
                               "MenuItems/kw_ambulance_tray_backlight_btn_1.png"));
    steps.push_back(holdToolOn("fit the headlights", 30, kHeadlights, onSlot("Front light right"),
                               taskShowsDone(kHeadlights), 3, 50));
    // The tyres: the tube's tip (its top right corner) onto a flat one until
    // the pump rises, three taps on the pump once it stands; the tube stays
    // in hand for the other tyre and is put back at the end.
    steps.push_back({"pump the tyres", 90, [](AutoPlay& p) {
                         AutoPlayMemory& m = p.memory();
                         const double inPhase = p.stepSeconds() - m.phaseStart;
                         const json* unit = toolOf(p, kPumpUnitTag);
                         const std::string unitBox = unit ? unit->value("box", json::object()).dump() : "";
                         const json* tube = toolOf(p, kPump);
                         const bool tubeInHand = tube && tube->value("shown", false) && onScreen(*tube) &&
                                                 tube->value("scale", json::array({0, 0}))[0].get<double>() > 0.5;
                         std::string flat;
                         for (const char* wheel : {"Front wheel", "Back wheel"})
                             if (flat.empty() && slotShows(p, wheel) != std::string("Body parts/") + wheel) flat = wheel;
                         double x, y;
                         switch (m.phase) {
                         case 0:
                             if (settling(m)) return false;
                             if (flat.empty()) {
                                 if (taskDone(p, kPump)) return true;
                                 // The tube left in hand goes back: a finger on it, lifted.
                                 if (tubeInHand) {
                                     p.tap(*tube);
                                     m.stillPolls = 20;
                                 }
                                 return false;
                             }
                             if (!unit) return false;
                             if (tubeInHand) centreOf(*tube, x, y);
                             else if (!trayButtonCentre(p, kPump, x, y)) return false;
                             p.fingerDown(x, y);
                             m.lastBox = unitBox;
                             p.enterPhase(1);
                             return false;
                         case 1: {
                             if (unitBox != m.lastBox) {   // the pump rises
                                 p.fingerUp();
                                 p.enterPhase(2);
                                 m.choice = flat == "Front wheel" ? 0 : 1;
                                 return false;
                             }
                             if (inPhase > 4) {
                                 p.fingerUp();
                                 p.enterPhase(0);
                                 m.stillPolls = 20;
                                 return false;
                             }
                             double tx, ty;
                             if (!slotCentre(p, flat, tx, ty)) return false;
                             fingerForToolPoint(p, p.finger(), kPump, 1.0, 1.0, tx, ty, x, y);
                             moveToward(p, p.finger(), x + (++m.count % 2 ? 2 : -2), y);
                             return false;
                         }
                         default: {
                             // Taps once the pump has risen and its handle stands, each after
                             // the last has pumped; the tyre full, the pump goes down again.
                             const char* wheel = m.choice == 0 ? "Front wheel" : "Back wheel";
                             if (slotShows(p, wheel) == std::string("Body parts/") + wheel || inPhase > 12) {
                                 p.enterPhase(0);
                                 m.stillPolls = 40;
                                 return false;
                             }
                             if (inPhase < 1.2 || !unit) return false;
                             if (settling(m)) return false;
                             p.tap(*unit);
                             m.stillPolls = 12;
                             return false;
                         }
                         }
                     }});
    goOnAtOnce(steps, scene);
    return steps;
}

std::vector<AutoPlayStep> lensCreaturePlayer(int stop)
{
    const std::string scene = stopScene(stop);
    constexpr int kTissue = 1, kSponge = 2, kWrench = 3, kFocusWheel = 4, kLens = 5;
    constexpr long long kFogTag = 1, kBodyMudTag = 32655, kHeadMudTag = 21548;
    constexpr long long kBrokenLegTag = 313, kNewLegTag = 312, kLegTrayTag = 897855;
    std::vector<AutoPlayStep> steps;
    steps.push_back(dismissDiagnosis(scene));
    steps.push_back(waitForTray());
    steps.push_back(rubAway("wipe the fog", 60, kTissue, {kFogTag}, 6, 3, 12));
    steps.push_back(rubAway("wash the mud", 60, kSponge, {kBodyMudTag, kHeadMudTag}, 8, 4, 12));
    steps.push_back(swapPart("swap the leg", 60, {kWrench, "Left leg", kBrokenLegTag, kNewLegTag, kLegTrayTag,
                                                  "Tools/kw_work_tray_lenny_new.png"}));
    steps.push_back(
        holdToolOn("fit the focus wheel", 30, kFocusWheel, onSlot("Focus wheel"), taskShowsDone(kFocusWheel), 3, 50));
    steps.push_back(holdToolOn("fit the lens", 30, kLens, onSlot("Cracked lens"), taskShowsDone(kLens), 3, 50));
    goOnAtOnce(steps, scene);
    return steps;
}

// Title and map -------------------------------------------------------------------------------

std::vector<AutoPlayStep> titleToMap()
{
    return {
        waitForScene(kWaitForTitle, kTitleLayer, 15),
        titleAtRest(),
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
std::string stopPreview(int stop)
{
    return stop == kStops ? "kw_map_preview_level_toystore.png" : "kw_map_preview_level_" + std::to_string(stop) + ".png";
}

AutoPlayStep openStop(int stop)
{
    const std::string scene = stopScene(stop);
    return {"open stop " + std::to_string(stop) + " from the map", kDriveOnWait + 15, [scene, stop](AutoPlay& play) {
                if (play.sceneIs(scene)) return true;
                // A returning player's map may ask for a rating first: "later".
                NodeQuery later;
                later.picture = kRateOtherButton;
                later.tag = kRateLaterTag;
                later.shown = true;
                if (const std::vector<const json*> found = findNodes(play.tree(), later); !found.empty()) {
                    play.tap(*found.back());
                    return false;
                }
                if (play.stepSeconds() < kDriveOnWait || !play.sceneIs(kMapLayer)) return false;
                AutoPlayMemory& memory = play.memory();
                // Away from the stop its button shows the preview, and the preview drives there.
                if (const json* preview = play.shownPicture(stopPreview(stop)); preview && fullSize(*preview)) {
                    if (memory.phase == 0) play.tap(*preview);
                    memory.phase = 1;
                    return false;
                }
                // A tap that opened nothing (the map still settling) is tried again.
                if (memory.tapped && play.stepSeconds() - memory.phaseStart < 3) return false;
                if (const json* button = play.shownPicture(stopButton(stop))) {
                    play.tap(*button);
                    memory.tapped = true;
                    memory.phaseStart = play.stepSeconds();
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

AutoPlay::AutoPlay(HostSession& session, const json& tree, double stepSeconds, AutoPlayMemory& memory,
                   AutoPlayFinger& finger)
    : _session(session), _tree(tree), _stepSeconds(stepSeconds), _memory(memory), _finger(finger)
{
}

void AutoPlay::fingerDown(double x, double y)
{
    if (_finger.down) fingerUp();
    _finger = {true, x, y};
    _session.touchBegan(kHeldFinger, engine::Vec2(static_cast<float>(x), static_cast<float>(y)));
}

void AutoPlay::fingerMove(double x, double y)
{
    if (!_finger.down) return;
    _finger.x = x;
    _finger.y = y;
    _session.touchMoved(kHeldFinger, engine::Vec2(static_cast<float>(x), static_cast<float>(y)));
}

void AutoPlay::fingerUp()
{
    if (!_finger.down) return;
    _finger.down = false;
    _session.touchEnded(kHeldFinger, engine::Vec2(static_cast<float>(_finger.x), static_cast<float>(_finger.y)));
}

bool AutoPlay::fingerIsDown() const { return _finger.down; }

void AutoPlay::enterPhase(int phase)
{
    _memory.phase = phase;
    _memory.count = 0;
    _memory.phaseStart = _stepSeconds;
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
    // A later round starts where the last ended: on the title.
    for (int round = 1; round <= session.options().rounds; ++round) {
        for (int stop = 1; stop <= kStops; ++stop) {
            Stage stage{stop, {}};
            if (stop == 1) stage.steps = titleToMap();
            stage.steps.push_back(openStop(stop));
            for (AutoPlayStep& step : kStopPlayers[stop - 1](stop)) stage.steps.push_back(std::move(step));
            _stages.push_back(std::move(stage));
        }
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
    const int stop = _stages[_stage].stop;
    std::printf("autoplay: stop %d (%s) done at %.1f s: %s, %d tasks done\n", stop, stopScene(stop).c_str(),
                _session.time(), kPatients[stop - 1], _tasksDone);
    _tasksDone = 0;
    std::fflush(stdout);
    _step = 0;
    ++_stage;
    if (_stage % kStops == 0) {
        const std::string round = _stages.size() > kStops ? " (round " + std::to_string(_stage / kStops) + ")" : "";
        std::printf("autoplay: all %d stops played in %.1f s%s; live objects %lld at the first title, %lld back at the title\n",
                    kStops, _session.time(), round.c_str(), _liveAtTitle.front(), _liveAtTitle.back());
        std::fflush(stdout);
    }
    if (_stage == _stages.size()) {
        _done = true;
        _session.quit(0);
    }
}

bool AutoPlayer::closeMoreGames(const json& tree)
{
    NodeQuery screen;
    screen.className = kMoreGamesLayer;
    screen.shown = true;
    if (findNodes(tree, screen).empty()) {
        _aside = AutoPlayMemory{};
        return false;
    }
    AutoPlay play(_session, tree, 0, _aside, _finger);
    if (play.fingerIsDown()) play.fingerUp();
    NodeQuery close;
    close.tag = kMoreGamesCloseTag;
    close.shown = true;
    const std::vector<const json*> found = findNodes(tree, close);
    // Pressed once it has come to rest (the screen slides in).
    if (!found.empty() && stillAndEnabled(play, *found.back()) && !_aside.tapped) {
        std::printf("autoplay: closed the more-games screen at %.1f s\n", _session.time());
        std::fflush(stdout);
        play.tap(*found.back());
        _aside.tapped = true;
    }
    return true;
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
    // The more-games screen over the game (a push offer waiting from an
    // earlier launch opens it on a scene change) is closed first, as a
    // child would; the step's clock waits meanwhile.
    const double sincePoll = _session.time() - _lastPoll;
    _lastPoll = _session.time();
    if (closeMoreGames(tree)) {
        _stepStart += sincePoll;
        return;
    }
    const double elapsed = _session.time() - _stepStart;
    AutoPlay play(_session, tree, elapsed, _memory, _finger);
    // The tray's stars, counted while the scene shows them.
    if (play.sceneIs(stopScene(_stages[_stage].stop))) {
        int stars = 0;
        for (int task = 1; task <= 5; ++task) stars += taskDone(play, task) ? 1 : 0;
        _tasksDone = std::max(_tasksDone, stars);
    }
    if (step.poll(play)) {
        if (step.what == kTitleAtRest) {
            _liveAtTitle.push_back(engine::Ref::liveCount());
        }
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
