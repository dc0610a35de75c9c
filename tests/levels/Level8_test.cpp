// The toy-store finale, played by touches found in the node tree: the map
// drives on to it after the last patient; it records the end of the game
// at once; the closing pop-up; the happy toys, the bursts and the applause;
// tap bursts, toy reactions and balloons; the cog straight to the title
// from every moment with nothing of the finale firing afterwards; a second
// visit after the game is finished; the music rules; twenty visits.

#include "app/GameApplication.h"
#include "engine/audio/RecordingAudioEngine.h"
#include "engine/base/Ref.h"
#include "engine/base/RefPtr.h"
#include "engine/director/Director.h"
#include "engine/input/TouchDispatcher.h"
#include "engine/nodes/LayerColor.h"
#include "engine/nodes/Node.h"
#include "engine/nodes/ParticleSystem.h"
#include "engine/nodes/Scene.h"
#include "engine/skeleton/SkeletonAnimation.h"
#include "engine/skeleton/Slot.h"
#include "engine/storage/FileUtils.h"
#include "engine/storage/UserDefault.h"
#include "levels/Level8.h"
#include "scenes/ChooseScene.h"
#include "scenes/IntroScene.h"
#include "scenes/MenuClass.h"
#include "tests/support/FinalePlayer.h"
#include "tests/support/LevelTest.h"
#include "tests/support/LevelVisits.h"
#include "tests/support/TreatmentPlayer.h"
#include "tests/support/TreeQuery.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

using namespace engine;
using namespace testsupport;
using namespace testsupport::finale;
using testsupport::treatment::waitUntil;
using Op = RecordingAudioEngine::Op;

namespace {

// What each toy plays: its happy animation after the pop-up and its three
// reactions, each with the sound it starts (a prefix under audio/, "" for
// none) and that sound's delay.
struct Reaction {
    const char* animation;
    const char* sound;
    double delay;
};
struct ToyCase {
    int tag;
    const char* queuedAtSetUp;
    const char* happy;
    Reaction reactions[3];
};
const ToyCase kToys[] = {
    {kTeddy, "Sad to happy", "Fixed",
     {{"head turn slowed", "teddy/VO/kw_teddy_idle_", 0}, {"Fixed", "teddy/VO/kw_teddy_fixed_happy_hum.mp3", 0},
      {"reaction", "", 0}}},
    {kRagDoll, "Sad to happy", "Fixed",
     {{"head turn slowed", "dolly/vo/dolly_idle_", 0}, {"Fixed", "dolly/vo/dolly_giggles.mp3", 0}, {"reaction", "", 0}}},
    {kDinosaur, "Sad to happy", "Fixed slow",
     {{"Roar", "dino/vo/zombie_scream_3_dino.mp3", 0.5}, {"Fixed slow", "dino/vo/kw_dino_happy_end_dance.mp3", 0},
      {"leg movement", "dino/kw_dino_stomp_1.mp3", 1.1}}},
    {kRobot, "From sad to happy", "Fixed",
     {{"Electricity bulb fx", "", 0}, {"Fixed", "robot/kw_robot_fixed_bleep_bloop.mp3", 0},
      {"From sad to happy", "", 0}}},
    {kFireEngine, "Sad to happy", "toy fixed",
     {{"siren and back light fixed", "fire_engine/kw_siren_isolated.mp3", 0},
      {"toy fixed", "fire_engine/kw_fire_beep.mp3", 0}, {"back light fixed", "fire_engine/kw_fire_beep_beep.mp3", 0}}},
    {kLensCreature, "Sad to happy", "Happy dancing",
     {{"Sad to happy", "lensy/kw_lensy_blink_", 0.2}, {"Fixed", "lensy/vo/len_vo_", 0.2},
      {"Happy dancing", "lensy/kw_lensy_replace_focus_wheel.mp3", 1}}},
};

class Level8Test : public LevelTest {
protected:

    void enter(int progression = 8) { ASSERT_TRUE(enterFromTheMap(h(), progression)); }
    void enterAndDismiss()
    {
        enter();
        ASSERT_TRUE(dismissClosingPopUp(h()));
    }
    void enterDismissAndSettle()
    {
        enterAndDismiss();
        h().advance(4.5);   // the celebration's last bursts are gone
        ASSERT_TRUE(waitForToysToStandStill(h()));
    }
    // The finale without the map's fade before it (for what happens in its first second).
    void openDirectly()
    {
        store()->setIntegerForKey("Progression", 8);
        if (!Director::getInstance()->getRunningScene()) h().runScene(Level8::scene());
        else Director::getInstance()->replaceScene(Level8::scene());
        h().frame();
    }
    // The index after the first effect `sound` from `from` on (the end of the recording when none).
    std::size_t after(const std::string& sound, std::size_t from = 0) const
    {
        const auto& calls = harness->audio().calls();
        for (std::size_t i = from; i < calls.size(); ++i)
            if (calls[i].op == Op::PlayEffect && calls[i].path == "audio/" + sound) return i + 1;
        return calls.size();
    }
    // Effects from `from` on in the recording whose path starts with audio/<prefix>.
    int playedSince(std::size_t from, const std::string& prefix) const
    {
        const auto& calls = harness->audio().calls();
        int n = 0;
        for (std::size_t i = from; i < calls.size(); ++i)
            if (calls[i].op == Op::PlayEffect && calls[i].path.rfind("audio/" + prefix, 0) == 0) ++n;
        return n;
    }
    int bursts() const { return static_cast<int>(allByClass("ParticleSystem").size()); }
    static const ToyCase& caseOf(int tag)
    {
        for (const ToyCase& c : kToys)
            if (c.tag == tag) return c;
        return kToys[0];
    }
};

TEST_F(Level8Test, TheLastPatientsMapDrivesOnToTheFinaleWhichRecordsTheEndOfTheGameAtOnce)
{
    // As level 7's next button leaves it.
    store()->setBoolForKey("introSequenceDone", true);
    store()->setIntegerForKey("Progression", 8);
    store()->setIntegerForKey("PreviewNumber", 8);
    store()->setIntegerForKey("AmbulancePosition", 20);
    store()->setBoolForKey("NextLevel", true);
    store()->setBoolForKey("kIsFirebaseEnabledKey", true);   // as the loading scene stores it
    h().runScene(ChooseScene::scene());
    ASSERT_TRUE(waitForScene("Level8", 8));

    EXPECT_EQ(store()->getIntegerForKey("Progression"), 9);
    EXPECT_FALSE(store()->getBoolForKey("NextLevel"));
    std::ifstream file(FileUtils::getInstance()->getWritablePath() + "UserDefault.plist");
    std::stringstream saved;
    saved << file.rdbuf();
    EXPECT_NE(saved.str().find("<key>Progression</key>"), std::string::npos) << "flushed to disk";
    EXPECT_NE(saved.str().find("<integer>9</integer>"), std::string::npos) << saved.str();
    EXPECT_TRUE(MenuClass::_isEndScene);
    EXPECT_EQ(h().countTrace("analytics Entered_Level_8"), 1);
    EXPECT_EQ(h().audio().countOf(Op::PlayMusic, "audio/kw_end_music_loop.mp3"), 1u) << "the map's theme gives way";

    // Nothing to treat: no tray, checklist or next button.
    EXPECT_EQ(byClass("PLTray"), nullptr);
    EXPECT_EQ(byClass("PLChecklist"), nullptr);
    EXPECT_TRUE(allByTag(321684).empty());
    EXPECT_TRUE(allByPicture("Buttons/kw_btn_next.png").empty());

    // The pop-up is up over the dimmed stage, fully grown by now.
    ASSERT_NE(panel(), nullptr);
    EXPECT_TRUE(isShown(panel()));
    EXPECT_EQ(panel(), byPicture("Checklist/kw_diagnosis_toystore.png"));
    EXPECT_EQ(static_cast<LayerColor*>(byName("dark"))->getOpacity(), 150);

    // Six toys on the stage, mended.
    for (const ToyCase& c : kToys) ASSERT_NE(toy(c.tag), nullptr) << c.tag;
    struct Mended {
        int tag;
        const char* slot;
        const char* attachment;   // "" for an empty slot
    };
    for (const Mended& m : {Mended{kFireEngine, "Back wheel", "Body parts/Back wheel"},
                            Mended{kFireEngine, "Front wheel", "Body parts/Front wheel"},
                            Mended{kFireEngine, "Front light right", "Front Light right/Front light right"},
                            Mended{kFireEngine, "Front light left", "Front Light left/Front light left"},
                            Mended{kFireEngine, "Back light", "Back Light/Back light"},
                            Mended{kFireEngine, "Siren", "Siren/Siren"},
                            Mended{kLensCreature, "Focus wheel", "Body parts/Focus wheel"},
                            Mended{kLensCreature, "Cracked lens", ""},
                            Mended{kLensCreature, "Left leg", "Body parts/Left leg"}}) {
        const RegionAttachment* shown = toy(m.tag)->getAttachment(m.slot);
        EXPECT_EQ(shown ? shown->getName() : std::string(), m.attachment) << m.tag << " " << m.slot;
    }
    // Every animation the finale plays is in its toy's skeleton.
    for (const ToyCase& c : kToys) {
        EXPECT_TRUE(toy(c.tag)->hasAnimation(c.queuedAtSetUp)) << c.tag;
        EXPECT_TRUE(toy(c.tag)->hasAnimation(c.happy)) << c.tag;
        for (const Reaction& r : c.reactions) EXPECT_TRUE(toy(c.tag)->hasAnimation(r.animation)) << c.tag << " " << r.animation;
    }
}

TEST_F(Level8Test, ToysPlayTheirFirstAnimationAsTheFinaleOpens)
{
    enter();
    // The fade from the map took 1.5 s: the queued animations started with the scene.
    for (const ToyCase& c : kToys) {
        const std::string now = playing(c.tag);
        EXPECT_TRUE(now == c.queuedAtSetUp || now.empty()) << c.tag << " plays " << now;
    }
    EXPECT_GE(h().countLog("0 start: From sad to happy"), 1);
    EXPECT_GE(h().countLog("0 start: Sad to happy"), 5);
}

TEST_F(Level8Test, ThePopUpGoesOnlyOnceFullyGrownAndThenTheToysCelebrateOnce)
{
    openDirectly();
    const Vec2 outside(10, 10);
    h().advance(0.3);
    ASSERT_GT(panel()->getScale(), 0);
    ASSERT_LT(panel()->getScale(), 1);
    h().tap(outside);
    EXPECT_TRUE(isShown(panel())) << "a touch before it has fully grown is ignored";
    ASSERT_TRUE(waitUntil(h(), [] { return panel()->getScale() == 1; }, 2));
    EXPECT_EQ(played("kw_applause_with_yay_laugh.mp3"), 0u);

    // Two fingers outside in one frame dismiss it once.
    h().audio().clearCalls();
    h().touchDown(0, outside);
    h().touchDown(1, Vec2(300, 20));
    h().frame();
    h().touchUp(0, outside);
    h().touchUp(1, Vec2(300, 20));
    h().advance(0.35);
    EXPECT_FALSE(isShown(panel()));
    EXPECT_FALSE(isShown(continueButton()));
    EXPECT_EQ(static_cast<LayerColor*>(byName("dark"))->getOpacity(), 0);
    EXPECT_EQ(played("UI_ButtonPush.mp3"), 1u);
    EXPECT_EQ(played("kw_applause_with_yay_laugh.mp3"), 1u);
    // Each toy's happy animation follows what it plays now.
    for (const ToyCase& c : kToys)
        EXPECT_TRUE(waitUntil(h(), [&] { return playing(c.tag) == c.happy; }, 1.5)) << c.tag << " plays " << playing(c.tag);

    // Ten bursts with their twinkle 0.23 s apart, each gone 2 s after it came.
    h().advance(2.0);
    EXPECT_EQ(played("kw_twinkle_2_long.mp3"), 10u);
    h().advance(3.0);
    EXPECT_EQ(played("kw_twinkle_2_long.mp3"), 10u) << "once only";
    EXPECT_EQ(bursts(), 0);
    // The continue button is gone with the pop-up: tapping where it stood does not celebrate again.
    tapNode(h(), continueButton());
    h().advance(0.5);
    EXPECT_EQ(played("kw_applause_with_yay_laugh.mp3"), 1u);
}

TEST_F(Level8Test, EveryLiftedFingerThrowsAChimedBurstWhereItLifts)
{
    enterDismissAndSettle();
    h().audio().clearCalls();
    const Vec2 points[] = {{30, 520}, {200, 40}, {280, 300}};
    for (int f = 0; f < 3; ++f) h().touchDown(f, points[f]);
    h().frame();
    for (int f = 0; f < 3; ++f) h().touchUp(f, points[f]);
    h().frame();
    const auto& calls = h().audio().calls();
    int chimes = 0;
    for (const auto& call : calls)
        if (call.op == Op::PlayEffect && call.path == "audio/vamp_chime_short.mp3") {
            ++chimes;
            EXPECT_EQ(call.pitch, 1);
            EXPECT_EQ(call.pan, 0);
            EXPECT_EQ(call.gain, 1);
        }
    EXPECT_EQ(chimes, 3);
    EXPECT_EQ(played("kw_twinkle_2_long.mp3"), 0u) << "short bursts are silent but for the chime";
    std::vector<Node*> flying = allByClass("ParticleSystem");
    ASSERT_EQ(flying.size(), 3u);
    for (int f = 0; f < 3; ++f) EXPECT_LT(worldPosition(flying[f]).distance(points[f]), 0.01f) << f;
    // A finger the system takes away throws nothing.
    h().touchDown(0, points[0]);
    h().frame();
    Director::getInstance()->getTouchDispatcher()->cancelAllTouches();
    h().frame();
    EXPECT_EQ(bursts(), 3);
}

TEST_F(Level8Test, AToyThatStandsStillAnswersATapWithOneOfItsReactionsAndItsSound)
{
    enterDismissAndSettle();
    std::map<int, std::set<std::string>> seen;
    for (int round = 0; round < 4; ++round)
        for (const ToyCase& c : kToys) {
            SCOPED_TRACE(c.tag);
            Vec2 at;
            ASSERT_TRUE(pointOnlyOn(c.tag, at));
            const std::size_t from = h().audio().calls().size();
            h().tap(at);
            const std::string reaction = playing(c.tag);
            const Reaction* match = nullptr;
            for (const Reaction& r : c.reactions)
                if (reaction == r.animation) match = &r;
            ASSERT_NE(match, nullptr) << "plays \"" << reaction << "\"";
            seen[c.tag].insert(reaction);
            for (int other : kToyTags) {
                if (other == c.tag) continue;
                EXPECT_EQ(playing(other), "") << "only the toy under the finger";
            }
            if (*match->sound) {
                if (match->delay > 0) {
                    EXPECT_EQ(playedSince(from, match->sound), 0) << "not before its delay";
                }
                h().advance(match->delay + 0.05);
                EXPECT_EQ(playedSince(from, match->sound), 1) << match->sound;
            }
            ASSERT_TRUE(waitForToysToStandStill(h()));
        }
    int kinds = 0;
    for (const auto& [tag, names] : seen) kinds += static_cast<int>(names.size());
    EXPECT_GT(kinds, 6) << "reactions are chosen at random";
}

TEST_F(Level8Test, AToyStillPlayingIsPassedOverForTheNextUnderTheFinger)
{
    enterAndDismiss();
    // During the happy animations taps on toys only throw bursts.
    h().advance(0.3);
    ASSERT_EQ(playing(kTeddy), "Fixed");
    Vec2 onTeddy;
    ASSERT_TRUE(pointOnlyOn(kTeddy, onTeddy));
    h().tap(onTeddy);
    EXPECT_EQ(playing(kTeddy), "Fixed");
    ASSERT_TRUE(waitUntil(h(), [] { return playing(kTeddy).empty(); }, 5));
    EXPECT_EQ(playing(kTeddy), "") << "nothing was queued after its happy animation";
    ASSERT_TRUE(waitForToysToStandStill(h()));

    // A point two toys share: the first in tag order plays, then the second takes the next tap.
    int first = 0, second = 0;
    Vec2 shared;
    for (int a : kToyTags)
        for (int b : kToyTags) {
            if (b <= a || first) continue;
            const Rect overlap = worldBox(toy(a));
            const Rect other = worldBox(toy(b));
            const float x0 = std::max(overlap.getMinX(), other.getMinX()), x1 = std::min(overlap.getMaxX(), other.getMaxX());
            const float y0 = std::max(overlap.getMinY(), other.getMinY()), y1 = std::min(overlap.getMaxY(), other.getMaxY());
            if (x1 - x0 < 4 || y1 - y0 < 4) continue;
            const Vec2 p((x0 + x1) / 2, (y0 + y1) / 2);
            bool earlier = false;
            for (int e : kToyTags)
                if (e < a && worldBox(toy(e)).containsPoint(p)) earlier = true;
            if (earlier) continue;
            first = a, second = b, shared = p;
        }
    ASSERT_NE(first, 0) << "no two toys overlap on the stage";
    h().tap(shared);
    const std::string firstPlays = playing(first);
    EXPECT_NE(firstPlays, "");
    EXPECT_EQ(playing(second), "");
    h().tap(shared);
    EXPECT_NE(playing(second), "") << second << " takes the tap " << first << " cannot";
    EXPECT_EQ(playing(first), firstPlays);

    // Where no toy stands: only the burst.
    h().advance(0.1);
    ASSERT_TRUE(waitForToysToStandStill(h()));
    h().tap(Vec2(5, 560));
    for (int tag : kToyTags) EXPECT_EQ(playing(tag), "") << tag;
}

TEST_F(Level8Test, BalloonsPopNearTheirKnotAndFloatBackUp)
{
    enterDismissAndSettle();
    for (int which : {0, 1}) {
        SCOPED_TRACE(which);
        Node* b = balloon(which);
        ASSERT_NE(b, nullptr);
        const Vec2 home = b->getPosition();
        const float height = b->getContentSize().height;
        const std::size_t popsBefore = played("kw_balloon_pop.mp3");
        // A touch 55 points from the knot misses; one 45 points away pops it.
        h().tap(knotOf(b) + Vec2(55, 0));
        EXPECT_EQ(played("kw_balloon_pop.mp3"), popsBefore);
        EXPECT_NEAR(b->getPositionY(), home.y, 7.5f);
        h().tap(knotOf(b) + Vec2(0, -45));
        EXPECT_EQ(played("kw_balloon_pop.mp3"), popsBefore + 1);
        EXPECT_NEAR(b->getPositionY(), -0.5f * height, 7.5f) << "below the screen";
        EXPECT_TRUE(b->isVisible());
        EXPECT_EQ(b->getPositionX(), home.x);
        h().advance(0.9);
        EXPECT_NEAR(b->getPositionY(), -0.5f * height, 7.5f) << "waits a second";
        // Popped again on its way up: it starts again from below, then floats all the way home.
        h().advance(1.5);
        ASSERT_GT(b->getPositionY(), 0);
        h().tap(knotOf(b));
        EXPECT_EQ(played("kw_balloon_pop.mp3"), popsBefore + 2);
        EXPECT_NEAR(b->getPositionY(), -0.5f * height, 7.5f);
        h().advance(5.2);
        // Its bob (7 points) goes on during the rise: home give or take a bob.
        EXPECT_NEAR(b->getPositionY(), home.y, 14.5f) << "home again";
        EXPECT_EQ(b->getPositionX(), home.x);
    }
}

// Leaving ----------------------------------------------------------------------------------------

TEST_F(Level8Test, TheCogLeadsStraightToTheTitleFromEveryMomentAndNothingOfTheFinaleFiresAfterwards)
{
    enum class Moment { PopUpGrowing, PopUpUp, Bursts, PendingToySound, BalloonRising };
    struct Case {
        const char* name;
        Moment moment;
    };
    for (const Case& c : {Case{"pop-up growing", Moment::PopUpGrowing}, Case{"pop-up up", Moment::PopUpUp},
                          Case{"bursts", Moment::Bursts}, Case{"a toy's sound pending", Moment::PendingToySound},
                          Case{"a balloon rising", Moment::BalloonRising}}) {
        SCOPED_TRACE(c.name);
        if (c.moment == Moment::PopUpGrowing) {
            openDirectly();
            h().advance(0.1);
            ASSERT_NE(panel()->getScale(), 1) << "still growing";
        } else {
            enter();
        }
        if (c.moment == Moment::Bursts) {
            ASSERT_TRUE(dismissClosingPopUp(h()));
            h().advance(0.5);
            ASSERT_GT(bursts(), 0);
        } else if (c.moment == Moment::PendingToySound || c.moment == Moment::BalloonRising) {
            ASSERT_TRUE(dismissClosingPopUp(h()));
            h().advance(2.5);
            ASSERT_TRUE(waitForToysToStandStill(h()));
            if (c.moment == Moment::PendingToySound) {
                Vec2 at;
                ASSERT_TRUE(pointOnlyOn(kLensCreature, at));
                h().tap(at);   // all of its sounds wait 0.2 s or more
            } else {
                h().tap(knotOf(balloon(0)));
                h().advance(1.5);
            }
        }
        Node* mute = allByTag(MenuClass::kMuteTag).front();
        h().audio().clearCalls();
        h().clearLog();
        tapCog(h());
        EXPECT_FALSE(MenuClass::_isEndScene);
        EXPECT_EQ(played("UI_ButtonPush.mp3"), 1u) << "the cog's own sound";
        h().advance(0.1);
        EXPECT_FALSE(mute->isVisible()) << "the side menu never opens here";
        ASSERT_TRUE(waitUntil(h(), [] { return onTitle(); }, 1.0));
        h().advance(3);
        const std::size_t cog = after("UI_ButtonPush.mp3");
        for (const char* sound : {"kw_twinkle", "vamp_chime", "kw_applause", "kw_balloon", "lensy/", "teddy/", "dolly/",
                                  "dino/", "robot/", "fire_engine/", "UI_ButtonPush"})
            EXPECT_EQ(playedSince(cog, sound), 0) << sound << " after the cog";
        EXPECT_EQ(h().countLog(" start: "), 0);
        EXPECT_EQ(h().countLog(" end: "), 0);
        EXPECT_EQ(h().countLog("level 8 deconstructor!!"), 1);
        EXPECT_EQ(store()->getIntegerForKey("Progression"), 9);
    }
}

TEST_F(Level8Test, ASecondVisitAfterTheGameIsFinishedWorks)
{
    enterDismissAndSettle();
    tapCog(h());
    ASSERT_TRUE(waitUntil(h(), [] { return onTitle(); }, 1.5));
    h().advance(0.5);
    tapNode(h(), byPicture("kw_intro_new_btn_play.png"));
    ASSERT_TRUE(waitUntil(h(), [] { return byClass("ChooseScene") && !Director::getInstance()->getRunningScene()->isTransition(); }, 2));
    h().advance(0.5);
    // The title put the ambulance back at the start: button 8 shows its
    // preview, and the preview drives to the toy store.
    tapNode(h(), byPicture("kw_map_btn_8.png"));
    h().advance(0.5);
    Node* preview = byPicture("kw_map_preview_level_toystore.png");
    ASSERT_NE(preview, nullptr);
    ASSERT_TRUE(isShown(preview));
    tapNode(h(), preview);
    ASSERT_TRUE(waitForScene("Level8", 20));
    EXPECT_TRUE(MenuClass::_isEndScene);
    EXPECT_EQ(store()->getIntegerForKey("Progression"), 9);
    ASSERT_TRUE(dismissClosingPopUp(h()));
    h().advance(2.5);
    ASSERT_TRUE(waitForToysToStandStill(h()));
    Vec2 at;
    ASSERT_TRUE(pointOnlyOn(kRobot, at));
    h().tap(at);
    EXPECT_NE(playing(kRobot), "");
    tapCog(h());
    EXPECT_TRUE(waitUntil(h(), [] { return onTitle(); }, 1.5));
    EXPECT_EQ(h().countLog("level 8 deconstructor!!"), 2);
}

TEST_F(Level8Test, EndMusicReplacesOnlyMusicThatPlays)
{
    struct Case {
        bool soundDisabled;
        std::size_t endMusic, themeAfter;
    };
    // Muted first, on a fresh start with no music at all.
    for (const Case& c : {Case{true, 0, 0}, Case{false, 1, 1}}) {
        SCOPED_TRACE(c.soundDisabled);
        store()->setBoolForKey("soundDisabled", c.soundDisabled);
        h().audio().clearCalls();
        enter();
        EXPECT_EQ(h().audio().countOf(Op::PlayMusic, "audio/kw_end_music_loop.mp3"), c.endMusic);
        const std::size_t themesBefore = h().audio().countOf(Op::PlayMusic, "audio/kw_themesong.mp3");
        tapCog(h());
        h().frame();
        EXPECT_EQ(h().audio().countOf(Op::PlayMusic, "audio/kw_themesong.mp3") - themesBefore, c.themeAfter);
        ASSERT_TRUE(waitUntil(h(), [] { return onTitle(); }, 1.5));
    }
}

TEST_F(Level8Test, TwentyVisitsLeaveTheLiveCountWhereItBegan)
{
    // The first round of the three kinds of visit fills the caches (the
    // bursts' picture first comes with the second); twenty more are counted.
    constexpr int kKinds = 3, kCounted = 20;
    const std::int64_t before = liveCountAfterWarmUp(h(), kKinds, kCounted, [&](int visit) {
        enter();
        switch (visit % kKinds) {
        case 0: break;   // the cog with the pop-up up
        case 1:          // the cog during the bursts
            dismissClosingPopUp(h());
            h().advance(0.6);
            break;
        default:         // after a balloon and a toy
            dismissClosingPopUp(h());
            h().advance(2.5);
            waitForToysToStandStill(h());
            h().tap(knotOf(balloon(1)));
            if (Vec2 at; pointOnlyOn(kDinosaur, at)) h().tap(at);
            h().advance(0.3);
            break;
        }
        tapCog(h());
        ASSERT_TRUE(waitUntil(h(), [] { return onTitle(); }, 1.5)) << visit;
    });
    EXPECT_EQ(h().countLog("level 8 deconstructor!!"), kKinds + kCounted);
    EXPECT_EQ(Ref::liveCount(), before);
}

TEST_F(Level8Test, AFinaleBuiltButNeverShownLeavesTheCogToTheOtherScenes)
{
    h().runScene(ChooseScene::scene());
    h().advance(0.3);
    {
        // A finale made and dropped before it ran (a fade cut short).
        RefPtr<Scene> dropped(Level8::scene());
        ASSERT_TRUE(MenuClass::_isEndScene);
    }
    h().frame();
    EXPECT_FALSE(MenuClass::_isEndScene);
    // The map's cog opens its side menu again.
    tapCog(h());
    h().advance(0.7);
    EXPECT_TRUE(allByTag(MenuClass::kHomeTag).front()->isVisible());
}

} // namespace
