/*
 * Moves a node along a spline by turning progress into a segment number and a fraction within it,
 * then blending the four points around that segment. init() refuses an empty list, and update()
 * relies on that when it subtracts one from the size. CatmullRomTo shares the motion code and
 * fixes the tension.
 */
#include "engine/actions/CardinalSplineTo.h"

#include "engine/base/Log.h"
#include "engine/nodes/Node.h"

#include <algorithm>
#include <cmath>

namespace engine {

Vec2 cardinalSplineAt(const Vec2& p0, const Vec2& p1, const Vec2& p2, const Vec2& p3, float tension, float t)
{
    // Hermite form with tangents s (p2 - p0) at p1 and s (p3 - p1) at p2,
    // gathered per control point.
    const float t2 = t * t;
    const float t3 = t2 * t;
    const float s = (1 - tension) / 2;
    // At t = 0 only p1 has weight and at t = 1 only p2, so neighbouring segments join. With
    // tension 0 and t = 0.5 the weights are -0.0625, 0.5625, 0.5625 and -0.0625; they sum to 1.
    const float b0 = s * (-t3 + 2 * t2 - t);
    const float b1 = s * (-t3 + t2) + (2 * t3 - 3 * t2 + 1);
    const float b2 = s * (t3 - 2 * t2 + t) + (-2 * t3 + 3 * t2);
    const float b3 = s * (t3 - t2);
    return Vec2(p0.x * b0 + p1.x * b1 + p2.x * b2 + p3.x * b3, p0.y * b0 + p1.y * b1 + p2.y * b2 + p3.y * b3);
}

CardinalSplineTo* CardinalSplineTo::create(float duration, const std::vector<Vec2>& points, float tension)
{
    auto* spline = new CardinalSplineTo();
    if (!spline->init(duration, points, tension)) {
        delete spline;
        return nullptr;
    }
    spline->autorelease();
    return spline;
}

bool CardinalSplineTo::init(float duration, const std::vector<Vec2>& points, float tension)
{
    if (points.empty()) {
        log("%s: no control points", getDescription());
        return false;
    }
    initWithDuration(duration);
    _points = points;
    _tension = tension;
    return true;
}

void CardinalSplineTo::update(float t)
{
    if (!_target) return;
    const std::size_t last = _points.size() - 1;
    if (t == 1.0f || last == 0) {
        _target->setPosition(t == 1.0f ? _points[last] : _points[0]);
        return;
    }
    const float along = t * static_cast<float>(last);
    // With 5 points, t = 0.6 gives along = 2.4: segment 2, local 0.4, points 1 to 4. An eased t
    // may overshoot: 1.1 stays on segment 3 with local 1.4 and runs past the last point.
    const std::ptrdiff_t segment =
        std::clamp<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(std::floor(along)), 0, static_cast<std::ptrdiff_t>(last) - 1);
    const float local = along - static_cast<float>(segment);
    // The end segments lack an outer neighbour, so the end point itself stands in for it. The
    // index is signed because segment - 1 can be -1.
    auto at = [this, last](std::ptrdiff_t i) -> const Vec2& {
        return _points[static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(i, 0, static_cast<std::ptrdiff_t>(last)))];
    };
    _target->setPosition(cardinalSplineAt(at(segment - 1), at(segment), at(segment + 1), at(segment + 2), _tension, local));
}

CardinalSplineTo* CardinalSplineTo::clone() const { return create(_duration, _points, _tension); }

CardinalSplineTo* CardinalSplineTo::reverse() const
{
    return create(_duration, std::vector<Vec2>(_points.rbegin(), _points.rend()), _tension);
}

CatmullRomTo* CatmullRomTo::create(float duration, const std::vector<Vec2>& points)
{
    auto* spline = new CatmullRomTo();
    if (!spline->init(duration, points, 0.5f)) {
        delete spline;
        return nullptr;
    }
    spline->autorelease();
    return spline;
}

// The inherited version would return a plain CardinalSplineTo.
CatmullRomTo* CatmullRomTo::clone() const { return create(_duration, _points); }

CatmullRomTo* CatmullRomTo::reverse() const
{
    return create(_duration, std::vector<Vec2>(_points.rbegin(), _points.rend()));
}

} // namespace engine
