#pragma once
// Turns the callback names of a node-graph file into callbacks of the
// file's owner: `selector NAME` on a menu item, `control NAME` on a control
// (a text field's return key). An empty function means "not one of mine";
// the reader logs it and the node keeps no callback.

#include "engine/nodes/MenuItem.h"

#include <functional>
#include <string>

namespace engine {

class Ref;

class SelectorResolver {
public:
    using ControlCallback = std::function<void(Ref* sender)>;
    virtual ~SelectorResolver() = default;
    virtual MenuItem::Callback onResolveMenuItemSelector(Ref* target, const std::string& name) = 0;
    virtual ControlCallback onResolveControlSelector(Ref* target, const std::string& name) { return nullptr; }
};

} // namespace engine
