#pragma once
// One named animation of a skeleton file: keyed bone rotations, positions
// and scales, slot colours and attachments, and user events.
//
// Keyed values are relative to the setup pose: a rotation key adds to the
// bone's setup rotation, a translation key to its setup position, a scale
// key multiplies its setup scale. A bone or slot that no timeline keys is
// left as it is, so positions set by the game (pupils following a finger)
// stay. Before its first key a timeline changes nothing; after its last it
// holds the last value. Attachment keys take effect when the playhead
// passes them, so an attachment the game set stays until the animation
// keys that slot again.

#include "engine/base/Color.h"
#include "engine/base/Geometry.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

class Skeleton;

// A user event as the file defines it (its default values).
struct AnimationEventData {
    std::string name;
    int intValue = 0;
    float floatValue = 0;
    std::string stringValue;
};

// A user event keyed in an animation, with the values it carries.
struct AnimationEvent {
    std::string name;
    float time = 0;
    int intValue = 0;
    float floatValue = 0;
    std::string stringValue;
};

// How a value moves from one key to the next.
struct KeyCurve {
    enum class Type : std::uint8_t { Linear, Stepped, Bezier };
    static constexpr int kSamples = 10;

    Type type = Type::Linear;
    std::array<float, kSamples * 2> samples{};  // points (x, y) along a bezier

    // A bezier easing from (0, 0) to (1, 1) through the two control points;
    // the x of each control point is kept within [0, 1].
    static KeyCurve bezier(float cx1, float cy1, float cx2, float cy2);
    // The eased fraction for the fraction p of the time between two keys.
    float apply(float p) const;
};

struct BoneTimeline {
    enum class Kind : std::uint8_t { Rotate, Translate, Scale };
    Kind kind = Kind::Rotate;
    int bone = 0;
    std::vector<float> times;      // ascending
    std::vector<Vec2> values;      // rotation in x for Rotate
    std::vector<KeyCurve> curves;  // curves[i] leads from key i to key i + 1
};

struct SlotColorTimeline {
    int slot = 0;
    std::vector<float> times;
    std::vector<Color4F> colors;
    std::vector<KeyCurve> curves;
};

struct AttachmentTimeline {
    int slot = 0;
    std::vector<float> times;
    std::vector<std::string> names;  // "" empties the slot
};

class AnimationClip {
public:
    std::string name;
    float duration = 0;   // the time of the last key of any timeline
    std::vector<BoneTimeline> boneTimelines;
    std::vector<SlotColorTimeline> colorTimelines;
    std::vector<AttachmentTimeline> attachmentTimelines;
    std::vector<AnimationEvent> events;  // ascending by time

    // Poses the skeleton at `time` seconds since the animation started
    // (wrapped when looping, held at the end otherwise). `lastTime` is the
    // time of the previous application, negative for the first, and says
    // which attachment keys were passed.
    void apply(Skeleton& skeleton, double lastTime, double time, bool loop) const;
    // Appends the events passed going from lastTime (exclusive; negative
    // for "from the start", which includes events at 0) to time (inclusive),
    // in the order they are passed.
    void collectEvents(double lastTime, double time, bool loop, std::vector<const AnimationEvent*>& out) const;
    // The time within the animation for `time` seconds since it started.
    double localTime(double time, bool loop) const;
    // How many times the end was reached by `time` (looping: whole loops).
    int loopsReached(double time, bool loop) const;
};

} // namespace engine
