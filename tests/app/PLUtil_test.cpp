// The shared utilities: the half-open rectangle test, the looping effects
// as shapes over simulated time, the pulse, the darkened-press button, the
// stopwatch lines, the time stamp's time-zone offset and randomInt.

#include "app/PLUtil.h"
#include "engine/actions/ActionInterval.h"
#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/nodes/Menu.h"
#include "engine/nodes/MenuItem.h"
#include "engine/nodes/ParticleSystem.h"
#include "engine/nodes/Scene.h"
#include "engine/nodes/Sprite.h"
#include "engine/nodes/SpriteFrameCache.h"
#include "engine/nodes/TextureCache.h"
#include "engine/storage/FileUtils.h"
#include "tests/app/TestPictures.h"
#include "tests/support/EngineHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <set>

using namespace engine;

namespace {

// Checks the shared app helpers by what can be observed from outside: positions, scales, log lines
// and return values. Time is simulated: a test puts a node in a running scene, starts an effect on
// it, moves the harness clock on and compares the node with the shape expected at that moment.
// Nothing waits in real time, so the sampled values can be tight. The picture tests build on the
// same fixture and add a temporary folder, and the time-zone test changes a process-wide setting
// that it has to restore.
class PLUtilTest : public testsupport::EngineTest {
protected:
    // A running scene with one node at (100, 100) of scale `scale`.
    Node* nodeInRunningScene(float scale = 1.0f)
    {
        Scene* scene = Scene::create();
        Node* node = Node::create();
        node->setPosition(100, 100);
        node->setScale(scale);
        scene->addChild(node);
        h().runScene(scene);
        return node;
    }
};

// --- rectContainsPoint ---------------------------------------------------------

struct RectCase {
    Vec2 point;
    bool inside;
};

TEST_F(PLUtilTest, RectContainsPointLeavesTheFarEdgesOut)
{
    // The far edges are 10 + 30 = 40 and 20 + 40 = 60. With half-open ranges, two rectangles
    // sharing an edge never both claim a point on it.
    const Rect rect(10, 20, 30, 40);   // x in [10, 40), y in [20, 60)
    const RectCase cases[] = {
        {{10, 20}, true},    // lower-left corner
        {{10, 59.9f}, true}, // left edge
        {{25, 20}, true},    // bottom edge
        {{25, 40}, true},    // middle
        {{40, 30}, false},   // right edge
        {{25, 60}, false},   // top edge
        {{40, 60}, false},   // upper-right corner
        {{9.99f, 30}, false},
        {{25, 19.99f}, false},
    };
    for (const RectCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.point.x << "," << c.point.y);
        EXPECT_EQ(PLUtil::rectContainsPoint(c.point, rect), c.inside);
    }
    // The engine's own test counts the far edges in; this one must not.
    EXPECT_TRUE(rect.containsPoint(Vec2(40, 60)));
}

// --- looping effects -------------------------------------------------------------

struct Sample {
    double time;   // seconds after the action started
    Vec2 offset;   // position minus the start position
};

// Carries a factory instead of a finished action, so the action is created inside the test body,
// after the fixture has set up the engine, and not while the parameter list is built.
struct MoveEffectCase {
    const char* name;
    std::function<Action*()> make;
    std::vector<Sample> samples;   // in increasing time
};

// googletest finds this by argument-dependent lookup and prints the case name on failure instead
// of the raw bytes of the struct.
void PrintTo(const MoveEffectCase& c, std::ostream* os) { *os << c.name; }

class MoveEffectTest : public PLUtilTest, public ::testing::WithParamInterface<MoveEffectCase> {};

TEST_P(MoveEffectTest, FollowsItsShapeAndRepeats)
{
    Node* node = nodeInRunningScene();
    node->runAction(GetParam().make());
    double now = 0;
    for (const Sample& s : GetParam().samples) {
        // Sample times are absolute but the clock moves by differences: samples at 0.9 and 0.95
        // advance it by 0.05. A sample out of order would ask for a negative step.
        h().advance(s.time - now);
        now = s.time;
        SCOPED_TRACE(::testing::Message() << "t=" << s.time);
        EXPECT_NEAR(node->getPositionX() - 100, s.offset.x, 0.02);
        EXPECT_NEAR(node->getPositionY() - 100, s.offset.y, 0.02);
    }
    // A single repeating action must still be there after the last sample, which lies at or beyond
    // the end of the first cycle.
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u) << "runs forever";
}

// Progress of a sine-in ease at half its time. TitleBob is at -7 * 0.2929 = -2.05 after 0.45 s of
// its 0.9 s way down.
const float kSineInHalf = 1.0f - std::cos(static_cast<float>(M_PI) / 4);   // 0.2929
const float kSineOutHalf = std::sin(static_cast<float>(M_PI) / 4);         // 0.7071

// One cycle is out, rest, back: 0.9 + 0.05 + 0.9 = 1.85 s for the bobs and 2 + 0.05 + 2 = 4.05 s
// for the sideways moves. Samples past that length, such as 2.75 = 1.85 + 0.9, prove the repeat.
// The case names become part of the test names, so they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Effects, MoveEffectTest,
    ::testing::Values(
        // Down with sine-in (slow start), 0.05 s rest, back up with sine-out (fast start).
        MoveEffectCase{"TitleBob", PLUtil::createTitleEaseUpAndDownEffect,
                       {{0.45, {0, -7 * kSineInHalf}},
                        {0.9, {0, -7}},
                        {0.95, {0, -7}},
                        {1.4, {0, -7 + 7 * kSineOutHalf}},
                        {1.85, {0, 0}},
                        {2.75, {0, -7}},
                        {3.7, {0, 0}}}},
        MoveEffectCase{"SubtleBob", PLUtil::createSubtleSmoothEaseUpAndDownEffect,
                       {{0.45, {0, -1}}, {0.9, {0, -2}}, {0.95, {0, -2}}, {1.4, {0, -1}}, {1.85, {0, 0}}, {2.75, {0, -2}}}},
        MoveEffectCase{"LeftAndRight", PLUtil::createSmoothEaseLeftAndRightEffect,
                       {{1.0, {-10, 0}}, {2.0, {-20, 0}}, {2.05, {-20, 0}}, {3.05, {-10, 0}}, {4.05, {0, 0}}, {6.05, {-20, 0}}}},
        MoveEffectCase{"RightAndLeft", PLUtil::createSmoothEaseRightAndLeftEffect,
                       {{1.0, {10, 0}}, {2.0, {20, 0}}, {2.05, {20, 0}}, {3.05, {10, 0}}, {4.05, {0, 0}}}}),
    [](const ::testing::TestParamInfo<MoveEffectCase>& info) { return std::string(info.param.name); });

TEST_F(PLUtilTest, ShrinkGrowScalesToOneThenToNinetySixHundredths)
{
    Node* node = nodeInRunningScene(1.5f);
    // The argument is the length of one leg in seconds. The leg from 1.5 to 1.0 is seen once;
    // after it the scale swings between 1.0 and 0.96.
    node->runAction(PLUtil::createShrinkGrowEffectAtSpeed(0.5f));
    h().advance(0.25);
    EXPECT_NEAR(node->getScale(), 1.25f, 1e-3) << "starts from the scale it has";
    h().advance(0.25);
    EXPECT_NEAR(node->getScale(), 1.0f, 1e-4);
    h().advance(0.5);
    EXPECT_NEAR(node->getScale(), 0.96f, 1e-4);
    h().advance(0.5);
    EXPECT_NEAR(node->getScale(), 1.0f, 1e-4);
    h().advance(0.5);
    EXPECT_NEAR(node->getScale(), 0.96f, 1e-4);
}

TEST_F(PLUtilTest, SquashBounceSquashesRestsAndSpringsBack)
{
    for (float s : {1.0f, 2.0f}) {
        SCOPED_TRACE(s);
        Node* node = nodeInRunningScene(s);
        // The scale 1 round uses the call without an argument, which covers the default value as
        // well.
        node->runAction(s == 1.0f ? PLUtil::createSquashBounceOutEffect() : PLUtil::createSquashBounceOutEffect(s));
        h().advance(0.3);
        // The squash takes off a fixed 0.1, not a tenth of the scale: a node at 2.0 goes to 1.9,
        // not 1.8.
        EXPECT_NEAR(node->getScale(), s - 0.1f, 1e-4);
        h().advance(0.05);
        EXPECT_NEAR(node->getScale(), s - 0.1f, 1e-4);
        float highest = 0;
        // The overshoot lies between the rest and the end, so the scale is read after every frame;
        // one long advance would show just the final value. The 18 frames must cover the remaining
        // 0.65 - 0.35 = 0.3 s.
        for (int i = 0; i < 18; ++i) {
            h().frame();
            highest = std::max(highest, node->getScale());
        }
        EXPECT_GT(highest, s) << "the elastic ease overshoots";
        EXPECT_NEAR(node->getScale(), s, 1e-4);
        EXPECT_EQ(node->getNumberOfRunningActions(), 0u) << "runs once, 0.65 s";
    }
}

TEST_F(PLUtilTest, PulseStopsOtherActionsAndSwingsBetweenScaleAndNinetyPercent)
{
    Node* node = nodeInRunningScene(2.0f);
    node->runAction(MoveBy::create(1.0f, Vec2(50, 0)));
    // Lets the move begin before its position is recorded, so that there is a move in progress to
    // stop.
    h().frame();
    const float x = node->getPositionX();

    PLUtil::pulseNodeAtSpeed(node, 0.5f);
    // The settle and the endless swing run side by side. A surviving move would make it three.
    EXPECT_EQ(node->getNumberOfRunningActions(), 2u);
    h().advance(0.5);
    EXPECT_FLOAT_EQ(node->getPositionX(), x) << "the move was stopped";
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u) << "the settle took 0.3 s";
    EXPECT_NEAR(node->getScale(), 2.0f, 1e-4);
    h().advance(0.5);
    // Ninety percent of the node's own scale: 0.9 * 2.0 = 1.8.
    EXPECT_NEAR(node->getScale(), 1.8f, 1e-4);
    h().advance(0.5);
    EXPECT_NEAR(node->getScale(), 2.0f, 1e-4);
    h().advance(0.5);
    EXPECT_NEAR(node->getScale(), 1.8f, 1e-4);

    PLUtil::pulseNodeAtSpeed(nullptr, 0.5f);   // ignored
}

// --- buttons and backgrounds ----------------------------------------------------------

class PLUtilPictureTest : public PLUtilTest {
protected:
    void SetUp() override
    {
        PLUtilTest::SetUp();
        // Picture names are looked up in the temporary folder, so the tests depend on no real game
        // assets.
        FileUtils::getInstance()->setSearchPaths({folder.path()});
        FileUtils::getInstance()->setSearchResolutionsOrder({});
        apptest::writePicture(folder, "kw_btn_file.png", 40, 20);
        apptest::writePicture(folder, "sheet_page.png", 64, 64);
        Texture2D* page = TextureCache::getInstance()->addImage("sheet_page.png");
        ASSERT_NE(page, nullptr);
        // This name exists in the frame cache alone, with no file behind it, so a button made from
        // it proves the frame route.
        SpriteFrameCache::getInstance()->addSpriteFrame(SpriteFrame::create(page, Rect(0, 0, 32, 16)),
                                                        "Sheet/kw_btn_frame.png");
    }
    testsupport::TempDir folder;
};

TEST_F(PLUtilPictureTest, MenuItemWithImageFromFileOrFrameHasADarkenedPress)
{
    for (const char* name : {"kw_btn_file.png", "Sheet/kw_btn_frame.png"}) {
        SCOPED_TRACE(name);
        Ref* sender = nullptr;
        // The callback holds the local `sender` by reference and must not run once this loop pass
        // is over.
        MenuItemImage* item = PLUtil::createMenuItemWithImage(name, [&sender](Ref* s) { sender = s; });
        ASSERT_NE(item, nullptr);
        auto* normal = dynamic_cast<Sprite*>(item->getNormalImage());
        auto* pressed = dynamic_cast<Sprite*>(item->getSelectedImage());
        ASSERT_NE(normal, nullptr);
        ASSERT_NE(pressed, nullptr);
        // The two states need sprites of their own, because darkening a shared one would darken
        // the normal state too.
        EXPECT_NE(normal, pressed);
        EXPECT_EQ(normal->getColor(), Color3B(255, 255, 255));
        EXPECT_EQ(pressed->getColor(), Color3B(64, 64, 64));
        EXPECT_EQ(normal->getContentSize(), pressed->getContentSize());

        Scene* scene = Scene::create();
        Menu* menu = Menu::create({item});
        // With the menu at the origin, the item's position equals the scene position that is
        // tapped below.
        menu->setPosition(0, 0);
        item->setPosition(160, 284);
        scene->addChild(menu);
        h().runScene(scene);
        h().tap(Vec2(160, 284));
        EXPECT_EQ(sender, item);
        // Replaces the scene and runs a frame before `sender` goes out of scope, so the next pass
        // starts without the old menu.
        Director::getInstance()->replaceScene(Scene::create());
        h().frame();
    }
}

TEST_F(PLUtilPictureTest, MenuItemWithImageIsNullWithoutPicture)
{
    EXPECT_EQ(PLUtil::createMenuItemWithImage("kw_no_such_picture.png", nullptr), nullptr);
}

TEST_F(PLUtilPictureTest, SparkleEmitterIsAnAdditiveFastShortLivedExplosion)
{
    // Has to be written before the emitter is created, which takes its texture from this name.
    apptest::writePicture(folder, "stars-grayscale.png", 6, 6, 128, 128, 128);
    ParticleSystem* preset = ParticleSystem::createWithPreset(ParticlePreset::Explosion);
    ParticleSystem* sparkle = PLUtil::createSparkleExplosionEmitter();
    ASSERT_NE(sparkle, nullptr);
    EXPECT_EQ(sparkle->getParent(), nullptr);
    EXPECT_FLOAT_EQ(sparkle->getLife(), 0.2f);
    EXPECT_FLOAT_EQ(sparkle->getSpeed(), 160.0f);
    EXPECT_TRUE(sparkle->isBlendAdditive());
    ASSERT_NE(sparkle->getTexture(), nullptr);
    // Compares pointers, so it holds only if the emitter's texture is the one the cache hands out
    // for that name.
    EXPECT_EQ(sparkle->getTexture(), TextureCache::getInstance()->addImage("stars-grayscale.png"));
    // Everything else is the preset's.
    EXPECT_EQ(sparkle->getTotalParticles(), preset->getTotalParticles());
    EXPECT_FLOAT_EQ(sparkle->getDuration(), preset->getDuration());
}

struct StretchCase {
    Size content;
    float scaleX, scaleY;
};

TEST_F(PLUtilTest, ScaleImageForAndroidStretchesEachAxisButNeverShrinks)
{
    // The expected factors below are worked out for this visible size and mean nothing with
    // another.
    ASSERT_EQ(Director::getInstance()->getVisibleSize(), Size(320, 568));
    const StretchCase cases[] = {
        {{160, 284}, 2.0f, 2.0f},
        {{320, 284}, 1.0f, 2.0f},
        {{160, 568}, 2.0f, 1.0f},
        {{640, 1136}, 1.0f, 1.0f},
        {{400, 142}, 1.0f, 4.0f},
    };
    for (const StretchCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.content.width << "x" << c.content.height);
        Sprite* sprite = Sprite::create();
        sprite->setContentSize(c.content);
        // Each axis gets visible size / content size, but at least 1. For 400x142 that is 320 /
        // 400 = 0.8, raised to 1, and 568 / 142 = 4.
        PLUtil::scaleImageForAndroid(sprite);
        EXPECT_FLOAT_EQ(sprite->getScaleX(), c.scaleX);
        EXPECT_FLOAT_EQ(sprite->getScaleY(), c.scaleY);
    }
}

// --- stopwatch, time stamp, random -----------------------------------------------------

TEST_F(PLUtilTest, StopwatchCountsWholeMillisecondsOfTheEngineClock)
{
    PLUtil::startTimer();
    h().clock().advanceMicros(1'234'567);
    // 1,234,567 microseconds are cut down to 1234 whole milliseconds, not rounded.
    EXPECT_EQ(PLUtil::stopTimer(), 1234);

    PLUtil::logTimer("Start-up");
    PLUtil::logTimer("");
    // Guards the index below: with fewer than two lines, size() - 2 would wrap around to a huge
    // number.
    ASSERT_GE(h().logLines().size(), 2u);
    const auto& lines = h().logLines();
    // Compared character by character, so spelling and spacing count, and they differ between the
    // two forms. The seconds come from the whole milliseconds (1.234000), while the microseconds
    // keep every digit.
    EXPECT_EQ(lines[lines.size() - 2],
              "Start-up  -  1.234000 seconds,  1234 milliseconds, or 1234567 microsends elapsed since startTimer called");
    EXPECT_EQ(lines.back(), "PLUtil::logTimer  -  1.234000 seconds, 1234 milliseconds, or 1234567 microsends "
                            "elappsed since startTimer called");
}

// Sets TZ for one test and puts the old value back.
class TimeZone {
public:
    explicit TimeZone(const char* zone)
    {
        const char* old = std::getenv("TZ");
        _had = old != nullptr;
        // Copied at once, because the setenv call that follows may invalidate the pointer getenv
        // returned.
        if (_had) _old = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~TimeZone()
    {
        if (_had)
            ::setenv("TZ", _old.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    // Tells an unset TZ from one set to an empty text, so the destructor knows whether to restore
    // or to unset.
    bool _had = false;
    std::string _old;
};

TEST_F(PLUtilTest, TimeStampIsOffByTheTimeZone)
{
    const std::int64_t epoch = 1'700'000'000;   // 2023-11-14, no daylight saving in either zone
    // The fraction is one microsecond short of the next second, so a result that rounded instead
    // of truncating would be one too high.
    h().clock().setMicros(epoch * 1'000'000 + 999'999);
    struct ZoneCase {
        const char* zone;
        // POSIX zone texts count hours west of UTC as positive. EST5 therefore gives 1,700,000,000
        // + 18,000 = 1,700,018,000, and JST-9 gives 32,400 less than the epoch value.
        std::int64_t offset;   // local time read back minus true epoch seconds
    } cases[] = {{"UTC0", 0}, {"EST5", 5 * 3600}, {"JST-9", -9 * 3600}};
    for (const ZoneCase& c : cases) {
        SCOPED_TRACE(c.zone);
        // Lives for one loop pass, so the old zone is back before the next one is set.
        TimeZone zone(c.zone);
        EXPECT_EQ(PLUtil::getCurrentUnixTimeStamp(), epoch + c.offset);
    }
}

TEST_F(PLUtilTest, RandomIntReturnsTheLowBoundWithoutDrawingWhenTheRangeIsEmpty)
{
    EXPECT_EQ(PLUtil::randomInt(5, 5), 5);
    // With reversed bounds the first argument still wins, so the result can lie above the second
    // one.
    EXPECT_EQ(PLUtil::randomInt(7, 3), 7);
    EXPECT_EQ(PLUtil::randomInt(-2, -9), -2);
}

TEST_F(PLUtilTest, RandomIntCoversTheClosedRange)
{
    std::set<int> seen;
    for (int i = 0; i < 400; ++i) {
        int v = PLUtil::randomInt(-1, 2);
        // Both ends are legal results. The range checks stop at the first stray value, and the set
        // then shows that each of the four values turned up.
        ASSERT_GE(v, -1);
        ASSERT_LE(v, 2);
        seen.insert(v);
    }
    // Missing one of four values in 400 fair draws has odds below 1e-49.
    EXPECT_EQ(seen, (std::set<int>{-1, 0, 1, 2}));
}

} // namespace
