#pragma once
// One titled list of promoted items from the promotion document: its
// priority items and its standard items (both in document order), and the
// few section settings the screens read (colour word, item bound, the
// choice modes of the slide-up ad, the menu ad and the big ad).

#include "engine/base/Ref.h"
#include "engine/base/RefPtr.h"

#include <string>
#include <vector>

#include "promotion/PLAppItem.h"

class PLAppSection : public engine::Ref {
public:
    using Items = std::vector<engine::RefPtr<PLAppItem>>;

    static PLAppSection* create();

    virtual Items& getAppPriorityItems() { return _priorityItems; }
    virtual void setAppPriorityItems(const Items& items) { _priorityItems = items; }
    virtual Items& getAppItems() { return _items; }
    virtual void setAppItems(const Items& items) { _items = items; }
    virtual const std::string& getTitle() const { return _title; }
    virtual void setTitle(const std::string& title) { _title = title; }
    virtual const std::string& getColor() const { return _color; }
    virtual void setColor(const std::string& color) { _color = color; }
    virtual int getMaxItems() const { return _maxItems; }
    virtual void setMaxItems(int maxItems) { _maxItems = maxItems; }
    virtual const std::string& getSlideMode() const { return _slideMode; }
    virtual void setSlideMode(const std::string& mode) { _slideMode = mode; }
    virtual const std::string& getMenuAdMode() const { return _menuAdMode; }
    virtual void setMenuAdMode(const std::string& mode) { _menuAdMode = mode; }
    virtual const std::string& getBigAdMode() const { return _bigAdMode; }
    virtual void setBigAdMode(const std::string& mode) { _bigAdMode = mode; }

    // Priority items followed by standard items.
    Items mergedItems() const;

protected:
    PLAppSection() = default;
    ~PLAppSection() override;

private:
    Items _priorityItems;
    Items _items;
    std::string _title;
    std::string _color;
    int _maxItems = 0;
    std::string _slideMode;
    std::string _menuAdMode;
    std::string _bigAdMode;
};
