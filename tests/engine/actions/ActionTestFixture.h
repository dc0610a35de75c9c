#pragma once
// A running scene with one node in it, stepped in frames like the game.

#include "engine/actions/Action.h"
#include "engine/director/Director.h"
#include "engine/nodes/Node.h"
#include "engine/nodes/Scene.h"
#include "tests/support/EngineHarness.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace actiontest {

inline constexpr float kFrame = 1.0f / 60.0f;

class ActionTest : public testsupport::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        scene = engine::Scene::create();
        h().runScene(scene);
        node = engine::Node::create();
        scene->addChild(node);
    }

    // n frames of dt seconds each.
    void frames(int n, double dt = testsupport::EngineHarness::kFrame)
    {
        for (int i = 0; i < n; ++i) h().frame(dt);
    }

    engine::Scene* scene = nullptr;
    engine::Node* node = nullptr;
};

// Names table cases after their `name` field, so a failure says which.
struct CaseName {
    template <typename Param>
    std::string operator()(const ::testing::TestParamInfo<Param>& info) const
    {
        std::string name;
        for (const char* c = info.param.name; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name + "_" + std::to_string(info.index);
    }
};

// A node that says when it is destroyed.
class WatchedNode : public engine::Node {
public:
    static WatchedNode* create(bool* destroyed)
    {
        auto* node = new WatchedNode();
        node->_destroyed = destroyed;
        node->autorelease();
        return node;
    }

protected:
    ~WatchedNode() override { *_destroyed = true; }

private:
    bool* _destroyed = nullptr;
};

inline void expectNear(engine::Vec2 actual, engine::Vec2 expected, float tolerance = 1e-3f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

} // namespace actiontest
