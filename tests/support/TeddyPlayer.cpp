/*
 * Plays the bear's five treatments with simulated touches and checks each against the task shown
 * on the tray. Carrying a tool leaves finger 0 down until lift, and the stop conditions watch for
 * the level's own reaction, such as a menu, a magnifier or a running action. Fixed h.advance
 * pauses cover the animations in between, so shortening one can make the next tap miss. The x-ray
 * differs: heartInView searches the rendered picture for red, and treatHeart turns what it finds
 * into joystick moves. playToTheEnd chains the treatments with a settling pause before each.
 */
#include "tests/support/TeddyPlayer.h"

#include "engine/director/Director.h"
#include "engine/nodes/Node.h"
#include "engine/nodes/RenderTexture.h"
#include "engine/nodes/Sprite.h"
#include "engine/nodes/Texture2D.h"
#include "tests/support/EngineHarness.h"
#include "tests/support/TreatmentPlayer.h"
#include "tests/support/TreeQuery.h"

#include <cmath>
#include <cstdint>

using namespace engine;

namespace testsupport::teddy {

using namespace treatment;

namespace {

// One number serves as the key for the tool, its tray button and its task.
constexpr int kEye = 1, kPatch = 2, kGlove = 3, kSponge = 4, kXray = 5;

Node* firstInjury(int tag)
{
    // A null result also tells the loops below that no injury of this kind is left.
    auto found = injuries(tag);
    return found.empty() ? nullptr : found.front();
}

Vec2 fingerPosition(const Node* target) { return worldPosition(target); }

} // namespace

void letTheBearSettle(EngineHarness& h) { h.advance(2.6); }

bool treatEye(EngineHarness& h)
{
    if (taskDone(kEye)) return true;
    Node* socket = firstInjury(kMissingEyeTag);
    // Without an open socket there is nothing to carry the eye to, so the task's present state is
    // the answer.
    if (!socket) return taskDone(kEye);
    Node* eye = tool(kEye);
    // A running action on the eye means that the level has taken it over, and the carrying stops.
    carryToolOnto(h, kEye, socket, 0.4, 0.5, [&] { return eye && eye->getNumberOfRunningActions() > 0; });
    lift(h, fingerPosition(socket));
    h.advance(0.5);   // it settles in the socket
    tapNode(h, eye);
    h.advance(0.2);
    tapNode(h, eye);
    h.advance(0.2);
    h.tap(Vec2(160, 300));   // pressed in: any touch fixes it
    h.advance(0.5);
    return taskDone(kEye);
}

bool treatPatches(EngineHarness& h, int firstChoice)
{
    int choice = firstChoice;
    // The limit ends the loop even if a spot keeps being found after its patch was chosen.
    for (int guard = 0; guard < 6; ++guard) {
        Node* spot = firstInjury(kStuffingTag);
        if (!spot) break;
        Node* border = byName("menu tray");
        carryToolOnto(h, kPatch, spot, 0.4, 0.6, [&] { return border && border->isVisible(); });
        lift(h, fingerPosition(spot));
        h.advance(0.7);   // the tray grows
        Node* menu = border ? border->getChildByTag(54564) : nullptr;
        // Wraps the running choice into the tags 1 to 20. Starting at 1 and stepping by 7, the
        // patches are 1, 8, 15, and then 22 becomes 2.
        Node* item = menu ? menu->getChildByTag((choice - 1) % 20 + 1) : nullptr;
        if (!item) return false;
        tapNode(h, item);
        choice += 7;
        h.advance(0.6);
    }
    h.advance(0.2);
    return taskDone(kPatch);
}

// True means that the steps were played, not that the tear is closed; treatTears checks the task
// after the last one. False means there was no tear to sew.
bool sewOneTear(EngineHarness& h, Sewing how)
{
    Node* tear = firstInjury(kTearTag);
    if (!tear) return false;
    Node* magnifier = byName("magnifier");
    // The magnifier opening shows that the glove reached the tear. The same node is looked up
    // before the carry so that the condition can watch it.
    carryToolOnto(h, kGlove, tear, 0.4, 0.6, [&] { return magnifier && magnifier->isVisible(); });
    lift(h, fingerPosition(tear));
    h.advance(1.0);   // the magnifier slides in
    for (int stitch = 1; stitch <= 5; ++stitch) {
        if (how == Sewing::Strokes) sewInOneStroke(h, stitch);
        else sewByTaps(h);
    }
    pullThread(h);
    h.advance(1.3);   // the magnifier leaves, the glove flies back
    return true;
}

bool treatTears(EngineHarness& h, Sewing first, Sewing second)
{
    // Every tear that is left, the first one sewn the first way.
    for (int sewn = 0; sewn < 4 && firstInjury(kTearTag); ++sewn) {
        // The pause comes before every tear but the first, because the caller is expected to have
        // let the bear settle already.
        if (sewn > 0) letTheBearSettle(h);
        if (!sewOneTear(h, sewn == 0 ? first : second)) return false;
    }
    h.advance(0.2);
    return taskDone(kGlove);
}

bool treatStains(EngineHarness& h)
{
    if (taskDone(kSponge)) return true;
    for (int tag : {kBottomStainTag, kHeadStainTag}) {
        Node* stain = firstInjury(tag);
        // A stain that is absent or already hidden is skipped, so a partly washed bear can be
        // finished.
        if (!stain || !stain->isVisible()) continue;
        carryToolOnto(h, kSponge, stain, 0.4, 0);
        // Scrub over it until it has gone (the fade needs about 6.4 s near it).
        for (int i = 0; i < 9 * 60 && stain->isVisible(); ++i) {
            // The x offset changes sign every 10 frames and the y offset every 7, so the sponge
            // visits different corners: (12, 6) at frame 0, (12, -6) at 7, (-12, -6) at 10 and
            // (-12, 6) at 14. The loop stops after 540 frames even if the stain is still visible.
            h.touchMove(0, worldPosition(stain) + Vec2(i % 20 < 10 ? 12.0f : -12.0f, i % 14 < 7 ? 6.0f : -6.0f));
            h.frame();
        }
        h.touchMove(0, worldPosition(stain));   // one more stroke: the task is checked on a move
        h.frame();
        lift(h, worldPosition(stain));
        h.advance(0.5);
    }
    return taskDone(kSponge);
}

void openXrayAndHoldKnob(EngineHarness& h)
{
    tapNode(h, trayButton(kXray));
    h.advance(0.8);   // screen, joystick and close buttons slide in
    Node* base = byName("joystick");
    Node* knob = base ? base->getChildByTag(kJoystickKnobTag) : nullptr;
    // Finger 0 stays down on return; the caller steers with touchMove and must lift it.
    h.touchDown(0, worldCentre(knob));
    h.frame();
}

namespace {

// Where the view shows the heart (red, inside the screen's opening), in
// world points; false when it shows none of it.
bool heartInView(Vec2& at)
{
    auto* view = dynamic_cast<RenderTexture*>(byName("x-ray view"));
    Node* screen = tool(kXray);
    if (!view || !screen || !view->isVisible()) return false;
    Texture2D* texture = view->getTexture();
    const float scale = Director::getInstance()->getContentScaleFactor();
    const int width = texture->getPixelsWide();
    const int height = texture->getPixelsHigh();
    // World points are turned into texture pixels, with y flipped because rows count from the top.
    // With scale 2, a height of 1136 and the centre at (160, 300), the search is around pixel
    // (320, 536) with a radius of 140.
    const Vec2 centre = worldPosition(screen);
    const int radius = static_cast<int>(70 * scale);
    const int cx = static_cast<int>(centre.x * scale);
    const int cy = height - static_cast<int>(centre.y * scale);
    double sx = 0, sy = 0;
    int n = 0;
    // A square around the centre is sampled at every third pixel in both directions, clipped to
    // the texture so that pixelAt stays in range near the edges.
    for (int y = std::max(0, cy - radius); y < std::min(height, cy + radius); y += 3)
        for (int x = std::max(0, cx - radius); x < std::min(width, cx + radius); x += 3) {
            const std::uint32_t p = texture->pixelAt(x, y);   // 0xRRGGBBAA
            const int r = (p >> 24) & 0xff, g = (p >> 16) & 0xff, b = (p >> 8) & 0xff, a = p & 0xff;
            if (a > 128 && r > 150 && g < 110 && b < 110) {
                sx += x;
                sy += y;
                ++n;
            }
        }
    // Fewer than four matching samples are taken as stray red and not as the heart. The caller's
    // point is then left untouched.
    if (n < 4) return false;
    // The mean of the matches goes back to world points: with the numbers above, a mean row of 536
    // gives y = 300.
    at = Vec2(static_cast<float>(sx / n / scale), static_cast<float>((height - sy / n) / scale));
    return true;
}

} // namespace

bool treatHeart(EngineHarness& h)
{
    if (taskDone(kXray)) return true;
    openXrayAndHoldKnob(h);
    Node* base = byName("joystick");
    Node* screen = tool(kXray);
    if (!base || !screen) return false;
    const Size visible = Director::getInstance()->getVisibleSize();
    // Look around: down the middle, then the sides.
    const std::vector<Vec2> sweep = {{visible.width / 2, 90}, {80, 90}, {80, visible.height - 80},
                                     {visible.width - 80, visible.height - 80}, {visible.width - 80, 90}};
    // The sweep moves to its next corner once the screen is within 6 points of the current one,
    // and stays at the last corner when none is left.
    std::size_t leg = 0;
    Vec2 seen;
    bool spotted = false;
    // At most 2400 frames, so a heart that is never found ends the search and the task's state
    // gives the result.
    for (int frame = 0; frame < 60 * 40 && !taskDone(kXray); ++frame) {
        // The picture is examined every fourth frame. Once spotted, the heart stays the target: a
        // later look that misses it keeps the last place in seen.
        if (frame % 4 == 0 && heartInView(seen)) spotted = true;
        const Vec2 target = spotted ? seen : sweep[leg];
        const Vec2 toward = target - worldPosition(screen);
        if (!spotted && toward.length() < 6 && leg + 1 < sweep.size()) ++leg;
        // Found: the level takes over (the screen pulses, then the view closes).
        if (screen->getNumberOfRunningActions() > 0 && spotted && toward.length() < 15) break;
        // Only the direction matters: the finger is held 25 points from the base. A target 30
        // right and 40 up gives an offset of (15, 20).
        h.touchMove(0, worldPosition(base) + toward.normalized() * 25);
        h.frame();
    }
    lift(h, worldPosition(base));
    // Leaves time for the view to close before the task is read.
    h.advance(3.6);
    return taskDone(kXray);
}

void finishWhatIsOpen(EngineHarness& h)
{
    const Size visible = Director::getInstance()->getVisibleSize();
    // The four parts are independent, and each acts only if its own piece is open, so calling this
    // with nothing open makes no touch.
    if (Node* border = byName("menu tray"); border && border->isVisible()) {
        tapNode(h, border->getChildByTag(54564)->getChildByTag(1));
        h.advance(0.8);
    }
    if (Node* magnifier = byName("magnifier"); magnifier && magnifier->isVisible()) {
        Node* tear = magnifier->getChildByTag(kMagnifierTearTag);
        auto sewn = [&] {
            int n = 0;
            // A stitch counts as sewn at full opacity; the tear's children 1 to 5 are the
            // stitches.
            for (int i = 1; i <= 5; ++i) n += tear->getChildByTag(i)->getOpacity() == 255 ? 1 : 0;
            return n;
        };
        // Starts from the stitches already made and stops at five, with six rounds as the limit.
        // The thread is pulled after that.
        for (int i = 0; i < 6 && sewn() < 5; ++i) sewByTaps(h);
        pullThread(h);
        h.advance(1.3);
    }
    // The joystick's position tells whether the x-ray is open: left of the right screen edge means
    // that it has slid in.
    if (Node* base = byName("joystick"); base && worldPosition(base).x < visible.width) {
        if (Node* arm = byPicture("Tools/kw_xray_close_arm_btn.png")) tapNode(h, arm->getParent());
        h.advance(0.8);
    }
    // Scale and height are tested as well as visibility, so an eye that is shown but small or
    // above the screen is not tapped.
    if (Node* eye = tool(kEye); eye && isShown(eye) && eye->getScale() > 0.5f && worldPosition(eye).y < visible.height) {
        for (int i = 0; i < 3 && !taskDone(kEye); ++i) {
            tapNode(h, eye);
            h.advance(0.2);
        }
        h.advance(0.5);
    }
}

bool closeChecklistAndGoOn(EngineHarness& h)
{
    Node* checklist = byName("checklist");
    Node* card = checklist ? byPicture("Checklist/kw_checklist_tray_blank.png", checklist) : nullptr;
    // The card must have reached its full scale of 1, since a tap while it still grows could miss
    // the button.
    if (!card || !waitUntil(h, [&] { return isShown(card) && card->getScale() == 1; }, 8)) return false;
    Node* continueButton = byPicture("Checklist/kw_btn_continue.png", card);
    if (!continueButton) return false;
    tapNode(h, continueButton->getParent());
    h.advance(0.6);
    Node* next = byName("next");
    // A missing or still small next button counts as failure, and no tap is made.
    if (!next || next->getScale() < 0.5f) return false;
    tapNode(h, next);
    return true;
}

bool playToTheEnd(EngineHarness& h)
{
    if (!dismissDiagnosis(h)) return false;
    h.advance(0.3);
    letTheBearSettle(h);
    bool ok = treatEye(h);
    letTheBearSettle(h);
    // The treatment stands left of && so that it is played even after an earlier one failed, while
    // ok keeps the failure.
    ok = treatPatches(h) && ok;
    letTheBearSettle(h);
    ok = treatTears(h) && ok;
    letTheBearSettle(h);
    ok = treatStains(h) && ok;
    letTheBearSettle(h);
    ok = treatHeart(h) && ok;
    return ok && closeChecklistAndGoOn(h);
}

} // namespace testsupport::teddy
