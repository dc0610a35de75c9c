/*
 * Shares textures by file path or caller-chosen key, so a picture is decoded once while it stays
 * cached. addImage stores under the full path and marks the entry as file-backed;
 * reloadAllTextures reads only marked entries again. The removal methods clear the mark along with
 * the texture. Returned pointers are borrowed: a caller that needs a texture beyond its removal
 * must hold its own reference.
 */
#include "engine/nodes/TextureCache.h"

#include "engine/base/Log.h"
#include "engine/nodes/Image.h"
#include "engine/nodes/Texture2D.h"
#include "engine/storage/FileUtils.h"

namespace engine {

namespace {
TextureCache* gTextureCache = nullptr;
}

TextureCache* TextureCache::getInstance()
{
    if (!gTextureCache) gTextureCache = new TextureCache();
    return gTextureCache;
}

void TextureCache::destroyInstance()
{
    delete gTextureCache;
    gTextureCache = nullptr;
}

std::string TextureCache::keyForName(const std::string& name) const
{
    return FileUtils::getInstance()->fullPathForFilename(name);
}

Texture2D* TextureCache::addImage(const std::string& name)
{
    if (name.empty()) return nullptr;
    // The name is tried as given first, which finds full paths and keys from addTexture without
    // resolving a file. Such a key therefore wins over a file of the same name.
    auto known = _textures.find(name);
    if (known != _textures.end()) return known->second.get();
    std::string path = keyForName(name);
    if (path.empty()) {
        log("TextureCache: no picture \"%s\"", name.c_str());
        return nullptr;
    }
    // Different names can resolve to one file; this second lookup makes them share its texture.
    auto it = _textures.find(path);
    if (it != _textures.end()) return it->second.get();
    Image image;
    if (!image.initWithFile(path)) return nullptr;
    Texture2D* texture = Texture2D::createWithImage(image);
    if (!texture) return nullptr;
    // The map's reference keeps the autoreleased texture alive after the pool lets go.
    _textures[path] = texture;
    _fileBacked[path] = true;
    return texture;
}

Texture2D* TextureCache::addImageFromBytes(const std::string& key, const std::uint8_t* data, std::size_t size)
{
    // A known key returns the cached texture and the given bytes are not looked at.
    auto it = _textures.find(key);
    if (it != _textures.end()) return it->second.get();
    Image image;
    if (!image.initWithBytes(data, size)) {
        log("TextureCache: cannot decode picture \"%s\"", key.c_str());
        return nullptr;
    }
    Texture2D* texture = Texture2D::createWithImage(image);
    // No file-backed mark is set, since these pixels came from memory and a reload could not read
    // them by key.
    if (texture) _textures[key] = texture;
    return texture;
}

void TextureCache::addTexture(const std::string& key, Texture2D* texture)
{
    if (texture) _textures[key] = texture;
}

Texture2D* TextureCache::getTextureForKey(const std::string& key) const
{
    auto it = _textures.find(key);
    // The exact key comes first, then the path it resolves to, because addImage files its textures
    // under full paths.
    if (it != _textures.end()) return it->second.get();
    std::string path = FileUtils::getInstance()->fullPathForFilename(key);
    it = _textures.find(path);
    return it != _textures.end() ? it->second.get() : nullptr;
}

void TextureCache::removeTexture(Texture2D* texture)
{
    // One texture may sit under several keys, so the loop runs to the end instead of stopping at
    // the first match.
    for (auto it = _textures.begin(); it != _textures.end();) {
        if (it->second.get() == texture) {
            _fileBacked.erase(it->first);
            it = _textures.erase(it);
        } else {
            ++it;
        }
    }
}

void TextureCache::removeTextureForKey(const std::string& key)
{
    // The key may be a literal one or a file name, so both it and its full path are erased; an
    // absent entry is no error.
    _textures.erase(key);
    _fileBacked.erase(key);
    std::string path = FileUtils::getInstance()->fullPathForFilename(key);
    _textures.erase(path);
    _fileBacked.erase(path);
}

void TextureCache::removeAllTextures()
{
    _textures.clear();
    _fileBacked.clear();
}

void TextureCache::removeUnusedTextures()
{
    for (auto it = _textures.begin(); it != _textures.end();) {
        if (it->second->getReferenceCount() == 1) {
            // The mark goes first, because erasing the texture entry destroys the key.
            _fileBacked.erase(it->first);
            it = _textures.erase(it);
        } else {
            ++it;
        }
    }
}

void TextureCache::reloadAllTextures()
{
    for (auto& [key, texture] : _textures) {
        if (!_fileBacked.count(key)) continue;
        Image image;
        // A file that cannot be read now leaves its texture with the old pixels.
        if (!image.initWithFile(key)) continue;
        RefPtr<Texture2D> fresh = Texture2D::createWithImage(image);
        if (!fresh) continue;
        // Refilled in place, so sprites and frames keep their pointers and the raised generation
        // tells renderers to upload again. The pixels are copied because fresh lends them only as
        // const.
        texture->initWithPremultipliedRGBA(fresh->getPixelsWide(), fresh->getPixelsHigh(),
                                           std::vector<std::uint8_t>(fresh->getPixels()));
    }
}

namespace {
std::uint32_t gTextureKey[4] = {0, 0, 0, 0};
}

// The four words are copied, so the caller's array need not outlive the call; it must hold at
// least four.
void setTextureKey(const std::uint32_t key[4])
{
    for (int i = 0; i < 4; ++i) gTextureKey[i] = key[i];
}

void getTextureKey(std::uint32_t key[4])
{
    for (int i = 0; i < 4; ++i) key[i] = gTextureKey[i];
}

} // namespace engine
