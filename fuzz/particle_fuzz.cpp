// Particle file reader: any bytes that parse as a property list must give a
// system, or be refused, without a fault; the system must then emit, move
// and draw in every position type without a fault.
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/nodes/Node.h"
#include "engine/nodes/ParticleSystem.h"
#include "engine/render/SoftwareRenderer.h"
#include "engine/storage/Plist.h"

#include <cstdint>
#include <string>

using namespace engine;

// Each input runs in a fixed order: parse, build the system under a parent node, twelve steps of
// update, move and draw, then a stop, a reset and a smaller total. Input that does not parse, or
// whose root is not a map, skips straight to the clean-up.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static SoftwareRenderer* renderer = [] {
        setLogToStderr(false);
        setLogSink([](const std::string&) {});
        return new SoftwareRenderer(16, 16);
    }();
    // Reseeded for every input, so a result does not depend on the inputs that ran before it.
    seedRandom(1);
    bool ok = false;
    Value root = parsePlist(std::string(reinterpret_cast<const char*>(data), size), &ok);
    if (ok && root.isMap()) {
        Node* parent = Node::create();
        parent->retain();
        if (ParticleSystem* system = ParticleSystem::createWithDictionary(root.asValueMap(), "")) {
            parent->addChild(system);
            const ParticleSystem::PositionType types[] = {ParticleSystem::PositionType::Free,
                                                          ParticleSystem::PositionType::Relative,
                                                          ParticleSystem::PositionType::Grouped};
            // Each position type gets four updates. Draws come at i = 3, 7 and 11, which are Free,
            // Relative and Grouped in turn, so each type is drawn once. The long 0.75 s step at i
            // = 6 falls on Free.
            for (int i = 0; i < 12; ++i) {
                system->setPositionType(types[i % 3]);
                system->update(i == 6 ? 0.75f : 1.0f / 60);
                parent->setPosition(float(i), float(-i));
                if (i % 4 == 3) parent->visit(*renderer, AffineTransform::identity());
            }
            system->stopSystem();
            system->update(1.0f / 60);
            system->resetSystem();
            system->setTotalParticles(system->getTotalParticles() / 2);
            system->update(1.0f / 60);
        }
        parent->release();
    }
    AutoreleasePool::current().clear();
    return 0;
}
