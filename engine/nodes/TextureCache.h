#pragma once
// Textures by full path (or by a key for pictures from bytes). A file
// that is missing or does not decode gives null and one log line.

#include "engine/base/RefPtr.h"

#include <cstdint>
#include <map>
#include <string>

namespace engine {

class Texture2D;

class TextureCache {
public:
    static TextureCache* getInstance();
    static void destroyInstance();

    // Looks the name up through FileUtils, decodes and caches.
    Texture2D* addImage(const std::string& name);
    // Decodes bytes (a downloaded picture) under key.
    Texture2D* addImageFromBytes(const std::string& key, const std::uint8_t* data, std::size_t size);
    // Adds a texture made elsewhere under key.
    void addTexture(const std::string& key, Texture2D* texture);
    Texture2D* getTextureForKey(const std::string& key) const;
    void removeTexture(Texture2D* texture);
    void removeTextureForKey(const std::string& key);
    void removeAllTextures();
    void removeUnusedTextures();
    // Decodes every file-backed texture again, in place (a re-created
    // rendering context).
    void reloadAllTextures();
    std::size_t count() const { return _textures.size(); }

private:
    std::string keyForName(const std::string& name) const;
    std::map<std::string, RefPtr<Texture2D>> _textures;
    std::map<std::string, bool> _fileBacked;
};

// The key for encrypted textures, in four 32-bit parts, handed over by the
// game at launch (the value is a build setting). All zero until then.
void setTextureKey(const std::uint32_t key[4]);
void getTextureKey(std::uint32_t key[4]);

} // namespace engine
