/*
 * Turns promotion XML into sections, items and settings. readDocument() runs the whole path:
 * parse() checks size and syntax, timestampOf() decides whether the document counts as valid, and
 * readSections() then walks the tree and hands each item field to parseAppItems(). The functions
 * keep no state of their own; results go into the caller's document and Model. advertSettings() is
 * a separate reading of a parsed document and doesn't look at the timestamp.
 */
#include "promotion/PLConfigReader.h"

#include "engine/base/Log.h"
#include "promotion/PLAppItem.h"

#include <tinyxml2.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

using tinyxml2::XMLElement;

namespace {

const char* textOf(const XMLElement* parent, const char* name)
{
    // A missing parent, a missing child and a child without text all come out as null, so callers
    // need only one test.
    const XMLElement* e = parent ? parent->FirstChildElement(name) : nullptr;
    return e ? e->GetText() : nullptr;
}

// A leading decimal integer clamped to [0, INT_MAX] (negative reads 0).
int boundedCount(const char* text)
{
    if (!text) return 0;
    errno = 0;
    // Reads up to the first non-digit: "12abc" gives 12 and "abc" gives 0. A number too long for
    // long long saturates, so it still ends as INT_MAX or 0 below.
    long long v = std::strtoll(text, nullptr, 10);
    if (v < 0) return 0;
    return v > INT_MAX ? INT_MAX : static_cast<int>(v);
}

} // namespace

bool PLConfigReader::parse(const std::string& text, tinyxml2::XMLDocument& doc)
{
    // The limit is 8388608 bytes; a text of exactly that size is still parsed.
    if (text.size() > kMaxDocumentBytes) {
        engine::log("PLCollect: a promotion document of %zu bytes is too large; ignored", text.size());
        return false;
    }
    if (doc.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) {
        engine::log("PLCollect: the promotion document does not parse (%s)", doc.ErrorStr());
        return false;
    }
    return true;
}

std::optional<std::int32_t> PLConfigReader::parseTimestamp(const char* text)
{
    if (!text || !*text) return std::nullopt;
    const std::size_t length = std::strlen(text);
    // Ten digits are enough for 2147483647, and the largest ten-digit value, 9999999999, fits the
    // 64-bit sum, so the loop can't overflow. Longer text is refused even if its value is small,
    // as in "00000000005".
    if (length > 10) return std::nullopt;
    std::int64_t value = 0;
    for (std::size_t i = 0; i < length; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    // The range is checked only here: "2147483647" passes and "2147483648" does not.
    if (value > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::optional<std::int32_t> PLConfigReader::timestampOf(const tinyxml2::XMLDocument& doc)
{
    const XMLElement* root = doc.RootElement();
    if (!root) return std::nullopt;
    return parseTimestamp(textOf(root, "timestamp"));
}

PLConfigReader::AdvertSettings PLConfigReader::advertSettings(const tinyxml2::XMLDocument& doc)
{
    // An absent element keeps its default. One that is present but empty does not: it turns a flag
    // to false and the count to 0. Only the exact word "true" sets a flag, so "True" reads as
    // false.
    AdvertSettings settings;
    const XMLElement* root = doc.RootElement();
    if (!root) return settings;
    if (const XMLElement* e = root->FirstChildElement("pladvert_enabled"))
        settings.enabled = e->GetText() && std::strcmp(e->GetText(), "true") == 0;
    if (const XMLElement* e = root->FirstChildElement("show_on_launch_only"))
        settings.showOnLaunchOnly = e->GetText() && std::strcmp(e->GetText(), "true") == 0;
    if (const XMLElement* e = root->FirstChildElement("num_times_till_display"))
        settings.numTimesTillDisplay = boundedCount(e->GetText());
    return settings;
}

bool PLConfigReader::parseAppItems(const XMLElement* element, PLAppItem* item)
{
    const char* text = element->GetText();
    if (!text) return false;
    const std::string name = element->Name();
    const std::string value = text;
    // Anything but the exact word "false" keeps the item.
    if (name == "enabled") return value != "false";
    if (name == "app_is_priority") item->setAppIsPriority(value == "true");
    else if (name == "app_name") item->setAppName(value);
    else if (name == "app_id") item->setAppId(value);
    else if (name == "image_url") item->setImageUrl(value);
    else if (name == "app_local_url") item->setLocalAppIdentifier(value);
    else if (name == "app_bundleID") item->setAppBundleID(value);
    else if (name == "appstore_url") item->setAppstoreUrl(value);
    else if (name == "app_title") item->setAppTitle(value);
    else if (name == "app_status") item->setAppStatus(value);
    else if (name == "open_mode") item->setOpenMode(value);
    // Unknown names with text end up here too, so new fields in a document don't cost it the item.
    return true;
}

void PLConfigReader::readSections(const XMLElement* root, bool stealth, Model& model)
{
    if (!root) return;
    int tag = 1;
    for (const XMLElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
        if (std::strcmp(e->Name(), "section") != 0) continue;
        engine::RefPtr<PLAppSection> section(PLAppSection::create());
        for (const XMLElement* child = e->FirstChildElement(); child; child = child->NextSiblingElement()) {
            // Counted before the child is looked at, so titles, dropped items and unknown elements
            // use up numbers too. With a title followed by two items, the title takes 2 and the
            // items get 3 and 4; the next section carries on from there. A stealth parse therefore
            // gives an item the same tag as a full one.
            ++tag;
            const std::string name = child->Name();
            if (name == "appitem") {
                engine::RefPtr<PLAppItem> item(PLAppItem::create());
                bool accepted = true;
                for (const XMLElement* field = child->FirstChildElement(); field && accepted;
                     field = field->NextSiblingElement())
                    accepted = parseAppItems(field, item.get());
                if (!accepted) continue;
                // Sorting waits until all fields are read, since the priority flag may come last.
                // A stealth parse ignores that flag and puts its items in one flat list.
                item->setTag(tag);
                if (stealth) {
                    item->setStealthMode(true);
                    model.stealthItems.push_back(item);
                } else if (item->getAppIsPriority()) {
                    section->getAppPriorityItems().push_back(item);
                } else {
                    section->getAppItems().push_back(item);
                }
                continue;
            }
            if (stealth) continue;
            const char* text = child->GetText();
            const std::string value = text ? text : "";
            if (name == "title") {
                section->setTitle(value);
                // The model points at the same section object that goes into the list, so a colour
                // or mode that follows the title still reaches it. If a title repeats, the later
                // section wins.
                if (value == "sliding_ad") model.slideSection = section;
                else if (value == "menu_ad") model.menuAdSection = section;
                else if (value == "big_ad") model.bigAdSection = section;
            } else if (name == "color") {
                section->setColor(value);
            } else if (name == "slide_mode") {
                section->setSlideMode(value);
            } else if (name == "big_ad_mode") {
                section->setBigAdMode(value);
            } else if (name == "menu_ad_mode") {
                section->setMenuAdMode(value);
            } else if (name == "max_items") {
                section->setMaxItems(boundedCount(text));
            }
        }
        if (!stealth) model.sections.push_back(section);
    }
}

bool PLConfigReader::readDocument(const std::string& text, bool stealth, Model& model)
{
    // Whitespace in values is preserved, so a timestamp written with a leading space fails the
    // digit check.
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    // The optional is tested for presence, not value, so a timestamp of 0 is valid. Both checks
    // come before the first write, so a refused document leaves the model untouched.
    if (!parse(text, doc) || !timestampOf(doc)) return false;
    const XMLElement* root = doc.RootElement();
    if (const char* mode = textOf(root, "mode")) model.mode = mode;
    // Sections and items are appended: reading into a model already filled adds to it.
    readSections(root, stealth, model);
    return true;
}

bool PLConfigReader::isSafeIdentifier(const std::string& text)
{
    if (text.empty() || text.size() > 128) return false;
    for (char c : text)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-') return false;
    // Single dots are needed for package names such as "a.b", but two in a row are refused
    // anywhere in the text.
    return text.find("..") == std::string::npos;
}

bool PLConfigReader::isSafeColorWord(const std::string& text)
{
    if (text.empty() || text.size() > 32) return false;
    // Compared by range, so capitals, digits and accented letters fail: "red" passes, "Red" does
    // not.
    for (char c : text)
        if (c < 'a' || c > 'z') return false;
    return true;
}
