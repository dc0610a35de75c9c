// The animation state: the order of listener events over set, queue,
// replace and clear on two tracks, loops, delays, user events, poses and
// attachment keys, unknown names.

#include "engine/base/Log.h"
#include "engine/skeleton/AnimationState.h"
#include "engine/skeleton/Skeleton.h"
#include "engine/skeleton/SkeletonJson.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace engine;

namespace {

// A: 1 s, B: 0.5 s, C: 0.3 s, L: 0.4 s with an event at 0.1 (played
// looping), W: 1 s with events at 0.25 and 0.75, Z: no keys at all.
const char* kClips = R"({
  "bones": [ { "name": "root" }, { "name": "Head", "parent": "root" }, { "name": "Arm", "parent": "root" } ],
  "slots": [ { "name": "eye", "bone": "Head", "attachment": "open" } ],
  "skins": { "default": { "eye": { "open": { "width": 2, "height": 2 }, "closed": { "width": 2, "height": 1 } } } },
  "events": { "step": { "int": 1, "float": 0.5, "string": "left" } },
  "animations": {
    "A": { "bones": { "Head": { "rotate": [ { "time": 0, "angle": 0 }, { "time": 1, "angle": 90 } ] } } },
    "B": { "bones": { "Head": { "rotate": [ { "time": 0, "angle": 0 }, { "time": 0.5, "angle": -40 } ] } } },
    "C": { "bones": { "Arm": { "translate": [ { "time": 0, "x": 0, "y": 0 }, { "time": 0.3, "x": 30, "y": 0 } ] } } },
    "L": { "bones": { "Arm": { "rotate": [ { "time": 0, "angle": 0 }, { "time": 0.4, "angle": 0 } ] } },
           "events": [ { "time": 0.1, "name": "step" } ] },
    "W": { "bones": { "Arm": { "rotate": [ { "time": 0, "angle": 0 }, { "time": 1, "angle": 0 } ] } },
           "events": [ { "time": 0.75, "name": "step", "int": 2 }, { "time": 0.25, "name": "step" } ] },
    "Z": { },
    "blink": { "slots": { "eye": { "attachment": [ { "time": 0.2, "name": "closed" }, { "time": 0.4, "name": "open" },
                                                   { "time": 0.6, "name": null } ] } } }
  }
})";

// Parses the clips afresh on each call, so no test sees data another one touched. A parse failure
// is reported with EXPECT because ASSERT needs a function returning void; the caller then receives
// the null pointer.
std::shared_ptr<SkeletonData> clips()
{
    SkeletonJson reader(nullptr);
    auto data = reader.readSkeletonData(kClips);
    EXPECT_TRUE(data) << reader.getError();
    return data;
}

const char* typeName(AnimationEventType type)
{
    switch (type) {
    case AnimationEventType::Start: return "start";
    case AnimationEventType::End: return "end";
    case AnimationEventType::Complete: return "complete";
    case AnimationEventType::Event: return "event";
    }
    // Reached only by a value outside the enumerators; with no default label, the compiler can
    // still warn when a new event type is missing above.
    return "?";
}

// Listener output as "t<track> <type> <animation>[ <loops> | <event>]".
class Recorder {
public:
    // The listener captures this, so the recorder must stay alive and at the same address for as
    // long as the state delivers events.
    explicit Recorder(AnimationState& state)
    {
        state.setListener([this](const TrackEntry& entry, AnimationEventType type, const AnimationEvent* event, int loops) {
            // Builds lines such as "t0 complete L 3" or "t0 event W step@2". The loop count is
            // written only for Complete, and event is dereferenced only for Event, the one type
            // for which these tests expect it to point at something.
            std::string line = "t" + std::to_string(entry.getTrackIndex()) + " " + typeName(type) + " " +
                               entry.getAnimationName();
            if (type == AnimationEventType::Complete) line += " " + std::to_string(loops);
            if (type == AnimationEventType::Event) line += " " + event->name + "@" + std::to_string(event->intValue);
            lines.push_back(line);
        });
    }
    std::vector<std::string> lines;
};

// One scripted call on the state. A single flat struct serves every kind, and the fields a kind
// does not use keep neutral values, which lets a whole scenario be written as a plain list.
struct Op {
    enum Kind { Set, Add, Clear, ClearAll, Update } kind;
    int track = 0;
    const char* name = "";
    bool loop = false;
    float value = 0;   // delay for Add, seconds for Update
};
Op set(int track, const char* name, bool loop = false) { return {Op::Set, track, name, loop, 0}; }
// Takes the delay before the loop flag, the reverse of the field order in Op, so that the common
// add(0, "B", 0.3f) stays short. A delay of 0 on a busy track means after the current animation's
// end, not at once.
Op add(int track, const char* name, float delay = 0, bool loop = false) { return {Op::Add, track, name, loop, delay}; }
Op clear(int track) { return {Op::Clear, track, "", false, 0}; }
Op clearAll() { return {Op::ClearAll, 0, "", false, 0}; }
Op step(float seconds) { return {Op::Update, 0, "", false, seconds}; }

struct OrderCase {
    const char* name;
    std::vector<Op> ops;
    std::vector<std::string> expected;
    // The index is the track number. Only the listed tracks are checked, so {""} says that track 0
    // is empty and nothing about track 1.
    std::vector<const char*> currentAfter;   // animation on tracks 0 and 1 at the end ("" for none)
};

// Keeps the log quiet, because some cases pass unknown names or tracks on purpose. Both log
// settings are global to the process, so TearDown has to put them back for the tests that follow.
class EventOrder : public ::testing::TestWithParam<OrderCase> {
protected:
    void SetUp() override
    {
        setLogToStderr(false);
        setLogSink([](const std::string&) {});
    }
    void TearDown() override
    {
        setLogSink(nullptr);
        setLogToStderr(true);
    }
};

TEST_P(EventOrder, MatchesTheDocumentedOrder)
{
    const OrderCase& c = GetParam();
    // The recorder is attached before the first operation, since setAnimation itself already
    // reports a start.
    AnimationState state(clips());
    Recorder recorder(state);
    for (const Op& op : c.ops) {
        switch (op.kind) {
        case Op::Set: state.setAnimation(op.track, op.name, op.loop); break;
        case Op::Add: state.addAnimation(op.track, op.name, op.loop, op.value); break;
        case Op::Clear: state.clearTrack(op.track); break;
        case Op::ClearAll: state.clearTracks(); break;
        case Op::Update: state.update(op.value); break;
        }
    }
    EXPECT_EQ(recorder.lines, c.expected);
    for (int track = 0; track < static_cast<int>(c.currentAfter.size()); ++track) {
        const TrackEntry* current = state.getCurrent(track);
        // A track that has run out or was cleared gives a null entry, compared here as the empty
        // name.
        std::string name = current ? current->getAnimationName() : "";
        EXPECT_EQ(name, c.currentAfter[static_cast<std::size_t>(track)]) << "track " << track;
    }
}

// Some expectations need arithmetic. LeftoverTime: B uses 0.5 of the 0.8 s, so W starts 0.3 s in
// and passes its event at 0.25 but not the one at 0.75. SeveralLoops: 1.35 s of a 0.4 s clip is
// three full loops plus 0.15 s; the event time is passed four times, yet only two events and a
// single completion carrying the total are expected. QueuedWithAShortDelay: A is cut at 0.3 s, so
// it gets an end but no complete.
INSTANTIATE_TEST_SUITE_P(
    Tracks, EventOrder,
    ::testing::Values(
        OrderCase{"PlayedToTheEnd", {set(0, "A"), step(0.5f), step(0.6f)},
                  {"t0 start A", "t0 complete A 1", "t0 end A"}, {""}},
        OrderCase{"ReplacedBeforeTheEnd", {set(0, "A"), step(0.2f), set(0, "B")},
                  {"t0 start A", "t0 end A", "t0 start B"}, {"B"}},
        OrderCase{"QueuedAfterTheEnd", {set(0, "A"), add(0, "B"), step(1.0f), step(0.5f)},
                  {"t0 start A", "t0 complete A 1", "t0 end A", "t0 start B", "t0 complete B 1", "t0 end B"}, {""}},
        OrderCase{"QueuedWithAShortDelayCutsTheCurrentOne", {set(0, "A"), add(0, "B", 0.3f), step(0.3f)},
                  {"t0 start A", "t0 end A", "t0 start B"}, {"B"}},
        OrderCase{"QueuedOnAnEmptyTrackStartsAtOnce", {add(1, "B")}, {"t1 start B"}, {"", "B"}},
        OrderCase{"QueuedOnAnEmptyTrackWithADelayWaits", {add(1, "B", 0.5f), step(0.25f), step(0.25f)},
                  {"t1 start B"}, {"", "B"}},
        OrderCase{"TracksStepInAscendingOrder", {set(1, "B"), set(0, "A"), step(1.0f)},
                  {"t1 start B", "t0 start A", "t0 complete A 1", "t0 end A", "t1 complete B 1", "t1 end B"}, {"", ""}},
        OrderCase{"LoopingReportsEachLoopAndItsEvents",
                  {set(0, "L", true), step(0.05f), step(0.1f), step(0.3f), step(0.4f)},
                  {"t0 start L", "t0 event L step@1", "t0 complete L 1", "t0 event L step@1", "t0 complete L 2"},
                  {"L"}},
        OrderCase{"SeveralLoopsInOneStepReportOnceWithTheTotal", {set(0, "L", true), step(1.35f)},
                  {"t0 start L", "t0 event L step@1", "t0 event L step@1", "t0 complete L 3"}, {"L"}},
        OrderCase{"EventsComeInTimeOrderBeforeTheCompletion", {set(0, "W"), step(1.0f)},
                  {"t0 start W", "t0 event W step@1", "t0 event W step@2", "t0 complete W 1", "t0 end W"}, {""}},
        OrderCase{"LeftoverTimeCarriesIntoTheQueuedEntry", {set(0, "B"), add(0, "W"), step(0.8f)},
                  {"t0 start B", "t0 complete B 1", "t0 end B", "t0 start W", "t0 event W step@1"}, {"W"}},
        OrderCase{"QueuedBehindALoopStartsAfterTheFirstLoop", {set(0, "L", true), add(0, "A"), step(0.4f)},
                  {"t0 start L", "t0 event L step@1", "t0 complete L 1", "t0 end L", "t0 start A"}, {"A"}},
        OrderCase{"SetDropsTheQueueSilently", {set(0, "A"), add(0, "B"), set(0, "C"), step(2.0f)},
                  {"t0 start A", "t0 end A", "t0 start C", "t0 complete C 1", "t0 end C"}, {""}},
        OrderCase{"QueueOfThreeRunsInOrder", {set(0, "C"), add(0, "B"), add(0, "C"), step(0.3f), step(0.5f), step(0.3f)},
                  {"t0 start C", "t0 complete C 1", "t0 end C", "t0 start B", "t0 complete B 1", "t0 end B",
                   "t0 start C", "t0 complete C 1", "t0 end C"},
                  {""}},
        OrderCase{"EmptyAnimationCompletesInItsFirstStep", {set(0, "Z"), step(0.01f)},
                  {"t0 start Z", "t0 complete Z 1", "t0 end Z"}, {""}},
        OrderCase{"ClearTrackEndsOnlyThatTrack", {set(0, "A"), set(1, "B"), add(1, "C"), clear(1), step(0.1f)},
                  {"t0 start A", "t1 start B", "t1 end B"}, {"A", ""}},
        OrderCase{"ClearTracksEndsEveryTrack", {set(0, "A"), set(1, "B"), clearAll()},
                  {"t0 start A", "t1 start B", "t0 end A", "t1 end B"}, {"", ""}},
        OrderCase{"UnknownNameIsIgnored", {set(0, "A"), set(0, "nope"), add(0, "nope"), set(1, "nope"), step(0.5f)},
                  {"t0 start A"}, {"A", ""}},
        OrderCase{"TrackOutOfRangeIsIgnored", {set(-1, "A"), set(AnimationState::kMaxTracks, "A"), add(99, "B")},
                  {}, {"", ""}}),
    [](const ::testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.name); });

// Like EventOrder it silences stderr, but it collects the log lines so that tests can count
// messages.
class AnimationStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setLogToStderr(false);
        setLogSink([this](const std::string& line) { logLines.push_back(line); });
    }
    void TearDown() override
    {
        // The sink captures this, so it has to go before the fixture is destroyed; a later log
        // line would otherwise write into a dead vector.
        setLogSink(nullptr);
        setLogToStderr(true);
    }
    int countLog(const std::string& fragment) const
    {
        int n = 0;
        // Adds 1 for each line that contains the fragment; a line holding it twice still counts
        // once.
        for (const auto& line : logLines) n += line.find(fragment) != std::string::npos;
        return n;
    }
    std::vector<std::string> logLines;
};

TEST_F(AnimationStateTest, UnknownAnimationIsLoggedAndReturnsNull)
{
    AnimationState state(clips());
    EXPECT_EQ(state.setAnimation(0, "Battery charged", false), nullptr);
    EXPECT_EQ(state.addAnimation(1, "nope", false, 0), nullptr);
    // Exactly one message per rejected call, so a name logged twice on its way through the state
    // would fail as well.
    EXPECT_EQ(countLog("unknown animation \"Battery charged\""), 1);
    EXPECT_EQ(countLog("unknown animation \"nope\""), 1);
    EXPECT_EQ(state.getCurrent(0), nullptr);
}

TEST_F(AnimationStateTest, ListenerMayChangeTracksWhileEventsAreDelivered)
{
    AnimationState state(clips());
    std::vector<std::string> lines;
    // The lambda calls back into the state that is invoking it. This works only if the state
    // queues new events while it delivers and does not call the listener recursively.
    state.setListener([&](const TrackEntry& entry, AnimationEventType type, const AnimationEvent*, int) {
        lines.push_back(std::string(typeName(type)) + " " + entry.getAnimationName());
        // Chain B after A from inside the end of A, and clear track 1 from
        // inside a start: both are delivered after the current call.
        if (type == AnimationEventType::End && entry.getAnimationName() == "A") state.setAnimation(0, "B", false);
        // Clearing track 1 here is what produces the final "end L".
        if (type == AnimationEventType::Start && entry.getAnimationName() == "B") state.clearTrack(1);
    });
    state.setAnimation(0, "A", false);
    state.setAnimation(1, "L", true);
    state.update(1.0f);
    // In one second L completes two loops and stops 0.2 s into the third. The events of both
    // tracks are already waiting when the end of A sets B, so "start B" comes after "complete L"
    // and not straight after "end A". The start of B then clears track 1, which puts "end L" last.
    EXPECT_EQ(lines, (std::vector<std::string>{"start A", "start L", "complete A", "end A", "event L", "event L",
                                               "complete L", "start B", "end L"}));
    ASSERT_NE(state.getCurrent(0), nullptr);
    EXPECT_EQ(state.getCurrent(0)->getAnimationName(), "B");
    EXPECT_EQ(state.getCurrent(1), nullptr);
}

TEST_F(AnimationStateTest, PoseFollowsTheTracksAndTheHigherTrackWins)
{
    auto data = clips();
    Skeleton skeleton(data);
    AnimationState state(data);
    // A reference into the skeleton, so each apply() below shows up in head without another
    // lookup.
    Bone& head = *skeleton.findBone("Head");

    state.setAnimation(0, "A", false);
    state.update(0.25f);
    state.apply(skeleton);
    // A turns the head by 90 degrees in one second, so a quarter of a second gives 22.5.
    EXPECT_NEAR(head.getRotation(), 22.5, 1e-4);

    // Track 1 keys the same bone and is applied after track 0.
    state.setAnimation(1, "B", false);
    state.update(0.25f);
    state.apply(skeleton);
    // A has reached 0.5 s and alone would give 45 degrees; B, halfway through its 0.5 s, gives -20
    // and replaces that value without blending.
    EXPECT_NEAR(head.getRotation(), -20, 1e-4);

    // B ends in this step; its last pose is still applied.
    state.update(0.25f);
    state.apply(skeleton);
    // A stands at 67.5 degrees by now, so -40 can only come from B's last key, although the track
    // no longer has a current entry.
    EXPECT_NEAR(head.getRotation(), -40, 1e-4);
    EXPECT_EQ(state.getCurrent(1), nullptr);

    // From then on only A poses the head.
    state.update(0.1f);
    state.apply(skeleton);
    // A is at 0.25 + 0.25 + 0.25 + 0.1 = 0.85 s, and 0.85 * 90 = 76.5. Nothing of B's pose
    // lingers.
    EXPECT_NEAR(head.getRotation(), 76.5, 1e-3);
}

TEST_F(AnimationStateTest, TimeScaleOfAnEntrySlowsItDown)
{
    auto data = clips();
    Skeleton skeleton(data);
    AnimationState state(data);
    TrackEntry* entry = state.setAnimation(0, "A", false);
    ASSERT_NE(entry, nullptr);
    // The scale is set after the start, through the returned pointer. The entry has not ended by
    // the time it is read again, since only half of A has been played.
    entry->setTimeScale(0.5f);
    state.update(1.0f);
    state.apply(skeleton);
    EXPECT_NEAR(skeleton.findBone("Head")->getRotation(), 45, 1e-4);
    // getTime() counts in the animation's own time: one second of updates at scale 0.5 advances it
    // by 0.5.
    EXPECT_NEAR(entry->getTime(), 0.5, 1e-6);
}

TEST_F(AnimationStateTest, AttachmentKeysActWhenPassedAndLeaveGameChangesAlone)
{
    auto data = clips();
    Skeleton skeleton(data);
    AnimationState state(data);
    Slot& eye = *skeleton.findSlot("eye");
    const RegionAttachment* open = skeleton.getAttachment("eye", "open");
    // Slots are compared with these pointers by identity. Both must be non-null, or a missing
    // attachment could be mistaken for an emptied slot in the checks below.
    const RegionAttachment* closed = skeleton.getAttachment("eye", "closed");
    ASSERT_TRUE(open && closed);

    // The last key sits at 0.6, which is also the length of the loop. The steps below bring the
    // running time to 0.1, 0.25, 0.35, 0.45, 0.65 and 0.85.
    state.setAnimation(0, "blink", true);
    state.update(0.1f);
    state.apply(skeleton);
    EXPECT_EQ(eye.getAttachment(), open);       // no key passed yet

    state.update(0.15f);   // passes 0.2
    state.apply(skeleton);
    EXPECT_EQ(eye.getAttachment(), closed);

    // The game empties the slot; the animation does not undo it until it
    // passes its next key.
    ASSERT_TRUE(skeleton.setAttachment("eye", ""));
    // From 0.25 to 0.35 there is no key. An animation that reapplied its latest key on every frame
    // would bring "closed" back here.
    state.update(0.1f);
    state.apply(skeleton);
    EXPECT_EQ(eye.getAttachment(), nullptr);
    state.update(0.1f);    // passes 0.4
    state.apply(skeleton);
    EXPECT_EQ(eye.getAttachment(), open);
    // The step goes from 0.45 to 0.65 and so wraps to 0.05 in the second loop. The key on the very
    // end of the clip still has to act, and it must not be lost in the wrap.
    state.update(0.2f);    // passes 0.6: a null key empties the slot
    state.apply(skeleton);
    EXPECT_EQ(eye.getAttachment(), nullptr);
    // From 0.05 to 0.25 within the second loop, which shows that keys act again on each pass.
    state.update(0.2f);    // past 0.2 again in the next loop
    state.apply(skeleton);
    EXPECT_EQ(eye.getAttachment(), closed);
}

TEST_F(AnimationStateTest, UserEventsCarryTheirValues)
{
    AnimationState state(clips());
    std::vector<AnimationEvent> seen;
    state.setListener([&](const TrackEntry&, AnimationEventType type, const AnimationEvent* event, int) {
        // Copies the event, so that its values can be checked after the callback has returned.
        if (type == AnimationEventType::Event) seen.push_back(*event);
    });
    state.setAnimation(0, "W", false);
    state.update(1.0f);
    ASSERT_EQ(seen.size(), 2u);
    // The clip lists the 0.75 key first, so this also checks that events are delivered by time and
    // not in file order. This key sets no values of its own and takes all three from the "step"
    // definition.
    EXPECT_FLOAT_EQ(seen[0].time, 0.25f);
    EXPECT_EQ(seen[0].intValue, 1);
    EXPECT_EQ(seen[0].stringValue, "left");
    EXPECT_FLOAT_EQ(seen[0].floatValue, 0.5f);
    EXPECT_EQ(seen[1].intValue, 2);   // the key's own value overrides the default
}

// Sixty additions of the float 1/60 need not land exactly on 1. If the end were compared without a
// tolerance, a sum just short of it would cost a 61st frame.
TEST_F(AnimationStateTest, SixtyFramesOfASixtiethFinishAOneSecondAnimation)
{
    AnimationState state(clips());
    int completes = 0, frames = 0;
    state.setListener([&](const TrackEntry&, AnimationEventType type, const AnimationEvent*, int) {
        if (type == AnimationEventType::Complete) ++completes;
    });
    state.setAnimation(0, "A", false);
    // The limit of 100 frames turns an animation that never ends into a failed check instead of a
    // hanging test.
    while (state.getCurrent(0) && frames < 100) {
        state.update(1.0f / 60.0f);
        ++frames;
    }
    EXPECT_EQ(frames, 60);
    EXPECT_EQ(completes, 1);
}

} // namespace
