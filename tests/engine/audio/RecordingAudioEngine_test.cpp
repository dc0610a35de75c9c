/*
 * Checks an audio player that keeps a list of the calls made to it and works out from a clock
 * which effects would still be sounding. The fixture installs a fresh player for each of its tests
 * and ties the player's clock to a plain variable, so a test moves time by assignment and nothing
 * waits. Tests issue calls, set the time, then ask for the call list, the counts or the playing
 * state. The player is a process-wide instance, so whatever a test installs has to be replaced
 * when it ends.
 */
#include "engine/audio/AudioEngine.h"
#include "engine/audio/RecordingAudioEngine.h"
#include "engine/base/Log.h"

#include <gtest/gtest.h>

#include <cmath>

using engine::AudioEngine;
using engine::RecordingAudioEngine;
using Op = RecordingAudioEngine::Op;

namespace {

// A fresh recording player on a clock the test moves.
class RecordingAudioTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Passing null installs a new recording player and returns it, which is what makes this
        // cast valid. The pointer is borrowed, since ownership stays with AudioEngine.
        audio = static_cast<RecordingAudioEngine*>(AudioEngine::setInstance(nullptr));
        // The lambda reads the member at each call, so assigning to it moves the player's clock.
        // It also captures the fixture, so this player must not stay installed after the fixture
        // is gone.
        audio->setTimeSource([this] { return time; });
    }
    void TearDown() override
    {
        // Replace the player whose clock refers to this fixture, so the next test starts with no
        // recorded calls.
        AudioEngine::setInstance(nullptr);
        // Tracing is global too. Resetting it here works even when a failed ASSERT has left the
        // test body early.
        engine::setTraceEnabled(false);
        engine::setTraceSink(nullptr);
    }

    RecordingAudioEngine* audio = nullptr;
    // In seconds. Googletest makes a new fixture object per test, so the clock starts at 0 each
    // time.
    double time = 0;
};

TEST(AudioEngineInstance, DefaultsToARecordingPlayerAndCanBeReplaced)
{
    ASSERT_NE(RecordingAudioEngine::current(), nullptr);
    AudioEngine* first = AudioEngine::getInstance();
    EXPECT_EQ(AudioEngine::getInstance(), first);
    // Leaves one recorded call and one used id on the first player, so that the fresh one can be
    // shown to have neither.
    first->playEffect("audio/UI_ButtonPush.mp3");

    // Null installs a fresh recording player: nothing carried over.
    AudioEngine* fresh = AudioEngine::setInstance(nullptr);
    EXPECT_EQ(AudioEngine::getInstance(), fresh);
    ASSERT_NE(RecordingAudioEngine::current(), nullptr);
    EXPECT_TRUE(RecordingAudioEngine::current()->calls().empty());
    // Ids belong to a player: the new one starts at 1 although the first had already handed one
    // out.
    EXPECT_EQ(fresh->playEffect("audio/x.mp3"), 1u);

    auto custom = std::make_unique<RecordingAudioEngine>();
    // Take the address before the move, since the unique_ptr is empty afterwards.
    RecordingAudioEngine* raw = custom.get();
    EXPECT_EQ(AudioEngine::setInstance(std::move(custom)), raw);
    EXPECT_EQ(AudioEngine::getInstance(), raw);
    // Put a default player back so that later tests do not find the custom one.
    AudioEngine::setInstance(nullptr);
}

TEST_F(RecordingAudioTest, RecordsEveryCallWithItsArgumentsAndTime)
{
    // The clock is changed between calls to show that the time is stamped when a call arrives and
    // not when the list is read.
    time = 1.5;
    unsigned int id = audio->playEffect("audio/pop.mp3", true, 1.2f, -0.5f, 0.8f);
    time = 2.0;
    audio->stopEffect(id);
    audio->setEffectsVolume(0.25f);
    audio->playBackgroundMusic("audio/theme.mp3", false);

    // A reference to the player's own list, not a copy. That is why the address check on lastCall
    // below can hold, and why clearCalls empties it.
    const auto& calls = audio->calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].op, Op::PlayEffect);
    EXPECT_EQ(calls[0].path, "audio/pop.mp3");
    EXPECT_EQ(calls[0].id, id);
    EXPECT_TRUE(calls[0].loop);
    EXPECT_FLOAT_EQ(calls[0].pitch, 1.2f);
    EXPECT_FLOAT_EQ(calls[0].pan, -0.5f);
    EXPECT_FLOAT_EQ(calls[0].gain, 0.8f);
    EXPECT_DOUBLE_EQ(calls[0].time, 1.5);
    EXPECT_EQ(calls[1].op, Op::StopEffect);
    EXPECT_EQ(calls[1].id, id);
    EXPECT_DOUBLE_EQ(calls[1].time, 2.0);
    EXPECT_EQ(calls[2].op, Op::SetEffectsVolume);
    // A volume change stores its value in the gain field, the same one that holds an effect's
    // gain.
    EXPECT_FLOAT_EQ(calls[2].gain, 0.25f);
    EXPECT_EQ(calls[3].op, Op::PlayMusic);
    EXPECT_FALSE(calls[3].loop);

    // lastCall searches by kind: three later calls do not hide the only PlayEffect. A kind that
    // was not called gives null.
    EXPECT_EQ(audio->lastCall(Op::PlayEffect), &calls[0]);
    EXPECT_EQ(audio->lastCall(Op::PauseMusic), nullptr);
    audio->clearCalls();
    EXPECT_TRUE(audio->calls().empty());
}

// An id names one playing, not a file, so the same file played twice gets two ids. Stopping
// everything does not restart the count.
TEST_F(RecordingAudioTest, IdsCountUpFromOne)
{
    EXPECT_EQ(audio->playEffect("audio/a.mp3"), 1u);
    EXPECT_EQ(audio->playEffect("audio/a.mp3"), 2u);
    audio->stopAllEffects();
    EXPECT_EQ(audio->playEffect("audio/b.mp3", true), 3u);  // never reused
}

TEST_F(RecordingAudioTest, CountsCallsByKindAndFile)
{
    audio->preloadEffect("audio/UI_ButtonPush.mp3");
    audio->playEffect("audio/UI_ButtonPush.mp3");
    audio->playEffect("audio/UI_ButtonPush.mp3");
    audio->playEffect("audio/other.mp3");
    // Without a path the count covers all files, here 2 + 1 = 3. The preload is a kind of its own
    // and is not included.
    EXPECT_EQ(audio->countOf(Op::PlayEffect), 3u);
    EXPECT_EQ(audio->countOf(Op::PlayEffect, "audio/UI_ButtonPush.mp3"), 2u);
    EXPECT_EQ(audio->countOf(Op::PlayEffect, "audio/missing.mp3"), 0u);
    EXPECT_EQ(audio->countOf(Op::PreloadEffect, "audio/UI_ButtonPush.mp3"), 1u);
    EXPECT_TRUE(audio->isPreloaded("audio/UI_ButtonPush.mp3"));
    audio->unloadEffect("audio/UI_ButtonPush.mp3");
    EXPECT_FALSE(audio->isPreloaded("audio/UI_ButtonPush.mp3"));
}

TEST_F(RecordingAudioTest, LoopingEffectPlaysUntilStoppedAndOneShotsEnd)
{
    // The test supplies the lengths: 3 s for one named file and 0.5 s for files without a length
    // of their own.
    audio->setDefaultEffectLength(0.5);
    audio->setEffectLength("audio/long.mp3", 3.0);
    unsigned int loop = audio->playEffect("audio/loop.mp3", true);
    unsigned int shortOne = audio->playEffect("audio/short.mp3");
    unsigned int longOne = audio->playEffect("audio/long.mp3");

    struct Step {
        double at;
        bool loop, shortOne, longOne;
    };
    // An effect plays while the time since its start is less than its length, so it has ended at
    // exactly that length: the short one still sounds at 0.49 and is over at 0.5. A looping effect
    // ignores the length, even at 1000 s.
    const Step steps[] = {
        {0.0, true, true, true},
        {0.49, true, true, true},
        {0.5, true, false, true},
        {2.99, true, false, true},
        {3.0, true, false, false},
        {1000.0, true, false, false},
    };
    for (const Step& s : steps) {
        time = s.at;
        EXPECT_EQ(audio->isEffectPlaying(loop), s.loop) << s.at;
        EXPECT_EQ(audio->isEffectPlaying(shortOne), s.shortOne) << s.at;
        EXPECT_EQ(audio->isEffectPlaying(longOne), s.longOne) << s.at;
    }
    EXPECT_EQ(audio->playingEffects(), (std::vector<unsigned int>{loop}));
    audio->stopEffect(loop);
    EXPECT_FALSE(audio->isEffectPlaying(loop));
    // An id that was not handed out is simply not playing.
    EXPECT_FALSE(audio->isEffectPlaying(999));
}

TEST_F(RecordingAudioTest, PausedTimeDoesNotCountTowardsTheLength)
{
    // The same timeline is run through both pairs of calls. The calls for all effects take the id
    // only to fit the signature and ignore it.
    struct Way {
        const char* what;
        std::function<void(unsigned int)> pause, resume;
    };
    const Way ways[] = {
        {"one effect", [this](unsigned int id) { audio->pauseEffect(id); },
         [this](unsigned int id) { audio->resumeEffect(id); }},
        {"all effects", [this](unsigned int) { audio->pauseAllEffects(); },
         [this](unsigned int) { audio->resumeAllEffects(); }},
    };
    audio->setDefaultEffectLength(1.0);
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        // The clock goes back to 0 for the second way. A new effect is played and only its id is
        // checked.
        time = 0;
        unsigned int id = audio->playEffect("audio/a.mp3");
        // The effect has used 0.25 of its 1 s when it is paused. Resumed at 10, it has 0.75 s
        // left, so it still plays at 10.5 and ends at 10.75.
        time = 0.25;
        way.pause(id);
        EXPECT_FALSE(audio->isEffectPlaying(id));
        EXPECT_TRUE(audio->isEffectPaused(id));
        time = 10.0;
        // 10 s is far beyond the length, but a paused effect does not run out.
        EXPECT_TRUE(audio->isEffectPaused(id));
        way.resume(id);
        time = 10.5;
        EXPECT_TRUE(audio->isEffectPlaying(id));
        time = 10.75;
        EXPECT_FALSE(audio->isEffectPlaying(id));
        // Once ended, an effect is neither playing nor paused.
        EXPECT_FALSE(audio->isEffectPaused(id));
    }
}

TEST_F(RecordingAudioTest, PauseAndResumeAllActOnEffectsStillSounding)
{
    // Looping effects do not end by themselves, so the changes of state below come from the calls
    // alone.
    unsigned int loopA = audio->playEffect("audio/a.mp3", true);
    unsigned int loopB = audio->playEffect("audio/b.mp3", true);
    unsigned int stopped = audio->playEffect("audio/c.mp3", true);
    audio->stopEffect(stopped);
    audio->playBackgroundMusic("audio/theme.mp3");

    audio->pauseAllEffects();
    EXPECT_TRUE(audio->isEffectPaused(loopA));
    EXPECT_TRUE(audio->isEffectPaused(loopB));
    EXPECT_TRUE(audio->playingEffects().empty());
    EXPECT_TRUE(audio->isBackgroundMusicPlaying());  // music has its own pause

    audio->resumeAllEffects();
    // Vector equality also checks the order: effects are listed in the order they were played.
    EXPECT_EQ(audio->playingEffects(), (std::vector<unsigned int>{loopA, loopB}));
    EXPECT_FALSE(audio->isEffectPlaying(stopped));  // a stopped effect stays stopped

    audio->resumeEffect(loopA);  // resuming a playing effect changes nothing
    EXPECT_TRUE(audio->isEffectPlaying(loopA));
    audio->stopAllEffects();
    EXPECT_TRUE(audio->playingEffects().empty());
    // The single resume above and stopAllEffects are recorded under other kinds and do not raise
    // these counts.
    EXPECT_EQ(audio->countOf(Op::PauseAllEffects), 1u);
    EXPECT_EQ(audio->countOf(Op::ResumeAllEffects), 1u);
}

TEST_F(RecordingAudioTest, BackgroundMusicState)
{
    struct Step {
        const char* what;
        std::function<void(RecordingAudioEngine*)> call;
        bool playing, paused;
    };
    // The rows run in order on one player, each starting from the state the row before left. Pause
    // and resume have no effect without music, and a new track plays at once even if the old one
    // was paused.
    const Step steps[] = {
        {"nothing yet", [](RecordingAudioEngine*) {}, false, false},
        {"pause before play", [](RecordingAudioEngine* a) { a->pauseBackgroundMusic(); }, false, false},
        {"play", [](RecordingAudioEngine* a) { a->playBackgroundMusic("audio/theme.mp3"); }, true, false},
        {"pause", [](RecordingAudioEngine* a) { a->pauseBackgroundMusic(); }, false, true},
        {"resume", [](RecordingAudioEngine* a) { a->resumeBackgroundMusic(); }, true, false},
        {"pause again", [](RecordingAudioEngine* a) { a->pauseBackgroundMusic(); }, false, true},
        {"play other while paused", [](RecordingAudioEngine* a) { a->playBackgroundMusic("audio/end.mp3"); },
         true, false},
        {"stop", [](RecordingAudioEngine* a) { a->stopBackgroundMusic(); }, false, false},
        {"resume after stop", [](RecordingAudioEngine* a) { a->resumeBackgroundMusic(); }, false, false},
    };
    for (const Step& s : steps) {
        s.call(audio);
        EXPECT_EQ(audio->isBackgroundMusicPlaying(), s.playing) << s.what;
        EXPECT_EQ(audio->isBackgroundMusicPaused(), s.paused) << s.what;
    }
    // Stopping keeps the last path and loop flag. The looping comes from the default, since
    // neither play passed a value for it.
    EXPECT_EQ(audio->musicPath(), "audio/end.mp3");
    EXPECT_TRUE(audio->isMusicLooping());
    EXPECT_EQ(audio->countOf(Op::PlayMusic), 2u);
}

TEST_F(RecordingAudioTest, VolumesAreKeptWithinZeroAndOne)
{
    struct Case {
        float set, expected;
    };
    // The order matters for NaN: it follows a volume of 1, so the expected 0 shows that NaN is
    // stored as silence and does not just leave the old value. A clamp built on comparisons alone
    // would let it through, because comparisons with NaN are false.
    const Case cases[] = {{0.5f, 0.5f}, {-1.0f, 0.0f}, {3.0f, 1.0f}, {NAN, 0.0f}, {1.0f, 1.0f}};
    for (const Case& c : cases) {
        audio->setEffectsVolume(c.set);
        audio->setBackgroundMusicVolume(c.set);
        EXPECT_EQ(audio->getEffectsVolume(), c.expected) << c.set;
        EXPECT_EQ(audio->getBackgroundMusicVolume(), c.expected) << c.set;
    }
}

TEST_F(RecordingAudioTest, EveryPlayGoesToTheTrace)
{
    std::vector<std::string> traced;
    // The sink appends to a local by reference, and TearDown removes it.
    engine::setTraceSink([&](const std::string& line) { traced.push_back(line); });
    engine::setTraceEnabled(true);
    audio->playEffect("audio/pop.mp3");
    audio->playEffect("audio/loop.mp3", true);
    audio->playBackgroundMusic("audio/theme.mp3");
    audio->stopAllEffects();  // not a play
    // Exactly one line per play. ASSERT protects the indexing that follows.
    ASSERT_EQ(traced.size(), 3u);
    // A substring search lets the line carry other text around this part. The ids are predictable
    // because the player is new.
    EXPECT_NE(traced[0].find("sound effect audio/pop.mp3 id=1"), std::string::npos) << traced[0];
    EXPECT_NE(traced[1].find("sound effect audio/loop.mp3 id=2 loop"), std::string::npos) << traced[1];
    EXPECT_NE(traced[2].find("sound music audio/theme.mp3 loop"), std::string::npos) << traced[2];
}

} // namespace
