/*
 * Vector, rectangle and affine transform arithmetic on floats; the functions return new values and
 * leave their operands unchanged.
 */
#include "engine/base/Geometry.h"

#include <algorithm>
#include <cmath>

namespace engine {

float Vec2::length() const { return std::sqrt(x * x + y * y); }

Vec2 Vec2::normalized() const
{
    float len = length();
    // A zero vector has no direction, and dividing by its length would give NaN.
    return len > 0 ? Vec2(x / len, y / len) : Vec2();
}

float Vec2::angle() const { return std::atan2(y, x); }

bool Rect::containsPoint(const Vec2& p) const
{
    return p.x >= getMinX() && p.x <= getMaxX() && p.y >= getMinY() && p.y <= getMaxY();
}

bool Rect::intersectsRect(const Rect& r) const
{
    // Negates the four ways to lie apart; the strict comparisons make rectangles that merely touch
    // intersect.
    return !(getMaxX() < r.getMinX() || r.getMaxX() < getMinX() || getMaxY() < r.getMinY() ||
             r.getMaxY() < getMinY());
}

Rect Rect::unionWithRect(const Rect& r) const
{
    float minX = std::min(getMinX(), r.getMinX());
    float minY = std::min(getMinY(), r.getMinY());
    float maxX = std::max(getMaxX(), r.getMaxX());
    float maxY = std::max(getMaxY(), r.getMaxY());
    return Rect(minX, minY, maxX - minX, maxY - minY);
}

Rect AffineTransform::applyToRect(const Rect& r) const
{
    // Rotation or skew can make any corner the outermost, so all four are mapped and the result is
    // their upright bounding box.
    Vec2 p[4] = {apply({r.getMinX(), r.getMinY()}), apply({r.getMaxX(), r.getMinY()}),
                 apply({r.getMinX(), r.getMaxY()}), apply({r.getMaxX(), r.getMaxY()})};
    float minX = p[0].x, maxX = p[0].x, minY = p[0].y, maxY = p[0].y;
    for (const Vec2& q : p) {
        minX = std::min(minX, q.x);
        maxX = std::max(maxX, q.x);
        minY = std::min(minY, q.y);
        maxY = std::max(maxY, q.y);
    }
    return Rect(minX, minY, maxX - minX, maxY - minY);
}

AffineTransform AffineTransform::concat(const AffineTransform& t) const
{
    // The result applies this transform first, then t: the old translation is itself mapped
    // through t.
    return {t.a * a + t.c * b,          t.b * a + t.d * b,          t.a * c + t.c * d,
            t.b * c + t.d * d,          t.a * tx + t.c * ty + t.tx, t.b * tx + t.d * ty + t.ty};
}

AffineTransform AffineTransform::inverted() const
{
    float det = a * d - b * c;
    // A zero determinant flattens the plane and has no inverse, so a default transform is
    // returned.
    if (det == 0) return {};
    float inv = 1.0f / det;
    // Scales 2 and 4 with translation (6, 8) give det 8, scales 0.5 and 0.25, and translation (-3,
    // -2).
    return {d * inv, -b * inv, -c * inv, a * inv, (c * ty - d * tx) * inv, (b * tx - a * ty) * inv};
}

} // namespace engine
