// How a draw runs: a quad becomes two triangles whose corners carry the
// texel coordinates, the texel rectangle sampling stays in, the modulation
// colour and the sampling kind (an exact copy when texels land 1:1, the
// same test the software renderer makes); triangles collect in a batch
// until the texture, the blend pair or any other state changes. Convex
// polygons become fans; other polygons are cut into one-pixel rows with the
// non-zero winding rule on the CPU, so their coverage is the software
// renderer's to the pixel.

#include "engine/render/GLES2Renderer.h"

#include "engine/base/Log.h"
#include "engine/nodes/Image.h"
#include "engine/nodes/Node.h"
#include "engine/nodes/Texture2D.h"
#include "engine/render/TextureRenderers.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine {

namespace {

// Room for 4096 quads. It must stay a multiple of 3, because drawPolygon() cuts long triangle
// lists at this length and would otherwise split a triangle.
constexpr std::size_t MAX_BATCH_VERTICES = 6 * 4096;
constexpr unsigned MAX_MASKS = 8;  // stencil bits

using PixelRect = GLES2Renderer::PixelRect;

// Rectangles that do not overlap give crossed sides, not a zero rectangle: x from 0 to 4 and x
// from 6 to 9 give x0 = 6, x1 = 4. Test empty() before using the result.
PixelRect intersect(const PixelRect& a, const PixelRect& b)
{
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

// First pixel whose centre is at or past `edge`, within [lo, hi].
int centreAtOrAfter(double edge, int lo, int hi)
{
    // A centre exactly on the edge counts: 2.5 gives pixel 2, 2.6 gives pixel 3. Using this for
    // both ends of a span makes it half-open, so shapes that share an edge do not share pixels.
    double v = std::ceil(edge - 0.5);
    // Written as a negated test so that NaN also ends up at `lo`; past both tests the value is in
    // range for int.
    if (!(v > lo)) return lo;
    if (v > hi) return hi;
    return int(v);
}

std::uint8_t unitToByte(float v)
{
    // The negated test sends NaN to 0 as well. In between, values round to nearest: 0.5 becomes
    // 128.
    if (!(v > 0)) return 0;
    if (v >= 1) return 255;
    return std::uint8_t(std::lround(v * 255.0f));
}

GLenum glFactor(BlendFactor f)
{
    switch (f) {
    case BlendFactor::Zero: return GL_ZERO;
    case BlendFactor::One: return GL_ONE;
    case BlendFactor::SrcAlpha: return GL_SRC_ALPHA;
    case BlendFactor::OneMinusSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case BlendFactor::DstAlpha: return GL_DST_ALPHA;
    case BlendFactor::OneMinusDstAlpha: return GL_ONE_MINUS_DST_ALPHA;
    }
    return GL_ONE;
}

// The sign is ignored, so a mirrored axis (-1 texel per pixel) still counts as one texel per
// pixel.
bool nearUnit(double v) { return std::fabs(std::fabs(v) - 1.0) < 1e-3; }
bool nearZero(double v) { return std::fabs(v) < 1e-3; }

struct PixelPoint {
    double x, y;
};

// Convex and simple: every turn the same way, one full turn in all.
bool isConvex(const std::vector<PixelPoint>& p)
{
    const std::size_t n = p.size();
    double turning = 0;
    int sign = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const PixelPoint& a = p[i];
        const PixelPoint& b = p[(i + 1) % n];
        const PixelPoint& c = p[(i + 2) % n];
        double e1x = b.x - a.x, e1y = b.y - a.y, e2x = c.x - b.x, e2y = c.y - b.y;
        double cross = e1x * e2y - e1y * e2x, dot = e1x * e2x + e1y * e2y;
        // Turns within 1e-9 of straight set no direction, so extra points along an edge do not
        // spoil convexity.
        if (cross > 1e-9) {
            if (sign < 0) return false;
            sign = 1;
        } else if (cross < -1e-9) {
            if (sign > 0) return false;
            sign = -1;
        }
        // After a zero-length edge there is no direction to turn from, so that angle is left out
        // of the sum.
        if (e1x != 0 || e1y != 0) turning += std::atan2(cross, dot);
    }
    // Turning one way is not enough: a five-pointed star drawn in one stroke does so too, but adds
    // up to two full turns and is rejected here.
    return std::fabs(std::fabs(turning) - 2 * M_PI) < 0.1;
}

// Rows of a polygon under the non-zero winding rule: fn(y, x0, x1) for the
// pixels whose centres lie inside, within `clip`.
template <typename Fn>
void forEachWindingSpan(const std::vector<PixelPoint>& p, const PixelRect& clip, Fn&& fn)
{
    // Reads the first point unasked, so the polygon must not be empty; drawPolygon() has already
    // required three points.
    double minY = p[0].y, maxY = p[0].y;
    for (const PixelPoint& q : p) {
        minY = std::min(minY, q.y);
        maxY = std::max(maxY, q.y);
    }
    const int rowFirst = centreAtOrAfter(minY, clip.y0, clip.y1), rowEnd = centreAtOrAfter(maxY, clip.y0, clip.y1);
    std::vector<std::pair<double, int>> hits;
    for (int y = rowFirst; y < rowEnd; ++y) {
        const double yc = y + 0.5;
        hits.clear();
        for (std::size_t i = 0; i < p.size(); ++i) {
            const PixelPoint& a = p[i];
            const PixelPoint& b = p[(i + 1) % p.size()];
            // Each edge owns its upper end but not its lower one, so a corner lying exactly on the
            // row's centre line is not counted twice by the edges passing through it. A horizontal
            // edge gives 0, which also keeps the division below from dividing by zero.
            int dir = (a.y <= yc && yc < b.y) ? 1 : (b.y <= yc && yc < a.y) ? -1 : 0;
            if (dir) hits.emplace_back(a.x + (yc - a.y) * (b.x - a.x) / (b.y - a.y), dir);
        }
        std::sort(hits.begin(), hits.end(), [](const auto& l, const auto& r) { return l.first < r.first; });
        int winding = 0;
        // The sum of directions up to crossing k tells whether the stretch to the next crossing is
        // inside. Two overlapping loops wound the same way give 1, 2, 1, 0, so the overlap is
        // filled too. Neighbouring stretches round their shared crossing alike, so no pixel of the
        // row comes out twice.
        for (std::size_t k = 0; k + 1 < hits.size(); ++k) {
            winding += hits[k].second;
            if (winding == 0) continue;
            int x0 = centreAtOrAfter(hits[k].first, clip.x0, clip.x1);
            int x1 = centreAtOrAfter(hits[k + 1].first, clip.x0, clip.x1);
            if (x0 < x1) fn(y, x0, x1);
        }
    }
}

GLES2Vertex solidVertex(double x, double y, std::uint32_t rgba)
{
    GLES2Vertex v{};
    v.x = float(x);
    v.y = float(y);
    // The packed value was itself copied from four bytes in r, g, b, a order, so a byte copy
    // restores that order on any endianness.
    std::memcpy(v.color, &rgba, 4);
    v.mode = GLES2Device::SOLID;
    return v;
}

} // namespace

// Construction -------------------------------------------------------------------

GLES2Renderer::GLES2Renderer(int width, int height, Target target) : _kind(target) { resize(width, height); }

// A refused target is logged and not taken; makeTextureRenderer() then finds out through
// isValid().
GLES2Renderer::GLES2Renderer(Texture2D* target) : _texture(true)
{
    if (!target) {
        log("GLES2Renderer: no target texture");
        return;
    }
    int w = target->getPixelsWide(), h = target->getPixelsHigh();
    // The buffer must be tightly packed RGBA, since flush() reads width * height * 4 bytes back
    // into it. A 16x8 texture has to hold exactly 512.
    if (w <= 0 || h <= 0 || w > MAX_TEXTURE_SIDE || h > MAX_TEXTURE_SIDE ||
        target->getPixels().size() != std::size_t(w) * std::size_t(h) * 4) {
        log("GLES2Renderer: target texture of %dx%d refused", w, h);
        return;
    }
    _target = target;
    _width = w;
    _height = h;
    float scale = target->getScale() > 0 ? target->getScale() : 1.0f;
    _mapping.scaleX = _mapping.scaleY = scale;
}

GLES2Renderer::~GLES2Renderer()
{
    // begin() handed this pointer to the device through claim(), so the device is told to forget
    // it before the object goes.
    if (GLES2Device* device = GLES2Device::current()) device->forget(this);
    releaseTargetNames();
}

// GL names mean something only in the context that made them. They are deleted only while that
// same device is current and not abandoned; in another context the same numbers could belong to
// other objects, so otherwise they are just forgotten.
void GLES2Renderer::releaseTargetNames()
{
    GLES2Device* device = GLES2Device::current();
    if (device && device->serial() == _deviceSerial && !device->isAbandoned()) {
        if (_framebuffer) glDeleteFramebuffers(1, &_framebuffer);
        if (_stencil) glDeleteRenderbuffers(1, &_stencil);
        // For a texture target this name came from the device's textureFor(), so it is not this
        // renderer's to delete.
        if (_colorTexture && !_texture) glDeleteTextures(1, &_colorTexture);
    }
    dropTargetNames();
    _deviceSerial = 0;
}

std::unique_ptr<Renderer> GLES2Renderer::makeTextureRenderer(Texture2D* target)
{
    // With no device current, the target is still served, by the software renderer.
    if (!GLES2Device::current()) return makeSoftwareTextureRenderer(target);
    auto renderer = std::make_unique<GLES2Renderer>(target);
    if (!renderer->isValid()) return nullptr;
    return renderer;
}

bool GLES2Renderer::resize(int width, int height)
{
    if (_texture) {
        log("GLES2Renderer::resize: a texture target keeps its size");
        return false;
    }
    // Triangles already batched belong to the old size, so they go out before the size, clips and
    // masks are reset.
    sendPendingDraws();
    _clips.clear();
    _masks.clear();
    _definingDepth = 0;
    if (width <= 0 || height <= 0 || width > MAX_TEXTURE_SIDE || height > MAX_TEXTURE_SIDE) {
        log("GLES2Renderer: frame of %dx%d refused (largest side allowed: %d)", width, height, MAX_TEXTURE_SIDE);
        _width = _height = 0;
        return false;
    }
    _width = width;
    _height = height;
    releaseTargetNames();  // made again at the new size
    return true;
}

void GLES2Renderer::setDesignMapping(float scaleX, float scaleY, const Vec2& visibleOrigin)
{
    _mapping.set("GLES2Renderer", scaleX, scaleY, visibleOrigin);
}

void GLES2Renderer::useDirectorMapping() { _mapping.setFromDirector("GLES2Renderer"); }

Vec2 GLES2Renderer::pointToPixel(const Vec2& p) const { return _mapping.pointToPixel(p, _height); }

float GLES2Renderer::pixelsPerPoint() const { return _mapping.pixelsPerPoint(); }

// The context ----------------------------------------------------------------------

GLES2Device* GLES2Renderer::begin()
{
    // Clearing, drawing, mask making, flushing and reading back enter GL through here. On null
    // they return without a GL call of their own.
    if (!isValid()) return nullptr;
    GLES2Device* device = GLES2Device::current();
    if (!device || device->isAbandoned()) {
        if (!_warnedNoDevice) log("GLES2Renderer: no GL ES device; nothing drawn");
        _warnedNoDevice = true;
        return nullptr;
    }
    bool fresh = false;
    if (device->serial() != _deviceSerial) {
        // A new context (or a new size): the old names went with the old one.
        dropTargetNames();
        _batch.clear();
        _deviceSerial = device->serial();
        fresh = true;
    }
    bool claimed = device->claim(this);
    // Target and state are set again only for a new context, a claim() that reports true, or a
    // state change noted in _dirty. A run of draws with none of these skips the GL calls.
    if (fresh || claimed || _dirty) {
        if (!ensureTarget(*device)) return nullptr;
        applyState(*device);
        _dirty = false;
    }
    return device;
}

// Makes no GL calls, so it also works when the old context is gone. The zero size makes
// ensureTarget() allocate the stencil storage again.
void GLES2Renderer::dropTargetNames()
{
    _framebuffer = _colorTexture = _stencil = 0;
    _framebufferW = _framebufferH = 0;
}

bool GLES2Renderer::ensureTarget(GLES2Device& device)
{
    // The window's framebuffer comes with the context, so it is only bound, with nothing to build.
    if (_kind == Target::Window && !_texture) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return true;
    }
    // While _gpuAhead is set, the device copy holds drawing that the CPU pixels lack. The kept
    // name is then used without asking textureFor(), whose upload could overwrite that drawing.
    unsigned color = _colorTexture;
    if (_texture) {
        // The texture's device copy, uploaded first if its pixels are newer,
        // so drawing keeps what is there.
        if (!_gpuAhead) color = device.textureFor(*_target);
        if (!color) return false;
    }
    // Same texture and size: binding is enough. The stencil is not cleared on this path, so masks
    // already made survive a switch to another target and back.
    if (_framebuffer && color == _colorTexture && _framebufferW == _width && _framebufferH == _height) {
        glBindFramebuffer(GL_FRAMEBUFFER, _framebuffer);
        return true;
    }
    if (!_framebuffer) glGenFramebuffers(1, &_framebuffer);
    if (!_stencil) glGenRenderbuffers(1, &_stencil);
    if (!_texture) {
        if (!color) glGenTextures(1, &color);
        glBindTexture(GL_TEXTURE_2D, color);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, _width, _height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    // A changed colour texture alone keeps the stencil storage; only a changed size allocates it
    // again.
    if (_framebufferW != _width || _framebufferH != _height) {
        glBindRenderbuffer(GL_RENDERBUFFER, _stencil);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_STENCIL_INDEX8, _width, _height);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, _framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, _stencil);
    _colorTexture = color;
    _framebufferW = _width;
    _framebufferH = _height;
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        log("GLES2Renderer: framebuffer of %dx%d incomplete (0x%x); nothing drawn", _width, _height, status);
        return false;
    }
    // glClear obeys both the stencil write mask and the scissor, so both are opened to zero the
    // whole new buffer. applyState(), which begin() runs next, sets them back.
    glClearStencil(0);
    glStencilMask(0xFF);
    glDisable(GL_SCISSOR_TEST);
    glClear(GL_STENCIL_BUFFER_BIT);
    return true;
}

void GLES2Renderer::applyState(GLES2Device& device)
{
    glViewport(0, 0, _width, _height);
    device.setTargetMapping(_width, _height, _kind == Target::Window && !_texture);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DITHER);
    glEnable(GL_BLEND);
    // Restores the blend last sent, not the batch's. sendPendingDraws() skips glBlendFunc when the
    // batch matches _appliedBlend, so GL has to agree with that record.
    glBlendFunc(glFactor(_appliedBlend.src), glFactor(_appliedBlend.dst));
    applyScissor();
    applyStencil();
    applyColorMask();
    // The alpha test is wanted only while a mask is being made with a threshold below 1. It is
    // passed on the byte scale, so 0.5 becomes 127.5; in all other cases -1 is passed.
    device.setAlphaThreshold(_definingDepth > 0 && _threshold < 1 ? _threshold * 255.0f : -1.0f);
}

// Looking at the top entry is enough, because pushClipRect() stores each clip already cut by the
// ones outside it.
PixelRect GLES2Renderer::currentClip() const
{
    PixelRect r{0, 0, _width, _height};
    if (!_clips.empty()) r = intersect(r, _clips.back());
    return r;
}

void GLES2Renderer::applyScissor()
{
    PixelRect r = currentClip();
    // Crossed sides are turned into a zero rectangle. The scissor test stays on with no area, so
    // nothing is drawn, and glScissor is not given a negative size, which is an error.
    if (r.empty()) r = PixelRect{};
    glEnable(GL_SCISSOR_TEST);
    int w = std::max(0, r.x1 - r.x0), h = std::max(0, r.y1 - r.y0);
    // Pixel rectangles count rows from the top, the window's framebuffer from the bottom. In a
    // window 100 high, rows 10 to 30 become y = 100 - 10 - 20 = 70. Texture targets keep row 0
    // first and need no flip.
    if (_kind == Target::Window && !_texture)
        glScissor(r.x0, _height - r.y0 - h, w, h);
    else
        glScissor(r.x0, r.y0, w, h);
}

// Each finished mask owns one stencil bit, and a pixel passes when the bit is set, or clear for an
// inverted mask. With a plain mask on bit 1 and an inverted one on bit 2, testMask is 3 and
// testRef is 1. A layer with bit 0 adds nothing to either.
void GLES2Renderer::applyStencil()
{
    unsigned testMask = 0, testRef = 0;
    for (const MaskLayer& m : _masks) {
        testMask |= m.bit;
        if (!m.inverted) testRef |= m.bit;
    }
    if (_definingDepth > 0 && _definingBit) {
        glEnable(GL_STENCIL_TEST);
        // The reference does two jobs. The comparison sees it through testMask, which lacks the
        // bit being made, so only the outer masks decide; GL_REPLACE then writes it through the
        // stencil mask, so only the new bit changes. With bit 1 in place and bit 2 being made, the
        // reference is 3. The new mask thus lies within the outer ones.
        glStencilFunc(testMask ? GL_EQUAL : GL_ALWAYS, GLint(testRef | _definingBit), testMask);
        glStencilMask(_definingBit);
        glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    } else if (testMask) {
        glEnable(GL_STENCIL_TEST);
        glStencilFunc(GL_EQUAL, GLint(testRef), testMask);
        // Ordinary drawing must leave the mask bits as they are.
        glStencilMask(0);
        glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    } else {
        glDisable(GL_STENCIL_TEST);
        glStencilMask(0);
    }
}

void GLES2Renderer::applyColorMask()
{
    // Shapes that make a mask leave marks in the stencil only. The caller's colour mask waits in
    // _colorMask and applies again after endMask().
    if (_definingDepth > 0)
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    else
        glColorMask(_colorMask.r, _colorMask.g, _colorMask.b, _colorMask.a);
}

void GLES2Renderer::sendPendingDraws()
{
    if (_batch.empty()) return;
    GLES2Device* device = GLES2Device::current();
    if (device && device->serial() == _deviceSerial && !device->isAbandoned()) {
        if (!(_appliedBlend == _batchBlend)) {
            glBlendFunc(glFactor(_batchBlend.src), glFactor(_batchBlend.dst));
            _appliedBlend = _batchBlend;
        }
        int w = _batchTexture ? _batchTexture->getPixelsWide() : 1;
        int h = _batchTexture ? _batchTexture->getPixelsHigh() : 1;
        device->drawTriangles(_batch.data(), _batch.size(), _batchName, w, h);
        ++_drawCalls;
        if (_texture && _definingDepth == 0) _gpuAhead = true;
    }
    // The batch is emptied even when nothing could be sent, since its texture name belongs to a
    // context that is no longer usable.
    _batch.clear();
    _batchTexture = nullptr;
    _batchName = 0;
}

// Batched triangles were added under the old state, so they are sent before it changes. GL itself
// gets the new values at the next begin(), which sees _dirty; several changes in a row therefore
// cost one update.
void GLES2Renderer::stateChanging()
{
    sendPendingDraws();
    _dirty = true;
}

void GLES2Renderer::addTriangles(const GLES2Vertex* v, std::size_t n, const Texture2D* texture, unsigned name,
                                 BlendFunc blend)
{
    // Solid triangles carry their own mode and need no texture, so they join any batch with the
    // same blend. Solid, texture A, solid, texture A go out as one draw call; texture A followed
    // by texture B takes two.
    bool joins = !_batch.empty() && _batchBlend == blend && (!texture || !_batchTexture || _batchTexture == texture) &&
                 _batch.size() + n <= MAX_BATCH_VERTICES && _batching;
    if (!joins) sendPendingDraws();
    if (_batch.empty()) _batchBlend = blend;
    // A batch begun with solid triangles takes on the first texture that arrives.
    if (texture && !_batchTexture) {
        _batchTexture = texture;
        _batchName = name;
    }
    _batch.insert(_batch.end(), v, v + n);
    if (!_batching) sendPendingDraws();
}

// Whole-target operations ----------------------------------------------------------

void GLES2Renderer::clear(Color4F color)
{
    GLES2Device* device = begin();
    if (!device) return;
    sendPendingDraws();
    // glClear obeys the scissor and the colour mask, so both are opened to reach the whole target.
    // _dirty has the next begin() put the caller's state back.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // Rounding to bytes first gives the background the same value as a polygon filled with that
    // colour: 0.5 is 128 / 255 in both.
    glClearColor(unitToByte(color.r) / 255.0f, unitToByte(color.g) / 255.0f, unitToByte(color.b) / 255.0f,
                 unitToByte(color.a) / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    _dirty = true;
    if (_texture) _gpuAhead = true;
}

void GLES2Renderer::drawTree(Node* root, Color4F background)
{
    stateChanging();
    // Clips, masks and a colour mask left over from earlier calls must not reach into this tree,
    // so it starts from a clean state.
    _clips.clear();
    while (!_masks.empty()) popMask();
    _definingDepth = 0;
    _colorMask = ColorMask();
    clear(background);
    if (root && isValid()) root->visit(*this, AffineTransform::identity());
    flush();
}

void GLES2Renderer::flush()
{
    if (!begin()) return;
    sendPendingDraws();
    if (!_texture || !_gpuAhead) return;
    // The pixels stay the source: read the drawing back, so a lost context
    // or a CPU reader (hit checks, saving) sees it.
    readBack(_target->getMutableData());
    // markChanged() declares the pixels new, which would make the device copy look outdated. That
    // copy is where they were just read from, so it is marked current afterwards to spare an
    // upload of the same picture.
    _target->markChanged();
    _gpuAhead = false;
    if (GLES2Device* device = GLES2Device::current()) device->markTextureCurrent(*_target);
}

// Expects begin() to have bound the target, and room for width * height * 4 bytes in `out`.
void GLES2Renderer::readBack(std::uint8_t* out)
{
    const std::size_t row = std::size_t(_width) * 4;
    glReadPixels(0, 0, _width, _height, GL_RGBA, GL_UNSIGNED_BYTE, out);
    // The window's rows arrive bottom first, so they are swapped in pairs from the outside in.
    // With a height of 5, rows 0 and 4, then 1 and 3 change places, and row 2 stays.
    if (_kind == Target::Window && !_texture) {
        std::vector<std::uint8_t> line(row);
        for (int y = 0; y < _height / 2; ++y) {
            std::uint8_t* a = out + std::size_t(y) * row;
            std::uint8_t* b = out + std::size_t(_height - 1 - y) * row;
            std::memcpy(line.data(), a, row);
            std::memcpy(a, b, row);
            std::memcpy(b, line.data(), row);
        }
    }
}

std::vector<std::uint8_t> GLES2Renderer::readPixels()
{
    // An empty result means that nothing could be read; saveToPNG() relies on this.
    if (!begin()) return {};
    sendPendingDraws();
    std::vector<std::uint8_t> out(std::size_t(_width) * _height * 4);
    readBack(out.data());
    return out;
}

bool GLES2Renderer::saveToPNG(const std::string& path, bool opaque)
{
    std::vector<std::uint8_t> px = readPixels();
    if (px.empty()) {
        log("GLES2Renderer::saveToPNG: nothing to save to %s", path.c_str());
        return false;
    }
    // What a display shows (premultiplied colour over black), or straight
    // colour for a picture that keeps its transparency.
    for (std::size_t i = 0; i < px.size(); i += 4) {
        std::uint8_t a = px[i + 3];
        if (opaque) {
            px[i + 3] = 255;
        } else if (a == 0) {
            px[i] = px[i + 1] = px[i + 2] = 0;
        } else {
            // Divides the alpha back out, rounded: 64 at alpha 128 gives (64 * 255 + 64) / 128 =
            // 128. Additive blending can leave a colour above its alpha, as 200 at alpha 100,
            // which would give 510 and is held at 255.
            for (int c = 0; c < 3; ++c) px[i + c] = std::uint8_t(std::min(255, (px[i + c] * 255 + a / 2) / a));
        }
    }
    Image image;
    if (!image.initWithRGBA(_width, _height, std::move(px))) return false;
    return image.saveToPNG(path);
}

// Clipping --------------------------------------------------------------------------

void GLES2Renderer::pushClipRect(const Rect& worldRect)
{
    stateChanging();
    Vec2 a = pointToPixel(worldRect.origin);
    Vec2 b = pointToPixel(Vec2(worldRect.getMaxX(), worldRect.getMaxY()));
    PixelRect r;
    // Pixel y may run against world y, so the corners are ordered first. A pixel belongs to the
    // clip when its centre does: an extent from 2.4 to 5.6 keeps pixels 2 to 5. Sides may lie one
    // pixel outside the target until the intersection below cuts them.
    r.x0 = centreAtOrAfter(std::min(a.x, b.x), -1, _width + 1);
    r.x1 = centreAtOrAfter(std::max(a.x, b.x), -1, _width + 1);
    r.y0 = centreAtOrAfter(std::min(a.y, b.y), -1, _height + 1);
    r.y1 = centreAtOrAfter(std::max(a.y, b.y), -1, _height + 1);
    // Ordering the corners would turn a negative size into a real area, so such a rectangle is
    // made empty.
    if (worldRect.size.width < 0 || worldRect.size.height < 0) r = PixelRect{};
    PixelRect outer = _clips.empty() ? PixelRect{0, 0, _width, _height} : _clips.back();
    _clips.push_back(intersect(outer, r));
}

void GLES2Renderer::popClipRect()
{
    if (_clips.empty()) {
        log("GLES2Renderer::popClipRect: no clip to pop");
        return;
    }
    stateChanging();
    _clips.pop_back();
}

void GLES2Renderer::setColorMask(ColorMask mask)
{
    // Ends the batch even when the mask stays the same, so needless calls cost draw calls.
    stateChanging();
    _colorMask = mask;
}

// Masks ---------------------------------------------------------------------------

void GLES2Renderer::beginMask(float alphaThreshold)
{
    if (!isValid()) return;
    if (_definingDepth++ > 0) return;  // a stencil inside a stencil adds to the mask being made
    stateChanging();
    // NaN counts as 1, which means no alpha test.
    _threshold = std::isnan(alphaThreshold) ? 1.0f : alphaThreshold;
    _definingBit = 0;
    // Past the limit the bit stays 0: shapes drawn for this mask are skipped, and endMask() still
    // pushes a layer, so each popMask() keeps its partner.
    if (_masks.size() >= MAX_MASKS) {
        log("GLES2Renderer: more than %u nested masks; the deeper ones do not clip", MAX_MASKS);
        return;
    }
    // The bit follows the nesting depth: with two masks in place the next one gets 1 << 2 = 4.
    _definingBit = 1u << _masks.size();
    if (!begin()) return;
    glDisable(GL_SCISSOR_TEST);
    // An earlier mask at the same depth may have left this bit set, so it is cleared over the
    // whole target. The write mask protects the bits of the outer masks.
    glStencilMask(_definingBit);
    glClearStencil(0);
    glClear(GL_STENCIL_BUFFER_BIT);
    _dirty = true;
}

void GLES2Renderer::endMask(bool inverted)
{
    if (_definingDepth == 0) {
        if (isValid()) log("GLES2Renderer::endMask: no mask begun");
        return;
    }
    // The end of an inner mask only counts down. Its `inverted` is ignored, because its shapes
    // went into the outer mask.
    if (_definingDepth > 1) {
        --_definingDepth;
        return;
    }
    stateChanging();
    _definingDepth = 0;
    _masks.push_back({_definingBit, inverted});
    _definingBit = 0;
}

void GLES2Renderer::popMask()
{
    if (_masks.empty()) {
        if (isValid()) log("GLES2Renderer::popMask: no mask to pop");
        return;
    }
    stateChanging();
    // The bit stays set in the stencil but is no longer tested; beginMask() clears it before using
    // it again.
    _masks.pop_back();
}

// Drawing ---------------------------------------------------------------------------

bool GLES2Renderer::checkTexture(const Texture2D& texture)
{
    const char* problem = textureProblem(texture, _target.get());
    if (!problem) return true;
    // Remembers the last refused texture, so one that is drawn every frame is logged once and not
    // each time.
    if (_lastRefused != &texture) {
        log("GLES2Renderer: texture of %dx%d not drawn: %s", texture.getPixelsWide(), texture.getPixelsHigh(), problem);
        _lastRefused = &texture;
    }
    return false;
}

void GLES2Renderer::drawQuad(const Texture2D& texture, const Quad& quad, Color4B color, BlendFunc blend)
{
    if (!isValid() || !checkTexture(texture)) return;
    const bool defining = _definingDepth > 0;
    // Zero alpha makes the premultiplied colour zero too, which under this blend leaves the target
    // as it is. Other blends may still change it, so they go on.
    if (!defining && color.a == 0 && blend == BlendFunc::ALPHA_PREMULTIPLIED) return;
    if (defining && !_definingBit) return;
    if (!defining && !(_colorMask.r || _colorMask.g || _colorMask.b || _colorMask.a)) return;
    if (currentClip().empty()) return;

    // The corners go round the quad, and both arrays use the same order. The triangles 0-1-2 and
    // 0-2-3 below depend on that.
    const Vec2 corners[4] = {quad.bl, quad.br, quad.tr, quad.tl};
    const Vec2 uvs[4] = {quad.uvBL, quad.uvBR, quad.uvTR, quad.uvTL};
    PixelPoint px[4];
    for (int i = 0; i < 4; ++i) {
        Vec2 p = pointToPixel(corners[i]);
        px[i] = {p.x, p.y};
        if (!std::isfinite(px[i].x) || !std::isfinite(px[i].y)) return;
    }
    const int tw = texture.getPixelsWide(), th = texture.getPixelsHigh();
    float rect[4];
    {
        double minU = uvs[0].x, maxU = uvs[0].x, minV = uvs[0].y, maxV = uvs[0].y;
        for (int i = 1; i < 4; ++i) {
            minU = std::min<double>(minU, uvs[i].x);
            maxU = std::max<double>(maxU, uvs[i].x);
            minV = std::min<double>(minV, uvs[i].y);
            maxV = std::max<double>(maxV, uvs[i].y);
        }
        // First texel touched. The small tolerance keeps rounding noise from pulling in a
        // neighbour: 7.9995 gives 8, not 7. The inner clamp keeps the value in range for int.
        auto lo = [](double v, int n) {
            return std::clamp(int(std::floor(std::clamp(v + 1e-3, -1.0, double(n)))), 0, n - 1);
        };
        // Last texel touched, inclusive: an end at 16.0 gives ceil(15.999) - 1 = 15.
        auto hi = [](double v, int n) {
            return std::clamp(int(std::ceil(std::clamp(v - 1e-3, -1.0, double(n)))) - 1, 0, n - 1);
        };
        int bx0 = lo(minU, tw), by0 = lo(minV, th);
        rect[0] = float(bx0);
        rect[1] = float(by0);
        // Coordinates without extent would cross: 8 to 8 gives first 8 and last 7. The larger of
        // the two keeps one texel.
        rect[2] = float(std::max(bx0, hi(maxU, tw)));
        rect[3] = float(std::max(by0, hi(maxV, th)));
    }
    // The tint is premultiplied by its alpha, rounded to nearest: 200 at alpha 128 gives (25600 +
    // 127) / 255 = 100.
    std::uint8_t mod[4] = {std::uint8_t((unsigned(color.r) * color.a + 127) / 255),
                           std::uint8_t((unsigned(color.g) * color.a + 127) / 255),
                           std::uint8_t((unsigned(color.b) * color.a + 127) / 255), color.a};

    GLES2Device* device = begin();
    if (!device) return;
    unsigned name = device->textureFor(texture);
    if (!name) return;

    GLES2Vertex out[6];
    std::size_t count = 0;
    // One affine piece (n = 3 or 4 corners): its sampling kind from its map.
    auto piece = [&](const int* idx, int n) {
        const PixelPoint &p0 = px[idx[0]], &p1 = px[idx[1]], &pn = px[idx[n - 1]];
        const Vec2 &t0 = uvs[idx[0]], &t1 = uvs[idx[1]], &tn = uvs[idx[n - 1]];
        double e1x = p1.x - p0.x, e1y = p1.y - p0.y, e2x = pn.x - p0.x, e2y = pn.y - p0.y;
        double det = e1x * e2y - e2x * e1y;
        // No area means that the map from pixels to texels cannot be inverted, and there is
        // nothing to fill.
        if (std::fabs(det) < 1e-9) return;
        double f1x = double(t1.x) - t0.x, f1y = double(t1.y) - t0.y;
        double f2x = double(tn.x) - t0.x, f2y = double(tn.y) - t0.y;
        // Solves for the texel step per pixel from two edges. A 100x100 pixel square showing 50x50
        // texels gives dudx = 50 * 100 / 10000 = 0.5.
        double dudx = (f1x * e2y - f2x * e1y) / det, dudy = (f2x * e1x - f1x * e2x) / det;
        double dvdx = (f1y * e2y - f2y * e1y) / det, dvdy = (f2y * e1x - f1y * e2x) / det;
        // Mirrored pieces and quarter turns count too, since they also land each texel on one
        // pixel.
        bool oneToOne = (nearUnit(dudx) && nearZero(dudy) && nearZero(dvdx) && nearUnit(dvdy)) ||
                        (nearZero(dudx) && nearUnit(dudy) && nearUnit(dvdx) && nearZero(dvdy));
        float mode = texture.isSmooth() && !oneToOne ? GLES2Device::BILINEAR : GLES2Device::NEAREST;
        // The software renderer's upright path: texel rows do not change
        // along a pixel row and a step is at most two texels.
        auto fixed = [](double v) { return std::llround(std::clamp(v, -16384.0, 16384.0) * 65536.0); };
        // Steps are compared in 16.16 fixed point, where 2 * 65536 is two texels and a dvdx that
        // rounds to 0 counts as none.
        if (mode == GLES2Device::BILINEAR && fixed(dvdx) == 0 && std::llabs(fixed(dudx)) <= 2 * 65536)
            mode = GLES2Device::BILINEAR_ROWS;
        static const int fan[2][3] = {{0, 1, 2}, {0, 2, 3}};
        for (int t = 0; t < (n == 4 ? 2 : 1); ++t)
            for (int k = 0; k < 3; ++k) {
                int c = idx[fan[t][k]];
                GLES2Vertex& v = out[count++];
                v.x = float(px[c].x);
                v.y = float(px[c].y);
                v.u = uvs[c].x;
                v.v = uvs[c].y;
                std::memcpy(v.rect, rect, sizeof rect);
                std::memcpy(v.color, mod, 4);
                v.mode = mode;
            }
    };
    // A parallelogram (every quad under an affine transform) is one piece,
    // anything else two triangles, as the software renderer cuts them.
    double gapX = px[2].x - (px[1].x + px[3].x - px[0].x);
    double gapY = px[2].y - (px[1].y + px[3].y - px[0].y);
    double gapU = double(uvs[2].x) - (double(uvs[1].x) + uvs[3].x - uvs[0].x);
    double gapV = double(uvs[2].y) - (double(uvs[1].y) + uvs[3].y - uvs[0].y);
    // In a parallelogram the third corner is the second plus the fourth minus the first: for x of
    // 0, 10, 12 and 2 the gap is 12 - (10 + 2 - 0) = 0. The texel coordinates must pass as well,
    // or one map would not fit both halves.
    if (std::fabs(gapX) < 0.01 && std::fabs(gapY) < 0.01 && std::fabs(gapU) < 0.01 && std::fabs(gapV) < 0.01) {
        static const int all[4] = {0, 1, 2, 3};
        piece(all, 4);
    } else {
        static const int a[3] = {0, 1, 2}, b[3] = {0, 2, 3};
        // Each half works out its own map, so the two can end up with different sampling kinds.
        piece(a, 3);
        piece(b, 3);
    }
    addTriangles(out, count, &texture, name, blend);
}

void GLES2Renderer::drawPolygon(const Vec2* points, int count, Color4F fill, BlendFunc blend)
{
    if (!isValid() || !points || count < 3) return;
    const bool defining = _definingDepth > 0;
    std::vector<PixelPoint> px(count);
    for (int i = 0; i < count; ++i) {
        Vec2 p = pointToPixel(points[i]);
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return;
        px[i] = {p.x, p.y};
    }
    const PixelRect clip = currentClip();
    if (clip.empty()) return;
    if (defining) {
        if (!_definingBit) return;
        // A polygon has one alpha, so the mask threshold is settled here for the whole shape. The
        // test is strict: alpha 0.5 at threshold 0.5 marks nothing.
        if (_threshold < 1.0f && !(std::clamp(fill.a, 0.0f, 1.0f) > _threshold)) return;
    } else if (!(_colorMask.r || _colorMask.g || _colorMask.b || _colorMask.a)) {
        return;
    }
    // Unlike the tint in drawQuad(), the fill is not multiplied by its alpha here.
    const std::uint8_t bytes[4] = {unitToByte(fill.r), unitToByte(fill.g), unitToByte(fill.b), unitToByte(fill.a)};
    std::uint32_t rgba;
    std::memcpy(&rgba, bytes, 4);
    if (!begin()) return;

    std::vector<GLES2Vertex> tris;
    if (isConvex(px)) {
        // A fan from the first corner: five corners give 0-1-2, 0-2-3 and 0-3-4. Clipping is left
        // to the scissor, while the rows below are cut to the clip on the CPU.
        for (int i = 1; i + 1 < count; ++i) {
            tris.push_back(solidVertex(px[0].x, px[0].y, rgba));
            tris.push_back(solidVertex(px[i].x, px[i].y, rgba));
            tris.push_back(solidVertex(px[i + 1].x, px[i + 1].y, rgba));
        }
    } else {
        forEachWindingSpan(px, clip, [&](int y, int x0, int x1) {
            // Each span becomes a rectangle one pixel high with whole-pixel corners, so it covers
            // exactly the pixels whose centres were found inside.
            const GLES2Vertex a = solidVertex(x0, y, rgba), b = solidVertex(x1, y, rgba);
            const GLES2Vertex c = solidVertex(x0, y + 1, rgba), d = solidVertex(x1, y + 1, rgba);
            tris.insert(tris.end(), {a, b, d, a, d, c});
        });
    }
    // addTriangles() does not split what it is given, so long lists are handed over in pieces that
    // fit a batch.
    for (std::size_t i = 0; i < tris.size(); i += MAX_BATCH_VERTICES)
        addTriangles(tris.data() + i, std::min(MAX_BATCH_VERTICES, tris.size() - i), nullptr, 0, blend);
}

} // namespace engine
