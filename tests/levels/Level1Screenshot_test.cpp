// The teddy's level drawn by the software renderer on a tall phone
// (640x1136) and a tablet (768x1024) at the moments a child sees most:
// the diagnosis pop-up, a tool in hand with the tray out, the menu tray,
// the magnifier, the x-ray view, the end celebration and the checklist.
// Each is written to screenshots/level1_<moment>_<screen>.png under the
// build folder; each moment's pieces must be on screen and really drawn.

#include "engine/director/Director.h"
#include "engine/nodes/Image.h"
#include "engine/nodes/Node.h"
#include "engine/nodes/Scene.h"
#include "engine/render/SoftwareRenderer.h"
#include "engine/storage/UserDefault.h"
#include "hosts/common/Screenshots.h"
#include "scenes/ChooseScene.h"
#include "tests/support/LevelTest.h"
#include "tests/support/ScreenCases.h"
#include "tests/support/TeddyPlayer.h"
#include "tests/support/TreatmentPlayer.h"
#include "tests/support/TreeQuery.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace engine;
using namespace testsupport;
using namespace testsupport::treatment;

namespace {

class Level1ScreenshotTest : public LevelTest, public ::testing::WithParamInterface<ScreenCase> {
protected:
    HarnessOptions options() const override { return optionsFor(GetParam()); }

    // Writes the moment's picture and checks its pieces: each lies on the
    // screen and hiding it changes at least `atLeast` of its box's pixels.
    // A piece named "... (reaches in from the edge)" may stand partly off it.
    void shoot(const std::string& moment, const std::vector<std::pair<std::string, Node*>>& pieces, double atLeast = 0.2)
    {
        SCOPED_TRACE(moment);
        const std::string path =
            std::string(TOYTOWN_BINARY_ROOT) + "/screenshots/level1_" + moment + "_" + GetParam().name + ".png";
        ASSERT_TRUE(host::writeScreenshot(path));
        Image image;
        ASSERT_TRUE(image.initWithFile(path));
        EXPECT_EQ(image.getWidth(), static_cast<int>(GetParam().frame.width));

        const Size visible = Director::getInstance()->getVisibleSize();
        const Vec2 origin = Director::getInstance()->getVisibleOrigin();
        host::FrameRenderer frame;
        for (const auto& [name, node] : pieces) {
            ASSERT_NE(node, nullptr) << name;
            EXPECT_TRUE(isShown(node)) << name;
            const Rect box = worldBox(node);
            if (name.find("reaches in from the edge") == std::string::npos) {
            EXPECT_GE(box.origin.x, origin.x - 0.5f) << name << " off the left edge";
            EXPECT_GE(box.origin.y, origin.y - 0.5f) << name << " off the bottom";
            EXPECT_LE(box.origin.x + box.size.width, origin.x + visible.width + 0.5f) << name << " off the right edge";
            EXPECT_LE(box.origin.y + box.size.height, origin.y + visible.height + 0.5f) << name << " off the top";
            }
            EXPECT_GE(drawnShare(frame, node), atLeast) << name;
        }
    }

    // The share of the node's box whose pixels change when it is hidden.
    double drawnShare(host::FrameRenderer& frame, Node* node)
    {
        Scene* scene = h().runningScene();
        const SoftwareRenderer* canvas = frame.draw(scene);
        const std::size_t bytes = static_cast<std::size_t>(canvas->getWidth()) * canvas->getHeight() * 4;
        const std::vector<std::uint8_t> with(canvas->getPixels(), canvas->getPixels() + bytes);
        node->setVisible(false);
        canvas = frame.draw(scene);
        node->setVisible(true);
        const Rect box = worldBox(node);
        const Vec2 a = canvas->pointToPixel(Vec2(box.origin.x, box.origin.y + box.size.height));
        const Vec2 b = canvas->pointToPixel(Vec2(box.origin.x + box.size.width, box.origin.y));
        long changed = 0, total = 0;
        for (int y = std::max(0, static_cast<int>(a.y)); y < std::min(canvas->getHeight(), static_cast<int>(b.y)); ++y)
            for (int x = std::max(0, static_cast<int>(a.x)); x < std::min(canvas->getWidth(), static_cast<int>(b.x)); ++x) {
                ++total;
                const std::size_t at = (static_cast<std::size_t>(y) * canvas->getWidth() + x) * 4;
                if (std::memcmp(&with[at], canvas->getPixels() + at, 4) != 0) ++changed;
            }
        return total ? static_cast<double>(changed) / total : 0;
    }
};

TEST_P(Level1ScreenshotTest, EveryMomentShowsItsPiecesOnTheScreen)
{
    UserDefault::getInstance()->setBoolForKey("introSequenceDone", true);
    UserDefault::getInstance()->setIntegerForKey("Progression", 1);
    h().runScene(ChooseScene::scene());
    h().advance(0.6);
    tapNode(h(), byPicture("kw_map_btn_1.png"));
    ASSERT_TRUE(waitForScene("Level1", 2.5));
    h().advance(1.8);
    shoot("diagnosis", {{"panel", byName("diagnosis")}, {"continue", byName("continue")},
                        {"title", byPicture("Checklist/kw_diagnosis_text.png")}});

    ASSERT_TRUE(dismissDiagnosis(h()));
    h().advance(0.3);
    teddy::letTheBearSettle(h());
    carryTool(h(), 4, Vec2(200, 300), 0.4);
    h().advance(1.0);
    std::vector<std::pair<std::string, Node*>> tray = {{"sponge", tool(4)}};
    for (int tag = 1; tag <= 5; ++tag) tray.push_back({"tray button " + std::to_string(tag), trayButton(tag)});
    tray.push_back({"checklist button", byName("checklist button")});
    tray.push_back({"cog", allByTag(2187466).front()});
    shoot("tool_in_hand", tray);
    shoot("tool_in_hand", {{"progress bar (its frame and a little green)", byName("progress")}}, 0.1);
    h().touchUp(0, Vec2(200, 300));
    h().advance(0.5);

    carryToolOnto(h(), 2, injuries(teddy::kStuffingTag).front(), 0.4, 0.6, [] { return byName("menu tray")->isVisible(); });
    h().touchUp(0, Vec2(160, 284));
    h().advance(0.8);
    Node* items = byName("menu tray")->getChildByTag(54564);
    std::vector<std::pair<std::string, Node*>> menu = {{"border", byName("menu tray")}};
    for (int i : {1, 4, 17, 20}) menu.push_back({"item " + std::to_string(i), items->getChildByTag(i)});
    shoot("menu_tray", menu);
    tapNode(h(), items->getChildByTag(6));
    h().advance(0.6);

    teddy::letTheBearSettle(h());
    carryToolOnto(h(), 3, injuries(teddy::kTearTag).front(), 0.4, 0.6, [] { return byName("magnifier")->isVisible(); });
    h().touchUp(0, Vec2(160, 284));
    h().advance(1.0);
    shoot("magnifier", {{"magnifier", byName("magnifier")}, {"needle", byName("needle")},
                        {"tear", byName("magnifier")->getChildByTag(kMagnifierTearTag)}});
    for (int stitch = 1; stitch <= 5; ++stitch) sewInOneStroke(h(), stitch);
    pullThread(h());
    h().advance(1.3);

    teddy::letTheBearSettle(h());
    teddy::openXrayAndHoldKnob(h());
    for (int i = 0; i < 40; ++i) {
        h().touchMove(0, worldPosition(byName("joystick")) + Vec2(0, -25));
        h().frame();
    }
    shoot("xray", {{"screen", tool(5)}, {"joystick", byName("joystick")},
                   {"close arm (reaches in from the edge)", byPicture("Tools/kw_xray_close_arm_btn.png")->getParent()},
                   {"close circle", byPicture("Tools/kw_xray_close_circle_btn.png")->getParent()}},
          0.1);
    h().touchUp(0, Vec2(100, 100));
    h().frame();
    tapNode(h(), byPicture("Tools/kw_xray_close_arm_btn.png")->getParent());
    h().advance(1.0);

    teddy::letTheBearSettle(h());
    ASSERT_TRUE(teddy::treatEye(h()));
    teddy::letTheBearSettle(h());
    ASSERT_TRUE(teddy::treatPatches(h()));
    teddy::letTheBearSettle(h());
    ASSERT_TRUE(teddy::treatTears(h()));
    teddy::letTheBearSettle(h());
    ASSERT_TRUE(teddy::treatStains(h()));
    teddy::letTheBearSettle(h());
    ASSERT_TRUE(teddy::treatHeart(h()));
    h().advance(0.1);
    // Taken between bursts, mid-celebration: the bear is fixed and hops.
    shoot("celebration", {{"patient", patient()}}, 0.3);
    const int bursts = static_cast<int>(allByClass("ParticleSystem").size());
    EXPECT_GE(bursts, 2) << "bursts fly";

    ASSERT_TRUE(waitUntil(h(), [] { return byPicture("Checklist/kw_checklist_tray_blank.png")->getScale() == 1; }, 6));
    h().advance(0.5);
    Node* card = byPicture("Checklist/kw_checklist_tray_blank.png");
    std::vector<std::pair<std::string, Node*>> checklist = {
        {"card", card},
        {"title", byPicture("Checklist/kw_checklist_text_patient.png", card)},
        {"continue", byPicture("Checklist/kw_btn_continue.png", card)},
        {"close", byPicture("Checklist/kw_checklist_btn_close.png", card)}};
    int tick = 0;
    for (Node* t : allByPicture("Checklist/kw_checklist_tick.png", card))
        checklist.push_back({"tick " + std::to_string(++tick), t});
    EXPECT_EQ(tick, 5);
    shoot("checklist", checklist);
}

INSTANTIATE_TEST_SUITE_P(Screens, Level1ScreenshotTest,
                         ::testing::Values(kPhoneScreen, kTabletScreen),
                         [](const ::testing::TestParamInfo<ScreenCase>& info) {
                             return std::string("s") + info.param.name;
                         });

} // namespace
