/*
 * Keeps a list of shapes in node space and turns each one into a polygon when the node is drawn.
 * The drawing calls only check their input and append to _shapes; draw() later walks that list in
 * order, so a later shape lands over an earlier one. For each shape it builds the outline in node
 * space, maps it through toWorld and hands it to the renderer with the colour from sourceColor().
 * Shapes stay in the list, and are drawn again on each draw, until clear().
 */
#include "engine/nodes/DrawNode.h"

#include "engine/base/Log.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

constexpr float PI = 3.14159265358979f;

// Enough sides that a circle of this many pixels looks round.
int circleSides(float radiusInPixels)
{
    // One side for about every 3 pixels of circumference: a radius of 30 gives 188.5 / 3, so 63
    // sides. A radius of 2 would give 5 and is raised to 12.
    int sides = int(std::ceil(2 * PI * radiusInPixels / 3));
    return std::clamp(sides, 12, 256);
}

float transformScale(const AffineTransform& t)
{
    // The lengths of the transformed x and y axes. The larger one counts, so a circle stretched
    // along one axis still gets enough sides.
    float sx = std::sqrt(t.a * t.a + t.b * t.b), sy = std::sqrt(t.c * t.c + t.d * t.d);
    return std::max(sx, sy);
}

// Shoelace sum, positive for a counter-clockwise outline with y up: the square (0,0) (1,0) (1,1)
// (0,1) gives 1. offsetOutline uses only the sign.
float signedArea(const std::vector<Vec2>& p)
{
    double area = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const Vec2& a = p[i];
        const Vec2& b = p[(i + 1) % p.size()];
        area += double(a.x) * b.y - double(b.x) * a.y;
    }
    return float(area / 2);
}

// The outline moved by `distance` along its outward normals, with mitred
// corners (cut short where a corner is very sharp).
std::vector<Vec2> offsetOutline(const std::vector<Vec2>& p, float distance)
{
    const std::size_t n = p.size();
    const float orientation = signedArea(p) >= 0 ? 1.0f : -1.0f;  // counter-clockwise: +1
    auto outwardNormal = [&](const Vec2& a, const Vec2& b) {
        Vec2 d = b - a;
        float len = d.length();
        // Two equal neighbouring points have no direction; the zero normal avoids a division by
        // zero and leaves the corner to the other edge.
        if (len <= 0) return Vec2();
        // For a counter-clockwise outline the outside is on the right.
        return Vec2(d.y, -d.x) * (orientation / len);
    };
    std::vector<Vec2> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        Vec2 n1 = outwardNormal(p[(i + n - 1) % n], p[i]);
        Vec2 n2 = outwardNormal(p[i], p[(i + 1) % n]);
        Vec2 m = n1 + n2;
        float mlen = m.length();
        // The two normals cancel where the outline doubles back on itself, so there is no mitre
        // direction and one edge's normal is used alone.
        if (mlen < 1e-6f) {
            out[i] = p[i] + n2 * distance;
            continue;
        }
        m = m / mlen;
        // Dividing by the cosine of half the turn keeps both edges at the full distance: a right
        // angle has 0.707, so the corner moves 1.41 times as far. The floor of 0.25 limits that to
        // 4 times.
        float cosHalf = std::max(m.dot(n1.length() > 0 ? n1 : n2), 0.25f);
        out[i] = p[i] + m * (distance / cosHalf);
    }
    return out;
}

} // namespace

DrawNode::DrawNode() = default;
DrawNode::~DrawNode() = default;

DrawNode* DrawNode::create() { return createWithInit<DrawNode>(); }

bool DrawNode::init() { return Node::init(); }

void DrawNode::drawDot(const Vec2& position, float radius, const Color4F& color)
{
    // Written as a negation so that a NaN radius is rejected along with zero and negative ones.
    if (!(radius > 0)) return;
    Shape s;
    s.kind = Kind::Dot;
    s.points = {position};
    s.radius = radius;
    s.fill = color;
    _shapes.push_back(std::move(s));
}

void DrawNode::drawSegment(const Vec2& from, const Vec2& to, float radius, const Color4F& color)
{
    if (!(radius > 0)) return;
    Shape s;
    s.kind = Kind::Segment;
    s.points = {from, to};
    s.radius = radius;
    s.fill = color;
    _shapes.push_back(std::move(s));
}

void DrawNode::drawPolygon(const Vec2* vertices, int count, const Color4F& fill, float borderWidth,
                           const Color4F& border)
{
    if (!vertices || count < 3) {
        log("DrawNode::drawPolygon: %d points are not a polygon", vertices ? count : 0);
        return;
    }
    Shape s;
    s.kind = Kind::Polygon;
    s.points.assign(vertices, vertices + count);
    s.borderWidth = borderWidth > 0 ? borderWidth : 0;
    s.fill = fill;
    s.border = border;
    _shapes.push_back(std::move(s));
}

void DrawNode::drawPolygon(const std::vector<Vec2>& vertices, const Color4F& fill, float borderWidth,
                           const Color4F& border)
{
    drawPolygon(vertices.data(), int(vertices.size()), fill, borderWidth, border);
}

void DrawNode::clear() { _shapes.clear(); }

Color4F DrawNode::sourceColor(const Color4F& c) const
{
    // The clamped alpha is scaled by the node's opacity first, and the premultiplied branch uses
    // the result: red 1, alpha 1 at opacity 51 gives 0.2 for both.
    float a = std::clamp(c.a, 0.0f, 1.0f) * (_displayedOpacity / 255.0f);
    auto ch = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
    if (_blendFunc.src == BlendFactor::One) return Color4F(ch(c.r) * a, ch(c.g) * a, ch(c.b) * a, a);
    return Color4F(ch(c.r), ch(c.g), ch(c.b), a);
}

void DrawNode::draw(Renderer& renderer, const AffineTransform& toWorld)
{
    // Pixels per node unit, used only to choose the number of sides; the vertices go out in world
    // units.
    const float pixelScale = transformScale(toWorld) * renderer.pixelsPerPoint();
    std::vector<Vec2> world;
    for (const Shape& s : _shapes) {
        world.clear();
        switch (s.kind) {
        case Kind::Dot: {
            int sides = circleSides(s.radius * pixelScale);
            for (int i = 0; i < sides; ++i) {
                float a = 2 * PI * float(i) / float(sides);
                world.push_back(toWorld.apply(s.points[0] + Vec2(std::cos(a), std::sin(a)) * s.radius));
            }
            renderer.drawPolygon(world.data(), int(world.size()), sourceColor(s.fill), _blendFunc);
            break;
        }
        case Kind::Segment: {
            Vec2 from = s.points[0], to = s.points[1];
            Vec2 d = to - from;
            float len = d.length();
            // A round cap on each end: half a circle around `to`, then one
            // around `from`.
            int half = std::max(6, circleSides(s.radius * pixelScale) / 2);
            // A segment of no length has no direction; with angle 0 the two half circles join into
            // a full disc.
            float base = len > 0 ? std::atan2(d.y, d.x) : 0;
            for (int i = 0; i <= half; ++i) {
                // From (0,0) to (10,0) with radius 1, this arc runs (10,-1), (11,0), (10,1) and
                // the next one (0,1), (-1,0), (0,-1). The long sides are the straight lines
                // between the arcs.
                float a = base - PI / 2 + PI * float(i) / float(half);
                world.push_back(toWorld.apply(to + Vec2(std::cos(a), std::sin(a)) * s.radius));
            }
            for (int i = 0; i <= half; ++i) {
                float a = base + PI / 2 + PI * float(i) / float(half);
                world.push_back(toWorld.apply(from + Vec2(std::cos(a), std::sin(a)) * s.radius));
            }
            renderer.drawPolygon(world.data(), int(world.size()), sourceColor(s.fill), _blendFunc);
            break;
        }
        case Kind::Polygon: {
            for (const Vec2& p : s.points) world.push_back(toWorld.apply(p));
            renderer.drawPolygon(world.data(), int(world.size()), sourceColor(s.fill), _blendFunc);
            if (s.borderWidth > 0) {
                // The border is a ring: the outline moved out by half the
                // width, then back along the outline moved in, so the
                // non-zero rule leaves the inside open.
                std::vector<Vec2> outer = offsetOutline(s.points, s.borderWidth / 2);
                std::vector<Vec2> inner = offsetOutline(s.points, -s.borderWidth / 2);
                world.clear();
                for (const Vec2& p : outer) world.push_back(toWorld.apply(p));
                // Both rings are closed explicitly, so the step across to inner[0] and the
                // polygon's closing edge back to outer[0] lie on the same line and cancel out.
                world.push_back(toWorld.apply(outer[0]));
                world.push_back(toWorld.apply(inner[0]));
                for (std::size_t i = inner.size() - 1; i > 0; --i) world.push_back(toWorld.apply(inner[i]));
                world.push_back(toWorld.apply(inner[0]));
                renderer.drawPolygon(world.data(), int(world.size()), sourceColor(s.border), _blendFunc);
            }
            break;
        }
        }
    }
}

} // namespace engine
