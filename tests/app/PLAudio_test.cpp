// The sound player's limiters, its one loop and its delayed plays, heard
// through the recording sound backend.

#include "app/PLAudio.h"
#include "engine/audio/RecordingAudioEngine.h"
#include "engine/director/Director.h"
#include "engine/nodes/Scene.h"
#include "tests/support/EngineHarness.h"

#include <gtest/gtest.h>

#include <functional>

using engine::RecordingAudioEngine;
using Op = engine::RecordingAudioEngine::Op;

namespace {

class PLAudioTest : public testsupport::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        PLAudio::destroyInstance();
        audio = PLAudio::sharedInstance();
    }
    void TearDown() override
    {
        PLAudio::destroyInstance();
        EngineTest::TearDown();
    }
    std::size_t plays(const std::string& path) { return h().audio().countOf(Op::PlayEffect, path); }

    PLAudio* audio = nullptr;
};

TEST_F(PLAudioTest, EffectsPlayFromTheAudioFolderAtNeutralSettings)
{
    audio->playEffectNoCheck("Wipe.mp3");
    const RecordingAudioEngine::Call* call = h().audio().lastCall(Op::PlayEffect);
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->path, "audio/Wipe.mp3");
    EXPECT_FALSE(call->loop);
    EXPECT_FLOAT_EQ(call->pitch, 1.0f);
    EXPECT_FLOAT_EQ(call->pan, 0.0f);
    EXPECT_FLOAT_EQ(call->gain, 1.0f);
}

struct LimiterCase {
    const char* name;
    std::function<void(PLAudio*, const std::string&)> play;
    float gap;
};

void PrintTo(const LimiterCase& c, std::ostream* os) { *os << c.name; }

class PLAudioLimiterTest : public PLAudioTest, public ::testing::WithParamInterface<LimiterCase> {};

TEST_P(PLAudioLimiterTest, RepeatsWaitUntilTheTimerPassesItsGap)
{
    const LimiterCase& c = GetParam();
    c.play(audio, "Tick.mp3");
    c.play(audio, "Tick.mp3");
    c.play(audio, "Other.mp3");   // the limiter is shared by every sound of its kind
    EXPECT_EQ(plays("audio/Tick.mp3"), 1u);
    EXPECT_EQ(plays("audio/Other.mp3"), 0u);

    // Reaching the gap exactly is not enough: the timer must pass it.
    audio->update(c.gap);
    c.play(audio, "Tick.mp3");
    EXPECT_EQ(plays("audio/Tick.mp3"), 1u);
    audio->update(0.01f);
    c.play(audio, "Tick.mp3");
    EXPECT_EQ(plays("audio/Tick.mp3"), 2u);

    // The timer runs whether or not anything played: it restarted at the
    // re-opening, so after a pause of a little less than the gap the
    // limiter is still closed; it opens again just after the gap.
    audio->update(c.gap - 0.02f);
    c.play(audio, "Tick.mp3");
    EXPECT_EQ(plays("audio/Tick.mp3"), 2u);
    audio->update(0.03f);
    c.play(audio, "Tick.mp3");
    EXPECT_EQ(plays("audio/Tick.mp3"), 3u);
}

INSTANTIATE_TEST_SUITE_P(
    Limiters, PLAudioLimiterTest,
    ::testing::Values(LimiterCase{"Effect", [](PLAudio* a, const std::string& n) { a->playEffect(n); }, 0.5f},
                      LimiterCase{"Voice", [](PLAudio* a, const std::string& n) { a->playSound(n); }, 1.25f}),
    [](const ::testing::TestParamInfo<LimiterCase>& info) { return std::string(info.param.name); });

TEST_F(PLAudioTest, LimitersAreIndependentAndNoCheckIgnoresThem)
{
    audio->playEffect("Fx.mp3");
    audio->playSound("Voice.mp3");   // the voice limiter is still open
    audio->playEffectNoCheck("Fx.mp3");
    audio->playEffectNoCheck("Fx.mp3");
    EXPECT_EQ(plays("audio/Fx.mp3"), 3u);
    EXPECT_EQ(plays("audio/Voice.mp3"), 1u);

    audio->update(0.6f);   // re-opens the effect limiter only
    audio->playEffect("Fx.mp3");
    audio->playSound("Voice.mp3");
    EXPECT_EQ(plays("audio/Fx.mp3"), 4u);
    EXPECT_EQ(plays("audio/Voice.mp3"), 1u);
}

TEST_F(PLAudioTest, OneLoopAtATime)
{
    audio->stopCurrentLoopEffect();   // no loop: nothing to stop
    EXPECT_EQ(h().audio().countOf(Op::StopEffect), 0u);

    audio->playEffectLooped("Drill.mp3");
    ASSERT_NE(audio->getLoopId(), -1);
    const auto firstId = static_cast<unsigned int>(audio->getLoopId());
    EXPECT_TRUE(h().audio().lastCall(Op::PlayEffect)->loop);

    audio->playEffectLooped("Pump.mp3");
    EXPECT_EQ(plays("audio/Pump.mp3"), 0u);
    EXPECT_TRUE(h().audio().isEffectPlaying(firstId)) << "the first loop keeps playing";

    audio->stopCurrentLoopEffect();
    EXPECT_FALSE(h().audio().isEffectPlaying(firstId));
    EXPECT_EQ(audio->getLoopId(), -1);
    audio->playEffectLooped("Pump.mp3");
    EXPECT_EQ(plays("audio/Pump.mp3"), 1u);
    EXPECT_TRUE(h().audio().isEffectPlaying(static_cast<unsigned int>(audio->getLoopId())));
}

TEST_F(PLAudioTest, DelayedPlaysRunOnTheRunningSceneAfterTheirDelay)
{
    h().runScene(engine::Scene::create());
    audio->playEffectNoCheckWithDelay("Later.mp3", 0.5f);
    audio->playSoundWithDelay("Hello.mp3", 0.5f);
    audio->playEffectLoopedWithDelay("Hum.mp3", 0.5f);
    h().advance(0.45);
    EXPECT_EQ(h().audio().countOf(Op::PlayEffect), 0u);
    h().advance(0.1);
    EXPECT_EQ(plays("audio/Later.mp3"), 1u);
    EXPECT_EQ(plays("audio/Hello.mp3"), 1u);
    EXPECT_EQ(plays("audio/Hum.mp3"), 1u);
    EXPECT_NE(audio->getLoopId(), -1);
}

TEST_F(PLAudioTest, DelayedVoiceAsksTheLimiterWhenItFires)
{
    h().runScene(engine::Scene::create());
    audio->playSoundWithDelay("Hello.mp3", 0.5f);
    audio->playSound("Now.mp3");   // closes the voice limiter before the delay ends
    h().advance(0.6);
    EXPECT_EQ(plays("audio/Now.mp3"), 1u);
    EXPECT_EQ(plays("audio/Hello.mp3"), 0u);
}

TEST_F(PLAudioTest, DelayedLoopIsSkippedWhileALoopPlays)
{
    h().runScene(engine::Scene::create());
    audio->playEffectLooped("Drill.mp3");
    audio->playEffectLoopedWithDelay("Hum.mp3", 0.2f);
    h().advance(0.3);
    EXPECT_EQ(plays("audio/Hum.mp3"), 0u);

    // Scheduled while free, but a loop started in between: checked again when it fires.
    audio->stopCurrentLoopEffect();
    audio->playEffectLoopedWithDelay("Hum.mp3", 0.2f);
    audio->playEffectLooped("Pump.mp3");
    h().advance(0.3);
    EXPECT_EQ(plays("audio/Hum.mp3"), 0u);
}

TEST_F(PLAudioTest, DelayedPlaysDieWithTheirScene)
{
    h().runScene(engine::Scene::create());
    audio->playEffectNoCheckWithDelay("Later.mp3", 0.5f);
    engine::Director::getInstance()->replaceScene(engine::Scene::create());
    h().advance(1.0);
    EXPECT_EQ(plays("audio/Later.mp3"), 0u);
}

TEST_F(PLAudioTest, DelayedPlayWithoutARunningSceneIsDropped)
{
    audio->playEffectNoCheckWithDelay("Later.mp3", 0.1f);
    h().advance(0.5);
    EXPECT_EQ(plays("audio/Later.mp3"), 0u);
    EXPECT_EQ(h().countLog("PLAudio: no running scene"), 1);
}

} // namespace
