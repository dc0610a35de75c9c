/*
 * Each create() fills a new box and gives its first reference to the autorelease pool, so a caller
 * that keeps the box past the pool's next drain must retain it.
 */
#include "engine/base/RefValues.h"

namespace engine {

Bool* Bool::create(bool v)
{
    auto* b = new Bool();
    b->_value = v;
    b->autorelease();
    return b;
}

Integer* Integer::create(int v)
{
    auto* i = new Integer();
    i->_value = v;
    i->autorelease();
    return i;
}

String* String::create(const std::string& v)
{
    auto* s = new String();
    s->_value = v;
    s->autorelease();
    return s;
}

Dictionary* Dictionary::create(ValueMap map)
{
    auto* d = new Dictionary();
    d->_map = std::move(map);
    d->autorelease();
    return d;
}

} // namespace engine
