#pragma once
// A label that rewrites itself whenever an amount (coins, gems, energy)
// changes. Made from a node-graph file (a subclass registered with a
// LabelLoader factory): `custom type "kCoinsAmount"` picks the amount,
// `custom formatString "%d coins"` the text around it. When loaded it
// listens to "<type>Event" ("kCoinsAmountEvent") and shows the amount once;
// updateLabels(type) posts that event, so every label of the type asks its
// amount again.
//
// The format comes from a file, so it is never handed to printf: it must
// hold exactly one integer conversion (engine::formatInteger); any other
// format leaves the text as it was (logged). A type name the map does not
// know is not taken: the label keeps type none, listens to "Event" and
// never changes its text.
//
// The amount itself comes from a subclass (amountForType).

#include "engine/nodes/Label.h"
#include "engine/ui/MemberVariableAssigner.h"
#include "engine/ui/NodeLoaderListener.h"

#include <map>
#include <string>

namespace engine {
class Integer;
}

class PLAutoUpdateLabel : public engine::Label,
                          public engine::NodeLoaderListener,
                          public engine::MemberVariableAssigner {
public:
    enum eType { kCoinsAmount = 0, kGemsAmount = 1, kEnergyAmount = 2, kNone = 3 };

    static std::map<eType, std::string> sEnumToStringMap;
    static void setEnumMap();
    // The event a label of type t listens to ("Event" for a type without a name).
    static std::string getEventStringFromType(eType t);
    // Every loaded label of type t refreshes itself.
    static void updateLabels(eType t);

    const char* getDescription() const override { return "PLAutoUpdateLabel"; }
    // The amount to show for t (autoreleased), or null for none.
    virtual engine::Integer* amountForType(eType t) = 0;

    void updateLabel(eType t);
    void onTextChanged() { updateLabel(_type); }
    eType getType() const { return _type; }
    const std::string& getFormatString() const { return _formatString; }

    void onNodeLoaded(engine::Node* node, engine::NodeLoader* loader) override;
    bool onAssignMember(engine::Ref*, const std::string&, engine::Node*) override { return false; }
    bool onAssignCustomProperty(engine::Ref* target, const std::string& name, const engine::Value& value) override;

protected:
    PLAutoUpdateLabel() = default;
    ~PLAutoUpdateLabel() override;

private:
    eType _type = kNone;
    std::string _formatString;
    bool _observing = false;
};
