// The patients the asset generator writes read cleanly: every part found,
// every picture loaded, every animation plays to its end, and each patient
// draws. The teddy bear is also written to <build>/screenshots/teddy.png.

#include "engine/nodes/LayerColor.h"
#include "engine/nodes/Scene.h"
#include "engine/render/SoftwareRenderer.h"
#include "engine/skeleton/SkeletonAnimation.h"
#include "engine/storage/FileUtils.h"
#include "tests/support/EngineHarness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace engine;

namespace {

// The name is the shared stem of the patient's .pl9 and .atlas files.
struct PatientCase {
    const char* name;
    float scale;   // as the level creates it
};

class GeneratedSkeleton : public testsupport::EngineTest, public ::testing::WithParamInterface<PatientCase> {
protected:
    // Sums the log lines that carry a tag of the readers or of the node; the test expects zero
    // after loading and again after playing.
    int readerComplaints()
    {
        return h().countLog("SkeletonJson:") + h().countLog("Atlas:") + h().countLog("RegionAttachment:") +
               h().countLog("SkeletonAnimation:");
    }
};

TEST_P(GeneratedSkeleton, ReadsCleanlyPlaysEveryAnimationAndDraws)
{
    const std::string name = GetParam().name;
    // Only the skeleton file decides on skipping: if it is there but its atlas is not,
    // createWithFile gives null and the test fails.
    if (!FileUtils::getInstance()->isFileExist(name + ".pl9")) GTEST_SKIP() << "the generated asset tree has no " << name;

    Scene* scene = Scene::create();
    const Color4B sky(150, 200, 235, 255);
    // z -1 keeps the sky behind the patient; the pixel count at the end takes every colour other
    // than the sky's for the patient.
    scene->addChild(LayerColor::create(sky, 320, 568), -1);
    SkeletonAnimation* patient = SkeletonAnimation::createWithFile(name + ".pl9", name + ".atlas", GetParam().scale);
    ASSERT_NE(patient, nullptr);
    patient->setPosition(184, 116);
    scene->addChild(patient);
    h().runScene(scene);
    EXPECT_EQ(readerComplaints(), 0) << "first complaint: " << (h().logLines().empty() ? "" : h().logLines()[0]);

    // Every attachment of the skin has its picture.
    const SkeletonData& data = patient->getSkeleton().getData();
    ASSERT_NE(data.getDefaultSkin(), nullptr);
    for (const auto& bySlot : data.getDefaultSkin()->attachments)
        for (const auto& [attachmentName, attachment] : bySlot)
            EXPECT_NE(attachment.getTexture(), nullptr) << attachmentName;

    // Every animation ends once when played on its own.
    for (const AnimationClip& clip : data.animations) {
        int ends = 0;
        // The listener captures a counter that lives for one pass of the loop, so each pass
        // installs its own; the comparison adds 1 for an End and 0 otherwise.
        patient->setListener([&](SkeletonAnimation*, const TrackEntry&, AnimationEventType type, const AnimationEvent*,
                                 int) { ends += type == AnimationEventType::End; });
        ASSERT_NE(patient->setAnimation(0, clip.name, false), nullptr) << clip.name;
        // The extra 0.05 s carries playback past the clip's end, so the track must be empty
        // afterwards.
        h().advance(clip.duration + 0.05);
        EXPECT_EQ(patient->getCurrent(0), nullptr) << clip.name;
        EXPECT_EQ(ends, 1) << clip.name;
    }
    // The last listener still refers to a counter that is out of scope, so it is dropped before
    // anything can call it again.
    patient->setListener(nullptr);
    // The clips leave their last values behind; the local pose is reset first and the world
    // transforms are then worked out from it, so the picture does not depend on which clip came
    // last.
    patient->setToSetupPose();
    patient->updateWorldTransform();
    EXPECT_EQ(readerComplaints(), 0);

    SoftwareRenderer renderer(640, 1136);
    renderer.useDirectorMapping();
    renderer.drawTree(scene, Color4F(0, 0, 0, 1));
    Rect box = patient->getBoundingBox();
    EXPECT_GT(box.size.width, 50);
    EXPECT_GT(box.size.height, 50);
    // Inside the box most of the pixels are the patient's, not the sky's.
    int patientPixels = 0, samples = 0;
    for (float y = box.getMinY(); y < box.getMaxY(); y += 4)
        for (float x = box.getMinX(); x < box.getMaxX(); x += 4) {
            Vec2 px = renderer.pointToPixel(Vec2(x, y));
            Color4B c = renderer.colorAt(int(px.x), int(px.y));
            patientPixels += !(c.r == sky.r && c.g == sky.g && c.b == sky.b);
            ++samples;
        }
    // With a sample every 4 units, a 100 x 200 box gives 25 x 50 = 1250 samples, of which at least
    // 313 must differ from the sky.
    EXPECT_GT(patientPixels, samples / 4);
    if (name == "TeddyX") {
        std::filesystem::create_directories(TOYTOWN_BINARY_ROOT "/screenshots");
        EXPECT_TRUE(renderer.saveToPNG(TOYTOWN_BINARY_ROOT "/screenshots/teddy.png", true));
    }
}

// The lambda makes the patient's name the end of the test name, so names must be unique and hold
// only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Assets, GeneratedSkeleton,
                         ::testing::Values(PatientCase{"TeddyX", 0.48f}, PatientCase{"RagdollX", 0.5f},
                                           PatientCase{"DinoX", 0.5f}, PatientCase{"RobX", 0.48f},
                                           PatientCase{"FireBrigadeX", 0.44f}, PatientCase{"LennyX", 0.385f}),
                         [](const ::testing::TestParamInfo<PatientCase>& info) { return std::string(info.param.name); });

} // namespace
