#pragma once
// A text label with a shadow copy of itself one point right of and one
// point below it, drawn behind it in the shadow colour. The offset given
// at creation is kept (getShadowOffset) but the shadow always sits at
// (1, -1) from the label.
//
// From a node-graph file (register kind "PLDropShadowNode" with
// createLoader()): the node's first child must be a Label, which becomes
// the label; `custom shadowRedValue N`, `shadowGreenValue`,
// `shadowBlueValue` (0-255) give the shadow colour and `shadowOffsetX`,
// `shadowOffsetY` the kept offset. Without a label child no shadow is
// built (logged).

#include "engine/base/Color.h"
#include "engine/base/Geometry.h"
#include "engine/nodes/Label.h"
#include "engine/nodes/Node.h"
#include "engine/ui/MemberVariableAssigner.h"
#include "engine/ui/NodeLoaderListener.h"

#include <optional>
#include <string>

namespace engine {
class NodeLoader;
}

class PLDropShadowNode : public engine::Node,
                         public engine::NodeLoaderListener,
                         public engine::MemberVariableAssigner {
public:
    // A node with no label yet, for the node-graph reader.
    static PLDropShadowNode* createEmpty();
    // The loader of kind "PLDropShadowNode" (autoreleased).
    static engine::NodeLoader* createLoader();
    static PLDropShadowNode* create(const std::string& text, const std::string& fontName, float fontSize,
                                    const engine::Vec2& offset, const engine::Color3B& color,
                                    const engine::Color3B& shadowColor);
    bool init(const std::string& text, const std::string& fontName, float fontSize, const engine::Vec2& offset,
              const engine::Color3B& color, const engine::Color3B& shadowColor);
    const char* getDescription() const override { return "PLDropShadowNode"; }

    engine::Label* getLabel() const { return _label; }
    engine::Label* getShadowLabel() const { return _shadowLabel; }
    const std::string& getString() const { return _text; }
    void setString(const std::string& text);
    void setShadowColor(const engine::Color3B& color);
    const engine::Vec2& getShadowOffset() const { return _shadowOffset; }
    engine::TextHAlignment getHorizontalAlignment() const { return _hAlign.value_or(engine::TextHAlignment::Center); }
    void setHorizontalAlignment(engine::TextHAlignment align);
    engine::TextVAlignment getVerticalAlignment() const { return _vAlign.value_or(engine::TextVAlignment::Top); }
    void setVerticalAlignment(engine::TextVAlignment align);
    const engine::Size& getDimensions() const { return _dimensions; }
    void setDimensions(const engine::Size& dimensions);
    float getFontSize() const { return _fontSize.value_or(0); }
    void setFontSize(float size);

    void createShadowLabel();

    void onNodeLoaded(engine::Node* node, engine::NodeLoader* loader) override;
    bool onAssignMember(engine::Ref*, const std::string&, engine::Node*) override { return false; }
    bool onAssignCustomProperty(engine::Ref* target, const std::string& name, const engine::Value& value) override;

private:
    PLDropShadowNode() = default;

    engine::Label* _label = nullptr;         // child
    engine::Label* _shadowLabel = nullptr;   // child
    std::string _text;
    engine::Vec2 _shadowOffset;
    engine::Color3B _shadowColor{0, 0, 0};
    engine::Size _dimensions;
    bool _dimensionsSet = false;
    std::optional<engine::TextHAlignment> _hAlign;
    std::optional<engine::TextVAlignment> _vAlign;
    std::optional<float> _fontSize;
    int _shadowRed = 0, _shadowGreen = 0, _shadowBlue = 0;
};
