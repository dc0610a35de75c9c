// The set-up steps some patients leave out or move (the robot, the candy
// teddy, the lens creature), against the teddy's full set-up: what entering
// stores, the banner flag, the music volume with the sound off, the
// parental gate, and whether the tools and injuries come before the
// progress bar (and so before the hint, made after the bar).

#include "dialogs/PLParentalGate.h"
#include "engine/audio/RecordingAudioEngine.h"
#include "engine/director/Director.h"
#include "engine/nodes/Layer.h"
#include "engine/nodes/Scene.h"
#include "engine/storage/UserDefault.h"
#include "levels/Level1.h"
#include "levels/Level4.h"
#include "levels/Level5.h"
#include "levels/Level7.h"
#include "platform/PLAdMobWrapper.h"
#include "tests/support/LevelTest.h"
#include "tests/support/TreeQuery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace engine;
using namespace testsupport;

namespace {

struct SetUpCase {
    const char* name;
    Scene* (*scene)();
    bool marksPlayed;       // stores "hasPlayedBefore" and "introSequenceDone"
    bool bannerForNewcomer; // raises the banner flag for a first-time player
    bool volumeWithoutMusic;
    bool gateParent;
    bool toolsFirst;        // the sponge's bubbles are made before the progress bar
};
void PrintTo(const SetUpCase& c, std::ostream* os) { *os << c.name; }

class LevelSetUpTest : public LevelTest, public ::testing::WithParamInterface<SetUpCase> {
protected:
    static UserDefault* store() { return UserDefault::getInstance(); }
    // Enters the level with the stored flags and the sound as given.
    Layer* enter(bool playedBefore)
    {
        store()->setBoolForKey("hasPlayedBefore", playedBefore);
        store()->setBoolForKey("introSequenceDone", false);
        store()->setBoolForKey("NextLevel", true);
        store()->setBoolForKey("soundDisabled", true);
        store()->flush();
        PLAdMobWrapper* ads = PLAdMobWrapper::sharedInstance();
        ads->enableAdMobAds(true);
        // The flag counts only for a banner that has loaded (with a size).
        ads->setIsBannerReady(true);
        ads->setBannerSize(320, 50);
        ads->setWillShowBannerAd(false);
        h().audio().setBackgroundMusicVolume(0.9f);
        h().runScene(GetParam().scene());
        h().frame();
        Scene* s = h().runningScene();
        return s ? dynamic_cast<Layer*>(s->getChildByTag(TreatmentScene::kLayerTag)) : nullptr;
    }
    // The child's place among the layer's children (drawing order within a z).
    static long indexOf(Layer* layer, const std::string& name)
    {
        const auto& children = layer->getChildren();
        for (std::size_t i = 0; i < children.size(); ++i)
            if (children[i]->getName() == name) return static_cast<long>(i);
        return -1;
    }
};

TEST_P(LevelSetUpTest, EnteringStoresAndRaisesOnlyWhatThePatientsSetUpDoes)
{
    const SetUpCase& c = GetParam();
    Layer* level = enter(false);
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(store()->getBoolForKey("hasPlayedBefore"), c.marksPlayed);
    EXPECT_EQ(store()->getBoolForKey("introSequenceDone"), c.marksPlayed);
    EXPECT_FALSE(store()->getBoolForKey("NextLevel"));
    EXPECT_EQ(PLAdMobWrapper::sharedInstance()->getWillShowBannerAd(), c.bannerForNewcomer);
    EXPECT_FLOAT_EQ(h().audio().getBackgroundMusicVolume(), c.volumeWithoutMusic ? 0.6f : 0.9f);
    PLParentalGate* gate = PLParentalGate::getInstanceIfExists();
    EXPECT_EQ(gate && gate->getParentLayer() == level, c.gateParent);
    // The bubbles and the hint share a z-order: which came first draws below.
    const long bubbles = indexOf(level, "sponge bubbles");
    const long hint = indexOf(level, "instruction");
    ASSERT_GE(hint, 0);
    if (bubbles >= 0) EXPECT_EQ(bubbles < hint, c.toolsFirst);
    else EXPECT_FALSE(c.toolsFirst) << "a level that moves its tools has bubbles to show it";

    // A player who has played before gets the banner flag everywhere.
    Director::getInstance()->replaceScene(Scene::create());
    h().advance(0.2);
    enter(true);
    EXPECT_TRUE(PLAdMobWrapper::sharedInstance()->getWillShowBannerAd());
    EXPECT_TRUE(store()->getBoolForKey("hasPlayedBefore"));
}

INSTANTIATE_TEST_SUITE_P(
    Patients, LevelSetUpTest,
    ::testing::Values(SetUpCase{"Teddy", Level1::scene, true, true, true, true, false},
                      SetUpCase{"Robot", Level4::scene, false, false, false, true, true},
                      SetUpCase{"CandyTeddy", Level5::scene, false, false, true, false, false},
                      SetUpCase{"LensCreature", Level7::scene, false, false, false, false, true}),
    [](const ::testing::TestParamInfo<SetUpCase>& info) { return std::string(info.param.name); });

} // namespace
