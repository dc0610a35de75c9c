#include "platform/RendererGlue.h"

#include "app/PLEvents.h"
#include "engine/base/Log.h"
#include "engine/director/Application.h"
#include "engine/events/NotificationCenter.h"
#include "engine/nodes/TextureCache.h"

namespace {
std::unique_ptr<engine::Application>& owned()
{
    static auto* application = new std::unique_ptr<engine::Application>();
    return *application;
}
}

bool RendererGlue::rendererStarted(const Factory& makeApplication)
{
    if (owned()) {
        contextRecreated();
        return true;
    }
    owned() = makeApplication ? makeApplication() : nullptr;
    if (!owned()) {
        engine::log("RendererGlue: no application to start");
        return false;
    }
    if (!owned()->applicationDidFinishLaunching()) {
        engine::log("RendererGlue: the application did not launch");
        owned().reset();
        return false;
    }
    return true;
}

void RendererGlue::contextRecreated()
{
    // Without a GL backend there is no state cache, shader or primitive to
    // restore; the textures are the part that lives in the context.
    engine::TextureCache::getInstance()->reloadAllTextures();
    engine::NotificationCenter::getInstance()->postNotification(PLEvents::kComeToForeground);
}

engine::Application* RendererGlue::application() { return owned().get(); }

void RendererGlue::shutdown() { owned().reset(); }
