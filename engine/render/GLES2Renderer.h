#pragma once
// The GL ES 2 renderer: the same calls and the same pixels as the software
// renderer (within a unit of rounding), drawn by the current GLES2Device.
//
// Targets: a window's framebuffer (framebuffer 0, with a stencil buffer;
// its GL rows run bottom up), an offscreen frame of its own (a framebuffer
// object with colour and stencil, read back with readPixels), or a
// Texture2D (a framebuffer object on the texture's device copy; flush()
// reads the result back into the texture's pixels, which stay the source
// of truth when the context is lost).
//
// Design points map to pixels as in the software renderer: pixel =
// (p - visibleOrigin) * scale with y flipped, a texture target mapping
// point (0, 0) to its lower-left corner at the texture's own scale.
//
// Consecutive quads and polygons that share a texture (polygons need none)
// and a blend pair go out as one draw call; any change of state (blend,
// clip, mask, colour mask, target, a clear) sends what is pending first.
// Clip rectangles are the scissor; alpha masks live in the stencil buffer,
// one bit per nested mask (eight at most), a mask drawn with a threshold
// discarding the fragments at or under it.

#include "engine/base/RefPtr.h"
#include "engine/render/GLES2Device.h"
#include "engine/render/DesignMapping.h"
#include "engine/render/Renderer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class Node;
class Texture2D;

class GLES2Renderer final : public Renderer {
public:
    enum class Target { Window, Offscreen };

    // A frame of width x height pixels: the window's framebuffer or an
    // offscreen one of its own.
    GLES2Renderer(int width, int height, Target target);
    // Draws into `target` (retained); the drawing keeps what is there.
    explicit GLES2Renderer(Texture2D* target);
    ~GLES2Renderer() override;
    GLES2Renderer(const GLES2Renderer&) = delete;
    GLES2Renderer& operator=(const GLES2Renderer&) = delete;

    // A render texture's renderer: a GL ES 2 one while a device is current,
    // a software one otherwise (install with setTextureRendererMaker).
    static std::unique_ptr<Renderer> makeTextureRenderer(Texture2D* target);

    // False when the size was refused (not positive, above
    // MAX_TEXTURE_SIDE) or there was no target texture.
    bool isValid() const { return _width > 0 && _height > 0; }
    int getWidth() const { return _width; }
    int getHeight() const { return _height; }
    // Frame targets only: a new size.
    bool resize(int width, int height);

    void setDesignMapping(float scaleX, float scaleY, const Vec2& visibleOrigin);
    void useDirectorMapping();
    Vec2 pointToPixel(const Vec2& p) const;

    // Clears to `background`, then draws `root` and its subtree from the top
    // of the tree, resetting clips and masks first, and sends every draw.
    void drawTree(Node* root, Color4F background = Color4F(0, 0, 0, 1));

    // The target's pixels, premultiplied RGBA8, rows top to bottom (pending
    // draws sent first); empty when nothing can be read.
    std::vector<std::uint8_t> readPixels();
    // The frame as a PNG; `opaque` writes alpha 255 (what a display shows).
    bool saveToPNG(const std::string& path, bool opaque);

    // Off: every quad is its own draw call (for measuring what batching
    // saves).
    void setBatching(bool on) { _batching = on; }
    // Draw calls this renderer sent since it was made.
    std::uint64_t drawCalls() const { return _drawCalls; }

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
    void flush() override;

    // The device calls this when another renderer takes the context over.
    void sendPendingDraws();

    struct PixelRect {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        bool empty() const { return x1 <= x0 || y1 <= y0; }
    };

private:
    struct MaskLayer {
        unsigned bit = 0;  // 0: past the stencil's depth, clips nothing
        bool inverted = false;
    };

    // The device to draw with, this renderer's target bound and state set
    // on it; null when there is none or the target cannot be made.
    GLES2Device* begin();
    bool ensureTarget(GLES2Device& device);
    void releaseTargetNames();
    void dropTargetNames();
    void applyState(GLES2Device& device);
    void applyScissor();
    void applyStencil();
    void applyColorMask();
    // Pending draws go out before a state change.
    void stateChanging();
    void addTriangles(const GLES2Vertex* v, std::size_t n, const Texture2D* texture, unsigned name, BlendFunc blend);
    bool checkTexture(const Texture2D& texture);
    PixelRect currentClip() const;
    void readBack(std::uint8_t* out);

    int _width = 0, _height = 0;
    Target _kind = Target::Offscreen;
    RefPtr<Texture2D> _target;
    bool _texture = false;  // drawing into _target

    DesignMapping _mapping;

    ColorMask _colorMask;
    std::vector<PixelRect> _clips;
    std::vector<MaskLayer> _masks;
    int _definingDepth = 0;
    unsigned _definingBit = 0;
    float _threshold = 1;

    // GL objects of the target, made on device _deviceSerial.
    std::uint64_t _deviceSerial = 0;
    unsigned _framebuffer = 0, _colorTexture = 0, _stencil = 0;
    int _framebufferW = 0, _framebufferH = 0;
    bool _dirty = true;      // state changed since it was last set on the context
    bool _gpuAhead = false;  // texture target: drawn since the last read-back

    std::vector<GLES2Vertex> _batch;
    const Texture2D* _batchTexture = nullptr;
    unsigned _batchName = 0;
    BlendFunc _batchBlend;
    BlendFunc _appliedBlend;
    bool _batching = true;
    std::uint64_t _drawCalls = 0;

    const Texture2D* _lastRefused = nullptr;
    bool _warnedNoDevice = false;
};

} // namespace engine
