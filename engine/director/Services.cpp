#include "engine/director/Services.h"

#include "engine/base/AutoreleasePool.h"
#include "engine/director/Director.h"
#include "engine/events/NotificationCenter.h"
#include "engine/net/HttpClient.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/SpriteFrameCache.h"
#include "engine/nodes/TextureCache.h"
#include "engine/storage/FileUtils.h"
#include "engine/storage/UserDefault.h"

namespace engine {

void shutdownServices()
{
    // The worker hands its responses to the director: it stops first.
    HttpClient::destroyInstance();
    // Ends the running scene; its clean-up may still post events, store
    // settings and release textures, so those services outlive it.
    Director::resetInstance();
    // A clean-up that sent a request made a new client; it goes too.
    HttpClient::destroyInstance();
    SpriteFrameCache::destroyInstance();   // frames hold textures
    TextureCache::destroyInstance();
    NotificationCenter::destroyInstance();
    UserDefault::destroyInstance();        // writes what is unsaved, through FileUtils
    Label::purgeFonts();
    FileUtils::destroyInstance();
    AutoreleasePool::current().clear();
}

} // namespace engine
