#pragma once
// The text atlas that goes with a skeleton file: one or more page pictures,
// each followed by its named regions (see docs/asset-formats.md).
//
// A page starts at its picture's name (the first line of the file, or the
// first line after a blank one) and goes on with unindented "key: value"
// lines until its first region. A region is an unindented name followed by
// indented "key: value" lines. Unknown keys are ignored; a region with a
// broken size or position is dropped with a log line; a file without any
// page is refused.

#include "engine/base/RefPtr.h"
#include "engine/nodes/Texture2D.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace engine {

struct AtlasPage {
    std::string name;         // picture name as written in the atlas
    int width = 0, height = 0;  // "size", pixels (0 when not given)
    std::string format;
    std::string minFilter, magFilter;
    std::string repeat = "none";
    RefPtr<Texture2D> texture;  // null until loaded, or when the picture is missing
};

struct AtlasRegion {
    std::string name;
    int page = 0;             // index into the atlas's pages
    // The packed picture in the page: pixels, top-left origin. width and
    // height are the picture's own size; a rotated region is stored turned
    // 90 degrees clockwise, so it covers height x width pixels of the page.
    int x = 0, y = 0, width = 0, height = 0;
    bool rotate = false;
    // Trimming: the untrimmed size, and where the packed picture's
    // lower-left corner lies in it (pixels, y up).
    int originalWidth = 0, originalHeight = 0;
    int offsetX = 0, offsetY = 0;
    int index = -1;
};

class Atlas {
public:
    // Reads the atlas file (looked up through FileUtils) and loads each
    // page picture, first next to the atlas, then by its name alone.
    // Null (logged) when the file is missing or holds no page.
    static std::unique_ptr<Atlas> createFromFile(const std::string& name);
    // Parses atlas text. `folder` (may be empty, else ending in '/') is
    // where page pictures are looked for first; with loadTextures false
    // the pages stay without textures (tools and fuzzing).
    static std::unique_ptr<Atlas> createFromText(const std::string& text, const std::string& folder,
                                                 bool loadTextures);

    const std::vector<AtlasPage>& getPages() const { return _pages; }
    const std::vector<AtlasRegion>& getRegions() const { return _regions; }
    // Null when the atlas has no region of that name.
    const AtlasRegion* findRegion(const std::string& name) const;
    Texture2D* getTexture(const AtlasRegion& region) const;

private:
    bool parse(const std::string& text);
    void loadTextures(const std::string& folder);

    std::vector<AtlasPage> _pages;
    std::vector<AtlasRegion> _regions;
    std::map<std::string, std::size_t> _regionByName;
};

} // namespace engine
