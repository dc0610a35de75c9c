#pragma once
// The CPU renderer: draws into an RGBA8 canvas of its own (a frame) or into
// a texture (a render target). Pixels are premultiplied RGBA8, rows top to
// bottom, the same layout as Texture2D, so a frame can be written as PNG or
// turned into a texture without conversion.
//
// Design points map to pixels as pixel = (p - visibleOrigin) * scale with y
// flipped (the frame's row 0 is its top). For a frame the scale and origin
// are the director's; a texture target maps point (0, 0) to its lower-left
// corner at the texture's own scale (pixels per point).
//
// Rasterization follows one rule everywhere: a pixel belongs to a shape
// when its centre lies inside (left and top edges in, right and bottom
// edges out), so shapes that share an edge neither overlap nor leave gaps
// (Raster.h). The span loops run at the best instruction-set level of the
// processor (RenderIsa.h) and give the same pixels at every level.

#include "engine/base/RefPtr.h"
#include "engine/render/Raster.h"
#include "engine/render/DesignMapping.h"
#include "engine/render/Renderer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class Node;
class Texture2D;

class SoftwareRenderer final : public Renderer {
public:
    // A frame canvas of width x height pixels (cleared to transparent black),
    // mapped 1:1 from design points until told otherwise.
    SoftwareRenderer(int width, int height);
    // Draws into `target`'s pixels; the texture is retained.
    explicit SoftwareRenderer(Texture2D* target);
    ~SoftwareRenderer() override;
    SoftwareRenderer(const SoftwareRenderer&) = delete;
    SoftwareRenderer& operator=(const SoftwareRenderer&) = delete;

    // False when the size was refused (not positive or above
    // MAX_TEXTURE_SIDE); such a renderer draws nothing.
    bool isValid() const { return _width > 0 && _height > 0; }
    int getWidth() const { return _width; }
    int getHeight() const { return _height; }
    // Frame canvases only: a new size, contents cleared.
    bool resize(int width, int height);

    // pixel.x = (p.x - origin.x) * scaleX, pixel.y = height - (p.y - origin.y) * scaleY
    void setDesignMapping(float scaleX, float scaleY, const Vec2& visibleOrigin);
    // The running director's scale and visible origin.
    void useDirectorMapping();
    Vec2 pointToPixel(const Vec2& p) const;

    // Clears to `background`, then draws `root` and its subtree from the top
    // of the tree (its own transform only), resetting clips and masks first.
    void drawTree(Node* root, Color4F background = Color4F(0, 0, 0, 1));
    // Frame canvases: drawTree() draws its frame in this many horizontal
    // bands at once, one thread each (1, the default: on the caller's
    // thread alone). The frame is the same bytes for every count.
    void setThreads(int threads);
    int getThreads() const { return _threads; }

    // Premultiplied RGBA8, rows top to bottom, getWidth() * 4 bytes a row.
    const std::uint8_t* getPixels() const;
    // One premultiplied pixel as 0xRRGGBBAA (as Texture2D::pixelAt); 0 outside.
    std::uint32_t pixelAt(int x, int y) const;
    Color4B colorAt(int x, int y) const;
    // The canvas as straight (not premultiplied) RGBA8, rows top to bottom;
    // `opaque` forces alpha to 255, which is what a display shows.
    std::vector<std::uint8_t> toStraightRGBA(bool opaque) const;
    bool saveToPNG(const std::string& path, bool opaque) const;

    // Renderer
    void drawQuad(const Texture2D& texture, const Quad& quad, Color4B color, BlendFunc blend) override;
    void drawPolygon(const Vec2* points, int count, Color4F fill, BlendFunc blend) override;
    void setColorMask(ColorMask mask) override;
    ColorMask getColorMask() const override { return _colorMask; }
    void pushClipRect(const Rect& worldRect) override;
    void popClipRect() override;
    void beginMask(float alphaThreshold) override;
    void endMask(bool inverted) override;
    void popMask() override;
    void clear(Color4F color) override;
    float pixelsPerPoint() const override;

    // Pixel rectangle, half-open: [x0, x1) x [y0, y1).
    using PixelRect = engine::PixelRect;

private:
    struct Command;  // one recorded call of a banded frame

    // One band of a frame: draws into `canvas` (owned elsewhere), rows
    // [y0, y1) only.
    SoftwareRenderer(std::uint8_t* canvas, int width, int height, int y0, int y1);
    void resetState();
    // Misuse is logged once a frame: by the first band only.
    bool speaks() const { return !_borrowed || _bandY0 == 0; }
    void replay(const std::vector<Command>& commands, const std::vector<Vec2>& points);
    void drawBanded(Node* root, Color4F background);

    struct MaskLayer {
        std::vector<std::uint8_t> bits;  // one byte a pixel of the rows drawn, 0 or 1
        PixelRect bounds;                // nothing set outside
    };
    // A band's masks hold its own rows only.
    int maskRows() const { return _borrowed ? _bandY1 - _bandY0 : _height; }
    std::size_t maskIndex(int x, int y) const
    {
        return std::size_t(y - (_borrowed ? _bandY0 : 0)) * std::size_t(_width) + std::size_t(x);
    }

    std::uint8_t* pixels();
    PixelRect currentClip() const;
    void touched();
    bool checkTexture(const Texture2D& texture);
    MaskLayer* activeMask();
    MaskLayer takeMaskBuffer();
    void recordCoverage(const Span& span);

    int _width = 0, _height = 0;
    std::vector<std::uint8_t> _canvas;  // frame mode
    RefPtr<Texture2D> _target;          // texture mode
    std::uint8_t* _borrowed = nullptr;  // band mode
    int _bandY0 = 0, _bandY1 = 0;       // band mode: the rows it may draw

    int _threads = 1;
    bool _recording = false;
    std::vector<Command> _commands;
    std::vector<Vec2> _recordedPoints;
    std::vector<std::unique_ptr<SoftwareRenderer>> _bands;

    DesignMapping _mapping;

    ColorMask _colorMask;
    std::vector<PixelRect> _clips;
    std::vector<MaskLayer> _masks;       // active masks, each the AND of all before it
    std::vector<MaskLayer> _spareMasks;  // buffers kept for reuse
    // The stencil being recorded between beginMask() and endMask().
    struct StencilRecording {
        MaskLayer mask;  // coverage so far
        int depth = 0;   // clipping nodes inside the stencil add to it
        float threshold = 1;
    };
    StencilRecording _stencil;

    const Texture2D* _lastRefused = nullptr;
    std::vector<std::uint32_t> _row;  // scratch: one row of source pixels
    std::vector<Span> _spans;         // scratch: the spans of one shape
    std::vector<std::uint32_t> _scratch;  // scratch: one texel row, blended
};

} // namespace engine
