/*
 * Reads a line-based text description of a skeleton, checks it and turns it into JSON. load()
 * hands the lines one by one to parseLine(), which appends to the member lists; finish() then
 * checks the references that can point forward, and jsonText() walks the finished lists. Positions
 * come in as world coordinates, and parseLine() also stores them relative to the parent bone, or
 * to the slot's bone for a region. An animation spans several lines, so _open points at the one
 * being filled until its "end" line.
 */
#include "tools/assetgen/SkeletonSource.h"

#include "tools/assetgen/PictureManifest.h"
#include "tools/assetgen/SourceLine.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <set>

namespace assetgen {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Three decimals keep the noise of the sine and cosine steps out of the JSON: 4.9999999 becomes 5.
double round3(double v)
{
    double r = std::round(v * 1000) / 1000;
    return r == 0 ? 0 : r;  // no "-0"
}

// (dx, dy) seen from a frame turned by `degrees`.
void intoFrame(double dx, double dy, double degrees, double& x, double& y)
{
    // Turns the vector back by `degrees`. With 90, c is about 0 and s is 1, so (0, 10) becomes
    // (10, 0): ten units along the frame's own x axis.
    double c = std::cos(degrees * kPi / 180), s = std::sin(degrees * kPi / 180);
    x = dx * c + dy * s;
    y = -dx * s + dy * c;
}

// The cast is needed because std::isalnum is undefined for negative values other than EOF, and a
// plain char can be negative.
bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// "value[~curve]"
bool splitCurve(const std::string& token, std::string& value, int& curve)
{
    // Without a "~", find() gives npos and substr() takes the whole token. "45~ease" gives the
    // value "45" and curve 2; "45~" fails, as an empty curve name matches neither word.
    std::size_t tilde = token.find('~');
    curve = 0;
    value = token.substr(0, tilde);
    if (tilde == std::string::npos) return true;
    std::string c = token.substr(tilde + 1);
    if (c == "stepped") curve = 1;
    else if (c == "ease") curve = 2;
    else return false;
    return true;
}

} // namespace

double SkeletonAnimation::duration() const
{
    double d = 0;
    // parseLine() keeps key times from going backwards, so the last key is the latest one. Events
    // get no such check, so all of them are compared. With neither keys nor events the duration is
    // 0.
    for (const SkeletonTimeline& t : timelines)
        if (!t.keys.empty()) d = std::max(d, t.keys.back().time);
    for (const auto& e : events) d = std::max(d, e.first);
    return d;
}

// The pointer leads into _bones and holds only until the next bone is added. parseLine() refuses a
// second bone of the same name, so the first match is the only one.
const SkeletonBone* SkeletonSource::findBone(const std::string& name) const
{
    for (const SkeletonBone& b : _bones)
        if (b.name == name) return &b;
    return nullptr;
}

const SkeletonSlot* SkeletonSource::findSlot(const std::string& name) const
{
    for (const SkeletonSlot& s : _slots)
        if (s.name == name) return &s;
    return nullptr;
}

// The slot has to match as well as the name, which is how finish() catches an attachment that
// exists but belongs to another slot.
const SkeletonRegion* SkeletonSource::findRegion(const std::string& slot, const std::string& name) const
{
    for (const SkeletonRegion& r : _regions)
        if (r.slot == slot && r.name == name) return &r;
    return nullptr;
}

bool SkeletonSource::load(const std::string& path, const std::string& shownName, Diagnostics& diagnostics)
{
    // The list may already hold messages from earlier work, so success is judged by whether it has
    // grown since this point.
    std::size_t before = diagnostics.messages().size();
    _shownName = shownName;
    std::vector<SourceLine> lines;
    readSourceFile(path, shownName, lines, diagnostics);
    // A failed line does not stop the loop, so one run can report mistakes on several lines. A
    // declaration that failed is not stored, so later lines that refer to it fail too.
    for (const SourceLine& line : lines) parseLine(line, diagnostics);
    if (_open) diagnostics.error(shownName, _openLine, "animation \"" + _open->name + "\" has no \"end\"");
    _open = nullptr;
    // Said only when nothing else was reported: any other line that comes without a "skeleton"
    // line before it has already failed with its own message.
    if (_name.empty() && diagnostics.messages().size() == before)
        diagnostics.error(shownName, "no \"skeleton\" line");
    finish(diagnostics);
    return diagnostics.messages().size() == before;
}

bool SkeletonSource::parseLine(const SourceLine& line, Diagnostics& diagnostics)
{
    auto fail = [&](const std::string& m) {
        diagnostics.error(line.file, line.number, m);
        return false;
    };
    const std::string head = line.words.empty() ? std::string() : line.words[0];
    if (head.empty()) return fail("a line starts with a word (skeleton, bone, slot, region, event, animation)");

    if (head == "skeleton") {
        if (!_name.empty()) return fail("a second \"skeleton\" line");
        if (line.words.size() != 2) return fail("expected: skeleton <Name> width=<W> height=<H>");
        // Stored before the remaining checks, so a bad attribute on this line does not make the
        // lines below fail as if no skeleton had been declared.
        _name = line.words[1];
        for (char c : _name)
            if (!isNameChar(c)) return fail("a skeleton name holds letters, digits and '_' only");
        _where = line.comment;
        for (const auto& [k, v] : line.attributes) {
            double* target = k == "width" ? &_width : k == "height" ? &_height : nullptr;
            if (!target) return fail("unknown attribute \"" + k + "\"");
            if (!parseNumber(v, *target) || *target <= 0) return fail(k + " must be a positive number");
        }
        // Each attribute that was given has been checked by now, so this catches one that was left
        // out.
        if (_width <= 0 || _height <= 0) return fail("the skeleton needs width= and height=");
        return true;
    }
    if (_name.empty()) return fail("the first line is \"skeleton <Name> width= height=\"");

    // Between "animation" and "end" the lines follow their own grammar: "event" places an event at
    // a time instead of declaring it, and no bone, slot, region or animation can be added.
    if (_open) {
        SkeletonAnimation& anim = *_open;
        if (head == "end") {
            if (line.words.size() != 1 || !line.attributes.empty()) return fail("\"end\" takes nothing after it");
            // No return here: the error is recorded, but the animation is still closed. Otherwise
            // the declarations that follow would be read as timelines and fail one after another.
            if (anim.timelines.empty() && anim.events.empty()) fail("animation \"" + anim.name + "\" is empty");
            _open = nullptr;
            return true;
        }
        if (!line.attributes.empty()) return fail("timeline lines take no key=value attributes");
        if (head == "event") {
            double t;
            if (line.words.size() != 3 || !parseNumber(line.words[1], t) || t < 0)
                return fail("expected: event <time> <name>");
            // Declarations cannot appear inside an animation, so the event must have been declared
            // above it.
            bool known = false;
            for (const SkeletonEvent& e : _events) known = known || e.name == line.words[2];
            if (!known) return fail("unknown event \"" + line.words[2] + "\" (declare it with an event line first)");
            anim.events.emplace_back(t, line.words[2]);
            return true;
        }
        SkeletonTimeline tl;
        if (head == "rotate") tl.type = SkeletonTimeline::Rotate;
        else if (head == "translate") tl.type = SkeletonTimeline::Translate;
        else if (head == "scale") tl.type = SkeletonTimeline::Scale;
        else if (head == "attachment") tl.type = SkeletonTimeline::Attachment;
        else if (head == "color") tl.type = SkeletonTimeline::Color;
        else return fail("unknown timeline \"" + head + "\" (rotate, translate, scale, attachment, color, event, end)");
        // The keyword and the target make two words and each key adds two more, so the count is
        // even and at least 4: "rotate arm 0 0 1 45" has 6 words and two keys.
        if (line.words.size() < 4 || line.words.size() % 2 != 0)
            return fail("expected: " + head + " <target> <time> <value> [<time> <value> ...]");
        tl.target = line.words[1];
        // Relies on the enum listing the three bone types before the two slot types. A new type
        // has to keep that split, here and in jsonText().
        bool boneTimeline = tl.type <= SkeletonTimeline::Scale;
        if (boneTimeline && !findBone(tl.target)) return fail("unknown bone \"" + tl.target + "\"");
        if (!boneTimeline && !findSlot(tl.target)) return fail("unknown slot \"" + tl.target + "\"");
        // jsonText() files keys under target and type, so a second timeline of the same kind would
        // overwrite the first.
        for (const SkeletonTimeline& other : anim.timelines)
            if (other.type == tl.type && other.target == tl.target)
                return fail("a second " + head + " timeline for \"" + tl.target + "\" in this animation");
        // Starts below 0 so that a first key at time 0 passes. Two keys at the same time are
        // accepted; only a step back is refused.
        double lastTime = -1;
        for (std::size_t i = 2; i < line.words.size(); i += 2) {
            SkeletonKey key;
            if (!parseNumber(line.words[i], key.time) || key.time < 0)
                return fail("\"" + line.words[i] + "\" is not a time in seconds");
            if (key.time < lastTime) return fail("key times must not go backwards");
            lastTime = key.time;
            std::string value;
            if (!splitCurve(line.words[i + 1], value, key.curve)) return fail("unknown curve in \"" + line.words[i + 1] + "\" (stepped, ease)");
            switch (tl.type) {
            case SkeletonTimeline::Rotate:
                if (!parseNumber(value, key.a)) return fail("\"" + value + "\" is not an angle");
                break;
            case SkeletonTimeline::Translate:
            case SkeletonTimeline::Scale:
                if (!parsePair(value, key.a, key.b)) return fail("\"" + value + "\" is not x,y");
                break;
            case SkeletonTimeline::Attachment:
                // A bare "-" stands for no attachment. It skips the region check in finish() and
                // becomes null in the JSON.
                if (line.words[i + 1] == "-") key.none = true;
                else {
                    key.text = line.words[i + 1];
                    key.curve = 0;
                }
                break;
            case SkeletonTimeline::Color: {
                // c serves only to check the digits. The text itself is kept, because that is what
                // jsonText() writes.
                Rgba c;
                if (value.size() != 8 || !parseHexColor(value, c)) return fail("\"" + value + "\" is not rrggbbaa");
                key.text = value;
                break;
            }
            }
            tl.keys.push_back(key);
        }
        // Reached only when every key was good, so an animation never holds half a timeline.
        anim.timelines.push_back(std::move(tl));
        return true;
    }

    if (head == "bone") {
        if (line.words.size() != 2) return fail("expected: bone <name> [parent=] [at=x,y] [rotation=] [length=]");
        SkeletonBone b;
        b.name = line.words[1];
        b.line = line.number;
        if (findBone(b.name)) return fail("bone \"" + b.name + "\" declared twice");
        // These flags tell a missing attribute from an explicit 0, which must not be replaced by
        // the parent's value.
        bool hasAt = false, hasRotation = false;
        for (const auto& [k, v] : line.attributes) {
            if (k == "parent") b.parent = v;
            else if (k == "at") {
                if (!parsePair(v, b.worldX, b.worldY)) return fail("at= wants x,y");
                hasAt = true;
            } else if (k == "rotation") {
                if (!parseNumber(v, b.worldRotation)) return fail("rotation= wants degrees");
                hasRotation = true;
            } else if (k == "length") {
                if (!parseNumber(v, b.length) || b.length < 0) return fail("length= wants a number of at least 0");
            } else return fail("unknown attribute \"" + k + "\"");
        }
        // Together with the lookup below, these checks allow a single root and put each parent
        // before its children. That rules out cycles and means the parent's world values are final
        // when a child reads them.
        if (_bones.empty() && !b.parent.empty()) return fail("the first bone is the root: it has no parent");
        if (!_bones.empty() && b.parent.empty()) return fail("bone \"" + b.name + "\" needs parent= (only the first bone is a root)");
        const SkeletonBone* parent = b.parent.empty() ? nullptr : findBone(b.parent);
        if (!b.parent.empty() && !parent) return fail("unknown parent bone \"" + b.parent + "\" (parents come first)");
        if (parent) {
            // A bone without at= sits on its parent's origin, and one without rotation= points the
            // same way, so the matching local values come out as 0.
            if (!hasAt) {
                b.worldX = parent->worldX;
                b.worldY = parent->worldY;
            }
            if (!hasRotation) b.worldRotation = parent->worldRotation;
            // With a parent at (10, 0) turned by 90 degrees, a child at (10, 20) is (0, 20) away
            // in world axes and gets the local position (20, 0). A world rotation of 120 then
            // gives a local one of 30.
            intoFrame(b.worldX - parent->worldX, b.worldY - parent->worldY, parent->worldRotation, b.x, b.y);
            b.rotation = b.worldRotation - parent->worldRotation;
        } else {
            b.x = b.worldX;
            b.y = b.worldY;
            b.rotation = b.worldRotation;
        }
        // parent points into _bones, so it must not be used after this call, which can move the
        // elements.
        _bones.push_back(b);
        return true;
    }
    if (head == "slot") {
        if (line.words.size() != 2) return fail("expected: slot <name> bone=<bone> [attachment=] [color=]");
        SkeletonSlot s;
        s.name = line.words[1];
        s.line = line.number;
        if (findSlot(s.name)) return fail("slot \"" + s.name + "\" declared twice");
        for (const auto& [k, v] : line.attributes) {
            if (k == "bone") s.bone = v;
            else if (k == "attachment") s.attachment = v;
            else if (k == "color") {
                Rgba c;
                if (v.size() != 8 || !parseHexColor(v, c)) return fail("color= wants rrggbbaa");
                s.color = v;
            } else return fail("unknown attribute \"" + k + "\"");
        }
        // The starting attachment is not checked here. A region can only be declared after its
        // slot, so finish() looks it up once the whole file is read.
        if (s.bone.empty()) return fail("slot \"" + s.name + "\" needs bone=");
        if (!findBone(s.bone)) return fail("unknown bone \"" + s.bone + "\"");
        _slots.push_back(s);
        return true;
    }
    if (head == "region") {
        if (line.words.size() != 3) return fail("expected: region <slot> <name> at=x,y size=WxH [look]");
        SkeletonRegion r;
        r.slot = line.words[1];
        r.name = line.words[2];
        r.line = line.number;
        const SkeletonSlot* slot = findSlot(r.slot);
        if (!slot) return fail("unknown slot \"" + r.slot + "\" (declare the slot first)");
        for (const SkeletonRegion& other : _regions)
            if (other.name == r.name)
                return fail("region \"" + r.name + "\" already declared (slot \"" + other.slot + "\"): atlas regions are named once");
        std::string error;
        if (!checkAssetName(r.name, error)) return fail(error);
        // The default label is the part after the last "/": for "body/arm" the slash is at 4, so
        // the text from 5 on, "arm", is taken. A name without a slash is used whole.
        std::string base = r.name.substr(r.name.find_last_of('/') == std::string::npos ? 0 : r.name.find_last_of('/') + 1);
        r.look.label = base;
        bool hasAt = false, hasSize = false;
        for (const auto& [k, v] : line.attributes) {
            if (k == "at") {
                if (!parsePair(v, r.worldX, r.worldY)) return fail("at= wants x,y");
                hasAt = true;
            } else if (k == "size") {
                if (!parseSize(v, r.width, r.height)) return fail("size= wants WxH");
                hasSize = true;
            } else if (k == "rotation") {
                if (!parseNumber(v, r.worldRotation)) return fail("rotation= wants degrees");
            } else {
                // Keys that are not about placement are passed on as look attributes, so a region
                // line accepts what PictureManifest knows. "at", "size" and "rotation" are taken
                // above and never get there.
                AttributeResult res = PictureManifest::applyLookAttribute(k, v, r.look, error);
                if (res == AttributeResult::Bad) return fail(error);
                if (res == AttributeResult::Unknown) return fail("unknown attribute \"" + k + "\"");
            }
        }
        if (!hasAt || !hasSize) return fail("a region needs at= and size=");
        // Each side is limited after scaling by kAtlasScale and doubling, so the largest size
        // allowed in the source shrinks when kAtlasScale grows.
        if (r.width * kAtlasScale * 2 > 2048 || r.height * kAtlasScale * 2 > 2048) return fail("region larger than 2048 pixels");
        // Cannot be null: the slot was stored only after its bone had been found, and bones are
        // never removed.
        const SkeletonBone* bone = findBone(slot->bone);
        intoFrame(r.worldX - bone->worldX, r.worldY - bone->worldY, bone->worldRotation, r.x, r.y);
        // Unlike a child bone, a region does not take over the rotation of its bone. A world
        // rotation of 0 on a bone turned by 90 gives -90, which cancels the bone's turn and leaves
        // the picture upright.
        r.rotation = r.worldRotation - bone->worldRotation;
        // The look gets the scaled size for painting, while r.width and r.height stay in skeleton
        // units for the JSON.
        r.look.width = r.width * kAtlasScale;
        r.look.height = r.height * kAtlasScale;
        _regions.push_back(r);
        return true;
    }
    // Outside an animation this declares the event and its values; the event lines inside
    // animations refer to it by name.
    if (head == "event") {
        if (line.words.size() != 2) return fail("expected: event <name> [int=] [float=] [string=]");
        SkeletonEvent e;
        e.name = line.words[1];
        for (const SkeletonEvent& other : _events)
            if (other.name == e.name) return fail("event \"" + e.name + "\" declared twice");
        for (const auto& [k, v] : line.attributes) {
            if (k == "int") {
                if (!parseInteger(v, e.intValue)) return fail("int= wants a whole number");
            } else if (k == "float") {
                if (!parseNumber(v, e.floatValue)) return fail("float= wants a number");
            } else if (k == "string") e.stringValue = v;
            else return fail("unknown attribute \"" + k + "\"");
        }
        _events.push_back(e);
        return true;
    }
    if (head == "animation") {
        if (line.words.size() != 2 || !line.attributes.empty()) return fail("expected: animation <name>");
        // A repeated name opens nothing, so the timeline lines below it are reported as well, as
        // being outside an animation.
        for (const SkeletonAnimation& a : _animations)
            if (a.name == line.words[1]) return fail("animation \"" + a.name + "\" declared twice");
        SkeletonAnimation a;
        a.name = line.words[1];
        a.line = line.number;
        _animations.push_back(a);
        // Taken after push_back, which may move the elements. It stays valid because the list
        // cannot grow again until "end" has cleared the pointer.
        _open = &_animations.back();
        _openLine = line.number;
        return true;
    }
    if (head == "end") return fail("\"end\" without an animation");
    // Known timeline words get their own message, which points to a missing "animation" line or an
    // early "end" instead of a misspelt word.
    if (head == "rotate" || head == "translate" || head == "scale" || head == "attachment" || head == "color")
        return fail("\"" + head + "\" outside an animation");
    return fail("unknown line \"" + head + "\" (skeleton, bone, slot, region, event, animation)");
}

void SkeletonSource::finish(Diagnostics& diagnostics)
{
    // These checks wait for the end of the file because a region may be declared below the slot or
    // the animation that uses it.
    for (const SkeletonSlot& s : _slots)
        if (!s.attachment.empty() && !findRegion(s.name, s.attachment))
            diagnostics.error(_shownName, s.line, "slot \"" + s.name + "\" starts with \"" + s.attachment
                                                      + "\", which is no region of that slot");
    // Keys do not record their line, so the error points at the line that opens the animation and
    // names the slot and region instead.
    for (const SkeletonAnimation& a : _animations)
        for (const SkeletonTimeline& t : a.timelines)
            if (t.type == SkeletonTimeline::Attachment)
                for (const SkeletonKey& k : t.keys)
                    if (!k.none && !findRegion(t.target, k.text))
                        diagnostics.error(_shownName, a.line, "animation \"" + a.name + "\" shows \"" + k.text
                                                                  + "\" in slot \"" + t.target + "\", which has no such region");
    // Without a name an error has already been reported, so this one would only add noise.
    if (!_name.empty() && _bones.empty()) diagnostics.error(_shownName, "skeleton without bones");
}

std::string SkeletonSource::jsonText() const
{
    using Json = nlohmann::ordered_json;
    // ordered_json keeps keys in the order they are added, so sections and entries follow the code
    // and the source file instead of the alphabet.
    Json root;
    root["skeleton"] = {{"width", round3(_width)}, {"height", round3(_height)}};
    Json bones = Json::array();
    for (const SkeletonBone& b : _bones) {
        Json j;
        j["name"] = b.name;
        // The root has no "parent" key, and a length of 0 is left out as well.
        if (!b.parent.empty()) j["parent"] = b.parent;
        if (b.length > 0) j["length"] = round3(b.length);
        j["x"] = round3(b.x);
        j["y"] = round3(b.y);
        j["rotation"] = round3(b.rotation);
        j["scaleX"] = 1;
        j["scaleY"] = 1;
        bones.push_back(j);
    }
    root["bones"] = bones;
    Json slots = Json::array();
    for (const SkeletonSlot& s : _slots) {
        Json j;
        j["name"] = s.name;
        j["bone"] = s.bone;
        j["color"] = s.color;
        if (!s.attachment.empty()) j["attachment"] = s.attachment;
        slots.push_back(j);
    }
    root["slots"] = slots;
    Json skin = Json::object();
    // Regions are grouped under their slot, in slot order, whatever their order in the source. A
    // slot without regions gets no entry.
    for (const SkeletonSlot& s : _slots) {
        Json entries = Json::object();
        for (const SkeletonRegion& r : _regions)
            if (r.slot == s.name)
                entries[r.name] = {{"x", round3(r.x)},         {"y", round3(r.y)},           {"rotation", round3(r.rotation)},
                                   {"scaleX", 1},              {"scaleY", 1},                {"width", round3(r.width)},
                                   {"height", round3(r.height)}, {"name", r.name}};
        if (!entries.empty()) skin[s.name] = entries;
    }
    root["skins"] = {{"default", skin}};
    Json events = Json::object();
    for (const SkeletonEvent& e : _events)
        events[e.name] = {{"int", e.intValue}, {"float", round3(e.floatValue)}, {"string", e.stringValue}};
    root["events"] = events;

    Json animations = Json::object();
    for (const SkeletonAnimation& a : _animations) {
        Json anim = Json::object();
        Json boneTimelines = Json::object(), slotTimelines = Json::object();
        for (const SkeletonTimeline& t : a.timelines) {
            Json keys = Json::array();
            // Translations are written in the parent's axes, as the format keeps them.
            double parentRotation = 0;
            if (t.type == SkeletonTimeline::Translate) {
                const SkeletonBone* bone = findBone(t.target);
                // The inner lookup cannot return null, since a bone is stored only after its
                // parent was found. The root has no parent, so its keys pass through with a
                // rotation of 0.
                if (bone && !bone->parent.empty()) parentRotation = findBone(bone->parent)->worldRotation;
            }
            for (const SkeletonKey& k : t.keys) {
                Json key;
                key["time"] = round3(k.time);
                switch (t.type) {
                case SkeletonTimeline::Rotate: key["angle"] = round3(k.a); break;
                case SkeletonTimeline::Translate: {
                    double x, y;
                    // The key is an offset, not a position, so only the parent's rotation matters
                    // and its place is not subtracted. Under a parent turned by 90 degrees, a key
                    // of 0,5 is written as x 5, y 0.
                    intoFrame(k.a, k.b, parentRotation, x, y);
                    key["x"] = round3(x);
                    key["y"] = round3(y);
                    break;
                }
                case SkeletonTimeline::Scale:
                    key["x"] = round3(k.a);
                    key["y"] = round3(k.b);
                    break;
                case SkeletonTimeline::Attachment:
                    if (k.none) key["name"] = nullptr;
                    else key["name"] = k.text;
                    break;
                case SkeletonTimeline::Color: key["color"] = k.text; break;
                }
                // The numbers come from splitCurve(): 1 is "stepped" and 2 is "ease", written as
                // four numbers. A key with 0 gets no "curve" entry.
                if (k.curve == 1) key["curve"] = "stepped";
                else if (k.curve == 2) key["curve"] = Json::array({0.25, 0, 0.75, 1});
                keys.push_back(key);
            }
            // Indexed by t.type, so the words must stay in the order of the enum; the split
            // between bone and slot timelines below depends on that order too.
            static const char* names[] = {"rotate", "translate", "scale", "attachment", "color"};
            Json& owner = t.type <= SkeletonTimeline::Scale ? boneTimelines : slotTimelines;
            // The first timeline of a target creates its object and later ones join it, so the
            // rotate and translate keys of one bone end up side by side under its name.
            owner[t.target][names[t.type]] = keys;
        }
        // Groups without content are left out, so an animation that only fires events has just an
        // "events" array.
        if (!boneTimelines.empty()) anim["bones"] = boneTimelines;
        if (!slotTimelines.empty()) anim["slots"] = slotTimelines;
        if (!a.events.empty()) {
            Json ev = Json::array();
            for (const auto& [time, name] : a.events) ev.push_back({{"time", round3(time)}, {"name", name}});
            anim["events"] = ev;
        }
        animations[a.name] = anim;
    }
    root["animations"] = animations;
    return root.dump(1, '\t') + "\n";
}

} // namespace assetgen
