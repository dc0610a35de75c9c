// Reading skeleton files: what is refused, what is skipped, the creation
// scale, key order and curves.

#include "engine/base/Log.h"
#include "engine/skeleton/AnimationState.h"
#include "engine/skeleton/Skeleton.h"
#include "engine/skeleton/SkeletonJson.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace engine;

namespace {

// Every test here runs with log output kept off stderr and gathered in logLines, because skipped
// parts of a skeleton file show up only as log messages, not as errors from the reader.
class SkeletonJsonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setLogToStderr(false);
        setLogSink([this](const std::string& line) { logLines.push_back(line); });
    }
    void TearDown() override
    {
        // The sink holds a pointer to this fixture. It has to go before the fixture is destroyed,
        // or the next line logged elsewhere would be pushed into a dead vector.
        setLogSink(nullptr);
        setLogToStderr(true);
    }
    bool logged(const std::string& fragment) const
    {
        // Matches part of any line gathered since SetUp, so a test can name the telling words
        // without fixing the whole message.
        for (const auto& line : logLines)
            if (line.find(fragment) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> logLines;
};

// One unusable file. The name becomes part of the test's name, so it must be unique in the list
// and made of letters, digits or underscores.
struct RefusedCase {
    const char* name;
    const char* json;
    const char* reason;   // part of the error
};

class RefusedFile : public SkeletonJsonTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedFile, GivesNullWithTheReason)
{
    SkeletonJson reader(nullptr);
    EXPECT_EQ(reader.readSkeletonData(GetParam().json), nullptr);
    // The reason has to reach both the caller, through getError, and the log.
    EXPECT_NE(reader.getError().find(GetParam().reason), std::string::npos) << reader.getError();
    EXPECT_TRUE(logged(GetParam().reason));
}

// The last rows pin down order and references: a parent must stand before its child in the list,
// so "b" with parent "a" is refused although "a" follows, and a slot must name a listed bone. A
// bones member of the wrong type is treated like a missing one.
INSTANTIATE_TEST_SUITE_P(
    Skeleton, RefusedFile,
    ::testing::Values(
        RefusedCase{"NotJson", R"({ "bones": [ { "name": "root" } )", "not valid JSON"},
        RefusedCase{"Empty", "", "not valid JSON"},
        RefusedCase{"TopLevelList", R"([ { "name": "root" } ])", "not a JSON object"},
        RefusedCase{"NoBones", R"({ "slots": [] })", "no bones"},
        RefusedCase{"EmptyBones", R"({ "bones": [] })", "no bones"},
        RefusedCase{"BonesNotAList", R"({ "bones": { "root": {} } })", "no bones"},
        RefusedCase{"BoneWithoutName", R"({ "bones": [ { "x": 1 } ] })", "a bone has no name"},
        RefusedCase{"BoneNameNotText", R"({ "bones": [ { "name": 7 } ] })", "a bone has no name"},
        RefusedCase{"TwoBonesOneName", R"({ "bones": [ { "name": "a" }, { "name": "a" } ] })", "two bones"},
        RefusedCase{"UnknownParent", R"({ "bones": [ { "name": "a" }, { "name": "b", "parent": "c" } ] })",
                    "unknown or later parent"},
        RefusedCase{"ParentAfterChild", R"({ "bones": [ { "name": "b", "parent": "a" }, { "name": "a" } ] })",
                    "unknown or later parent"},
        RefusedCase{"SlotOnUnknownBone", R"({ "bones": [ { "name": "a" } ], "slots": [ { "name": "s", "bone": "x" } ] })",
                    "unknown bone"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

TEST_F(SkeletonJsonTest, BrokenPartsAreSkippedAndTheRestIsKept)
{
    SkeletonJson reader(nullptr);
    // One input holds many separate faults next to good parts, so the checks below also show that
    // one fault does not take its neighbours with it. The bones themselves are well formed enough
    // to load, since a bad bone list would refuse the whole file.
    auto data = reader.readSkeletonData(R"({
      "bones": [ { "name": "root", "x": "left", "rotation": 1e300 }, { "name": "arm", "parent": "root" } ],
      "slots": [ { "name": "arm", "bone": "arm", "color": "zz00ffff", "attachment": "a" },
                 { "name": "arm", "bone": "root" }, { "bone": "root" } ],
      "skins": { "default": {
          "arm": { "a": { "width": 10, "height": 10 }, "m": { "type": "mesh", "vertices": [] }, "broken": 5 },
          "leg": { "b": { "width": 1, "height": 1 } } } },
      "events": { "step": {} },
      "animations": {
        "ok": { "bones": { "arm": { "rotate": [ { "time": 0.5, "angle": 10 }, "junk", { "time": -3, "angle": 2 } ],
                                    "shear": [ { "time": 0 } ] },
                           "ghost": { "rotate": [ { "time": 0, "angle": 1 } ] } },
                "slots": { "arm": { "attachment": [ { "time": 0.2, "name": "nowhere" } ] } },
                "events": [ { "time": 0.1, "name": "step" }, { "time": 0.2, "name": "unheard" } ] },
        "notAnObject": 3
      }
    })");
    ASSERT_NE(data, nullptr) << reader.getError();

    // Non-numbers count as missing; huge numbers are capped.
    EXPECT_EQ(data->bones[0].x, 0);
    // 1e300 is far beyond the range of a float, so without the cap the rotation could not be held
    // as a finite number.
    EXPECT_EQ(data->bones[0].rotation, 1e6f);
    // Duplicate and nameless slots go; a broken colour is white.
    ASSERT_EQ(data->slots.size(), 1u);
    // The pair 00 is valid on its own, yet no channel comes out as 0: one bad pair discards the
    // whole colour.
    EXPECT_EQ(data->slots[0].color, Color4F(1, 1, 1, 1));
    EXPECT_TRUE(logged("broken colour \"zz00ffff\""));
    // Only the region attachment of a known slot is kept.
    const Skin* skin = data->getDefaultSkin();
    ASSERT_NE(skin, nullptr);
    EXPECT_NE(skin->find(0, "a"), nullptr);
    EXPECT_EQ(skin->find(0, "m"), nullptr);
    EXPECT_TRUE(logged("of kind \"mesh\""));
    EXPECT_TRUE(logged("unknown slot \"leg\""));

    const AnimationClip* ok = data->findAnimation("ok");
    ASSERT_NE(ok, nullptr);
    // Of three bone timelines only the rotation of "arm" remains: "shear" is not a known kind and
    // "ghost" is not a bone.
    ASSERT_EQ(ok->boneTimelines.size(), 1u);
    // Keys sorted by time; a negative time reads as 0; the junk key is gone.
    EXPECT_EQ(ok->boneTimelines[0].times, (std::vector<float>{0, 0.5f}));
    // The key written second, at -3 with angle 2, moves to time 0 and so sorts before the one at
    // 0.5. A rotation key keeps its angle in x.
    EXPECT_EQ(ok->boneTimelines[0].values[0].x, 2);
    EXPECT_TRUE(logged("unknown bone timeline \"shear\""));
    EXPECT_TRUE(logged("unknown bone \"ghost\""));
    EXPECT_TRUE(logged("unknown attachment \"nowhere\""));
    EXPECT_TRUE(logged("unknown event \"unheard\""));
    ASSERT_EQ(ok->events.size(), 1u);
    // The last rotation key, at 0.5 s, sets the length; the kept event at 0.1 s lies before it.
    EXPECT_FLOAT_EQ(ok->duration, 0.5f);
    // An animation that is not an object is an empty one.
    ASSERT_NE(data->findAnimation("notAnObject"), nullptr);
    EXPECT_EQ(data->findAnimation("notAnObject")->duration, 0);

    // The unknown attachment key leaves the slot as it is when played.
    Skeleton skeleton(data);
    AnimationState state(data);
    state.setAnimation(0, "ok", false);
    // 0.3 s is past the attachment key at 0.2 s, so that key has had its chance to change the
    // slot.
    state.update(0.3f);
    state.apply(skeleton);
    EXPECT_EQ(skeleton.getSlots()[0].getAttachment(), skin->find(0, "a"));
}

TEST_F(SkeletonJsonTest, ScaleAppliesToTranslationKeysButNotToRotationOrScaleKeys)
{
    const char* json = R"({
      "skeleton": { "width": 200, "height": 100 },
      "bones": [ { "name": "root", "length": 40 } ],
      "animations": { "move": { "bones": { "root": {
          "translate": [ { "time": 0, "x": 10, "y": -20 } ],
          "rotate": [ { "time": 0, "angle": 30 } ],
          "scale": [ { "time": 0, "x": 2, "y": 3 } ] } } } }
    })";
    SkeletonJson reader(nullptr);
    // Set before reading, because the loaded data already holds scaled lengths: 200 x 0.25 = 50
    // for the width and 40 x 0.25 = 10 for the bone.
    reader.setScale(0.25f);
    auto data = reader.readSkeletonData(json);
    ASSERT_NE(data, nullptr);
    EXPECT_FLOAT_EQ(data->width, 50);
    EXPECT_FLOAT_EQ(data->height, 25);
    EXPECT_FLOAT_EQ(data->bones[0].length, 10);

    Skeleton skeleton(data);
    AnimationState state(data);
    state.setAnimation(0, "move", false);
    // A step of zero is enough to apply the keys at time 0.
    state.update(0.0f);
    state.apply(skeleton);
    const Bone& root = *skeleton.findBone("root");
    // The translation keys are lengths and shrink, 10 to 2.5 and -20 to -5. The angle and the
    // scale factors have no length in them and stay as written.
    EXPECT_FLOAT_EQ(root.getX(), 2.5f);
    EXPECT_FLOAT_EQ(root.getY(), -5);
    EXPECT_FLOAT_EQ(root.getRotation(), 30);
    EXPECT_FLOAT_EQ(root.getScaleX(), 2);
    EXPECT_FLOAT_EQ(root.getScaleY(), 3);
}

TEST_F(SkeletonJsonTest, RefusedScaleFallsBackToOne)
{
    SkeletonJson reader(nullptr);
    // Zero would collapse every length and a negative scale would mirror positions, so neither is
    // kept.
    reader.setScale(0);
    EXPECT_EQ(reader.getScale(), 1);
    reader.setScale(-2);
    EXPECT_EQ(reader.getScale(), 1);
    EXPECT_TRUE(logged("scale"));
}

// The second key is at 100 degrees, so an expected rotation also reads as the percentage of the
// way covered.
struct CurveCase {
    const char* name;
    const char* curve;   // JSON of the first key's curve ("" for none)
    float at25, at50;    // rotation at 0.25 s and 0.5 s of a 0 -> 100 key pair over 1 s
};

class Curves : public SkeletonJsonTest, public ::testing::WithParamInterface<CurveCase> {};

TEST_P(Curves, ShapeTheValueBetweenTwoKeys)
{
    std::string curve = GetParam().curve;
    // An empty curve leaves the member out altogether, which tests the default. Any other text is
    // pasted in as raw JSON, so a named curve must bring its own quotes.
    std::string json = R"({ "bones": [ { "name": "root" } ], "animations": { "turn": { "bones": { "root": {
        "rotate": [ { "time": 0, "angle": 0)" + (curve.empty() ? std::string() : ", \"curve\": " + curve) +
                       R"( }, { "time": 1, "angle": 100 } ] } } } } })";
    SkeletonJson reader(nullptr);
    auto data = reader.readSkeletonData(json);
    ASSERT_NE(data, nullptr) << reader.getError();
    Skeleton skeleton(data);
    AnimationState state(data);
    state.setAnimation(0, "turn", false);
    state.update(0.25f);
    state.apply(skeleton);
    // Angles wrap by the short way: a 0 -> 100 pair turns forwards.
    EXPECT_NEAR(skeleton.findBone("root")->getRotation(), GetParam().at25, 0.5f);
    // Updates add up: this second step of 0.25 s brings the track to 0.5 s.
    state.update(0.25f);
    state.apply(skeleton);
    EXPECT_NEAR(skeleton.findBone("root")->getRotation(), GetParam().at50, 0.5f);
}

// For the ease, time 0.25 is reached at curve parameter t of about 0.2725, where the value 3t² -
// 2t³ is about 0.182, hence 18.2. The broken curve has the same numbers except for "x"; were that
// read as 0 it would also give 18.2, so the expected 25 shows that the whole curve is dropped.
INSTANTIATE_TEST_SUITE_P(
    Keys, Curves,
    ::testing::Values(CurveCase{"Linear", "", 25, 50}, CurveCase{"LinearByName", R"("linear")", 25, 50},
                      CurveCase{"Stepped", R"("stepped")", 0, 0},
                      // Symmetric ease in-out: slow at first, half way at half time.
                      CurveCase{"EaseInOut", "[0.25, 0, 0.75, 1]", 18.2f, 50},
                      // Control points on the diagonal: the same as linear.
                      CurveCase{"DiagonalBezier", "[0.3, 0.3, 0.7, 0.7]", 25, 50},
                      CurveCase{"BrokenBezierIsLinear", "[0.25, \"x\", 0.75, 1]", 25, 50}),
    [](const ::testing::TestParamInfo<CurveCase>& info) { return std::string(info.param.name); });

TEST_F(SkeletonJsonTest, RotationKeysTurnTheShortWay)
{
    auto data = SkeletonJson(nullptr).readSkeletonData(R"({ "bones": [ { "name": "root" } ],
      "animations": { "turn": { "bones": { "root": { "rotate": [
        { "time": 0, "angle": 350 }, { "time": 1, "angle": 10 } ] } } } } })");
    ASSERT_NE(data, nullptr);
    Skeleton skeleton(data);
    AnimationState state(data);
    state.setAnimation(0, "turn", false);
    state.update(0.5f);
    state.apply(skeleton);
    // From 350 to 10 the difference of -340 wraps to +20, so half way is 350 + 10 = 360. The long
    // way round would give 180. The result is not folded back to 0.
    EXPECT_NEAR(skeleton.findBone("root")->getRotation(), 360, 1e-3);
}

} // namespace
