/*
 * Makes the nodes a node-graph text names and applies its parsed values to them. createNode()
 * takes a node from the factory, or the kind's default without one, and tests it with accepts();
 * the static_casts in the property and selector methods rest on that test. A loader looks at its
 * own keys first and hands the rest to its base, down to NodeLoader, which answers UnknownKey.
 * Values are checked before a setter runs, so a BadValue leaves the node as it was.
 */
#include "engine/ui/NodeLoader.h"

#include "engine/base/Log.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/LayerColor.h"
#include "engine/nodes/Menu.h"
#include "engine/nodes/Scale9Sprite.h"
#include "engine/nodes/Sprite.h"
#include "engine/ui/EditBox.h"
#include "engine/ui/IntegerFormat.h"

#include <cmath>

namespace engine {

namespace {
// Bounds that keep a file from asking for absurd nodes.
constexpr double kMaxCoordinate = 100000;
// Bounds the result in points, after a percentage has been worked out; nine-slice insets share it.
constexpr double kMaxSize = 16384;
constexpr double kMaxScale = 1000;
constexpr double kMaxRotation = 36000;
constexpr double kMaxAnchor = 100;
constexpr double kMaxFontSize = 200;
constexpr double kMaxLabelBox = 2048;
// In bytes, so text outside ASCII reaches it with fewer characters. It is also the highest
// maxLength a file may set.
constexpr std::size_t kMaxText = 2000;

// Gives the creator's reference to the autorelease pool, so the caller gets a node it does not
// own. Null passes through.
template <typename T>
T* make(T* node)
{
    if (node) node->autorelease();
    return node;
}

// The same for loaders: whoever wants to keep one must retain it. There is no null test because
// new throws on failure.
template <typename Loader>
Loader* finish(Loader* loader)
{
    loader->autorelease();
    return loader;
}

// Has to stand first in a condition, since the checks after it read p.values by index and rely on
// the count.
bool count(const NodeProperty& p, std::size_t low, std::size_t high)
{
    return p.values.size() >= low && p.values.size() <= high;
}

// The range test comes before the cast, which would otherwise be undefined or cut the value: 255
// passes, while 256, -1 and 12.5 are refused.
bool byte(const PropertyValue& v, std::uint8_t& out)
{
    double n = 0;
    if (!NodeLoader::number(v, 0, 255, n) || n != std::floor(n)) return false;
    out = static_cast<std::uint8_t>(n);
    return true;
}

// A picture is a single quoted, non-empty name. Whether it exists is found out later, when the
// sprite is made.
bool picture(const NodeProperty& p, std::string& name)
{
    return count(p, 1, 1) && NodeLoader::text(p.values[0], name) && !name.empty();
}
}

// Value checks -----------------------------------------------------------------

bool NodeLoader::number(const PropertyValue& value, double low, double high, double& out)
{
    // A percentage fails here, so keys that read their values with number() take plain numbers
    // alone. out is written only on success, which lets callers set a default beforehand.
    if (value.kind != PropertyValue::Kind::Number || !std::isfinite(value.number)) return false;
    if (value.number < low || value.number > high) return false;
    out = value.number;
    return true;
}

// whole is the parent's width or height: 50% of 320 gives 160. The bounds apply to the points and
// not to the percentage, so with an upper bound of 16384, 5000% of 320 (16000) passes and 6000%
// (19200) does not.
bool NodeLoader::length(const PropertyValue& value, float whole, double low, double high, float& out)
{
    double points = 0;
    if (value.kind == PropertyValue::Kind::Percent)
        points = value.number / 100.0 * whole;
    else if (value.kind == PropertyValue::Kind::Number)
        points = value.number;
    else
        return false;
    if (!std::isfinite(points) || points < low || points > high) return false;
    out = static_cast<float>(points);
    return true;
}

// Takes the bare words true and false; the numbers 0 and 1 are of another kind and are refused.
bool NodeLoader::boolean(const PropertyValue& value, bool& out)
{
    if (value.kind != PropertyValue::Kind::Bool) return false;
    out = value.number != 0;
    return true;
}

// Takes quoted text, which may be empty; a bare word is of another kind and is refused.
bool NodeLoader::text(const PropertyValue& value, std::string& out)
{
    if (value.kind != PropertyValue::Kind::Text || value.text.size() > kMaxText) return false;
    out = value.text;
    return true;
}

// Plain nodes ------------------------------------------------------------------

NodeLoader* NodeLoader::create(Factory factory) { return finish(new NodeLoader(std::move(factory))); }

Node* NodeLoader::makeDefault() { return Node::create(); }

// Null tells the reader to skip the block. prepare() comes last because an override may count on
// the node's kind, and it runs on factory nodes too, so it can replace what the factory set.
Node* NodeLoader::createNode()
{
    Node* node = _factory ? _factory() : makeDefault();
    if (!node) {
        log("NodeLoader: the %s factory made no node", kindName());
        return nullptr;
    }
    // A node of the wrong kind must not get further: applyProperty() would cast it to a class it
    // does not have.
    if (!accepts(node)) {
        log("NodeLoader: the factory made a %s, not a %s", node->getDescription(), kindName());
        return nullptr;
    }
    prepare(node);
    return node;
}

// The end of the chain for the other loaders, so these keys work for their nodes as well.
// parentSize serves the percentages in position and contentSize.
PropertyResult NodeLoader::applyProperty(Node* node, const NodeProperty& p, const Size& parentSize)
{
    const std::string& key = p.key;
    if (key == "position") {
        float x = 0, y = 0;
        // x is measured against the width and y against the height: "position 100% 50%" in a
        // parent of 480 by 320 gives 480, 160. Negative positions are allowed.
        if (!count(p, 2, 2) || !length(p.values[0], parentSize.width, -kMaxCoordinate, kMaxCoordinate, x) ||
            !length(p.values[1], parentSize.height, -kMaxCoordinate, kMaxCoordinate, y))
            return PropertyResult::BadValue;
        node->setPosition(Vec2(x, y));
    } else if (key == "anchor") {
        double x = 0, y = 0;
        // An anchor is written as 0.5 and not as 50%, because number() refuses percentages.
        if (!count(p, 2, 2) || !number(p.values[0], -kMaxAnchor, kMaxAnchor, x) ||
            !number(p.values[1], -kMaxAnchor, kMaxAnchor, y))
            return PropertyResult::BadValue;
        node->setAnchorPoint(Vec2(static_cast<float>(x), static_cast<float>(y)));
    } else if (key == "contentSize") {
        float w = 0, h = 0;
        // The lower bound of 0 refuses negative sizes, written as points or as a percentage.
        if (!count(p, 2, 2) || !length(p.values[0], parentSize.width, 0, kMaxSize, w) ||
            !length(p.values[1], parentSize.height, 0, kMaxSize, h))
            return PropertyResult::BadValue;
        node->setContentSize(Size(w, h));
    } else if (key == "scale") {
        double sx = 0, sy = 0;
        if (!count(p, 1, 2) || !number(p.values[0], -kMaxScale, kMaxScale, sx)) return PropertyResult::BadValue;
        // One value serves both axes: "scale 2" gives 2, 2 and "scale 2 0.5" gives 2, 0.5.
        // Negative factors are within the bounds.
        sy = sx;
        if (p.values.size() == 2 && !number(p.values[1], -kMaxScale, kMaxScale, sy)) return PropertyResult::BadValue;
        node->setScale(static_cast<float>(sx), static_cast<float>(sy));
    } else if (key == "rotation") {
        double d = 0;
        if (!count(p, 1, 1) || !number(p.values[0], -kMaxRotation, kMaxRotation, d)) return PropertyResult::BadValue;
        node->setRotation(static_cast<float>(d));
    } else if (key == "visible" || key == "ignoreAnchor") {
        bool b = false;
        if (!count(p, 1, 1) || !boolean(p.values[0], b)) return PropertyResult::BadValue;
        if (key == "visible")
            node->setVisible(b);
        else
            node->ignoreAnchorPointForPosition(b);
    } else if (key == "opacity") {
        std::uint8_t o = 0;
        if (!count(p, 1, 1) || !byte(p.values[0], o)) return PropertyResult::BadValue;
        node->setOpacity(o);
    } else if (key == "color") {
        std::uint8_t r = 0, g = 0, b = 0;
        // The three parts are checked before the color is set, so one bad part does not leave a
        // mixed color.
        if (!count(p, 3, 3) || !byte(p.values[0], r) || !byte(p.values[1], g) || !byte(p.values[2], b))
            return PropertyResult::BadValue;
        node->setColor(Color3B(r, g, b));
    } else {
        return PropertyResult::UnknownKey;
    }
    return PropertyResult::Applied;
}

// Layers -----------------------------------------------------------------------

LayerLoader* LayerLoader::create(Factory factory) { return finish(new LayerLoader(std::move(factory))); }
Node* LayerLoader::makeDefault() { return Layer::create(); }
bool LayerLoader::accepts(Node* node) const { return dynamic_cast<Layer*>(node) != nullptr; }

LayerColorLoader* LayerColorLoader::create(Factory factory)
{
    return finish(new LayerColorLoader(std::move(factory)));
}
// Starts as opaque black, with the size that create() gives it, until the file says otherwise.
Node* LayerColorLoader::makeDefault() { return LayerColor::create(Color4B(0, 0, 0, 255)); }
bool LayerColorLoader::accepts(Node* node) const { return dynamic_cast<LayerColor*>(node) != nullptr; }

// Sprites ----------------------------------------------------------------------

SpriteLoader* SpriteLoader::create(Factory factory) { return finish(new SpriteLoader(std::move(factory))); }
Node* SpriteLoader::makeDefault() { return Sprite::create(); }
bool SpriteLoader::accepts(Node* node) const { return dynamic_cast<Sprite*>(node) != nullptr; }

// Adds the picture key to the plain ones. Other keys go straight to the base.
PropertyResult SpriteLoader::applyProperty(Node* node, const NodeProperty& p, const Size& parentSize)
{
    if (p.key != "picture") return NodeLoader::applyProperty(node, p, parentSize);
    std::string name;
    if (!picture(p, name)) return PropertyResult::BadValue;
    // A sprite made by name finds files and sheet frames alike.
    Sprite* found = Sprite::create(name);
    if (!found) return PropertyResult::BadValue;
    // Only the frame is taken from the sprite just found. The node itself stays, so one made by a
    // factory keeps its class and the properties set so far.
    static_cast<Sprite*>(node)->setSpriteFrame(found->getSpriteFrame());
    return PropertyResult::Applied;
}

Scale9SpriteLoader* Scale9SpriteLoader::create(Factory factory)
{
    return finish(new Scale9SpriteLoader(std::move(factory)));
}
// Made without a picture; a picture line may supply one afterwards.
Node* Scale9SpriteLoader::makeDefault() { return make(new Scale9Sprite()); }
bool Scale9SpriteLoader::accepts(Node* node) const { return dynamic_cast<Scale9Sprite*>(node) != nullptr; }

PropertyResult Scale9SpriteLoader::applyProperty(Node* node, const NodeProperty& p, const Size& parentSize)
{
    auto* nine = static_cast<Scale9Sprite*>(node);
    if (p.key == "picture") {
        std::string name;
        if (!picture(p, name)) return PropertyResult::BadValue;
        Sprite* found = Sprite::create(name);
        if (!found) return PropertyResult::BadValue;
        // Read before the frame changes, so that a size from an earlier contentSize line survives
        // whatever setSpriteFrame() does to it. Both sides must be above 0 to count: with 200 by 0
        // the picture's own size is used.
        const Size keep = nine->getContentSize();
        nine->setSpriteFrame(found->getSpriteFrame());
        // A size given before the picture stays; otherwise the picture's own.
        nine->setContentSize(keep.width > 0 && keep.height > 0 ? keep : nine->getOriginalSize());
        return PropertyResult::Applied;
    }
    if (p.key == "insets") {
        double v[4] = {};
        if (!count(p, 4, 4)) return PropertyResult::BadValue;
        // The four numbers are checked first and then passed to the Rect in file order;
        // percentages are refused.
        for (int i = 0; i < 4; ++i)
            if (!number(p.values[i], 0, kMaxSize, v[i])) return PropertyResult::BadValue;
        nine->setCapInsets(Rect(static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]),
                                static_cast<float>(v[3])));
        return PropertyResult::Applied;
    }
    return NodeLoader::applyProperty(node, p, parentSize);
}

// Labels -----------------------------------------------------------------------

LabelLoader* LabelLoader::create(Factory factory) { return finish(new LabelLoader(std::move(factory))); }
// The defaults hold for whatever the file leaves out. The empty text has no conversion in it, so a
// number line needs a text line before it.
Node* LabelLoader::makeDefault() { return Label::create("", "Arial-BoldMT", 12); }
bool LabelLoader::accepts(Node* node) const { return dynamic_cast<Label*>(node) != nullptr; }

PropertyResult LabelLoader::applyProperty(Node* node, const NodeProperty& p, const Size& parentSize)
{
    auto* label = static_cast<Label*>(node);
    const std::string& key = p.key;
    // An empty text is accepted for both keys, unlike for pictures.
    if (key == "text" || key == "font") {
        std::string value;
        if (!count(p, 1, 1) || !text(p.values[0], value)) return PropertyResult::BadValue;
        if (key == "text")
            label->setString(value);
        else
            label->setFontName(value);
    } else if (key == "fontSize") {
        double size = 0;
        if (!count(p, 1, 1) || !number(p.values[0], 1, kMaxFontSize, size)) return PropertyResult::BadValue;
        label->setFontSize(static_cast<float>(size));
    } else if (key == "dimensions") {
        float w = 0, h = 0;
        // Each value is a length, so "dimensions 50% 0" in a parent 300 wide asks for 150 by 0.
        if (!count(p, 2, 2) || !length(p.values[0], parentSize.width, 0, kMaxLabelBox, w) ||
            !length(p.values[1], parentSize.height, 0, kMaxLabelBox, h))
            return PropertyResult::BadValue;
        label->setDimensions(Size(w, h));
    } else if (key == "align" || key == "valign") {
        // The word must be bare: align "left" with quotes arrives as Text and is refused.
        if (!count(p, 1, 1) || p.values[0].kind != PropertyValue::Kind::Word) return PropertyResult::BadValue;
        const std::string& word = p.values[0].text;
        if (key == "align") {
            if (word == "left") label->setHorizontalAlignment(TextHAlignment::Left);
            else if (word == "center") label->setHorizontalAlignment(TextHAlignment::Center);
            else if (word == "right") label->setHorizontalAlignment(TextHAlignment::Right);
            else return PropertyResult::BadValue;
        } else {
            if (word == "top") label->setVerticalAlignment(TextVAlignment::Top);
            else if (word == "center") label->setVerticalAlignment(TextVAlignment::Center);
            else if (word == "bottom") label->setVerticalAlignment(TextVAlignment::Bottom);
            else return PropertyResult::BadValue;
        }
    } else if (key == "number") {
        double n = 0;
        std::string formatted;
        // Uses the label's present text as the pattern, so the order of the lines matters: text
        // "%d stars" and then number 3 gives "3 stars". The result replaces the pattern, so a
        // second number line would find no conversion there and be refused. The bounds are those
        // of a 32-bit integer.
        if (!count(p, 1, 1) || !number(p.values[0], -2147483648.0, 2147483647.0, n) || n != std::floor(n) ||
            !formatInteger(label->getString(), static_cast<long long>(n), formatted))
            return PropertyResult::BadValue;
        label->setString(formatted);
    } else {
        return NodeLoader::applyProperty(node, p, parentSize);
    }
    return PropertyResult::Applied;
}

// Menus ------------------------------------------------------------------------

MenuLoader* MenuLoader::create(Factory factory) { return finish(new MenuLoader(std::move(factory))); }

Node* MenuLoader::makeDefault() { return Menu::create(); }
// Puts the menu at the origin, whatever position it was made with. A position line still wins,
// because properties are applied after this.
void MenuLoader::prepare(Node* node) { node->setPosition(Vec2()); }
bool MenuLoader::accepts(Node* node) const { return dynamic_cast<Menu*>(node) != nullptr; }

// Goes on to the layer's loader, so a menu takes what a layer takes.
PropertyResult MenuLoader::applyProperty(Node* node, const NodeProperty& p, const Size& parentSize)
{
    if (p.key != "priority") return LayerLoader::applyProperty(node, p, parentSize);
    double priority = 0;
    // The bounds fit an int with room to spare, so the cast below is exact for a whole number.
    if (!count(p, 1, 1) || !number(p.values[0], -1e9, 1e9, priority) || priority != std::floor(priority))
        return PropertyResult::BadValue;
    static_cast<Menu*>(node)->setHandlerPriority(static_cast<int>(priority));
    return PropertyResult::Applied;
}

MenuItemImageLoader* MenuItemImageLoader::create(Factory factory)
{
    return finish(new MenuItemImageLoader(std::move(factory)));
}

Node* MenuItemImageLoader::makeDefault()
{
    // Set up by hand with an empty callback: the pictures come from property lines and the
    // callback from a selector line.
    auto* item = new MenuItemImage();
    item->initWithCallback(nullptr);
    return make(item);
}

bool MenuItemImageLoader::accepts(Node* node) const { return dynamic_cast<MenuItemImage*>(node) != nullptr; }

PropertyResult MenuItemImageLoader::applyProperty(Node* node, const NodeProperty& p, const Size& parentSize)
{
    auto* item = static_cast<MenuItemImage*>(node);
    if (p.key == "normal" || p.key == "selected" || p.key == "disabled") {
        std::string name;
        if (!picture(p, name)) return PropertyResult::BadValue;
        // Each state gets a sprite of its own, and the item takes the sprite itself, where
        // SpriteLoader takes just its frame.
        Sprite* image = Sprite::create(name);
        if (!image) return PropertyResult::BadValue;
        if (p.key == "normal")
            item->setNormalImage(image);
        else if (p.key == "selected")
            item->setSelectedImage(image);
        else
            item->setDisabledImage(image);
        return PropertyResult::Applied;
    }
    // enabled is a switch of its own, so it can be set before or after the disabled picture.
    if (p.key == "enabled") {
        bool enabled = true;
        if (!count(p, 1, 1) || !boolean(p.values[0], enabled)) return PropertyResult::BadValue;
        item->setEnabled(enabled);
        return PropertyResult::Applied;
    }
    return NodeLoader::applyProperty(node, p, parentSize);
}

// The node must come from this loader's createNode(), as the cast is not checked. True tells the
// reader that the selector was taken; a later selector line for the same item calls setCallback()
// again.
bool MenuItemImageLoader::setMenuSelector(Node* node, MenuItem::Callback callback)
{
    static_cast<MenuItemImage*>(node)->setCallback(std::move(callback));
    return true;
}

// Text fields --------------------------------------------------------------------

EditBoxLoader* EditBoxLoader::create(Factory factory) { return finish(new EditBoxLoader(std::move(factory))); }
// A field of 100 by 25 points without a background, until property lines change it.
Node* EditBoxLoader::makeDefault() { return EditBox::create(Size(100, 25), nullptr); }
bool EditBoxLoader::accepts(Node* node) const { return dynamic_cast<EditBox*>(node) != nullptr; }

PropertyResult EditBoxLoader::applyProperty(Node* node, const NodeProperty& p, const Size& parentSize)
{
    auto* box = static_cast<EditBox*>(node);
    const std::string& key = p.key;
    std::string value;
    if (key == "background") {
        if (!picture(p, value)) return PropertyResult::BadValue;
        // A name that gives no picture is a bad value, and the background the field had stays.
        Scale9Sprite* background = Scale9Sprite::create(value);
        if (!background) return PropertyResult::BadValue;
        box->setBackground(background);
    } else if (key == "text" || key == "placeholder") {
        if (!count(p, 1, 1) || !text(p.values[0], value)) return PropertyResult::BadValue;
        if (key == "text")
            box->setText(value);
        else
            box->setPlaceHolder(value);
    } else if (key == "fontSize") {
        double size = 0;
        if (!count(p, 1, 1) || !number(p.values[0], 1, kMaxFontSize, size)) return PropertyResult::BadValue;
        box->setFontSize(static_cast<float>(size));
    } else if (key == "fontColor" || key == "placeholderColor") {
        std::uint8_t r = 0, g = 0, b = 0;
        // The color parts follow the same rule as for plain nodes: three whole numbers from 0 to
        // 255.
        if (!count(p, 3, 3) || !byte(p.values[0], r) || !byte(p.values[1], g) || !byte(p.values[2], b))
            return PropertyResult::BadValue;
        if (key == "fontColor")
            box->setFontColor(Color3B(r, g, b));
        else
            box->setPlaceholderFontColor(Color3B(r, g, b));
    } else if (key == "maxLength") {
        double n = 0;
        // 0 passes and means no limit to the field; 2.5 and negative numbers are refused.
        if (!count(p, 1, 1) || !number(p.values[0], 0, kMaxText, n) || n != std::floor(n)) return PropertyResult::BadValue;
        box->setMaxLength(static_cast<int>(n));
    } else {
        return NodeLoader::applyProperty(node, p, parentSize);
    }
    return PropertyResult::Applied;
}

bool EditBoxLoader::setControlSelector(Node* node, SelectorResolver::ControlCallback callback)
{
    // The wrapper turns the field's own callback type into the resolver's and passes the field on
    // as the sender. A field has one return callback, so a second control line replaces the first,
    // as does a later setReturnCallback() in code.
    static_cast<EditBox*>(node)->setReturnCallback([callback = std::move(callback)](EditBox* box) { callback(box); });
    return true;
}

} // namespace engine
