// The window: the frame drawn by the software renderer (or with --renderer
// gles by the GL ES renderer, hosts/desktop/DesktopGLES), shown scaled to
// fit the display; the mouse is a finger (with Shift held at the press, a
// second finger mirrored about the window centre follows it, for
// two-finger gestures); B goes to the background, F returns, Escape quits.
// The driver (--driver) and the autoplay run in real time here.
// Sound goes through SDL_mixer when an audio device opens.
//
// Built as a module of its own (libtoytown_window.so, beside the binary)
// that the binary opens only to show a window, so a headless run never
// loads SDL; it calls back into the binary's host code.

#include "engine/audio/AudioEngine.h"
#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/nodes/Scene.h"
#include "engine/render/SoftwareRenderer.h"
#include "engine/ui/Keyboard.h"
#include "hosts/common/FrameLoop.h"
#include "hosts/common/HostSession.h"
#include "hosts/desktop/DesktopGLES.h"
#include "hosts/desktop/SdlAudioEngine.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace host {

using namespace engine;

namespace {

struct Window {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int textureW = 0, textureH = 0;

    ~Window()
    {
        if (texture) SDL_DestroyTexture(texture);
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
    }

    bool open(int frameW, int frameH)
    {
        // Fit the frame to the display, never larger than it is.
        float scale = 1;
        SDL_Rect usable;
        if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0)
            scale = std::min({1.0f, 0.95f * usable.w / frameW, 0.95f * usable.h / frameH});
        int w = std::max(1, int(frameW * scale)), h = std::max(1, int(frameH * scale));
        window = SDL_CreateWindow("Toytown Clinic", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                  SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
        if (!window) {
            log("desktop: no window (%s)", SDL_GetError());
            return false;
        }
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
        if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
        if (!renderer) {
            log("desktop: no renderer (%s)", SDL_GetError());
            return false;
        }
        // Mouse positions arrive in frame pixels and the frame keeps its
        // shape whatever the window's size.
        SDL_RenderSetLogicalSize(renderer, frameW, frameH);
        SDL_RendererInfo info;
        SDL_GetRendererInfo(renderer, &info);
        log("desktop: window %dx%d showing a %dx%d frame (video %s, renderer %s)", w, h, frameW, frameH,
            SDL_GetCurrentVideoDriver(), info.name);
        return true;
    }

    void present(const SoftwareRenderer* canvas)
    {
        if (canvas && canvas->isValid()) {
            if (!texture || textureW != canvas->getWidth() || textureH != canvas->getHeight()) {
                if (texture) SDL_DestroyTexture(texture);
                textureW = canvas->getWidth();
                textureH = canvas->getHeight();
                // The canvas bytes are R, G, B, A; shown opaque (premultiplied
                // colour over black is what a screen shows).
                texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, textureW,
                                            textureH);
                if (texture) SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
                SDL_RenderSetLogicalSize(renderer, textureW, textureH);
            }
            if (texture) SDL_UpdateTexture(texture, nullptr, canvas->getPixels(), textureW * 4);
        }
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        if (texture) SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        SDL_RenderPresent(renderer);
    }
};

// The mouse as one finger, or as two with Shift held at the press.
class MouseFingers {
public:
    explicit MouseFingers(HostSession& session) : _session(session) {}

    void press(int x, int y, bool shift)
    {
        if (_down) return;
        _down = true;
        _two = shift;
        _session.touchBegan(0, toPoint(x, y));
        if (_two) _session.touchBegan(1, toPoint(mirrorX(x), mirrorY(y)));
    }
    void move(int x, int y)
    {
        if (!_down) return;
        _session.touchMoved(0, toPoint(x, y));
        if (_two) _session.touchMoved(1, toPoint(mirrorX(x), mirrorY(y)));
    }
    void release(int x, int y)
    {
        if (!_down) return;
        _down = false;
        _session.touchEnded(0, toPoint(x, y));
        if (_two) _session.touchEnded(1, toPoint(mirrorX(x), mirrorY(y)));
    }
    // Going to the background cancels the fingers (the dispatcher does).
    void forget() { _down = false; }

private:
    static Vec2 toPoint(int x, int y)
    {
        return Director::getInstance()->convertFramePixelToPoint(Vec2(float(x) + 0.5f, float(y) + 0.5f));
    }
    static int mirrorX(int x) { return int(Director::getInstance()->getFrameSize().width) - 1 - x; }
    static int mirrorY(int y) { return int(Director::getInstance()->getFrameSize().height) - 1 - y; }

    HostSession& _session;
    bool _down = false, _two = false;
};

// The window's side of the shared frame loop: SDL's events, the frame
// shown, one frame every 1/60 s of real time.
class WindowPlatform : public FramePlatform {
public:
    // gles: the GL ES window when --renderer gles drew it, else null.
    WindowPlatform(Window& window, DesktopGLES* gles) : _window(window), _gles(gles) {}

    bool pollEvents(HostSession& session) override
    {
        if (!_mouse) _mouse = std::make_unique<MouseFingers>(session);
        MouseFingers& mouse = *_mouse;
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            switch (e.type) {
            case SDL_QUIT: return false;
            case SDL_TEXTINPUT:
                if (engine::Keyboard::isOpen()) session.typeText(e.text.text);
                break;
            case SDL_KEYDOWN:
                // While a text field edits, keys are typing: Return is Done,
                // Backspace erases, Escape closes the keyboard.
                if (engine::Keyboard::isOpen()) {
                    if (e.key.keysym.sym == SDLK_RETURN) engine::Keyboard::pressReturn();
                    if (e.key.keysym.sym == SDLK_BACKSPACE) engine::Keyboard::deleteBackward();
                    if (e.key.keysym.sym == SDLK_ESCAPE) engine::Keyboard::dismissedByPlatform();
                    break;
                }
                if (e.key.repeat) break;
                if (e.key.keysym.sym == SDLK_ESCAPE) return false;
                if (e.key.keysym.sym == SDLK_b) {
                    mouse.forget();
                    session.enterBackground();
                }
                if (e.key.keysym.sym == SDLK_f) session.enterForeground();
                break;
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.button == SDL_BUTTON_LEFT && !session.inBackground())
                    mouse.press(frameX(e.button.x), frameY(e.button.y), (SDL_GetModState() & KMOD_SHIFT) != 0);
                break;
            case SDL_MOUSEMOTION: mouse.move(frameX(e.motion.x), frameY(e.motion.y)); break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.button == SDL_BUTTON_LEFT) mouse.release(frameX(e.button.x), frameY(e.button.y));
                break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_MINIMIZED) {
                    mouse.forget();
                    session.enterBackground();
                } else if (e.window.event == SDL_WINDOWEVENT_RESTORED) {
                    session.enterForeground();
                }
                break;
            default: break;
            }
        }
        return true;
    }

    void present(const SoftwareRenderer* frame) override
    {
        if (_gles)
            _gles->present();
        else
            _window.present(frame);
    }

    // Real time: one frame every 1/60 s, without piling up late frames.
    void pace() override
    {
        _next += _ticksPerFrame;
        const Uint64 now = SDL_GetPerformanceCounter();
        if (now < _next)
            SDL_Delay(Uint32((_next - now) * 1000 / SDL_GetPerformanceFrequency()));
        else
            _next = now;
    }

private:
    // Window positions in frame pixels (the software window's logical size does this itself).
    int frameX(int x) const { return _gles ? _gles->toFrameX(x) : x; }
    int frameY(int y) const { return _gles ? _gles->toFrameY(y) : y; }

    Window& _window;
    DesktopGLES* _gles;
    std::unique_ptr<MouseFingers> _mouse;
    const Uint64 _ticksPerFrame = SDL_GetPerformanceFrequency() / 60;
    Uint64 _next = SDL_GetPerformanceCounter();
};

} // namespace

} // namespace host

// The module's one entry (the binary opens it only to show a window): the
// run's exit status, or -1 when no window opens here.
extern "C" __attribute__((visibility("default"))) int toytownRunWindow(const host::HostOptions* options)
{
    using namespace host;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        log("desktop: no display (%s)", SDL_GetError());
        return -1;
    }
    int status = 0;
    {
        Window win;
        std::unique_ptr<DesktopGLES> gles;
        if (options->renderer == "gles") {
            gles = DesktopGLES::open(int(options->frame.width), int(options->frame.height));
            if (!gles) log("desktop: --renderer gles unavailable; drawing in software");
        }
        if (!gles && !win.open(int(options->frame.width), int(options->frame.height))) {
            SDL_Quit();
            return -1;
        }
        if (std::unique_ptr<SdlAudioEngine> audio = SdlAudioEngine::open()) AudioEngine::setInstance(std::move(audio));
        WindowPlatform platform(win, gles.get());
        FrameLoopSetup setup;
        setup.drawEveryFrame = true;
        if (gles) {
            setup.draw = [&gles](Scene* scene) { gles->draw(scene); };
            setup.screenshot = [&gles](const std::string& path) { return gles->writeScreenshot(path); };
        }
        status = runFrameLoop(*options, setup, platform);
        AudioEngine::setInstance(nullptr);
    }
    SDL_Quit();
    return status;
}
