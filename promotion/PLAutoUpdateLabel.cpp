/*
 * Ties labels to amounts through the notification centre: onNodeLoaded subscribes to an event
 * named after the label's type, and updateLabels posts that same name so the labels read their
 * amount again. The type has to be assigned before onNodeLoaded, because the event name is fixed
 * when the observer is added. The name map is shared by the labels and filled on first use.
 */
#include "promotion/PLAutoUpdateLabel.h"

#include "app/PLEvents.h"
#include "engine/base/Log.h"
#include "engine/base/RefValues.h"
#include "engine/base/Value.h"
#include "engine/events/NotificationCenter.h"
#include "engine/ui/IntegerFormat.h"

using namespace engine;

std::map<PLAutoUpdateLabel::eType, std::string> PLAutoUpdateLabel::sEnumToStringMap;

void PLAutoUpdateLabel::setEnumMap()
{
    sEnumToStringMap[kCoinsAmount] = "kCoinsAmount";
    sEnumToStringMap[kGemsAmount] = "kGemsAmount";
    sEnumToStringMap[kEnergyAmount] = "kEnergyAmount";
}

std::string PLAutoUpdateLabel::getEventStringFromType(eType t)
{
    const auto found = sEnumToStringMap.find(t);
    return (found == sEnumToStringMap.end() ? std::string() : found->second) + PLEvents::kLabelEventSuffix;
}

void PLAutoUpdateLabel::updateLabels(eType t)
{
    NotificationCenter::getInstance()->postNotification(getEventStringFromType(t));
}

PLAutoUpdateLabel::~PLAutoUpdateLabel()
{
    // The observer's callback captures this, so it has to go before the label does.
    if (_observing) NotificationCenter::getInstance()->removeAllObservers(this);
}

bool PLAutoUpdateLabel::onAssignCustomProperty(Ref*, const std::string& name, const Value& value)
{
    if (name == "type") {
        if (sEnumToStringMap.empty()) setEnumMap();
        if (value.getType() != Value::Type::String) return false;
        for (const auto& [type, typeName] : sEnumToStringMap) {
            if (typeName != value.asString()) continue;
            _type = type;
            return true;
        }
        return false;
    }
    if (name == "formatString") {
        if (value.getType() != Value::Type::String) return false;
        _formatString = value.asString();
        return true;
    }
    return false;
}

void PLAutoUpdateLabel::onNodeLoaded(Node*, NodeLoader*)
{
    if (sEnumToStringMap.empty()) setEnumMap();
    if (!_observing) {
        _observing = true;
        NotificationCenter::getInstance()->addObserver(this, getEventStringFromType(_type),
                                                       [this](Ref*) { onTextChanged(); });
    }
    updateLabel(_type);
}

void PLAutoUpdateLabel::updateLabel(eType t)
{
    // kNone stops here, so amountForType is asked for the three named types only.
    if (t != kCoinsAmount && t != kGemsAmount && t != kEnergyAmount) return;
    Integer* amount = amountForType(t);
    if (!amount) return;
    std::string text;
    // The text is replaced only after formatting succeeded: "%d coins" with 25 gives "25 coins".
    if (!formatInteger(_formatString, amount->getValue(), text)) {
        log("PLAutoUpdateLabel: the format \"%s\" is not text with one integer in it; the label keeps its text",
            _formatString.c_str());
        return;
    }
    setString(text);
}
