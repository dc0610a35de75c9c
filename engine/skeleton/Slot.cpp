/*
 * Binds a slot to data and a bone that must both outlive it.
 */
#include "engine/skeleton/Slot.h"

namespace engine {

Slot::Slot(const SlotData& data, Bone& bone) : _data(&data), _bone(&bone), _color(data.color) {}

} // namespace engine
