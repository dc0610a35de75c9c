#pragma once
// Reading the promotion document (tinyxml2, from memory) into the model:
// sections of promoted items, the carousel settings, the display mode and
// the document's timestamp.
//
// Every copy is outside input (downloads, and files in the writable folder
// that an earlier run or another program may have damaged), so:
// - a text larger than kMaxDocumentBytes is not parsed;
// - a document is valid only with a root element whose "timestamp" child
//   holds a plain decimal number from 0 to 2147483647 (no sign, no spaces,
//   no other characters); anything else has no timestamp;
// - document values that end up in file names or addresses (local app ids,
//   colour words) are checked by isSafeIdentifier / isSafeColorWord where
//   they are used.
//
// The format: only direct child elements are read, attributes never;
// unknown elements are ignored; an item with "enabled" "false" or with an
// empty child element is dropped.

#include "engine/base/RefPtr.h"
#include "promotion/PLAppSection.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
} // namespace tinyxml2

class PLAppItem;

class PLConfigReader {
public:
    static constexpr std::size_t kMaxDocumentBytes = 8u << 20;

    struct AdvertSettings {
        bool enabled = true;
        bool showOnLaunchOnly = true;
        int numTimesTillDisplay = 2;
    };

    struct Model {
        std::vector<engine::RefPtr<PLAppSection>> sections;   // full parse, document order
        engine::RefPtr<PLAppSection> slideSection, menuAdSection, bigAdSection;
        std::vector<engine::RefPtr<PLAppItem>> stealthItems;   // stealth parse
        std::string mode = "normal";
    };

    // Parses text into doc; false (logged) when too large or not XML.
    static bool parse(const std::string& text, tinyxml2::XMLDocument& doc);
    // The root's "timestamp", checked; nullopt without a root or a valid one.
    static std::optional<std::int32_t> timestampOf(const tinyxml2::XMLDocument& doc);
    // The timestamp text rule on its own (also for stored values).
    static std::optional<std::int32_t> parseTimestamp(const char* text);
    static AdvertSettings advertSettings(const tinyxml2::XMLDocument& doc);
    // Applies one child of an "appitem"; false drops the item.
    static bool parseAppItems(const tinyxml2::XMLElement* element, PLAppItem* item);
    // Walks the root's sections. Full parse: sections and the three
    // special ones. Stealth parse: accepted items only, in stealth mode.
    // Item tags count every child of every section from 1 up.
    static void readSections(const tinyxml2::XMLElement* root, bool stealth, Model& model);

    // The whole reading of a text as the promotion system does it; null
    // model fields when the document is not valid. For tests and fuzzing.
    static bool readDocument(const std::string& text, bool stealth, Model& model);

    // Letters, digits, '.', '_' and '-', 1 to 128 of them (store ids,
    // package names): safe inside "%s://" and picture names.
    static bool isSafeIdentifier(const std::string& text);
    // 1 to 32 lower-case letters.
    static bool isSafeColorWord(const std::string& text);
};
