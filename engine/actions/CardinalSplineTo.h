#pragma once
// Moves a node along a smooth curve through control points (absolute
// positions in the parent's space). Every segment between two neighbouring
// points takes the same share of the duration; the curve passes through
// each point and ends exactly on the last one.
//
// Tension shapes the curve: the tangent at a point is (1 - tension) / 2
// times the chord between its neighbours, so 0 is the roundest and 1
// gives straight segments. CatmullRomTo is the spline at tension 0.5.

#include "engine/actions/ActionInterval.h"

#include <vector>

namespace engine {

// The point at fraction t of the segment p1 -> p2, with p0 and p3 the
// neighbours that give the tangents s (p2 - p0) and s (p3 - p1),
// s = (1 - tension) / 2.
Vec2 cardinalSplineAt(const Vec2& p0, const Vec2& p1, const Vec2& p2, const Vec2& p3, float tension, float t);

class CardinalSplineTo : public ActionInterval {
public:
    // Null (logged) when no point is given.
    static CardinalSplineTo* create(float duration, const std::vector<Vec2>& points, float tension);
    bool init(float duration, const std::vector<Vec2>& points, float tension);
    const char* getDescription() const override { return "CardinalSplineTo"; }

    void update(float t) override;
    CardinalSplineTo* clone() const override;
    // The same curve through the points in reverse order.
    CardinalSplineTo* reverse() const override;

    const std::vector<Vec2>& getPoints() const { return _points; }
    float getTension() const { return _tension; }

protected:
    CardinalSplineTo() = default;

    std::vector<Vec2> _points;
    float _tension = 0;
};

class CatmullRomTo : public CardinalSplineTo {
public:
    static CatmullRomTo* create(float duration, const std::vector<Vec2>& points);
    const char* getDescription() const override { return "CatmullRomTo"; }
    CatmullRomTo* clone() const override;
    CatmullRomTo* reverse() const override;

private:
    CatmullRomTo() = default;
};

} // namespace engine
