#pragma once
// A patient's skeleton written the way one thinks of it: bones placed where
// they stand in the setup pose (skeleton units, y up, rotations in degrees
// counter-clockwise), the region pictures placed where they show, and the
// animations as keyed timelines. The generator turns it into the skeleton
// JSON (bone-local numbers) and an atlas of the region pictures.
//
//   skeleton <Name> width=<W> height=<H>
//   bone <name> [parent=<bone>] [at=x,y] [rotation=<deg>] [length=<L>]
//   slot <name> bone=<bone> [attachment=<region>] [color=rrggbbaa]  (draw order)
//   region <slot> <name> at=x,y size=WxH [rotation=<deg>] <look attributes>
//   event <name> [int=] [float=] [string=]
//   animation <name>
//     rotate <bone> <t> <degrees>[~stepped|~ease] ...
//     translate <bone> <t> <x>,<y>[~...] ...   (screen axes, from the setup pose)
//     scale <bone> <t> <x>,<y>[~...] ...
//     attachment <slot> <t> <region|-> ...
//     color <slot> <t> <rrggbbaa>[~...] ...
//     event <t> <name>
//   end

#include "tools/assetgen/Diagnostics.h"
#include "tools/assetgen/Look.h"

#include <string>
#include <vector>

namespace assetgen {

struct SkeletonBone {
    std::string name, parent;
    double worldX = 0, worldY = 0, worldRotation = 0, length = 0;
    double x = 0, y = 0, rotation = 0;  // relative to the parent
    int line = 0;
};

struct SkeletonSlot {
    std::string name, bone, attachment, color = "ffffffff";
    int line = 0;
};

struct SkeletonRegion {
    std::string slot, name;
    double worldX = 0, worldY = 0, worldRotation = 0, width = 0, height = 0;
    double x = 0, y = 0, rotation = 0;  // relative to the slot's bone
    Look look;                          // size in points: half the units (see atlasScale)
    int line = 0;
};

struct SkeletonEvent {
    std::string name;
    int intValue = 0;
    double floatValue = 0;
    std::string stringValue;
};

struct SkeletonKey {
    double time = 0;
    double a = 0, b = 0;   // angle, or x/y
    std::string text;      // attachment name or colour
    bool none = false;     // attachment "-"
    int curve = 0;         // 0 linear, 1 stepped, 2 ease
};

struct SkeletonTimeline {
    enum Type { Rotate, Translate, Scale, Attachment, Color } type = Rotate;
    std::string target;
    std::vector<SkeletonKey> keys;
};

struct SkeletonAnimation {
    std::string name;
    std::vector<SkeletonTimeline> timelines;
    std::vector<std::pair<double, std::string>> events;
    int line = 0;
    double duration() const;
};

class SkeletonSource {
public:
    // Region pictures are stored at this many pixels per skeleton unit per
    // point of content scale: one pixel per unit in ipad/, half in iphone/.
    static constexpr double kAtlasScale = 0.5;

    bool load(const std::string& path, const std::string& shownName, Diagnostics& diagnostics);

    const std::string& name() const { return _name; }
    const std::string& where() const { return _where; }
    const std::string& shownName() const { return _shownName; }
    double width() const { return _width; }
    double height() const { return _height; }
    const std::vector<SkeletonBone>& bones() const { return _bones; }
    const std::vector<SkeletonSlot>& slots() const { return _slots; }
    const std::vector<SkeletonRegion>& regions() const { return _regions; }
    const std::vector<SkeletonEvent>& events() const { return _events; }
    const std::vector<SkeletonAnimation>& animations() const { return _animations; }

    const SkeletonBone* findBone(const std::string& name) const;
    const SkeletonSlot* findSlot(const std::string& name) const;
    const SkeletonRegion* findRegion(const std::string& slot, const std::string& name) const;

    // The skeleton file (.pl9) as written.
    std::string jsonText() const;

private:
    bool parseLine(const struct SourceLine& line, Diagnostics& diagnostics);
    void finish(Diagnostics& diagnostics);

    std::string _shownName, _name, _where;
    double _width = 0, _height = 0;
    std::vector<SkeletonBone> _bones;
    std::vector<SkeletonSlot> _slots;
    std::vector<SkeletonRegion> _regions;
    std::vector<SkeletonEvent> _events;
    std::vector<SkeletonAnimation> _animations;
    SkeletonAnimation* _open = nullptr;
    int _openLine = 0;
};

} // namespace assetgen
