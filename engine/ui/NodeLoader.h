#pragma once
// Node loaders: how the node-graph reader makes a node of one kind and
// applies the property lines of its block (the file format is in
// docs/asset-formats.md, "Node-graph files").
//
// The family lives in this one header: the loader of plain nodes, which
// knows the keys every node has, and one loader per engine kind that adds
// its own keys. A loader may be given a factory that makes a subclass of
// its kind (a game's own layer or button); the loader then applies the
// keys of its kind to it, and a factory that makes the wrong kind is
// refused (logged).
//
// applyProperty() never throws and never trusts a value: numbers must be
// finite and inside the range of their key, texts have a length limit,
// and a key a kind does not know or a bad value is reported back for the
// reader to log and skip.

#include "engine/base/Geometry.h"
#include "engine/base/Ref.h"
#include "engine/nodes/MenuItem.h"
#include "engine/ui/SelectorResolver.h"

#include <functional>
#include <string>
#include <vector>

namespace engine {

class Node;

// One value of a property line.
struct PropertyValue {
    enum class Kind { Number, Percent, Bool, Text, Word };
    Kind kind = Kind::Number;
    double number = 0;   // Number, Percent (50% is 50), Bool (1 or 0)
    std::string text;    // Text (unescaped), Word
};

struct NodeProperty {
    std::string key;
    std::vector<PropertyValue> values;
    int line = 0;
};

enum class PropertyResult { Applied, UnknownKey, BadValue };

class NodeLoader : public Ref {
public:
    using Factory = std::function<Node*()>;

    // Loader of plain nodes; with a factory, of whatever node it makes.
    static NodeLoader* create(Factory factory = nullptr);

    // A new node of this loader's kind (autoreleased), or null (logged).
    Node* createNode();
    // parentSize turns percentages into points (the screen for the root).
    virtual PropertyResult applyProperty(Node* node, const NodeProperty& property, const Size& parentSize);
    // A resolved `selector`/`control` callback; false: the node takes none.
    virtual bool setMenuSelector(Node* node, MenuItem::Callback callback) { return false; }
    virtual bool setControlSelector(Node* node, SelectorResolver::ControlCallback callback) { return false; }
    virtual const char* kindName() const { return "Node"; }

    // Value checks the loaders share. A number within [low, high]:
    static bool number(const PropertyValue& value, double low, double high, double& out);
    // A number, or a percentage of `whole`, within [low, high] points.
    static bool length(const PropertyValue& value, float whole, double low, double high, float& out);
    static bool boolean(const PropertyValue& value, bool& out);
    static bool text(const PropertyValue& value, std::string& out);

protected:
    explicit NodeLoader(Factory factory) : _factory(std::move(factory)) {}
    virtual Node* makeDefault();
    // Settles a new node before its properties are read.
    virtual void prepare(Node* node) {}
    // Whether a node from the factory is of this loader's kind.
    virtual bool accepts(Node* node) const { return node != nullptr; }

    Factory _factory;
};

class LayerLoader : public NodeLoader {
public:
    static LayerLoader* create(Factory factory = nullptr);
    const char* kindName() const override { return "Layer"; }

protected:
    using NodeLoader::NodeLoader;
    Node* makeDefault() override;
    bool accepts(Node* node) const override;
};

class LayerColorLoader : public LayerLoader {
public:
    static LayerColorLoader* create(Factory factory = nullptr);
    const char* kindName() const override { return "LayerColor"; }

protected:
    using LayerLoader::LayerLoader;
    Node* makeDefault() override;
    bool accepts(Node* node) const override;
};

// picture "name": a file first, else a frame of the loaded sheets.
class SpriteLoader : public NodeLoader {
public:
    static SpriteLoader* create(Factory factory = nullptr);
    PropertyResult applyProperty(Node* node, const NodeProperty& property, const Size& parentSize) override;
    const char* kindName() const override { return "Sprite"; }

protected:
    using NodeLoader::NodeLoader;
    Node* makeDefault() override;
    bool accepts(Node* node) const override;
};

// picture "name", insets X Y W H (points of the picture, from its top-left).
class Scale9SpriteLoader : public NodeLoader {
public:
    static Scale9SpriteLoader* create(Factory factory = nullptr);
    PropertyResult applyProperty(Node* node, const NodeProperty& property, const Size& parentSize) override;
    const char* kindName() const override { return "Scale9Sprite"; }

protected:
    using NodeLoader::NodeLoader;
    Node* makeDefault() override;
    bool accepts(Node* node) const override;
};

// text, font, fontSize, dimensions, align, valign, and number N: the text
// taken as a pattern with one integer conversion ("%d stars"), checked by
// formatInteger(); any other pattern is refused and the text kept.
class LabelLoader : public NodeLoader {
public:
    static LabelLoader* create(Factory factory = nullptr);
    PropertyResult applyProperty(Node* node, const NodeProperty& property, const Size& parentSize) override;
    const char* kindName() const override { return "Label"; }

protected:
    using NodeLoader::NodeLoader;
    Node* makeDefault() override;
    bool accepts(Node* node) const override;
};

// A menu from a file starts at its parent's origin; priority N.
class MenuLoader : public LayerLoader {
public:
    static MenuLoader* create(Factory factory = nullptr);
    PropertyResult applyProperty(Node* node, const NodeProperty& property, const Size& parentSize) override;
    const char* kindName() const override { return "Menu"; }

protected:
    using LayerLoader::LayerLoader;
    Node* makeDefault() override;
    void prepare(Node* node) override;
    bool accepts(Node* node) const override;
};

// normal, selected, disabled "picture", enabled B; takes a `selector`.
class MenuItemImageLoader : public NodeLoader {
public:
    static MenuItemImageLoader* create(Factory factory = nullptr);
    PropertyResult applyProperty(Node* node, const NodeProperty& property, const Size& parentSize) override;
    bool setMenuSelector(Node* node, MenuItem::Callback callback) override;
    const char* kindName() const override { return "MenuItemImage"; }

protected:
    using NodeLoader::NodeLoader;
    Node* makeDefault() override;
    bool accepts(Node* node) const override;
};

// A one-line text field (EditBox): background "picture" (nine-slice),
// text, placeholder, fontSize, fontColor R G B, placeholderColor R G B,
// maxLength N; takes a `control` callback, called when the return key is
// pressed.
class EditBoxLoader : public NodeLoader {
public:
    static EditBoxLoader* create(Factory factory = nullptr);
    PropertyResult applyProperty(Node* node, const NodeProperty& property, const Size& parentSize) override;
    bool setControlSelector(Node* node, SelectorResolver::ControlCallback callback) override;
    const char* kindName() const override { return "EditBox"; }

protected:
    using NodeLoader::NodeLoader;
    Node* makeDefault() override;
    bool accepts(Node* node) const override;
};

} // namespace engine
