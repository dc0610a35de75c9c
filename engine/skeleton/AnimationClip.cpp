/*
 * Poses a skeleton from keyed timelines and reports the events passed between two times. Bone and
 * colour timelines depend on the current time alone: localTime wraps or holds it, locate finds the
 * key and the eased fraction, and the value is mixed towards the next key. Attachments and events
 * depend on the stretch from lastTime to time, which passedSpans cuts at the loop end so that
 * consecutive steps meet without overlapping. The clip keeps no playback state; the caller
 * supplies both times.
 */
#include "engine/skeleton/AnimationClip.h"

#include "engine/skeleton/Bone.h"
#include "engine/skeleton/Skeleton.h"
#include "engine/skeleton/Slot.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// The end of an animation counts as reached within a microsecond, so
// sixty steps of 1/60 s finish a one-second animation whatever the rounding.
constexpr double kEndEpsilon = 1e-6;

// Open at from unless includeFrom is set, and closed at to, so a key exactly on the border of two
// steps belongs to the earlier one.
struct Span {
    double from = 0, to = 0;
    bool includeFrom = false;
    bool contains(double t) const { return (includeFrom ? t >= from : t > from) && t <= to; }
};

// The stretches of the animation's own time passed going from lastTime to
// time (at most two: the end of one loop and the start of the next).
int passedSpans(double lastTime, double time, bool loop, double duration, Span out[2])
{
    if (time < 0) return 0;
    // An animation without length passes its keys at 0 once, on the first application.
    if (duration <= 0) {
        if (lastTime >= 0) return 0;
        out[0] = {0, 0, true};
        return 1;
    }
    if (!loop) {
        double to = time >= duration - kEndEpsilon ? duration : time;
        if (lastTime < 0) {
            out[0] = {0, to, true};
            return 1;
        }
        // lastTime snaps to the end as time does, so once the end was passed, from equals to and
        // nothing passes again.
        double from = lastTime >= duration - kEndEpsilon ? duration : lastTime;
        if (to <= from) return 0;
        out[0] = {from, to, false};
        return 1;
    }
    auto split = [duration](double t, double& loops, double& local) {
        // The tolerance may count a loop just before its end, leaving a tiny negative rest, which
        // max lifts to 0.
        loops = std::floor((t + kEndEpsilon) / duration);
        local = std::max(0.0, t - loops * duration);
    };
    double lastLoops = 0, lastLocal = 0, loops = 0, local = 0;
    bool includeFrom = lastTime < 0;
    if (!includeFrom) split(lastTime, lastLoops, lastLocal);
    split(time, loops, local);
    if (loops == lastLoops) {
        if (local <= lastLocal && !includeFrom) return 0;
        out[0] = {lastLocal, local, includeFrom};
        return 1;
    }
    // With duration 1, going from 0.75 to 1.25 gives 0.75 to 1 and 0 to 0.25. Whole loops in
    // between add no spans: 0.75 to 3.25 gives the same two.
    out[0] = {lastLocal, duration, includeFrom};
    out[1] = {0, local, true};
    return 2;
}

// Index of the key at or before t, or -1 before the first key.
int keyAtOrBefore(const std::vector<float>& times, double t)
{
    // A key exactly at t counts as reached, and of several keys at one time the last wins: times
    // 0, 0.5, 0.5, 1 with t 0.5 give index 2.
    auto it = std::upper_bound(times.begin(), times.end(), t);
    return static_cast<int>(it - times.begin()) - 1;
}

// Brings an angle into -180 to 180, so a turn takes the shorter way: from 10 to 350 the difference
// 340 becomes -20.
float wrapDegrees(float d)
{
    d = std::fmod(d, 360.0f);
    if (d > 180) d -= 360;
    if (d < -180) d += 360;
    return d;
}

// Key index and eased fraction towards the next key at time t; false before
// the first key.
bool locate(const std::vector<float>& times, const std::vector<KeyCurve>& curves, double t, int& index, float& p)
{
    if (times.empty()) return false;
    index = keyAtOrBefore(times, t);
    if (index < 0) return false;
    std::size_t i = static_cast<std::size_t>(index);
    if (i + 1 >= times.size()) {
        p = 0;
        return true;
    }
    double span = double(times[i + 1]) - times[i];
    float linear = span > 0 ? static_cast<float>((t - times[i]) / span) : 1.0f;
    p = i < curves.size() ? curves[i].apply(std::clamp(linear, 0.0f, 1.0f)) : linear;
    return true;
}

} // namespace

KeyCurve KeyCurve::bezier(float cx1, float cy1, float cx2, float cy2)
{
    KeyCurve curve;
    curve.type = Type::Bezier;
    // Keeping the control x within 0 to 1 means the curve's x never falls, which the search in
    // apply relies on. y is free, so the easing may overshoot.
    cx1 = std::clamp(cx1, 0.0f, 1.0f);
    cx2 = std::clamp(cx2, 0.0f, 1.0f);
    for (int k = 0; k < kSamples; ++k) {
        float s = float(k + 1) / float(kSamples + 1);
        float u = 1 - s;
        curve.samples[2 * k] = 3 * u * u * s * cx1 + 3 * u * s * s * cx2 + s * s * s;
        curve.samples[2 * k + 1] = 3 * u * u * s * cy1 + 3 * u * s * s * cy2 + s * s * s;
    }
    return curve;
}

float KeyCurve::apply(float p) const
{
    switch (type) {
    case Type::Linear: return p;
    case Type::Stepped: return p >= 1 ? 1.0f : 0.0f;
    case Type::Bezier: break;
    }
    // Walk the samples (x ascending, with the implied ends (0,0) and (1,1)).
    float prevX = 0, prevY = 0;
    for (int k = 0; k <= kSamples; ++k) {
        float x = k < kSamples ? samples[2 * k] : 1.0f;
        float y = k < kSamples ? samples[2 * k + 1] : 1.0f;
        if (p <= x) {
            float dx = x - prevX;
            // Straight line between the two samples around p: with (0.2, 0.1) and (0.4, 0.5), p
            // 0.3 gives 0.3. Equal x would divide by zero, so y is taken as it is.
            return dx > 0 ? prevY + (y - prevY) * (p - prevX) / dx : y;
        }
        prevX = x;
        prevY = y;
    }
    return 1.0f;
}

double AnimationClip::localTime(double time, bool loop) const
{
    if (time <= 0 || duration <= 0) return 0;
    if (!loop) return time >= duration - kEndEpsilon ? duration : time;
    double loops = std::floor((time + kEndEpsilon) / duration);
    return std::max(0.0, time - loops * duration);
}

int AnimationClip::loopsReached(double time, bool loop) const
{
    if (time < 0) return 0;
    if (duration <= 0) return 1;
    if (!loop) return time >= duration - kEndEpsilon ? 1 : 0;
    double loops = std::floor((time + kEndEpsilon) / duration);
    // Capped because converting a double beyond the range of int is undefined.
    return loops > 1e9 ? 1000000000 : static_cast<int>(loops);
}

void AnimationClip::apply(Skeleton& skeleton, double lastTime, double time, bool loop) const
{
    const double t = localTime(time, loop);
    std::vector<Bone>& bones = skeleton.getBones();
    std::vector<Slot>& slots = skeleton.getSlots();

    for (const BoneTimeline& timeline : boneTimelines) {
        if (timeline.bone < 0 || timeline.bone >= static_cast<int>(bones.size())) continue;
        int i = 0;
        float p = 0;
        if (!locate(timeline.times, timeline.curves, t, i, p)) continue;
        std::size_t k = static_cast<std::size_t>(i);
        const Vec2& a = timeline.values[k];
        const Vec2& b = k + 1 < timeline.values.size() ? timeline.values[k + 1] : a;
        Bone& bone = bones[static_cast<std::size_t>(timeline.bone)];
        const BoneData& setup = bone.getData();
        switch (timeline.kind) {
        case BoneTimeline::Kind::Rotate:
            // Keys 170 and -170 differ by -340, which wraps to 20, so the bone turns through 180
            // instead of back through 0.
            bone.setRotation(setup.rotation + a.x + wrapDegrees(b.x - a.x) * p);
            break;
        case BoneTimeline::Kind::Translate:
            bone.setPosition(Vec2(setup.x + a.x + (b.x - a.x) * p, setup.y + a.y + (b.y - a.y) * p));
            break;
        case BoneTimeline::Kind::Scale:
            bone.setScaleX(setup.scaleX * (a.x + (b.x - a.x) * p));
            bone.setScaleY(setup.scaleY * (a.y + (b.y - a.y) * p));
            break;
        }
    }

    for (const SlotColorTimeline& timeline : colorTimelines) {
        if (timeline.slot < 0 || timeline.slot >= static_cast<int>(slots.size())) continue;
        int i = 0;
        float p = 0;
        if (!locate(timeline.times, timeline.curves, t, i, p)) continue;
        std::size_t k = static_cast<std::size_t>(i);
        const Color4F& a = timeline.colors[k];
        const Color4F& b = k + 1 < timeline.colors.size() ? timeline.colors[k + 1] : a;
        // Colours replace the slot's colour outright, unlike bone values, which build on the setup
        // pose.
        slots[static_cast<std::size_t>(timeline.slot)].setColor(
            Color4F(a.r + (b.r - a.r) * p, a.g + (b.g - a.g) * p, a.b + (b.b - a.b) * p, a.a + (b.a - a.a) * p));
    }

    if (attachmentTimelines.empty()) return;
    Span spans[2];
    int count = passedSpans(lastTime, time, loop, duration, spans);
    for (const AttachmentTimeline& timeline : attachmentTimelines) {
        // The latest key passed wins: search the later span first.
        int found = -1;
        for (int s = count - 1; s >= 0 && found < 0; --s) {
            for (int k = static_cast<int>(timeline.times.size()) - 1; k >= 0; --k) {
                if (spans[s].contains(timeline.times[static_cast<std::size_t>(k)])) {
                    found = k;
                    break;
                }
            }
        }
        if (found >= 0) skeleton.setSlotAttachment(timeline.slot, timeline.names[static_cast<std::size_t>(found)]);
    }
}

void AnimationClip::collectEvents(double lastTime, double time, bool loop, std::vector<const AnimationEvent*>& out) const
{
    if (events.empty()) return;
    Span spans[2];
    int count = passedSpans(lastTime, time, loop, duration, spans);
    // Earlier span first, and events ascend by time, so out receives them in playing order. The
    // pointers refer into this clip's events and hold only while that vector is unchanged.
    for (int s = 0; s < count; ++s)
        for (const AnimationEvent& event : events)
            if (spans[s].contains(event.time)) out.push_back(&event);
}

} // namespace engine
