// The six patients, read by the engine's skeleton reader from the generated
// tree in both resolution folders: every bone, slot, attachment and
// animation the levels and the finale name is there, attachments find
// their atlas regions, the pupils' bones point the way the eye following
// expects and are never moved by an animation, and every animation moves.

#include "engine/skeleton/Atlas.h"
#include "engine/skeleton/Skeleton.h"
#include "engine/skeleton/SkeletonJson.h"
#include "tests/support/EngineHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace {

// Compares a table of the names the levels rely on with the skeletons the engine actually reads.
// The parameterised test goes through the whole table once for each resolution folder: it starts
// an EngineHarness, loads a patient's atlas, reads the skeleton data against that atlas, poses a
// Skeleton and checks its slots, bones and animation clips. The second test puts each patient at
// its level's position and checks the bounds on the screen. The order matters in both: harness,
// atlas, reader and data come first, then the set-up pose, then the world transforms, and only
// then can rotations or bounds be read.
struct Slotted {
    const char* slot;
    std::vector<const char*> attachments;  // region attachments the slot must offer
};

// One row of the table, filled by position, so a new field must be added in the same place in each
// row. pupilRotation is used only when pupils is not empty.
struct Patient {
    const char* name;
    float scale;                           // as the level creates it
    std::vector<const char*> pupils;       // bones the eye following moves
    float pupilRotation;                   // their world rotation (90: local x points up)
    std::vector<Slotted> slots;            // slots holding a region at set-up, and the swaps
    std::vector<const char*> emptySlots;   // slots the levels fill later
    std::vector<const char*> animations;
};

const std::vector<Patient>& patients()
{
    // Built once, on the first call, and shared by both folders' runs. The strings go unchanged to
    // the engine's lookups, so uneven capitals and the two blanks in "Battery  charged" must stay
    // as they are.
    static const std::vector<Patient> list = {
        {"TeddyX", 0.48f, {"L pupil", "R pupil"}, 90,
         {{"Left mask", {}}, {"Torso", {}}, {"Head", {}}, {"Left leg", {}}, {"Right leg", {}}},
         {},
         {"Blinking", "sigh", "sigh idle loop", "sigh outro", "head turn slowed", "Sad to happy", "happy to sad",
          "Blinking twice", "reaction", "Fixed"}},
        {"RagdollX", 0.5f, {"L pupil", "R pupil"}, 90,
         {{"Head", {}}, {"Torso", {}}, {"Left arm", {}}, {"Right arm", {}}},
         {},
         {"Blinking", "sigh", "sigh idle", "sigh idle outro", "head turn slowed", "Sad to happy", "happy to sad",
          "reaction", "Fixed"}},
        {"DinoX", 0.5f, {"L pupil", "R pupil"}, 90,
         {{"Torso", {}}, {"Left leg", {}}, {"Right leg", {}}, {"Left arm", {}}, {"Right arm", {}}, {"Head", {}},
          {"Tooth 1", {"Body parts/Tooth 1"}}, {"Tooth 2", {"Body parts/Tooth 2"}}, {"Tooth 3", {"Body parts/Tooth 3"}}},
         {},
         {"Blinking", "sigh", "sigh idle", "sigh outro", "head turn slow", "Sad to happy slowed", "Happy to sad", "Roar",
          "leg movement", "jaw open", "jaw open outro", "Sad to happy2", "tooth wiggle 2", "Tooth wiggle",
          "tooth wiggle 3", "Fixed slow", "Sad to happy"}},
        {"RobX", 0.48f, {}, 0,
         {{"Left arm", {"Body parts/Left arm damaged", "Body parts/Left arm"}}, {"Torso", {}}, {"Right arm", {}},
          {"Head", {}}, {"Battery", {}},
          {"1", {"Custom gears/1", "Custom gears/2", "Custom gears/3", "Custom gears/4", "Custom gears/5",
                 "Custom gears/6", "Custom gears/7", "Custom gears/8", "Custom gears/9", "Custom gears/10",
                 "Custom gears/11", "Custom gears/12", "Custom gears/13", "Custom gears/14", "Custom gears/15",
                 "Custom gears/16"}}},
         {},
         {"Blinking", "Opening chest", "Low battery", "Battery  charged", "Closing chest", "From sad to happy",
          "Gears moving", "reaction", "damage left arm", "Fixed", "Electricity bulb fx"}},
        {"FireBrigadeX", 0.44f, {"Back Pupil", "front eye"}, 0,
         {{"Back", {}}, {"Hose", {}}, {"Siren", {"Siren/Siren"}},
          {"Back light", {"Back Light/Back light", "Back Light/Back light 2", "Back Light/Back light 3",
                          "Back Light/Back light 4", "Back Light/Back light 5", "Back Light/Back light 6",
                          "Back Light/Back light 7", "Back Light/Back light 8", "Back Light/Back light 9",
                          "Back Light/Back light 10", "Back Light/Back light 11", "Back Light/Back light 12"}},
          {"Front light right", {"Front Light right/Front light right"}},
          {"Back wheel", {"Body parts/Back wheel"}}, {"Front wheel", {"Body parts/Front wheel"}}},
         {"Front light left"},
         {"sad blinking", "front wheel wiggle", "siren wiggle", "back light wiggle", "Headlights wiggle",
          "sad to happy loop", "siren fixed", "back light fixed", "Headlights fixed", "Wheels fixed", "toy fixed",
          "Sad to happy", "siren and back light fixed", "sigh"}},
        {"LennyX", 0.385f, {"L pupil", "R pupil"}, 90,
         {{"Right mask", {}}, {"Torso", {}}, {"Head", {}}, {"Left leg", {"Body parts/Left leg"}},
          {"Focus wheel", {"Body parts/Focus wheel"}}, {"Cracked lens", {}}},
         {},
         {"Blinking", "Sad to happy", "happy to sad", "damage left leg", "Happy dancing", "damage focus wheel", "Fixed"}},
    };
    return list;
}

float wrap(float degrees)
{
    float d = std::fmod(degrees, 360.0f);
    if (d > 180) d -= 360;
    if (d < -180) d += 360;
    return d;
}

// Holds nothing of its own; the parameter is the name of the resolution folder.
class Skeletons : public ::testing::TestWithParam<const char*> {};

TEST_P(Skeletons, EveryPatientLoadsWithTheNamesTheLevelsUse)
{
    const char* folder = GetParam();
    testsupport::HarnessOptions options;
    options.resolutionFolder = folder;
    // The scale has to go with the folder: 2 for ipad, 1 for iphone.
    options.contentScale = std::string(folder) == "ipad" ? 2 : 1;
    // Created before anything is loaded and kept for the whole loop, so all patients of a folder
    // are read through one engine set-up.
    testsupport::EngineHarness harness(options);
    for (const Patient& p : patients()) {
        SCOPED_TRACE(std::string(folder) + "/" + p.name);
        // Declared before the reader, data and skeleton, so it is destroyed after them; the reader
        // is given only a plain pointer to it.
        std::unique_ptr<engine::Atlas> atlas = engine::Atlas::createFromFile(std::string(p.name) + ".atlas");
        ASSERT_NE(atlas, nullptr);
        ASSERT_EQ(atlas->getPages().size(), 1u);
        ASSERT_NE(atlas->getPages()[0].texture.get(), nullptr) << "page picture not loaded";
        engine::SkeletonJson reader(atlas.get());
        // Scale belongs to the reader and not to the skeleton, so it is set before the file is
        // read.
        reader.setScale(p.scale);
        std::shared_ptr<engine::SkeletonData> data = reader.readSkeletonDataFile(std::string(p.name) + ".pl9");
        ASSERT_NE(data, nullptr) << reader.getError();
        engine::Skeleton skeleton(data);
        skeleton.setToSetupPose();
        // Works from the pose set on the line before; the pupils' world rotations checked below
        // depend on it.
        skeleton.updateWorldTransform();

        // Every attachment of the skin shows a region of the atlas.
        const engine::Skin* skin = data->getDefaultSkin();
        ASSERT_NE(skin, nullptr);
        int attachments = 0;
        for (const auto& perSlot : skin->attachments)
            for (const auto& [name, attachment] : perSlot) {
                // The atlas is asked for the attachment's path, while a failure prints its name in
                // the skin.
                EXPECT_NE(atlas->findRegion(attachment.getPath()), nullptr) << name;
                EXPECT_NE(attachment.getTexture(), nullptr) << name;
                ++attachments;
            }
        // Without this count an empty skin would pass, as the loop above would have nothing to
        // check.
        EXPECT_GT(attachments, 10);

        for (const Slotted& s : p.slots) {
            const engine::Slot* slot = skeleton.findSlot(s.slot);
            ASSERT_NE(slot, nullptr) << s.slot;
            // The slot must already show a region of real size at set-up. An empty attachments
            // list stops there; otherwise each named swap is looked up as well, with EXPECT so
            // that all missing ones are reported in one run.
            const engine::RegionAttachment* current = slot->getAttachment();
            ASSERT_NE(current, nullptr) << s.slot << " holds no region at set-up";
            EXPECT_GT(current->getWidth(), 0);
            EXPECT_GT(current->getHeight(), 0);
            for (const char* a : s.attachments) EXPECT_NE(skeleton.getAttachment(s.slot, a), nullptr) << s.slot << ": " << a;
        }
        for (const char* s : p.emptySlots) {
            const engine::Slot* slot = skeleton.findSlot(s);
            ASSERT_NE(slot, nullptr) << s;
            // The slot has to exist and yet hold nothing: a missing slot fails the assertion
            // above, a filled one fails here.
            EXPECT_EQ(slot->getAttachment(), nullptr) << s;
        }

        std::set<int> pupilBones;
        for (const char* pupil : p.pupils) {
            const engine::Bone* bone = skeleton.findBone(pupil);
            ASSERT_NE(bone, nullptr) << pupil;
            // The difference is wrapped, not the two angles, so a bone at 450 degrees still
            // matches 90: 360 wraps to 0.
            EXPECT_NEAR(wrap(bone->getWorldRotation() - p.pupilRotation), 0, 0.01) << pupil;
            // Kept as indices because the timelines below name their bone by index.
            pupilBones.insert(data->findBoneIndex(pupil));
        }

        for (const char* name : p.animations) {
            const engine::AnimationClip* clip = data->findAnimation(name);
            ASSERT_NE(clip, nullptr) << name;
            EXPECT_GE(clip->duration, 0.3f) << name;
            EXPECT_LE(clip->duration, 6.0f) << name;
            // Something visibly changes: a key differs from the first, or an
            // attachment is swapped.
            bool moves = !clip->attachmentTimelines.empty();
            for (const engine::BoneTimeline& t : clip->boneTimelines) {
                // Only translation is refused for pupils, as that would compete with the eye
                // following; other kinds of timeline pass this check.
                if (t.kind == engine::BoneTimeline::Kind::Translate) {
                    EXPECT_FALSE(pupilBones.count(t.bone)) << name << " moves a pupil";
                }
                // Comparing with the first key means that a timeline repeating one value does not
                // count as movement. front() is reached only when there is a value.
                for (const engine::Vec2& v : t.values) moves = moves || v != t.values.front();
                // A single rotation key has nothing to differ from, so a non-zero angle counts: it
                // holds the bone turned away from its set-up pose.
                if (t.kind == engine::BoneTimeline::Kind::Rotate && t.values.size() == 1) moves = moves || t.values[0].x != 0;
            }
            for (const engine::SlotColorTimeline& t : clip->colorTimelines)
                for (const engine::Color4F& c : t.colors) moves = moves || !(c == t.colors.front());
            EXPECT_TRUE(moves) << name << " does not move";
        }
    }
}

// Runs the test above once per folder. The instances belong to the suite BothFolders/Skeletons, so
// the plain TEST that follows is separate and has no parameter.
INSTANTIATE_TEST_SUITE_P(BothFolders, Skeletons, ::testing::Values("ipad", "iphone"));

TEST(Skeletons, ThePatientsStandOnTheScreenWhereTheLevelsPutThem)
{
    // Level placement: (W/2 + dx, H/2 + dy) at the level's scale, on the
    // 320 x 568 screen; the body stays on the screen and clear of the tray.
    struct Placement {
        const char* name;
        float scale, dx, dy;
    };
    // The scales repeat those in patients(), so a changed level scale must be changed in both
    // tables. Offsets count from the screen's centre, (160, 284): TeddyX stands at (184, 116).
    const Placement placements[] = {
        {"TeddyX", 0.48f, 24, -168},   {"RagdollX", 0.5f, 24, -182.4f}, {"DinoX", 0.5f, 30.4f, -163.2f},
        {"RobX", 0.48f, 16, -168},     {"FireBrigadeX", 0.44f, 24, -76.8f}, {"LennyX", 0.385f, 16, -153.6f},
    };
    testsupport::EngineHarness harness;
    for (const Placement& pl : placements) {
        SCOPED_TRACE(pl.name);
        std::unique_ptr<engine::Atlas> atlas = engine::Atlas::createFromFile(std::string(pl.name) + ".atlas");
        ASSERT_NE(atlas, nullptr);
        engine::SkeletonJson reader(atlas.get());
        reader.setScale(pl.scale);
        auto data = reader.readSkeletonDataFile(std::string(pl.name) + ".pl9");
        ASSERT_NE(data, nullptr) << reader.getError();
        engine::Skeleton skeleton(data);
        // Set before the world transforms are computed, so that the bounds come out in screen
        // coordinates.
        skeleton.setPosition(160 + pl.dx, 284 + pl.dy);
        skeleton.setToSetupPose();
        skeleton.updateWorldTransform();
        engine::Rect bounds;
        // ASSERT, since the limits below mean nothing if no bounds could be measured.
        ASSERT_TRUE(skeleton.getBounds(bounds));
        // y runs upwards here: the smallest y is the lowest point of the body and the largest is
        // its top.
        EXPECT_GE(bounds.getMinY(), 40) << "below the screen's bottom strip";
        EXPECT_LE(bounds.getMaxY(), 500) << "into the checklist button and cog row";
        EXPECT_GE(bounds.getMinX(), 20);
        EXPECT_LE(bounds.getMaxX(), 340);
        EXPECT_GT(bounds.size.height, 150) << "too small to treat";
    }
}

} // namespace
