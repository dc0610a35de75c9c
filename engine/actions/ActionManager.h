#pragma once
// Runs every action of every node. Retains running actions and their
// targets; actions of a paused target wait. Removal during a step (an
// action's callback stopping itself or every action) is safe: a removed
// action is never stepped again, and nothing is released before the step
// is over. Actions added during a step first advance in the next one.
// Nodes are stepped in the order they got their first action, and each
// node's actions in the order they were run.

#include <cstddef>
#include <memory>

namespace engine {

class Action;
class Node;

class ActionManager {
public:
    ActionManager();
    ~ActionManager();
    ActionManager(const ActionManager&) = delete;
    ActionManager& operator=(const ActionManager&) = delete;

    void addAction(Action* action, Node* target, bool paused);
    void removeAllActions();
    void removeAllActionsFromTarget(Node* target);
    void removeAction(Action* action);
    void removeActionByTag(int tag, Node* target);
    Action* getActionByTag(int tag, const Node* target) const;
    std::size_t getNumberOfRunningActionsInTarget(const Node* target) const;
    void pauseTarget(Node* target);
    void resumeTarget(Node* target);

    // Steps every running action by dt (the scheduler calls this first in a frame).
    void update(float dt);

private:
    struct Impl;
    struct Element;
    void detach(Element* element, std::size_t index);
    void dropElement(Element* element);
    static bool isRunning(const Action* action);
    static void setRunning(Action* action, bool running);

    std::unique_ptr<Impl> _impl;
};

} // namespace engine
