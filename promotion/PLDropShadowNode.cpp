/*
 * Shows a text with a second label behind it as its shadow. There are two ways to build it:
 * create() makes both labels from its arguments, while a node loader starts with createEmpty(),
 * passes in custom properties and ends with onNodeLoaded(), which adopts a label already among the
 * children. Both ways meet in createShadowLabel(). The text and layout setters then apply each
 * change to both labels, so that the two stay the same shape.
 */
#include "promotion/PLDropShadowNode.h"

#include "engine/base/Log.h"
#include "engine/base/Value.h"
#include "engine/ui/NodeLoader.h"

#include <cmath>

using namespace engine;

PLDropShadowNode* PLDropShadowNode::create(const std::string& text, const std::string& fontName, float fontSize,
                                           const Vec2& offset, const Color3B& color, const Color3B& shadowColor)
{
    auto* node = new PLDropShadowNode();
    if (!node->init(text, fontName, fontSize, offset, color, shadowColor)) {
        // The new node holds one reference; releasing it here frees the node along with any label
        // already added.
        node->release();
        return nullptr;
    }
    node->autorelease();
    return node;
}

bool PLDropShadowNode::init(const std::string& text, const std::string& fontName, float fontSize, const Vec2& offset,
                            const Color3B& color, const Color3B& shadowColor)
{
    if (!Node::init()) return false;
    _label = Label::create(text, fontName, fontSize);
    if (!_label) return false;
    _label->setColor(color);
    addChild(_label);
    _text = _label->getString();
    _shadowOffset = offset;
    _shadowColor = shadowColor;
    createShadowLabel();
    // Here a missing shadow fails the whole node, whereas a loaded node without one is kept.
    return _shadowLabel != nullptr;
}

void PLDropShadowNode::createShadowLabel()
{
    if (!_label) return;
    // The old shadow is taken out first, so a rebuild never leaves two of them behind the text.
    if (_shadowLabel) _shadowLabel->removeFromParent();
    _shadowLabel = Label::create(_text, _label->getFontName(), _label->getFontSize());
    if (!_shadowLabel) return;
    _shadowLabel->setColor(_shadowColor);
    _shadowLabel->setDimensions(_label->getDimensions());
    // One step below the main label's z order, so the shadow is drawn behind it.
    addChild(_shadowLabel, _label->getZOrder() - 1);
    _shadowLabel->setPosition(_label->getPosition() + Vec2(1, -1));
}

void PLDropShadowNode::setString(const std::string& text)
{
    // Stored as well as passed on, because createShadowLabel() takes its text from here.
    _text = text;
    if (_label) _label->setString(text);
    if (_shadowLabel) _shadowLabel->setString(text);
}

void PLDropShadowNode::setShadowColor(const Color3B& color)
{
    if (_shadowLabel) _shadowLabel->setColor(color);
}

void PLDropShadowNode::setHorizontalAlignment(TextHAlignment align)
{
    if (_hAlign == align) return;
    _hAlign = align;
    for (Label* l : {_label, _shadowLabel})
        if (l) l->setHorizontalAlignment(align);
}

void PLDropShadowNode::setVerticalAlignment(TextVAlignment align)
{
    if (_vAlign == align) return;
    _vAlign = align;
    for (Label* l : {_label, _shadowLabel})
        if (l) l->setVerticalAlignment(align);
}

void PLDropShadowNode::setDimensions(const Size& dimensions)
{
    // The flag lets the first call through even when it asks for the size that _dimensions already
    // holds; after that, equal sizes are skipped.
    if (_dimensionsSet && _dimensions.width == dimensions.width && _dimensions.height == dimensions.height) return;
    _dimensionsSet = true;
    _dimensions = dimensions;
    for (Label* l : {_label, _shadowLabel})
        if (l) l->setDimensions(dimensions);
}

void PLDropShadowNode::setFontSize(float size)
{
    if (_fontSize == size) return;
    _fontSize = size;
    for (Label* l : {_label, _shadowLabel})
        if (l) l->setFontSize(size);
}

PLDropShadowNode* PLDropShadowNode::createEmpty()
{
    auto* node = new PLDropShadowNode();
    // Called with its class name because the init() declared here takes arguments and hides the
    // base one.
    node->Node::init();
    node->autorelease();
    return node;
}

NodeLoader* PLDropShadowNode::createLoader()
{
    return NodeLoader::create([] { return static_cast<Node*>(PLDropShadowNode::createEmpty()); });
}

bool PLDropShadowNode::onAssignCustomProperty(Ref*, const std::string& name, const Value& value)
{
    const bool number = value.getType() == Value::Type::Integer || value.getType() == Value::Type::Double;
    if (!number) return false;
    if (name == "shadowRedValue" || name == "shadowGreenValue" || name == "shadowBlueValue") {
        // A channel must be a whole number from 0 to 255: 255 is taken, while 256, -1 and the
        // double 255.0 are refused.
        if (value.getType() != Value::Type::Integer || value.asInt() < 0 || value.asInt() > 255) return false;
        // The name is already known to be one of the three, so what is neither red nor green must
        // be blue.
        int& channel = name == "shadowRedValue" ? _shadowRed : name == "shadowGreenValue" ? _shadowGreen : _shadowBlue;
        channel = value.asInt();
        return true;
    }
    if (name == "shadowOffsetX" || name == "shadowOffsetY") {
        const float v = value.asFloat();
        // Offsets may be integers or doubles, up to and including 1000 either way. The finite test
        // is needed because a NaN would slip through the comparison with 1000.
        if (!std::isfinite(v) || std::fabs(v) > 1000) return false;
        if (name == "shadowOffsetX") _shadowOffset.x = v;
        else _shadowOffset.y = v;
        return true;
    }
    return false;
}

void PLDropShadowNode::onNodeLoaded(Node*, NodeLoader*)
{
    // Only the first child counts; a label further down the list is not found.
    Label* label = getChildren().empty() ? nullptr : dynamic_cast<Label*>(getChildren()[0]);
    if (!label) {
        log("PLDropShadowNode: the first child is not a label; no shadow");
        return;
    }
    _label = label;
    _text = label->getString();
    // The channels are joined only now, so the properties must be assigned before this call. Their
    // range check means the casts lose nothing from an assigned value.
    _shadowColor = Color3B(static_cast<std::uint8_t>(_shadowRed), static_cast<std::uint8_t>(_shadowGreen),
                           static_cast<std::uint8_t>(_shadowBlue));
    createShadowLabel();
}
