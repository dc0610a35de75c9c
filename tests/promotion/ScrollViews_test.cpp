// The scroll views and decorated nodes: the engine scroll view's drag,
// deceleration and clipping (real pixels), the speed cap and bounce of
// PLScrollView, the menu inside PLScrollViewWithMenu, the rounded clip's
// outline and pixels, and the shadowed label.

#include "engine/director/Director.h"
#include "engine/input/Touch.h"
#include "engine/nodes/LayerColor.h"
#include "engine/nodes/Menu.h"
#include "engine/nodes/MenuItem.h"
#include "engine/nodes/Scene.h"
#include "engine/render/SoftwareRenderer.h"
#include "engine/ui/ScrollView.h"
#include "promotion/PLClipCornerNode.h"
#include "promotion/PLDropShadowNode.h"
#include "promotion/PLScrollView.h"
#include "promotion/PLScrollViewWithMenu.h"
#include "promotion/PLScrollViewWithMenuDelegate.h"
#include "tests/support/EngineHarness.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace engine;

namespace {

class ScrollViewsTest : public testsupport::EngineTest {
protected:
    // A tall content layer (320 x 2000) in a view filling the screen.
    template <class View> View* place(View* view)
    {
        Scene* scene = Scene::create();
        scene->addChild(view);
        h().runScene(scene);
        return view;
    }
    static LayerColor* tallContent() { return LayerColor::create(Color4B(200, 30, 30, 255), 320, 2000); }
    static Size screen() { return Director::getInstance()->getVisibleSize(); }
    // One finger forwarded straight to a view, one move per frame.
    void dragOn(ScrollView* view, Vec2 from, Vec2 to, int moves)
    {
        RefPtr<Touch> t(Touch::create(0, from));
        view->onTouchBegan(t.get());
        for (int i = 1; i <= moves; ++i) {
            t->setLocation(from + (to - from) * (float(i) / moves));
            view->onTouchMoved(t.get());
            h().frame();
        }
        view->onTouchEnded(t.get());
    }
};

TEST_F(ScrollViewsTest, AScrollViewDragsDeceleratesAndStaysInBounds)
{
    ScrollView* view = place(ScrollView::create(screen(), tallContent()));
    view->setDirection(ScrollView::Direction::Vertical);
    view->setContentOffset(Vec2(0, view->minContainerOffset().y));   // top of the content
    const float top = view->getContentOffset().y;
    // Below the drag threshold nothing moves; the first move of a drag moves nothing.
    dragOn(view, Vec2(100, 100), Vec2(100, 105), 1);
    EXPECT_FLOAT_EQ(view->getContentOffset().y, top);
    dragOn(view, Vec2(100, 100), Vec2(100, 300), 10);
    const float released = view->getContentOffset().y;
    EXPECT_NEAR(released, top + 180, 0.01);   // ten moves of 20, the first one only starts the drag
    EXPECT_TRUE(view->isDeaccelerating());
    h().advance(3);
    EXPECT_FALSE(view->isDeaccelerating());
    EXPECT_GT(view->getContentOffset().y, released + 20);   // it kept going after the finger left
    EXPECT_LE(view->getContentOffset().y, view->maxContainerOffset().y);
    // A long fling ends at the bottom bound, not past it.
    dragOn(view, Vec2(100, 50), Vec2(100, 550), 5);
    h().advance(5);
    EXPECT_NEAR(view->getContentOffset().y, view->maxContainerOffset().y, 0.01);
}

TEST_F(ScrollViewsTest, AScrollViewDrawsOnlyInsideItself)
{
    ScrollView* view = ScrollView::create(Size(100, 100), tallContent());
    view->setPosition(50, 50);
    place(view);
    SoftwareRenderer canvas(640, 1136);
    canvas.useDirectorMapping();
    canvas.drawTree(h().runningScene());
    const Vec2 inside = canvas.pointToPixel(Vec2(100, 100)), outside = canvas.pointToPixel(Vec2(100, 300));
    EXPECT_EQ(canvas.colorAt(int(inside.x), int(inside.y)).r, 200);
    EXPECT_EQ(canvas.colorAt(int(outside.x), int(outside.y)).r, 0);
}

TEST_F(ScrollViewsTest, TheSpeedCapLimitsEachDragStep)
{
    PLScrollView* view = place(PLScrollView::create(screen(), tallContent()));
    view->setDirection(ScrollView::Direction::Vertical);
    view->setContentOffset(Vec2(0, -1000));
    EXPECT_EQ(view->getMaxScrollSpeedY(), std::numeric_limits<float>::max());
    view->setMaxScrollSpeedY(5);
    dragOn(view, Vec2(100, 100), Vec2(100, 400), 10);   // steps of 30 asked for
    EXPECT_NEAR(view->getContentOffset().y, -1000 + 9 * 5, 0.01);
    EXPECT_FLOAT_EQ(view->getMinZoomScale(), 1);
    EXPECT_FLOAT_EQ(view->getMaxZoomScale(), 1);
}

TEST_F(ScrollViewsTest, ContentLetGoPastAnEdgeBouncesBackElastically)
{
    PLScrollView* view = place(PLScrollView::create(screen(), tallContent()));
    view->setDirection(ScrollView::Direction::Vertical);
    const float bottom = std::floor(screen().height) - 2000;   // the lowest offset the screen allows
    view->setContentOffset(Vec2(0, bottom - 30));   // 30 points too low
    h().advance(0.1);
    const float early = view->getContentOffset().y;
    EXPECT_GT(early, bottom - 30);
    EXPECT_TRUE(view->isDragging());   // a bounce holds the view until the next gesture ends
    h().advance(1.2);
    EXPECT_NEAR(view->getContentOffset().y, bottom, 0.01);
    // Inside the bounds nothing moves.
    PLScrollView* calm = PLScrollView::create(screen(), tallContent());
    calm->setDirection(ScrollView::Direction::Vertical);
    calm->getContainer()->setPosition(Vec2(0, -500));
    EXPECT_FALSE(calm->updateBounds(true, true, true));
}

struct Recorder : PLScrollViewWithMenuDelegate {
    int began = 0, ended = 0;
    void scrollingBegan() override { ++began; }
    void scrollingEnded() override { ++ended; }
};

TEST_F(ScrollViewsTest, AMenuInsideFiresOnlyWhenTheFingerStaysWithinTenPoints)
{
    struct Case {
        float travel;
        bool fires;
    };
    for (Case c : {Case{10.0f, true}, Case{10.01f, false}, Case{3.0f, true}}) {
        SCOPED_TRACE(c.travel);
        int fired = 0;
        LayerColor* content = tallContent();
        MenuItem* item = MenuItem::create([&](Ref*) { ++fired; });
        item->setContentSize(Size(120, 60));
        item->setPosition(160, 1000);
        Menu* menu = Menu::create({item});
        menu->setPosition(0, 0);
        menu->setTouchEnabled(false);
        content->addChild(menu);
        PLScrollViewWithMenu* view = PLScrollViewWithMenu::createSV(screen(), content);
        view->setDirection(ScrollView::Direction::Vertical);
        view->setMenu(menu);
        Recorder recorder;
        view->setPLScrollViewMenuDelegate(&recorder);
        view->setup();
        place(view);
        view->setContentOffset(Vec2(0, -700));
        const Vec2 on = item->convertToWorldSpace(Vec2(60, 30));
        h().touchDown(0, on);
        h().touchMove(0, on + Vec2(0, c.travel));
        h().frame();
        h().touchUp(0, on + Vec2(0, c.travel));
        EXPECT_EQ(fired, c.fires ? 1 : 0);
        EXPECT_EQ(recorder.began, 1);
        EXPECT_EQ(recorder.ended, 1);
        view->setPLScrollViewMenuDelegate(nullptr);
    }
}

TEST_F(ScrollViewsTest, WithoutMenuOrDelegateTheViewStillScrolls)
{
    PLScrollViewWithMenu* view = PLScrollViewWithMenu::createSV(screen(), tallContent());
    view->setDirection(ScrollView::Direction::Vertical);
    view->setup();
    place(view);
    view->setContentOffset(Vec2(0, -1000));
    h().drag(Vec2(100, 100), Vec2(100, 200), 0.2);
    EXPECT_GT(view->getContentOffset().y, -1000 + 50);
    EXPECT_FALSE(view->isTracking());
}

TEST_F(ScrollViewsTest, TheRoundedOutlineHasFortyPointsAndClipsItsCorners)
{
    PLClipCornerNode* clip = PLClipCornerNode::create(nullptr, 101, 60, 0.25f);
    std::vector<Vec2> points;
    clip->buildRoundedPoints(points, Vec2(0, 0));
    ASSERT_EQ(points.size(), 40u);
    const float r = 0.25f * 60;
    EXPECT_NEAR(points[0].x, -50, 1e-4);   // half of 101 is 50
    EXPECT_NEAR(points[0].y, 30 - r, 1e-4);
    for (const Vec2& p : points) {
        EXPECT_LE(std::fabs(p.x), 50.0001f);
        EXPECT_LE(std::fabs(p.y), 30.0001f);
    }
    // Scale 0: a plain rectangle, each corner's ten points in one place.
    clip->setCornerSizeScale(0);
    clip->buildRoundedPoints(points, Vec2(5, 5));
    for (int corner = 0; corner < 4; ++corner)
        for (int i = 1; i < 10; ++i) EXPECT_EQ(points[corner * 10 + i], points[corner * 10]);
    EXPECT_EQ(points[0], Vec2(-45, 35));

    // Pixels: a red square shows inside the outline and not in its corners.
    LayerColor* red = LayerColor::create(Color4B(255, 0, 0, 255), 100, 100);
    red->setPosition(-50, -50);
    PLClipCornerNode* rounded = PLClipCornerNode::create(red, 100, 100, 0.3f);
    rounded->setPosition(160, 284);
    Scene* scene = Scene::create();
    scene->addChild(rounded);
    h().runScene(scene);
    SoftwareRenderer canvas(640, 1136);
    canvas.useDirectorMapping();
    canvas.drawTree(scene);
    auto redAt = [&](Vec2 p) {
        const Vec2 px = canvas.pointToPixel(p);
        return canvas.colorAt(int(px.x), int(px.y)).r;
    };
    EXPECT_GT(redAt(Vec2(160, 284)), 200);
    EXPECT_GT(redAt(Vec2(160, 284 + 45)), 200);       // the middle of the top edge
    EXPECT_LT(redAt(Vec2(160 - 48, 284 + 48)), 20);   // the top-left corner is cut away
}

TEST_F(ScrollViewsTest, TheShadowSitsOnePointRightAndBelowItsLabel)
{
    PLDropShadowNode* node =
        PLDropShadowNode::create("Hello", "Arial-BoldMT", 14, Vec2(4, -4), Color3B(255, 255, 255), Color3B(10, 20, 30));
    ASSERT_NE(node, nullptr);
    Label* label = node->getLabel();
    Label* shadow = node->getShadowLabel();
    EXPECT_EQ(shadow->getPosition(), label->getPosition() + Vec2(1, -1));
    EXPECT_LT(shadow->getZOrder(), label->getZOrder());
    EXPECT_EQ(shadow->getColor(), Color3B(10, 20, 30));
    EXPECT_EQ(node->getShadowOffset(), Vec2(4, -4));   // kept, not used
    node->setString("Bye");
    EXPECT_EQ(label->getString(), "Bye");
    EXPECT_EQ(shadow->getString(), "Bye");
    node->setShadowColor(Color3B(1, 2, 3));
    EXPECT_EQ(shadow->getColor(), Color3B(1, 2, 3));
    EXPECT_EQ(label->getColor(), Color3B(255, 255, 255));
    node->setFontSize(20);
    EXPECT_FLOAT_EQ(label->getFontSize(), 20);
    EXPECT_FLOAT_EQ(shadow->getFontSize(), 20);
}

} // namespace
