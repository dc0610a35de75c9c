/*
 * Loads sheet plists into a table of frames by name and keeps, for each sheet, the set of names it
 * supplied. Loading finds the plist, gets the page picture from the texture cache and makes a
 * frame for each usable entry. The name set marks the sheet as loaded and tells removal what to
 * erase, so removing single frames has to update both maps. A frame dropped here lives on while a
 * sprite still holds it.
 */
#include "engine/nodes/SpriteFrameCache.h"

#include "engine/base/Log.h"
#include "engine/nodes/TextureCache.h"
#include "engine/storage/FileUtils.h"
#include "engine/storage/Plist.h"

#include <cstdio>

namespace engine {

namespace {
SpriteFrameCache* gFrameCache = nullptr;

// "{{x,y},{w,h}}" / "{x,y}" / "{w,h}"
bool parseNumbers(const std::string& text, float* out, int count)
{
    // Braces and commas are stepped over, so one loop reads nested and flat forms:
    // "{{2,3},{30,20}}" gives 2, 3, 30, 20. Too few numbers return false, with those already found
    // left in out.
    int found = 0;
    const char* p = text.c_str();
    while (*p && found < count) {
        if ((*p >= '0' && *p <= '9') || *p == '-' || *p == '.') {
            char* end = nullptr;
            out[found++] = std::strtof(p, &end);
            p = end;
        } else {
            ++p;
        }
    }
    return found == count;
}

std::string folderOf(const std::string& path)
{
    // The slash is kept so a file name can be appended directly: "ui/menu.plist" gives "ui/", and
    // a bare name gives an empty folder.
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}
}

SpriteFrameCache* SpriteFrameCache::getInstance()
{
    if (!gFrameCache) gFrameCache = new SpriteFrameCache();
    return gFrameCache;
}

void SpriteFrameCache::destroyInstance()
{
    delete gFrameCache;
    gFrameCache = nullptr;
}

bool SpriteFrameCache::isSheetLoaded(const std::string& plist) const { return _framesOfSheet.count(plist) != 0; }

bool SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist)
{
    // Sheets are keyed by the name as passed, not the full path, so removal needs the same
    // spelling.
    if (isSheetLoaded(plist)) return true;
    std::string fullPath = FileUtils::getInstance()->fullPathForFilename(plist);
    if (fullPath.empty()) {
        log("SpriteFrameCache: no sheet \"%s\"", plist.c_str());
        return false;
    }
    ValueMap root = readPlistDictionary(fullPath);
    const ValueMap& frames = valueForKey(root, "frames").asValueMap();
    if (frames.empty()) {
        log("SpriteFrameCache: sheet \"%s\" has no frames", plist.c_str());
        return false;
    }
    const ValueMap& metadata = valueForKey(root, "metadata").asValueMap();
    std::string textureName = valueForKey(metadata, "textureFileName").asString();
    std::string texturePath;
    if (!textureName.empty()) {
        // The page picture's name is taken relative to the plist's own folder.
        texturePath = folderOf(fullPath) + textureName;
    } else {
        // Cuts the six characters of ".plist", so "ui/menu.plist" becomes "ui/menu.png"; a path
        // with another ending just gains ".png".
        texturePath = fullPath.substr(0, fullPath.size() - (fullPath.size() >= 6 && fullPath.ends_with(".plist") ? 6 : 0)) + ".png";
    }
    Texture2D* texture = TextureCache::getInstance()->addImage(texturePath);
    if (!texture) {
        log("SpriteFrameCache: sheet \"%s\" has no page picture \"%s\"", plist.c_str(), texturePath.c_str());
        return false;
    }

    // The entry is made only after the checks above, so a missing plist or page picture leaves the
    // sheet unloaded and a later call tries again.
    std::set<std::string>& names = _framesOfSheet[plist];
    for (const auto& [name, value] : frames) {
        const ValueMap& f = value.asValueMap();
        float rect[4], offset[2] = {0, 0}, source[2] = {0, 0};
        std::string frameText = valueForKey(f, "frame").asString();
        if (!parseNumbers(frameText, rect, 4)) {
            // The oldest layout spells the rectangle out.
            rect[0] = valueForKey(f, "x").asFloat();
            rect[1] = valueForKey(f, "y").asFloat();
            rect[2] = valueForKey(f, "width").asFloat();
            rect[3] = valueForKey(f, "height").asFloat();
        }
        if (rect[2] <= 0 || rect[3] <= 0) {
            log("SpriteFrameCache: frame \"%s\" of \"%s\" has no size; skipped", name.c_str(), plist.c_str());
            continue;
        }
        // An absent offset leaves the zeros set above, which centres the picture in its original
        // size.
        parseNumbers(valueForKey(f, "offset").asString(), offset, 2);
        if (!parseNumbers(valueForKey(f, "sourceSize").asString(), source, 2)) {
            // Without a source size the frame counts as untrimmed.
            source[0] = rect[2];
            source[1] = rect[3];
        }
        bool rotated = valueForKey(f, "rotated").asBool();
        SpriteFrame* frame = SpriteFrame::create(texture, Rect(rect[0], rect[1], rect[2], rect[3]), rotated,
                                                 Vec2(offset[0], offset[1]), Size(source[0], source[1]));
        if (!frame) continue;
        // A frame already cached under this name is replaced; sprites showing the old one keep it
        // through their own reference.
        _frames[name] = frame;
        names.insert(name);
    }
    return !names.empty();
}

void SpriteFrameCache::addSpriteFrame(SpriteFrame* frame, const std::string& name)
{
    if (frame) _frames[name] = frame;
}

SpriteFrame* SpriteFrameCache::findSpriteFrame(const std::string& name) const
{
    auto it = _frames.find(name);
    return it == _frames.end() ? nullptr : it->second.get();
}

SpriteFrame* SpriteFrameCache::getSpriteFrameByName(const std::string& name) const
{
    SpriteFrame* frame = findSpriteFrame(name);
    if (!frame) log("SpriteFrameCache: no frame \"%s\"", name.c_str());
    return frame;
}

void SpriteFrameCache::removeSpriteFramesFromFile(const std::string& plist)
{
    auto it = _framesOfSheet.find(plist);
    if (it == _framesOfSheet.end()) return;
    for (const std::string& name : it->second) _frames.erase(name);
    _framesOfSheet.erase(it);
}

void SpriteFrameCache::removeSpriteFrameByName(const std::string& name)
{
    _frames.erase(name);
    // The sheets forget the name too; otherwise removing a sheet later would erase a new frame
    // added under that name.
    for (auto& [sheet, names] : _framesOfSheet) names.erase(name);
}

void SpriteFrameCache::removeSpriteFrames()
{
    _frames.clear();
    _framesOfSheet.clear();
}

void SpriteFrameCache::removeUnusedSpriteFrames()
{
    for (auto it = _frames.begin(); it != _frames.end();) {
        // A count of one means the cache holds the last reference. Frames hold their textures, so
        // running this before the texture cache's sweep lets unused page pictures go as well.
        if (it->second->getReferenceCount() == 1) {
            // This must precede the erase below, which destroys the key being read.
            for (auto& [sheet, names] : _framesOfSheet) names.erase(it->first);
            it = _frames.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace engine
