/*
 * Joins a section's two item lists into one new vector, priority items first, and leaves the
 * section's own lists unchanged.
 */
#include "promotion/PLAppSection.h"

#include "promotion/PLAppItem.h"

PLAppSection* PLAppSection::create()
{
    auto* section = new PLAppSection();
    section->autorelease();
    return section;
}

PLAppSection::~PLAppSection() = default;

PLAppSection::Items PLAppSection::mergedItems() const
{
    Items merged = _priorityItems;
    merged.insert(merged.end(), _items.begin(), _items.end());
    return merged;
}
