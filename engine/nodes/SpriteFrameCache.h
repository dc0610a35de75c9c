#pragma once
// Sprite frames by name, loaded from sheet plists (see docs/asset-formats.md).
// A frame name may contain folders ("Checklist/kw_btn_continue.png").

#include "engine/base/RefPtr.h"
#include "engine/nodes/SpriteFrame.h"

#include <map>
#include <set>
#include <string>

namespace engine {

class SpriteFrameCache {
public:
    static SpriteFrameCache* getInstance();
    static void destroyInstance();

    // Loads every frame of the sheet; the page picture is the sheet's
    // textureFileName, else the plist's name with .png. A sheet already
    // loaded is not read again. Returns false (logged) when nothing loaded.
    bool addSpriteFramesWithFile(const std::string& plist);
    bool isSheetLoaded(const std::string& plist) const;
    void addSpriteFrame(SpriteFrame* frame, const std::string& name);
    // Null and one log line when unknown.
    SpriteFrame* getSpriteFrameByName(const std::string& name) const;
    // Null without logging (for "file, else frame" lookups).
    SpriteFrame* findSpriteFrame(const std::string& name) const;
    void removeSpriteFramesFromFile(const std::string& plist);
    void removeSpriteFrameByName(const std::string& name);
    void removeSpriteFrames();
    void removeUnusedSpriteFrames();
    std::size_t count() const { return _frames.size(); }

private:
    std::map<std::string, RefPtr<SpriteFrame>> _frames;
    std::map<std::string, std::set<std::string>> _framesOfSheet;
};

} // namespace engine
