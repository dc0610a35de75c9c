/*
 * Turns skeleton JSON text into a SkeletonData, replacing the names used for references with list
 * indexes. SkeletonJson finds the file, parses the text and runs a fresh Reader over it; the
 * Reader goes through bones, slots, skins, events and animations in that order, as each section
 * refers to earlier ones. Damage that would break the structure, such as an unknown parent, is
 * thrown as ReadFailure and ends up in _error with a null result. Lesser damage is skipped or
 * given a default, usually with a log line, and reading goes on.
 */
#include "engine/skeleton/SkeletonJson.h"

#include "engine/base/Log.h"
#include "engine/skeleton/Atlas.h"
#include "engine/storage/FileUtils.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>
#include <numeric>

namespace engine {

namespace {

using Json = nlohmann::json;

// Larger magnitudes are not art; capping them keeps every later sum finite.
constexpr double kLargestNumber = 1e6;

// Thrown inside Reader to abandon the whole file, and caught in readSkeletonData. It does not
// derive from std::exception, so it needs its own catch clause.
struct ReadFailure {
    std::string reason;
};

// Never throws on odd input: a missing key, a string such as "12" or a non-finite value gives the
// fallback. A number that is too large is capped instead, so 5e7 reads as 1000000. The fallback
// itself is returned as passed.
double number(const Json& object, const char* key, double fallback)
{
    if (!object.is_object()) return fallback;
    auto it = object.find(key);
    if (it == object.end() || !it->is_number()) return fallback;
    double v = it->get<double>();
    if (!std::isfinite(v)) return fallback;
    return std::clamp(v, -kLargestNumber, kLargestNumber);
}

float numberF(const Json& object, const char* key, double fallback)
{
    return static_cast<float>(number(object, key, fallback));
}

std::string text(const Json& object, const char* key, const std::string& fallback = std::string())
{
    if (!object.is_object()) return fallback;
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return fallback;
    return it->get<std::string>();
}

// -1 marks a character that is not a hex digit; parseColor depends on it to reject the text.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "rrggbbaa" (or "rrggbb") into a colour.
bool parseColor(const std::string& hex, Color4F& out)
{
    if (hex.size() != 8 && hex.size() != 6) return false;
    // Alpha starts at 1 and is overwritten only by an eight-digit colour. "ff8000" gives 1, 128 /
    // 255 (about 0.502), 0 and 1.
    float channels[4] = {1, 1, 1, 1};
    for (std::size_t i = 0; i < hex.size() / 2; ++i) {
        int hi = hexDigit(hex[2 * i]), lo = hexDigit(hex[2 * i + 1]);
        // Returns before out is written, so a bad digit anywhere leaves the caller's colour
        // untouched.
        if (hi < 0 || lo < 0) return false;
        channels[i] = float(hi * 16 + lo) / 255.0f;
    }
    out = Color4F(channels[0], channels[1], channels[2], channels[3]);
    return true;
}

Color4F colorOf(const Json& object, const char* key, const std::string& where)
{
    Color4F color;
    // An absent key silently gives the default colour. A key that is present but not a string
    // reads as empty text, fails to parse and is logged.
    if (object.is_object() && object.contains(key)) {
        std::string hex = text(object, key);
        if (!parseColor(hex, color)) {
            log("SkeletonJson: %s has a broken colour \"%s\"; white is used", where.c_str(), hex.c_str());
            color = Color4F();
        }
    }
    return color;
}

// Anything other than "stepped" or a list of four finite numbers falls back to a default KeyCurve.
// The result is always one curve, so the callers can push one per key.
KeyCurve curveOf(const Json& key)
{
    auto it = key.find("curve");
    if (it == key.end()) return KeyCurve();
    if (it->is_string() && it->get<std::string>() == "stepped") {
        KeyCurve curve;
        curve.type = KeyCurve::Type::Stepped;
        return curve;
    }
    if (it->is_array() && it->size() == 4) {
        double c[4];
        for (std::size_t i = 0; i < 4; ++i) {
            const Json& v = (*it)[i];
            // One unusable entry drops the whole curve; a partly filled set of control values is
            // never passed on.
            if (!v.is_number()) return KeyCurve();
            c[i] = v.get<double>();
            if (!std::isfinite(c[i])) return KeyCurve();
            c[i] = std::clamp(c[i], -kLargestNumber, kLargestNumber);
        }
        return KeyCurve::bezier(float(c[0]), float(c[1]), float(c[2]), float(c[3]));
    }
    return KeyCurve();
}

// A missing time counts as 0 and a negative one is raised to 0, so -0.5 becomes 0. Sorting and
// storing both go through here, which keeps the stored times in ascending order.
float keyTime(const Json& key) { return std::max(0.0f, numberF(key, "time", 0)); }

// Key order as the file gives it, sorted by time (stable) in case it is not.
std::vector<std::size_t> keyOrder(const Json& keys)
{
    // Holds positions in the file's list, not copies of the keys. Entries that are not objects are
    // left out, so callers can read fields from every key they get.
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (keys[i].is_object()) order.push_back(i);
    // Times 0.5, 0, 0.5 give the order 1, 0, 2: the two keys at 0.5 keep their file order, which
    // matters when two events share a time.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return keyTime(keys[a]) < keyTime(keys[b]); });
    return order;
}

// Reads one file and is then discarded: the name maps fill up as it goes and are not cleared, so a
// second read on the same object would report its bones as duplicates. If a step throws, the
// half-built data goes away with the reader.
class Reader {
public:
    Reader(const Atlas* atlas, float scale) : _atlas(atlas), _scale(scale) {}

    std::shared_ptr<SkeletonData> read(const Json& root)
    {
        if (!root.is_object()) throw ReadFailure{"the file is not a JSON object"};
        _data = std::make_shared<SkeletonData>();
        if (auto it = root.find("skeleton"); it != root.end() && it->is_object()) {
            _data->width = numberF(*it, "width", 0) * _scale;
            _data->height = numberF(*it, "height", 0) * _scale;
        }
        // The order matters. Slots look up bones, skins are sized by the slot count, and
        // animations look up bones, slots, events and skin attachments.
        readBones(root);
        readSlots(root);
        readSkins(root);
        readEvents(root);
        readAnimations(root);
        // Comes last because it records positions in lists that must be complete by then.
        _data->indexNames();
        return _data;
    }

private:
    void readBones(const Json& root)
    {
        auto it = root.find("bones");
        if (it == root.end() || !it->is_array() || it->empty()) throw ReadFailure{"the file has no bones"};
        for (const Json& b : *it) {
            BoneData bone;
            bone.name = text(b, "name");
            if (bone.name.empty()) throw ReadFailure{"a bone has no name"};
            // A bone name has to be unique, since parents, slots and animations refer to bones by
            // name alone.
            if (_bones.count(bone.name)) throw ReadFailure{"two bones are named \"" + bone.name + "\""};
            if (b.contains("parent")) {
                std::string parent = text(b, "parent");
                // Only bones already read can be found here, and this bone is registered further
                // down. A parent index is therefore smaller than its child's, and a bone cannot be
                // its own parent or part of a cycle.
                auto p = _bones.find(parent);
                if (p == _bones.end())
                    throw ReadFailure{"bone \"" + bone.name + "\" has an unknown or later parent \"" + parent + "\""};
                bone.parent = p->second;
            }
            // Only lengths and positions take the creation scale: at 0.5, an x of 100 becomes 50,
            // while a rotation of 90 stays 90. The bone's own scale factors are ratios and stay as
            // they are too.
            bone.length = numberF(b, "length", 0) * _scale;
            bone.x = numberF(b, "x", 0) * _scale;
            bone.y = numberF(b, "y", 0) * _scale;
            bone.rotation = numberF(b, "rotation", 0);
            bone.scaleX = numberF(b, "scaleX", 1);
            bone.scaleY = numberF(b, "scaleY", 1);
            // The size before the push is the index the bone is about to get, so this line has to
            // stay ahead of the push_back. Moving the bone first would also empty the name used as
            // the key.
            _bones[bone.name] = static_cast<int>(_data->bones.size());
            _data->bones.push_back(std::move(bone));
        }
    }

    void readSlots(const Json& root)
    {
        auto it = root.find("slots");
        if (it == root.end()) return;
        if (!it->is_array()) {
            log("SkeletonJson: \"slots\" is not a list; the skeleton has none");
            return;
        }
        for (const Json& s : *it) {
            SlotData slot;
            slot.name = text(s, "name");
            // Dropped before it takes an index, so a skipped slot leaves no gap. Later references
            // to a repeated name reach the first slot that had it.
            if (slot.name.empty() || _slots.count(slot.name)) {
                log("SkeletonJson: a slot without a name or with a name used before (\"%s\") is skipped",
                    slot.name.c_str());
                continue;
            }
            std::string bone = text(s, "bone");
            auto b = _bones.find(bone);
            // Unlike a bad name, an unknown bone refuses the file, as the slot would have nothing
            // to follow.
            if (b == _bones.end()) throw ReadFailure{"slot \"" + slot.name + "\" is on an unknown bone \"" + bone + "\""};
            slot.bone = b->second;
            slot.color = colorOf(s, "color", "slot \"" + slot.name + "\"");
            // Not checked here, because the skins that hold the attachments are read after the
            // slots.
            slot.attachmentName = text(s, "attachment");
            _slots[slot.name] = static_cast<int>(_data->slots.size());
            _data->slots.push_back(std::move(slot));
        }
    }

    void readSkins(const Json& root)
    {
        auto it = root.find("skins");
        if (it == root.end()) return;
        if (!it->is_object()) {
            log("SkeletonJson: \"skins\" is not an object; the skeleton has no attachments");
            return;
        }
        for (auto skinIt = it->begin(); skinIt != it->end(); ++skinIt) {
            Skin skin;
            skin.name = skinIt.key();
            // One map per slot, even for slots this skin does not fill, so a slot index can be
            // used directly when attachments are stored below.
            skin.attachments.resize(_data->slots.size());
            // Skips the push at the end of the loop, so a skin that is not an object is left out
            // of the data entirely.
            if (!skinIt->is_object()) continue;
            for (auto slotIt = skinIt->begin(); slotIt != skinIt->end(); ++slotIt) {
                auto s = _slots.find(slotIt.key());
                if (s == _slots.end()) {
                    log("SkeletonJson: skin \"%s\" names an unknown slot \"%s\"", skin.name.c_str(), slotIt.key().c_str());
                    continue;
                }
                if (!slotIt->is_object()) continue;
                for (auto attIt = slotIt->begin(); attIt != slotIt->end(); ++attIt) {
                    const Json& a = *attIt;
                    if (!a.is_object()) continue;
                    std::string type = text(a, "type", "region");
                    if (type != "region") {
                        log("SkeletonJson: attachment \"%s\" is of kind \"%s\", which is not drawn", attIt.key().c_str(),
                            type.c_str());
                        continue;
                    }
                    // The key is the name used for lookups, while "name" gives the atlas path and
                    // defaults to the key. Several attachments can thus share one atlas region.
                    RegionAttachment attachment(attIt.key(), text(a, "name", attIt.key()));
                    // Only a warning: the attachment is still stored, and a missing side reads as
                    // 0.
                    if (!a.contains("width") || !a.contains("height"))
                        log("SkeletonJson: attachment \"%s\" has no size", attIt.key().c_str());
                    attachment.setGeometry(numberF(a, "x", 0) * _scale, numberF(a, "y", 0) * _scale,
                                           numberF(a, "rotation", 0), numberF(a, "scaleX", 1), numberF(a, "scaleY", 1),
                                           numberF(a, "width", 0) * _scale, numberF(a, "height", 0) * _scale);
                    // A reader may be created without an atlas, and then no region is searched for
                    // or reported. An attachment without a region is kept, so its name still
                    // resolves.
                    const AtlasRegion* region = _atlas ? _atlas->findRegion(attachment.getPath()) : nullptr;
                    if (region)
                        attachment.setRegion(*region, _atlas->getTexture(*region));
                    else if (_atlas)
                        log("SkeletonJson: the atlas has no region \"%s\"", attachment.getPath().c_str());
                    skin.attachments[static_cast<std::size_t>(s->second)].emplace(attIt.key(), std::move(attachment));
                }
            }
            // Taken before the push, when the list size equals the index this skin will have.
            if (skin.name == "default") _data->defaultSkin = static_cast<int>(_data->skins.size());
            _data->skins.push_back(std::move(skin));
        }
    }

    void readEvents(const Json& root)
    {
        auto it = root.find("events");
        if (it == root.end() || !it->is_object()) return;
        for (auto e = it->begin(); e != it->end(); ++e) {
            AnimationEventData event;
            event.name = e.key();
            // The fraction is cut off, so 2.9 becomes 2. The cap inside number() keeps the value
            // well within the range of int, where a larger double would make the cast undefined.
            event.intValue = static_cast<int>(number(*e, "int", 0));
            event.floatValue = numberF(*e, "float", 0);
            event.stringValue = text(*e, "string");
            _data->events.push_back(std::move(event));
        }
        // Needed because the data's own name index is built only after the animations, which look
        // events up, have been read.
        std::map<std::string, int> index;
        for (std::size_t i = 0; i < _data->events.size(); ++i) index[_data->events[i].name] = static_cast<int>(i);
        _events = std::move(index);
    }

    void readAnimations(const Json& root)
    {
        auto it = root.find("animations");
        if (it == root.end() || !it->is_object()) return;
        for (auto a = it->begin(); a != it->end(); ++a) {
            AnimationClip clip;
            clip.name = a.key();
            // An entry that is not an object still becomes a clip with no timelines, so its name
            // can be found.
            if (a->is_object()) readClip(*a, clip);
            _data->animations.push_back(std::move(clip));
        }
    }

    void readClip(const Json& a, AnimationClip& clip)
    {
        float duration = 0;
        // Gathers the latest key time over every kind of timeline and over events.
        auto note = [&duration](float t) { duration = std::max(duration, t); };

        if (auto bones = a.find("bones"); bones != a.end() && bones->is_object()) {
            for (auto b = bones->begin(); b != bones->end(); ++b) {
                auto bone = _bones.find(b.key());
                if (bone == _bones.end()) {
                    log("SkeletonJson: animation \"%s\" keys an unknown bone \"%s\"", clip.name.c_str(), b.key().c_str());
                    continue;
                }
                if (!b->is_object()) continue;
                for (auto t = b->begin(); t != b->end(); ++t) {
                    // times, values and curves run in parallel: entry i of each belongs to key i.
                    // Every pass of the key loop must push exactly one item to each.
                    BoneTimeline timeline;
                    timeline.bone = bone->second;
                    if (t.key() == "rotate")
                        timeline.kind = BoneTimeline::Kind::Rotate;
                    else if (t.key() == "translate")
                        timeline.kind = BoneTimeline::Kind::Translate;
                    else if (t.key() == "scale")
                        timeline.kind = BoneTimeline::Kind::Scale;
                    else {
                        log("SkeletonJson: animation \"%s\" has an unknown bone timeline \"%s\"", clip.name.c_str(),
                            t.key().c_str());
                        continue;
                    }
                    if (!t->is_array()) continue;
                    for (std::size_t k : keyOrder(*t)) {
                        const Json& key = (*t)[k];
                        timeline.times.push_back(keyTime(key));
                        note(timeline.times.back());
                        switch (timeline.kind) {
                        // An angle uses the first number of the pair, and the second is filled
                        // with 0. It is in degrees and takes no creation scale.
                        case BoneTimeline::Kind::Rotate: timeline.values.emplace_back(numberF(key, "angle", 0), 0.0f); break;
                        case BoneTimeline::Kind::Translate:
                            // Offsets are distances, so they are scaled like bone positions; a
                            // missing axis means 0.
                            timeline.values.emplace_back(numberF(key, "x", 0) * _scale, numberF(key, "y", 0) * _scale);
                            break;
                        case BoneTimeline::Kind::Scale:
                            // Factors are ratios and stay unscaled; a missing axis means 1, as 0
                            // would collapse the bone.
                            timeline.values.emplace_back(numberF(key, "x", 1), numberF(key, "y", 1));
                            break;
                        }
                        timeline.curves.push_back(curveOf(key));
                    }
                    // Lists without a usable key are dropped, so a stored timeline has at least
                    // one entry.
                    if (!timeline.times.empty()) clip.boneTimelines.push_back(std::move(timeline));
                }
            }
        }

        if (auto slots = a.find("slots"); slots != a.end() && slots->is_object()) {
            for (auto s = slots->begin(); s != slots->end(); ++s) {
                auto slot = _slots.find(s.key());
                if (slot == _slots.end()) {
                    log("SkeletonJson: animation \"%s\" keys an unknown slot \"%s\"", clip.name.c_str(), s.key().c_str());
                    continue;
                }
                if (!s->is_object()) continue;
                for (auto t = s->begin(); t != s->end(); ++t) {
                    if (!t->is_array()) continue;
                    if (t.key() == "attachment") {
                        AttachmentTimeline timeline;
                        timeline.slot = slot->second;
                        for (std::size_t k : keyOrder(*t)) {
                            const Json& key = (*t)[k];
                            std::string name = text(key, "name");
                            // An empty name is valid and shows nothing. An unknown one is only
                            // logged and its key is kept, so the key's time still counts towards
                            // the duration.
                            if (!name.empty() && !knownAttachment(slot->second, name))
                                log("SkeletonJson: animation \"%s\" shows an unknown attachment \"%s\" in slot \"%s\"",
                                    clip.name.c_str(), name.c_str(), s.key().c_str());
                            timeline.times.push_back(keyTime(key));
                            timeline.names.push_back(std::move(name));
                            note(timeline.times.back());
                        }
                        if (!timeline.times.empty()) clip.attachmentTimelines.push_back(std::move(timeline));
                    } else if (t.key() == "color") {
                        SlotColorTimeline timeline;
                        timeline.slot = slot->second;
                        for (std::size_t k : keyOrder(*t)) {
                            const Json& key = (*t)[k];
                            timeline.times.push_back(keyTime(key));
                            // A key without a colour, or with a broken one, still adds an entry;
                            // leaving it out would shift later colours against their times.
                            timeline.colors.push_back(colorOf(key, "color", "animation \"" + clip.name + "\""));
                            timeline.curves.push_back(curveOf(key));
                            note(timeline.times.back());
                        }
                        if (!timeline.times.empty()) clip.colorTimelines.push_back(std::move(timeline));
                    } else {
                        log("SkeletonJson: animation \"%s\" has an unknown slot timeline \"%s\"", clip.name.c_str(),
                            t.key().c_str());
                    }
                }
            }
        }

        if (auto events = a.find("events"); events != a.end() && events->is_array()) {
            // Sorted like the other keys, so the clip's events end up in ascending time.
            for (std::size_t k : keyOrder(*events)) {
                const Json& key = (*events)[k];
                std::string name = text(key, "name");
                auto e = _events.find(name);
                if (e == _events.end()) {
                    log("SkeletonJson: animation \"%s\" fires an unknown event \"%s\"", clip.name.c_str(), name.c_str());
                    // Skipped before note(), so an unknown event cannot lengthen the clip.
                    continue;
                }
                // The definition supplies whatever the key leaves out: with a defined int of 3, a
                // key without "int" carries 3 and a key with 5 carries 5.
                const AnimationEventData& data = _data->events[static_cast<std::size_t>(e->second)];
                AnimationEvent event;
                event.name = data.name;
                event.time = keyTime(key);
                event.intValue = static_cast<int>(number(key, "int", data.intValue));
                event.floatValue = numberF(key, "float", data.floatValue);
                event.stringValue = text(key, "string", data.stringValue);
                note(event.time);
                clip.events.push_back(std::move(event));
            }
        }
        // If the last bone key is at 1.0 and the last event at 1.5, the duration is 1.5. A clip
        // without usable keys gets 0.
        clip.duration = duration;
    }

    // Looks through every skin, because the one in use is chosen later on the skeleton. A name
    // that only one skin has counts as known.
    bool knownAttachment(int slot, const std::string& name) const
    {
        for (const Skin& skin : _data->skins)
            if (skin.find(slot, name)) return true;
        return false;
    }

    // Borrowed: the atlas has to outlive the read. It may be null.
    const Atlas* _atlas;
    float _scale;
    std::shared_ptr<SkeletonData> _data;
    // Name to index in the matching list of _data, for resolving references while reading.
    std::map<std::string, int> _bones, _slots, _events;
};

} // namespace

SkeletonJson::SkeletonJson(const Atlas* atlas) : _atlas(atlas) {}

void SkeletonJson::setScale(float scale)
{
    // Zero would shrink every position and size to nothing, and a negative scale would mirror
    // them. A refused value resets the scale to 1 and does not keep an earlier one.
    if (!std::isfinite(scale) || scale <= 0) {
        log("SkeletonJson: scale %f refused; 1 is used", double(scale));
        scale = 1;
    }
    _scale = scale;
}

// _error describes the latest call: it is cleared here and stays empty on success, while each
// failing path fills it before the shared log line at the end.
std::shared_ptr<SkeletonData> SkeletonJson::readSkeletonData(const std::string& json)
{
    _error.clear();
    // With exceptions turned off, the library reports bad syntax through a discarded value, which
    // has to be checked before the root is used.
    Json root = Json::parse(json, nullptr, false);
    if (root.is_discarded()) {
        _error = "the file is not valid JSON";
    } else {
        try {
            return Reader(_atlas, _scale).read(root);
        } catch (const ReadFailure& failure) {
            _error = failure.reason;
        } catch (const std::exception& e) {
            _error = std::string("unreadable value: ") + e.what();
        }
    }
    log("SkeletonJson: %s", _error.c_str());
    return nullptr;
}

std::shared_ptr<SkeletonData> SkeletonJson::readSkeletonDataFile(const std::string& name)
{
    FileUtils* files = FileUtils::getInstance();
    std::string fullPath = files->fullPathForFilename(name);
    if (fullPath.empty()) {
        _error = "file \"" + name + "\" not found";
        log("SkeletonJson: %s", _error.c_str());
        return nullptr;
    }
    auto data = readSkeletonData(files->getStringFromFile(fullPath, FileKind::Document));
    // The message logged by readSkeletonData gives the reason but not the file, so the name is
    // added here.
    if (!data) log("SkeletonJson: \"%s\" could not be read", name.c_str());
    return data;
}

} // namespace engine
