// The span loops on the plain path (any processor).

#include "engine/render/SpanKernels.h"
#include "engine/render/Wide_scalar.h"

namespace engine::isa_scalar {
#include "engine/render/SpanKernels.inl"
} // namespace engine::isa_scalar
