#pragma once
// What one GL ES 2 context holds for every renderer drawing in it: the
// drawing program, the vertex buffer, the textures uploaded from Texture2D
// pixels, and which renderer set the context's state last.
//
// A device is made while its context is current and is the one renderers
// use (current()) until another takes its place. When the context is lost,
// abandon() forgets every name without a GL call (they went with the
// context); a device made with the new context takes over, and every
// texture uploads again from its pixels the first time it is drawn, so the
// game notices nothing.
//
// Textures upload premultiplied, as Texture2D holds them, with nearest
// filtering and edge clamping: the program samples (bilinear included) by
// itself, with the software renderer's arithmetic, so both backends give
// the same pixels.

#include <cstdint>
#include <memory>
#include <vector>

namespace engine {

class GLES2Renderer;
class Texture2D;

// One corner of a triangle as the program reads it. Positions are in target
// pixels (x right, y down from the top row), texel coordinates in texels of
// the texture; `rect` is the inclusive texel rectangle sampling stays in;
// `color` is the premultiplied modulation (textured) or the fill (solid).
struct GLES2Vertex {
    float x, y;
    float u, v;
    float rect[4];
    std::uint8_t color[4];
    float mode;  // GLES2Device::NEAREST, BILINEAR, SOLID or BILINEAR_ROWS
};

class GLES2Device {
public:
    // BILINEAR_ROWS: an upright quad, blended between its two texel rows
    // first and then along the row, each step rounded.
    static constexpr float NEAREST = 0, BILINEAR = 1, SOLID = 2, BILINEAR_ROWS = 3;

    // Needs a current GL ES 2 context; null and a log line when the program
    // cannot be built.
    static std::shared_ptr<GLES2Device> create();
    // The device renderers draw with; null when none is set.
    static GLES2Device* current();
    static void setCurrent(std::shared_ptr<GLES2Device> device);

    ~GLES2Device();
    GLES2Device(const GLES2Device&) = delete;
    GLES2Device& operator=(const GLES2Device&) = delete;

    // The context is gone: no GL call from now on, nothing deleted.
    void abandon();
    bool isAbandoned() const;
    // Never repeats in a process, so a renderer can tell a new device from
    // an old one at the same address.
    std::uint64_t serial() const { return _serial; }
    int maxTextureSide() const { return _maxTextureSide; }

    // The texture's name, uploaded now if it is new on this device or its
    // pixels changed since; 0 (and a log line) when it cannot be uploaded.
    unsigned textureFor(const Texture2D& texture);
    // A framebuffer drew into the texture and its pixels were read back:
    // the device copy is as new as the pixels.
    void markTextureCurrent(const Texture2D& texture);

    // A renderer is about to change the context's state or draw: the
    // renderer that set it before sends its pending draws first. True when
    // the caller must set its whole state again.
    bool claim(GLES2Renderer* renderer);
    void forget(GLES2Renderer* renderer);

    // Sets the program's target mapping: pixels of a width x height target,
    // rows from the top (flipY for a window, whose GL rows start at the
    // bottom).
    void setTargetMapping(int width, int height, bool flipY);
    // Above this alpha (0..255) a fragment counts; below 0, every one does.
    void setAlphaThreshold(float threshold255);
    // Draws triangles (three vertices each) sampling `texture` of
    // width x height texels (0: solid fills only).
    void drawTriangles(const GLES2Vertex* vertices, std::size_t count, unsigned texture, int width, int height);

    // Counters since the device was made.
    std::uint64_t drawCalls() const { return _drawCalls; }
    std::uint64_t textureUploads() const { return _uploads; }
    // Texture names this device holds for textures still alive.
    std::size_t liveTextures() const { return _live; }

    struct Graveyard;

private:
    GLES2Device();
    bool build();
    void buryDeadTextures();

    std::uint64_t _serial = 0;
    std::shared_ptr<Graveyard> _graveyard;
    GLES2Renderer* _owner = nullptr;
    unsigned _program = 0, _buffer = 0;
    int _aPos = -1, _aUV = -1, _aRect = -1, _aColor = -1, _aMode = -1;
    int _uTransform = -1, _uTexSize = -1, _uThreshold = -1, _uTexture = -1;
    int _maxTextureSide = 0;
    float _threshold = -2;
    std::uint64_t _drawCalls = 0, _uploads = 0;
    std::size_t _live = 0;
};

} // namespace engine
