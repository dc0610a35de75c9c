#pragma once
// What the platform's renderer start does: the first time, it creates the
// game's application and launches it; when the rendering context was lost
// and made again, it reloads the textures and posts
// "event_come_to_foreground" instead, and no application operation runs.

#include <functional>
#include <memory>

namespace engine {
class Application;
}

class RendererGlue {
public:
    using Factory = std::function<std::unique_ptr<engine::Application>()>;

    // The renderer started (first time or with a new context). Returns
    // false when the first launch failed.
    static bool rendererStarted(const Factory& makeApplication);
    // A new rendering context: every file-backed texture decoded again,
    // then "event_come_to_foreground".
    static void contextRecreated();

    // The application made by the first start, or null.
    static engine::Application* application();
    // Drops the application (hosts at exit, tests).
    static void shutdown();
};
