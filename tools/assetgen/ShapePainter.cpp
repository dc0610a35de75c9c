/*
 * Paints a Look into a Bitmap at a given number of pixels per point. layoutFor turns the shape
 * into primitives whose signed distance to any point can be computed, and paint samples those
 * distances at pixel centres to get smooth edges, a rim and a gradient. Body comes first, then
 * detail in the second colour, then the label, each blended over what is already there. The soft
 * shapes have no outline and are painted straight from the distance to the centre. Geometry is in
 * pixels with y down, while sizes in the Look are in points.
 */
#include "tools/assetgen/ShapePainter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace assetgen {

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Vec {
    double x = 0, y = 0;
};

// One filled primitive, in pixels (y down).
struct Prim {
    enum Kind { Poly, Ellipse, Box, Segment } kind = Poly;
    std::vector<Vec> pts;                       // Poly
    double cx = 0, cy = 0, rx = 0, ry = 0, r = 0;  // Ellipse: radii; Box: half sizes + corner; Segment: a=(cx,cy), b=(rx,ry), r

    // Negative inside, positive outside and zero on the edge, in pixels. paint depends on that
    // unit, because it turns the last half pixel on either side of the edge into partial coverage.
    double distance(double x, double y) const
    {
        switch (kind) {
        case Ellipse: {
            double qx = x - cx, qy = y - cy;
            // k is 1 on the outline, and dividing k - 1 by the length of its gradient gives a
            // close estimate of the distance. For a circle it is exact: radius 10 and a point 12
            // away give k = 1.2, gradient 0.1 and distance 2.
            double k = std::sqrt((qx * qx) / (rx * rx) + (qy * qy) / (ry * ry));
            // At the centre the gradient would divide by zero, so the depth is given directly as
            // the smaller radius.
            if (k < 1e-9) return -std::min(rx, ry);
            double gx = qx / (rx * rx * k), gy = qy / (ry * ry * k);
            double g = std::sqrt(gx * gx + gy * gy);
            return (k - 1) / std::max(g, 1e-9);
        }
        case Box: {
            // Measures against a box shrunk by the corner radius, then takes the radius off again,
            // which rounds the corners. With half sizes 10 by 6, radius 2 and a point 13 to the
            // right, qx is 5 and qy is -4, giving 5 - 2 = 3.
            double qx = std::fabs(x - cx) - (rx - r), qy = std::fabs(y - cy) - (ry - r);
            double ox = std::max(qx, 0.0), oy = std::max(qy, 0.0);
            return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0) - r;
        }
        case Segment: {
            double px = x - cx, py = y - cy, bx = rx - cx, by = ry - cy;
            double len = bx * bx + by * by;
            // Clamping the projection to the two ends gives the stroke round caps. A segment of no
            // length becomes a circle of radius r.
            double h = len > 0 ? std::clamp((px * bx + py * by) / len, 0.0, 1.0) : 0;
            double dx = px - bx * h, dy = py - by * h;
            return std::sqrt(dx * dx + dy * dy) - r;
        }
        case Poly:
        default: {
            double best = std::numeric_limits<double>::max();
            bool inside = false;
            std::size_t n = pts.size();
            // j starts at the last point, so the closing edge is covered and the list need not
            // repeat its first point.
            for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
                const Vec& a = pts[j];
                const Vec& b = pts[i];
                double ex = b.x - a.x, ey = b.y - a.y;
                double wx = x - a.x, wy = y - a.y;
                double len = ex * ex + ey * ey;
                double h = len > 0 ? std::clamp((wx * ex + wy * ey) / len, 0.0, 1.0) : 0;
                double dx = wx - ex * h, dy = wy - ey * h;
                // Compares squared distances and takes one root after the loop.
                best = std::min(best, dx * dx + dy * dy);
                // Each crossing of a ray to the right flips inside. Testing one end with "above"
                // and the other with "not above" counts a shared corner once and skips level
                // edges, so ey is not zero in the division.
                if ((a.y > y) != (b.y > y) && x < a.x + (y - a.y) * ex / ey) inside = !inside;
            }
            double d = std::sqrt(best);
            return inside ? -d : d;
        }
        }
    }
};

// The cuts apply after all the additions, whatever the order they were pushed in. For a ring with
// radii 10 and 6, a point 3 from the centre is at -7 for the disc and -3 for the hole, so the
// result is 3, outside. With nothing in add the distance is huge and no pixel is covered.
struct Geometry {
    std::vector<Prim> add, cut;
    bool empty() const { return add.empty(); }
    double distance(double x, double y) const
    {
        double d = std::numeric_limits<double>::max();
        for (const Prim& p : add) d = std::min(d, p.distance(x, y));
        for (const Prim& p : cut) d = std::max(d, -p.distance(x, y));
        return d;
    }
};

// Maps unit coordinates ([-1, 1], y down) into a pixel box.
struct Frame {
    double cx, cy, hx, hy;
    // Not clamped, so values past 1 land outside the box. With centre 50 and half width 48, u =
    // -0.9 gives x = 6.8.
    Vec map(double u, double v) const { return {cx + u * hx, cy + v * hy}; }
};

// The turn happens in unit coordinates, before the mapping, so a frame with unequal half sizes
// would skew a turned shape. A point at the top, (0, -1), turned by 90 degrees ends up at (1, 0),
// on the right.
Prim poly(const Frame& f, std::initializer_list<Vec> unitPoints, double turnDegrees = 0)
{
    Prim p;
    p.kind = Prim::Poly;
    double c = std::cos(turnDegrees * kPi / 180), s = std::sin(turnDegrees * kPi / 180);
    for (Vec u : unitPoints) {
        // Clockwise on screen (y down): (u, v) -> (u c - v s, u s + v c).
        Vec t{u.x * c - u.y * s, u.x * s + u.y * c};
        p.pts.push_back(f.map(t.x, t.y));
    }
    return p;
}

Prim polyFrom(const Frame& f, const std::vector<Vec>& unitPoints)
{
    Prim p;
    p.kind = Prim::Poly;
    for (Vec u : unitPoints) p.pts.push_back(f.map(u.x, u.y));
    return p;
}

Prim ellipse(double cx, double cy, double rx, double ry)
{
    Prim p;
    p.kind = Prim::Ellipse;
    p.cx = cx;
    p.cy = cy;
    // The minimum of half a pixel keeps distance from dividing by zero when a tiny picture leaves
    // no room inside its margin.
    p.rx = std::max(rx, 0.5);
    p.ry = std::max(ry, 0.5);
    return p;
}

Prim box(double cx, double cy, double hx, double hy, double r)
{
    Prim p;
    p.kind = Prim::Box;
    p.cx = cx;
    p.cy = cy;
    p.rx = std::max(hx, 0.5);
    p.ry = std::max(hy, 0.5);
    // A radius larger than the smaller half size would make the shrunk box in distance negative,
    // so callers may ask for more than fits.
    p.r = std::clamp(r, 0.0, std::min(p.rx, p.ry));
    return p;
}

// Reuses the centre fields for one end and the radius fields for the other, as Prim::distance
// expects for this kind.
Prim segment(Vec a, Vec b, double r)
{
    Prim p;
    p.kind = Prim::Segment;
    p.cx = a.x;
    p.cy = a.y;
    p.rx = b.x;
    p.ry = b.y;
    p.r = r;
    return p;
}

struct Layout {
    Geometry body;
    Geometry detail;     // painted in the second colour
    // In pixels. paint writes a label only when this box is wider than 2, even if the label is to
    // be placed in a corner.
    Box labelBox;
    double rimWidth = 1;
    bool soft = false;   // Soft, Shadow, Spotlight: alpha ramps instead of a rim
};

// All measures follow from the inset frame. A picture of 200 by 120 pixels at 2 pixels per point
// has a margin of 2, half sizes 98 and 58 and a short side of 116, so a corner of 0.25 gives a
// radius of 29.
Layout layoutFor(const Look& look, int w, int h, double ppp)
{
    Layout L;
    double m = std::max(1.0, ppp);  // room for the anti-aliased edge
    double x0 = m, y0 = m, x1 = w - m, y1 = h - m;
    double bw = (x1 - x0) / 2, bh = (y1 - y0) / 2;
    double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    double shortSide = std::min(bw, bh) * 2;
    Frame F{cx, cy, bw, bh};
    L.rimWidth = std::max(1.0, 1.5 * ppp);
    L.labelBox = {x0 + bw * 0.16, y0 + bh * 0.16, x1 - bw * 0.16, y1 - bh * 0.16};
    auto inner = [&](double fx0, double fy0, double fx1, double fy1) {
        // A label box given in unit coordinates of the frame.
        Vec a = F.map(fx0, fy0), b = F.map(fx1, fy1);
        return Box{a.x, a.y, b.x, b.y};
    };

    switch (look.shape) {
    case Shape::Rect:
    case Shape::Blank:
        L.body.add.push_back(box(cx, cy, bw, bh, 0));
        L.labelBox = inner(-0.9, -0.8, 0.9, 0.8);
        break;
    case Shape::Round:
        L.body.add.push_back(box(cx, cy, bw, bh, look.corner * shortSide));
        L.labelBox = inner(-0.86, -0.78, 0.86, 0.78);
        break;
    case Shape::Hollow: {
        double t = std::max(2.0 * ppp, 0.14 * shortSide);
        double r = look.corner * shortSide;
        L.body.add.push_back(box(cx, cy, bw, bh, r));
        // The hole's corner radius is smaller by the wall thickness, which keeps the wall equally
        // wide around the bends. When the wall is thicker than the radius, the hole gets square
        // corners.
        L.body.cut.push_back(box(cx, cy, bw - t, bh - t, std::max(0.0, r - t)));
        L.labelBox = inner(-0.7, -0.6, 0.7, 0.6);
        break;
    }
    case Shape::Pill:
        L.body.add.push_back(box(cx, cy, bw, bh, shortSide / 2));
        L.labelBox = inner(-0.8, -0.72, 0.8, 0.72);
        break;
    case Shape::Circle: {
        double r = std::min(bw, bh);
        L.body.add.push_back(ellipse(cx, cy, r, r));
        L.labelBox = {cx - r * 0.72, cy - r * 0.6, cx + r * 0.72, cy + r * 0.6};
        break;
    }
    case Shape::Ellipse:
        L.body.add.push_back(ellipse(cx, cy, bw, bh));
        L.labelBox = inner(-0.72, -0.6, 0.72, 0.6);
        break;
    case Shape::Ring: {
        L.body.add.push_back(ellipse(cx, cy, bw, bh));
        L.body.cut.push_back(ellipse(cx, cy, bw * 0.6, bh * 0.6));
        L.labelBox = inner(-0.95, -0.35, 0.95, 0.35);
        break;
    }
    case Shape::Wheel: {
        double r = std::min(bw, bh);
        L.body.add.push_back(ellipse(cx, cy, r, r));
        L.detail.add.push_back(ellipse(cx, cy, r * 0.45, r * 0.45));
        L.labelBox = {cx - r * 0.8, cy - r * 0.3, cx + r * 0.8, cy + r * 0.3};
        break;
    }
    case Shape::Star: {
        std::vector<Vec> pts;
        int n = std::max(3, look.points);
        for (int i = 0; i < 2 * n; ++i) {
            // Starts at the top and alternates tips and notches: 5 points make 10 vertices, 36
            // degrees apart.
            double a = -kPi / 2 + i * kPi / n;
            double r = (i % 2 == 0) ? 1.0 : 0.47;
            // A five-pointed star reaches 1 upwards but only about 0.81 downwards; moving it down
            // by 0.08 roughly centres it.
            pts.push_back({r * std::cos(a), r * std::sin(a) + 0.08});
        }
        L.body.add.push_back(polyFrom(F, pts));
        L.labelBox = inner(-0.42, -0.22, 0.42, 0.34);
        break;
    }
    case Shape::Heart: {
        std::vector<Vec> pts;
        for (int i = 0; i < 72; ++i) {
            double t = i * 2 * kPi / 72;
            double x = 16 * std::pow(std::sin(t), 3);
            double y = 13 * std::cos(t) - 5 * std::cos(2 * t) - 2 * std::cos(3 * t) - std::cos(4 * t);
            // Scales the curve into the unit square and flips y, as the formula has y upwards. The
            // lower tip, at y = -17, lands at about 0.98.
            pts.push_back({x / 16.5, -(y + 2.5) / 14.8});
        }
        L.body.add.push_back(polyFrom(F, pts));
        L.labelBox = inner(-0.62, -0.42, 0.62, 0.3);
        break;
    }
    case Shape::Diamond:
        L.body.add.push_back(poly(F, {{0, -1}, {1, 0}, {0, 1}, {-1, 0}}));
        L.labelBox = inner(-0.5, -0.4, 0.5, 0.4);
        break;
    case Shape::Triangle:
        L.body.add.push_back(poly(F, {{0, -1}, {1, 1}, {-1, 1}}));
        L.labelBox = inner(-0.5, 0.1, 0.5, 0.85);
        break;
    case Shape::Hexagon: {
        std::vector<Vec> pts;
        // The first corner points right, so the top and bottom are flat and stop at about 0.87 of
        // the half height.
        for (int i = 0; i < 6; ++i) pts.push_back({std::cos(i * kPi / 3), std::sin(i * kPi / 3)});
        L.body.add.push_back(polyFrom(F, pts));
        L.labelBox = inner(-0.75, -0.6, 0.75, 0.6);
        break;
    }
    case Shape::Arrow: {
        // Drawn pointing up in a square frame, turned, then fitted to the box.
        double side = std::min(bw, bh);
        Frame S{cx, cy, side, side};
        L.body.add.push_back(poly(S, {{0, -1}, {0.9, -0.1}, {0.38, -0.1}, {0.38, 1}, {-0.38, 1}, {-0.38, -0.1},
                                      {-0.9, -0.1}},
                                  look.direction));
        L.labelBox = {cx - side * 0.36, cy - side * 0.3, cx + side * 0.36, cy + side * 0.3};
        break;
    }
    case Shape::Tick: {
        double t = 0.13 * shortSide;
        Vec a = F.map(-0.75, 0.05), b = F.map(-0.22, 0.62), c = F.map(0.78, -0.68);
        // Both strokes share point b, and their round ends form a smooth elbow. t is the radius,
        // so each stroke is 0.26 of the short side wide.
        L.body.add.push_back(segment(a, b, t));
        L.body.add.push_back(segment(b, c, t));
        L.labelBox = {};
        break;
    }
    case Shape::Close: {
        double r = std::min(bw, bh);
        L.body.add.push_back(ellipse(cx, cy, r, r));
        double t = 0.11 * r * 2;
        double k = r * 0.45;
        L.detail.add.push_back(segment({cx - k, cy - k}, {cx + k, cy + k}, t / 2));
        L.detail.add.push_back(segment({cx - k, cy + k}, {cx + k, cy - k}, t / 2));
        L.labelBox = {};
        break;
    }
    case Shape::Gear: {
        double r = std::min(bw, bh);
        // A points value of 5 or less gives ten teeth; from 6 up it is the number of teeth.
        int teeth = std::max(6, look.points > 5 ? look.points : 10);
        L.body.add.push_back(ellipse(cx, cy, r * 0.8, r * 0.8));
        for (int i = 0; i < teeth; ++i) {
            double a = i * 2 * kPi / teeth, half = kPi / teeth * 0.55;
            auto at = [&](double ang, double rad) { return Vec{cx + rad * std::cos(ang), cy + rad * std::sin(ang)}; };
            Prim p;
            p.kind = Prim::Poly;
            // The teeth start at 0.72 r, below the edge of the disc at 0.8 r, so no gap shows
            // between them and the disc.
            p.pts = {at(a - half, r * 0.72), at(a - half * 0.7, r), at(a + half * 0.7, r), at(a + half, r * 0.72)};
            L.body.add.push_back(p);
        }
        L.body.cut.push_back(ellipse(cx, cy, r * 0.18, r * 0.18));
        L.labelBox = {cx - r * 0.62, cy - r * 0.62, cx + r * 0.62, cy - r * 0.2};
        break;
    }
    case Shape::Drop: {
        double r = std::min(bw * 0.78, bh * 0.46);
        double ccy = y1 - r;
        L.body.add.push_back(ellipse(cx, ccy, r, r));
        Prim p;
        p.kind = Prim::Poly;
        // The lower corners lie about 0.995 r from the circle's centre, just inside it, so the
        // point and the round part join without a gap.
        p.pts = {{cx, y0}, {cx + r * 0.86, ccy - r * 0.5}, {cx - r * 0.86, ccy - r * 0.5}};
        L.body.add.push_back(p);
        L.labelBox = {cx - r * 0.7, ccy - r * 0.55, cx + r * 0.7, ccy + r * 0.55};
        break;
    }
    case Shape::Cloud: {
        L.body.add.push_back(ellipse(F.map(-0.5, 0.2).x, F.map(-0.5, 0.2).y, bw * 0.46, bh * 0.6));
        L.body.add.push_back(ellipse(F.map(0.0, -0.2).x, F.map(0.0, -0.2).y, bw * 0.52, bh * 0.78));
        L.body.add.push_back(ellipse(F.map(0.5, 0.15).x, F.map(0.5, 0.15).y, bw * 0.48, bh * 0.64));
        L.body.add.push_back(box(cx, F.map(0, 0.45).y, bw * 0.8, bh * 0.5, bh * 0.5));
        L.labelBox = inner(-0.7, -0.3, 0.7, 0.6);
        break;
    }
    case Shape::Balloon: {
        Vec c = F.map(0, -0.2);
        L.body.add.push_back(ellipse(c.x, c.y, bw * 0.92, bh * 0.72));
        L.body.add.push_back(poly(F, {{0, 0.45}, {0.14, 0.62}, {-0.14, 0.62}}));
        // The radius has a floor of 0.6 pixels, so the string does not vanish at low resolution.
        L.detail.add.push_back(segment(F.map(0, 0.6), F.map(0.05, 1.0), std::max(0.6, 0.6 * ppp)));
        L.labelBox = inner(-0.66, -0.6, 0.66, 0.2);
        break;
    }
    case Shape::Spotlight:
    case Shape::Shadow:
    case Shape::Soft:
        // No primitives are added: paint handles these shapes in a branch of its own and returns
        // before it looks at body or detail.
        L.soft = true;
        L.labelBox = {};
        break;
    case Shape::House: {
        L.body.add.push_back(box(cx, F.map(0, 0.35).y, bw * 0.82, bh * 0.65, 0));
        // The roof ends at -0.25 and the walls begin at -0.3, so they overlap and no seam shows.
        L.body.add.push_back(poly(F, {{0, -1}, {1, -0.25}, {-1, -0.25}}));
        L.detail.add.push_back(box(F.map(0, 0.8).x, F.map(0, 0.8).y, bw * 0.14, bh * 0.2, 0));
        L.labelBox = inner(-0.72, -0.22, 0.72, 0.55);
        break;
    }
    case Shape::Tree: {
        Vec c = F.map(0, -0.25);
        L.body.add.push_back(ellipse(c.x, c.y, bw * 0.95, bh * 0.74));
        // The trunk begins at 0.44, just above the crown's lower edge at 0.49. Being detail, it
        // does not count towards the extent of the body's gradient.
        L.detail.add.push_back(box(cx, F.map(0, 0.72).y, bw * 0.16, bh * 0.28, 0));
        L.labelBox = inner(-0.7, -0.65, 0.7, 0.2);
        break;
    }
    case Shape::Fish: {
        Vec c = F.map(-0.18, 0);
        L.body.add.push_back(ellipse(c.x, c.y, bw * 0.8, bh * 0.8));
        // The tail's tip at 0.45 lies within the body, which reaches 0.62, so the two merge into
        // one outline.
        L.body.add.push_back(poly(F, {{0.45, 0}, {1, -0.75}, {1, 0.75}}));
        Vec eye = F.map(-0.62, -0.2);
        L.detail.add.push_back(ellipse(eye.x, eye.y, shortSide * 0.06, shortSide * 0.06));
        L.labelBox = inner(-0.8, -0.42, 0.45, 0.42);
        break;
    }
    case Shape::Car: {
        L.body.add.push_back(box(cx, F.map(0, 0.05).y, bw, bh * 0.55, bh * 0.25));
        L.body.add.push_back(box(F.map(-0.25, -0.55).x, F.map(0, -0.55).y, bw * 0.5, bh * 0.38, bh * 0.2));
        // The wheel radius comes from the height alone and serves both directions, which keeps the
        // wheels round on a wide picture.
        double wr = bh * 0.3;
        Vec wa = F.map(-0.6, 0.66), wb = F.map(0.6, 0.66);
        L.detail.add.push_back(ellipse(wa.x, wa.y, wr, wr));
        L.detail.add.push_back(ellipse(wb.x, wb.y, wr, wr));
        L.labelBox = inner(-0.88, -0.3, 0.88, 0.45);
        break;
    }
    case Shape::Sun: {
        double r = std::min(bw, bh);
        std::vector<Vec> pts;
        for (int i = 0; i < 24; ++i) {
            double a = i * kPi / 12;
            double rr = (i % 2 == 0) ? 1.0 : 0.72;
            // The factors r / bw and r / bh cancel the stretch that the frame will apply, so the
            // rays stay round. With half sizes 98 and 48, a ray of length 1 to the right maps to
            // 48 pixels, the same as one pointing down.
            pts.push_back({rr * std::cos(a) * r / bw, rr * std::sin(a) * r / bh});
        }
        L.body.add.push_back(polyFrom(F, pts));
        L.body.add.push_back(ellipse(cx, cy, r * 0.66, r * 0.66));
        L.labelBox = {cx - r * 0.5, cy - r * 0.4, cx + r * 0.5, cy + r * 0.4};
        break;
    }
    case Shape::Hills: {
        // Land with rolling hills along its top; the sky above stays clear.
        L.body.add.push_back(box(cx, F.map(0, 0.36).y, bw, bh * 0.64, 0));
        L.body.add.push_back(ellipse(F.map(-0.8, 0).x, F.map(0, -0.28).y, bw * 0.55, bh * 0.14));
        // The highest hill, with its top at -0.6; roughly the upper fifth of the picture stays
        // clear.
        L.body.add.push_back(ellipse(F.map(0.24, 0).x, F.map(0, -0.32).y, bw * 0.7, bh * 0.28));
        L.body.add.push_back(ellipse(F.map(0.95, 0).x, F.map(0, -0.3).y, bw * 0.4, bh * 0.22));
        L.labelBox = inner(-0.6, 0.62, 0.6, 0.9);
        break;
    }
    case Shape::Bottle: {
        L.body.add.push_back(box(cx, F.map(0, 0.3).y, bw * 0.9, bh * 0.7, bw * 0.3));
        L.body.add.push_back(box(cx, F.map(0, -0.7).y, bw * 0.32, bh * 0.32, bw * 0.08));
        L.labelBox = inner(-0.75, -0.2, 0.75, 0.8);
        break;
    }
    }
    // Path fractions cover the whole picture, not the inset frame, and have y upwards, hence 1
    // minus y. On 200 by 120 pixels the point 0.5,0.25 becomes (100, 90). The strokes are detail,
    // so they lie over the body.
    if (!look.path.empty()) {
        double r = std::max(0.75, look.pathWidth * ppp / 2);
        for (std::size_t i = 1; i < look.path.size(); ++i) {
            Vec a{look.path[i - 1].first * w, (1 - look.path[i - 1].second) * h};
            Vec b{look.path[i].first * w, (1 - look.path[i].second) * h};
            L.detail.add.push_back(segment(a, b, r));
        }
    }
    return L;
}

// Rises from 0 at e0 to 1 at e1, level at both ends, and passes 0.5 halfway. The two edges must
// differ.
float smoothstep(float e0, float e1, float x)
{
    float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// Adding 0.5 before the cast rounds to the nearest byte, so 0.5 gives 128. The clamp comes first
// because a value out of range would not fit the byte.
std::uint8_t toByte(float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

// px is four bytes: red, green, blue, alpha. The alpha inside c is ignored, so callers must work
// it into the alpha argument, as paint does through fillAlpha.
void putPixel(std::uint8_t* px, const Rgba& c, float alpha)
{
    // Straight alpha over what is there (the canvas starts transparent).
    float a = std::clamp(alpha, 0.0f, 1.0f);
    if (a <= 0) return;
    // An empty pixel has no colour worth mixing in, so it takes the new one unchanged along with
    // its alpha.
    if (a >= 1 || px[3] == 0) {
        px[0] = toByte(c.r);
        px[1] = toByte(c.g);
        px[2] = toByte(c.b);
        px[3] = toByte(a);
        return;
    }
    float da = px[3] / 255.0f;
    // Half coverage over a half-covered pixel gives about 0.75. Dividing by this below returns the
    // colours to straight alpha.
    float outA = a + da * (1 - a);
    auto ch = [&](int i, float v) {
        float d = px[i] / 255.0f;
        px[i] = toByte((v * a + d * da * (1 - a)) / outA);
    };
    ch(0, c.r);
    ch(1, c.g);
    ch(2, c.b);
    px[3] = toByte(outA);
}

Rgba surface(const Look& look, double x, double y, double top, double bottom, double ppp)
{
    // 0 at the top of the body and 1 at its bottom; with no extent at all it settles on the middle
    // of the gradient.
    double t = bottom > top ? std::clamp((y - top) / (bottom - top), 0.0, 1.0) : 0.5;
    const Rgba& c = look.color;
    Rgba white{1, 1, 1, 1}, black{0, 0, 0, 1};
    switch (look.style) {
    case Style::Flat:
        return c;
    case Style::Sky:
        return mix(c, look.hasColor2 ? look.color2 : mix(c, white, 0.6f), static_cast<float>(t));
    case Style::Stripes: {
        Rgba base = mix(mix(c, white, 0.2f), mix(c, black, 0.12f), static_cast<float>(t));
        double period = 14 * ppp;
        // x + y is constant along a diagonal, which makes slanted stripes. Half of each 14-point
        // period gets the second colour, or white if none was given.
        bool stripe = std::fmod(x + y + 1e6, period) < period / 2;
        return stripe ? mix(base, look.hasColor2 ? look.color2 : white, 0.3f) : base;
    }
    case Style::Dots: {
        Rgba base = mix(mix(c, white, 0.2f), mix(c, black, 0.12f), static_cast<float>(t));
        double period = 18 * ppp;
        // Position relative to the middle of a grid cell. At 2 pixels per point a cell is 36
        // pixels wide and the dot radius is 7.92.
        double fx = std::fmod(x + 1e6, period) - period / 2, fy = std::fmod(y + 1e6, period) - period / 2;
        bool dot = fx * fx + fy * fy < (period * 0.22) * (period * 0.22);
        return dot ? mix(base, look.hasColor2 ? look.color2 : white, 0.35f) : base;
    }
    case Style::Grad:
    default:
        return mix(mix(c, white, 0.28f), mix(c, black, 0.18f), static_cast<float>(t));
    }
}

} // namespace

// Rounds halves away from zero and never goes below one pixel: 33 points at 0.5 pixels per point
// give 17.
void ShapePainter::pixelSize(const Look& look, double pixelsPerPoint, int& width, int& height)
{
    width = std::max(1, static_cast<int>(std::lround(look.width * pixelsPerPoint)));
    height = std::max(1, static_cast<int>(std::lround(look.height * pixelsPerPoint)));
}

// labels may be null, in which case the picture is painted without text. All sizes taken from the
// Look are scaled by ppp, so the proportions hold at each resolution apart from the pixel
// minimums.
Bitmap ShapePainter::paint(const Look& look, double ppp, const LabelPainter* labels)
{
    int w, h;
    pixelSize(look, ppp, w, h);
    Bitmap out(w, h);
    Layout L = layoutFor(look, w, h, ppp);
    const Rgba& c = look.color;
    float fillAlpha = look.alpha * c.a;

    if (L.soft) {
        double cx = w / 2.0, cy = h / 2.0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Scaled so that the middle of each side is at 1 and the corners near 1.41. The
                // result is an ellipse that fills a picture of any proportions.
                double nx = (x + 0.5 - cx) / (w / 2.0), ny = (y + 0.5 - cy) / (h / 2.0);
                float r = static_cast<float>(std::sqrt(nx * nx + ny * ny));
                float a = 0;
                // Halfway out the strength is about 0.33 and at the edge it is 0. Beyond the edge
                // nothing is drawn, so the negative mix amount there has no effect.
                if (look.shape == Shape::Soft) a = std::pow(std::clamp(1 - r, 0.0f, 1.0f), 1.6f);
                else if (look.shape == Shape::Shadow) a = 0.55f * (1 - smoothstep(0.55f, 1.0f, r));
                else a = smoothstep(0.5f, 0.7f, r);  // spotlight: clear middle, dark outside
                putPixel(out.row(y) + x * 4, look.shape == Shape::Soft ? mix(c, Rgba{1, 1, 1, 1}, 0.5f * (1 - r)) : c,
                         a * fillAlpha);
            }
        return out;
    }

    // Vertical extent of the body, for the gradient.
    double top = h, bottom = 0;
    for (int y = 0; y < h; ++y) {
        bool any = false;
        for (int x = 0; x < w && !any; x += std::max(1, w / 24))
            if (L.body.distance(x + 0.5, y + 0.5) < 0) any = true;
        if (any) {
            top = std::min(top, y + 0.0);
            bottom = std::max(bottom, y + 1.0);
        }
    }
    // No sampled point was inside the body, so the gradient covers the whole height instead.
    if (top >= bottom) {
        top = 0;
        bottom = h;
    }

    // Very dark colours get a lighter rim, because a darker one would hardly show.
    Rgba rim = luminance(c) < 0.18f ? mix(c, Rgba{1, 1, 1, 1}, 0.35f) : mix(c, Rgba{0, 0, 0, 1}, 0.38f);
    bool withRim = look.border && look.shape != Shape::Blank;
    Rgba detailColor = look.hasColor2 ? look.color2
                       : look.shape == Shape::Close ? Rgba{1, 1, 1, 1}
                       : look.shape == Shape::Tree  ? Rgba{0.45f, 0.28f, 0.12f, 1}
                                                    : mix(c, Rgba{0, 0, 0, 1}, 0.55f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double px = x + 0.5, py = y + 0.5;
            double d = L.body.distance(px, py);
            // A pixel centre on the edge counts as half covered, one half a pixel inside as full
            // and one half a pixel outside as empty.
            float coverage = static_cast<float>(std::clamp(0.5 - d, 0.0, 1.0));
            std::uint8_t* p = out.row(y) + x * 4;
            if (coverage > 0) {
                Rgba s = surface(look, px, py, top, bottom, ppp);
                // With a rim 3 pixels wide the rim colour is full down to 2.5 pixels inside the
                // edge and gone at 3.5. Distances near a cut behave the same way, so holes get a
                // rim too.
                if (withRim) s = mix(s, rim, static_cast<float>(std::clamp(d + L.rimWidth + 0.5, 0.0, 1.0)));
                putPixel(p, s, coverage * fillAlpha);
            }
            if (!L.detail.empty()) {
                double dd = L.detail.distance(px, py);
                float dc = static_cast<float>(std::clamp(0.5 - dd, 0.0, 1.0));
                // Detail is not clipped to the body, which the balloon's string and the tree's
                // trunk need. Its opacity is at least 0.9, so it stays readable on a faint
                // picture.
                if (dc > 0) putPixel(p, detailColor, dc * std::max(fillAlpha, 0.9f));
            }
        }

    if (labels && !look.label.empty() && L.labelBox.width() > 2) {
        Rgba textColor, outline;
        // For a sky with two colours the average stands in for what is behind the text.
        Rgba under = look.style == Style::Sky && look.hasColor2 ? mix(c, look.color2, 0.5f) : c;
        if (look.hasLabelColor) {
            textColor = look.labelColor;
            outline = luminance(textColor) > 0.5f ? Rgba{0.1f, 0.1f, 0.12f, 0.9f} : Rgba{1, 1, 1, 0.9f};
        } else if (luminance(under) > 0.62f && fillAlpha > 0.5f) {
            textColor = {0.12f, 0.12f, 0.14f, 1};
            outline = {1, 1, 1, 0.85f};
        } else {
            textColor = {1, 1, 1, 1};
            // Under a very dark fill the outline is mixed from a grey instead, so it does not end
            // up almost black.
            outline = mix(luminance(under) < 0.15f ? Rgba{0.25f, 0.25f, 0.3f, 1} : under, Rgba{0, 0, 0, 1}, 0.62f);
            outline.a = 0.95f;
        }
        double maxSize = (look.labelMax > 0 ? look.labelMax : 30.0) * ppp;
        Box box = L.labelBox;
        if (look.labelPlace != LabelPlace::Shape) {
            // A box just the label's size, kept in from the sides (a phone
            // crops a background's sides) and close to the top or bottom,
            // clear of the buttons that sit in a screen's corners.
            maxSize = (look.labelMax > 0 ? look.labelMax : 10.0) * ppp;
            // The box is taller than the largest text: 10 points at 2 pixels per point is 20
            // pixels, and 20 / 0.78 rounds up to 26.
            double bh = std::ceil(maxSize / 0.78);
            // At most two fifths of the picture's width, however long the label is.
            double bw = std::min(labels->measure(look.label, maxSize) + 2 * ppp, w * 0.4);
            double mx = w * 0.09, my = h * 0.015;
            bool left = look.labelPlace == LabelPlace::TopLeft || look.labelPlace == LabelPlace::BottomLeft;
            bool topSide = look.labelPlace == LabelPlace::TopLeft || look.labelPlace == LabelPlace::TopRight;
            box.x0 = left ? mx : w - mx - bw;
            box.y0 = topSide ? my : h - my - bh;
            box.x1 = box.x0 + bw;
            box.y1 = box.y0 + bh;
        }
        // Painted last, so the text lies over both body and detail.
        labels->paint(out, look.label, box, textColor, outline, maxSize);
    }
    return out;
}

} // namespace assetgen
