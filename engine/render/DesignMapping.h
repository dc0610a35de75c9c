#pragma once
// How a renderer maps design points to its target's pixels: a scale per
// axis and the visible origin; points grow upward, pixel rows downward.
// Shared by the software and the GL ES renderers so that both put every
// point on the same pixel.

#include "engine/base/Geometry.h"

namespace engine {

struct DesignMapping {
    float scaleX = 1, scaleY = 1;
    Vec2 origin;

    // Takes the mapping; a scale that is not positive is refused with a log
    // line naming `who` and leaves the mapping as it was.
    void set(const char* who, float x, float y, const Vec2& visibleOrigin);
    // The director's mapping of design points to the frame.
    void setFromDirector(const char* who);
    // `p` in design points on a target `height` pixels tall.
    Vec2 pointToPixel(const Vec2& p, int height) const
    {
        return Vec2((p.x - origin.x) * scaleX, float(height) - (p.y - origin.y) * scaleY);
    }
    float pixelsPerPoint() const { return (scaleX + scaleY) * 0.5f; }
};

} // namespace engine
