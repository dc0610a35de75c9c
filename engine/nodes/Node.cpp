/*
 * Implements the scene tree: ownership of children, their order, transforms, cascading look,
 * lifecycle and drawing. A parent retains each child from addChild until the child is detached or
 * the parent is destroyed, and children keep only a plain pointer back. Entering the running tree
 * resumes a node's timers and actions, leaving it pauses them, and cleanup removes them. Child
 * order is sorted lazily, when the list is asked for or drawn. Displayed opacity and colour are
 * stored results, pushed down the tree whenever an own value, a cascade switch or the parent
 * changes.
 */
#include "engine/nodes/Node.h"

#include "engine/actions/ActionManager.h"
#include "engine/base/Log.h"
#include "engine/director/Director.h"
#include "engine/events/NotificationCenter.h"
#include "engine/input/Touch.h"
#include "engine/render/Renderer.h"
#include "engine/scheduler/Scheduler.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace engine {

namespace {
// Grows with each insertion or reorder and breaks ties between equal z-orders.
std::uint64_t gArrivalCounter = 0;
// Atomic, so nodes constructed on different threads still get distinct serials.
std::atomic<std::uint64_t> gSerialCounter{0};
constexpr float kDegreesToRadians = 3.14159265358979323846f / 180.0f;
}

Node::Node() : _serial(++gSerialCounter) {}

Node::~Node()
{
    // Children were retained by us; they lose their parent without clean-up
    // callbacks (cleanup ran when we left the tree).
    for (Node* child : _children) {
        child->_parent = nullptr;
        child->release();
    }
    _children.clear();
    // A node may be freed when there is no director; then there is no manager or scheduler to
    // leave.
    if (Director* director = Director::getInstanceIfExists()) {
        if (director->getActionManager()) director->getActionManager()->removeAllActionsFromTarget(this);
        if (director->getScheduler()) director->getScheduler()->unscheduleAllForTarget(this);
    }
    // Observers are registered under the node's own address; a node freed
    // without its clean-up must not be reached by a later post.
    NotificationCenter::forgetObserver(static_cast<const Ref*>(this));
}

Node* Node::create() { return createWithInit<Node>(); }

bool Node::init() { return true; }

Scheduler& Node::scheduler() const { return *Director::getInstance()->getScheduler(); }
ActionManager& Node::actionManager() const { return *Director::getInstance()->getActionManager(); }

// Tree ------------------------------------------------------------------------

void Node::addChild(Node* child) { addChild(child, child ? child->_zOrder : 0, child ? child->_tag : INVALID_TAG); }

void Node::addChild(Node* child, int zOrder) { addChild(child, zOrder, child ? child->_tag : INVALID_TAG); }

// Takes a reference to the child only after all the checks pass, so an ignored child keeps its
// reference count. The parent link and the displayed look are set before onEnter, because that
// callback may read them.
void Node::addChild(Node* child, int zOrder, int tag)
{
    if (!child) {
        log("Node::addChild: null child ignored");
        return;
    }
    if (child->_parent) {
        log("Node::addChild: child already has a parent; ignored");
        return;
    }
    if (child == this) {
        log("Node::addChild: a node cannot be its own child");
        return;
    }
    child->retain();
    child->_tag = tag;
    insertChild(child, zOrder);
    child->_parent = this;
    child->updateDisplayedOpacity(_cascadeOpacity ? _displayedOpacity : 255);
    child->updateDisplayedColor(_cascadeColor ? _displayedColor : Color3B::WHITE);
    // A running parent has already had its own enter callbacks, so a late child gets both at once.
    // Otherwise the child enters with the parent.
    if (_running) {
        child->onEnter();
        child->onEnterTransitionDidFinish();
    }
}

void Node::insertChild(Node* child, int zOrder)
{
    child->_zOrder = zOrder;
    child->_arrival = ++gArrivalCounter;
    _children.push_back(child);
    _reorderDirty = true;
}

void Node::sortAllChildren() const
{
    if (!_reorderDirty) return;
    // Lower z-orders come first, and among equals the earlier arrival. Children A, B and C added
    // with z-orders 1, 0 and 1 end up as B, A, C.
    std::stable_sort(_children.begin(), _children.end(), [](const Node* a, const Node* b) {
        if (a->_zOrder != b->_zOrder) return a->_zOrder < b->_zOrder;
        return a->_arrival < b->_arrival;
    });
    _reorderDirty = false;
}

// Returns the live list, not a copy. Adding or removing children while iterating over it
// invalidates the iteration; take a snapshot when callbacks may do so.
const std::vector<Node*>& Node::getChildren() const
{
    sortAllChildren();
    return _children;
}

void Node::reorderChild(Node* child, int zOrder)
{
    if (!child || child->_parent != this) return;
    child->_zOrder = zOrder;
    // A fresh arrival number puts the child in front of siblings with the same z-order, even when
    // its own z-order has not changed.
    child->_arrival = ++gArrivalCounter;
    _reorderDirty = true;
}

void Node::setZOrder(int zOrder)
{
    // Goes through the parent so that its list is marked for sorting; without a parent the value
    // waits for a later addChild.
    if (_parent)
        _parent->reorderChild(this, zOrder);
    else
        _zOrder = zOrder;
}

void Node::removeChild(Node* child, bool cleanup)
{
    if (!child) return;
    auto it = std::find(_children.begin(), _children.end(), child);
    if (it == _children.end()) return;
    detachChild(child, cleanup);
}

void Node::detachChild(Node* child, bool doCleanup)
{
    // Keep the child alive through its exit callbacks even if it is the
    // last reference.
    child->retain();
    // The child is still linked during these callbacks, so it can reach its parent and the rest of
    // the tree.
    if (_running) {
        child->onExitTransitionDidStart();
        child->onExit();
    }
    if (doCleanup) child->cleanup();
    // The exit callbacks may have changed our children; find it again.
    auto it = std::find(_children.begin(), _children.end(), child);
    // If a callback has already removed the child, the list's reference was released there, and
    // releasing it again would be one too many. The last release only balances the retain above.
    if (it != _children.end()) {
        _children.erase(it);
        child->_parent = nullptr;
        child->release();
    }
    child->release();
}

void Node::removeChildByTag(int tag, bool cleanup)
{
    if (Node* child = getChildByTag(tag))
        removeChild(child, cleanup);
    else
        log("Node::removeChildByTag: no child with tag %d", tag);
}

void Node::removeAllChildren() { removeAllChildrenWithCleanup(true); }

void Node::removeAllChildrenWithCleanup(bool cleanup)
{
    // Reads the last child afresh each round, since exit callbacks may alter the list.
    while (!_children.empty()) {
        Node* child = _children.back();
        detachChild(child, cleanup);
    }
}

void Node::removeFromParent() { removeFromParentAndCleanup(true); }

void Node::removeFromParentAndCleanup(bool cleanup)
{
    // The parent may hold the last reference, so this node can be gone when the call returns.
    if (_parent) _parent->removeChild(this, cleanup);
}

Node* Node::getChildByTag(int tag) const
{
    // Searches the list as it is stored, without sorting. When several children share a tag, the
    // first one found is returned.
    for (Node* child : _children)
        if (child->_tag == tag) return child;
    return nullptr;
}

Node* Node::getRoot()
{
    Node* node = this;
    while (node->_parent) node = node->_parent;
    return node;
}

// Transform -------------------------------------------------------------------

void Node::setPosition(const Vec2& position) { _position = position; }
void Node::setAnchorPoint(const Vec2& anchor) { _anchorPoint = anchor; }
void Node::setContentSize(const Size& size) { _contentSize = size; }
void Node::ignoreAnchorPointForPosition(bool ignore) { _ignoreAnchorPointForPosition = ignore; }

Vec2 Node::getAnchorPointInPoints() const
{
    return Vec2(_anchorPoint.x * _contentSize.width, _anchorPoint.y * _contentSize.height);
}

void Node::setScale(float scale) { _scaleX = _scaleY = scale; }
void Node::setScale(float scaleX, float scaleY) { setScaleX(scaleX); setScaleY(scaleY); }
void Node::setScaleX(float scaleX) { _scaleX = scaleX; }
void Node::setScaleY(float scaleY) { _scaleY = scaleY; }
void Node::setRotation(float degrees) { _rotation = degrees; }

AffineTransform Node::nodeToParentTransform() const
{
    // Local point p maps to: position + R(S(p - anchor)), where rotation is
    // clockwise on screen (y up), so the matrix turns by -rotation.
    Vec2 anchor = getAnchorPointInPoints();
    // At 90 degrees the cosine is about 0 and the sine about -1, so a point one unit right of the
    // anchor goes to one unit below it.
    float radians = -_rotation * kDegreesToRadians;
    float c = std::cos(radians), s = std::sin(radians);
    if (_rotation == 0) { c = 1; s = 0; }
    AffineTransform t;
    t.a = c * _scaleX;
    t.b = s * _scaleX;
    t.c = -s * _scaleY;
    t.d = c * _scaleY;
    Vec2 origin = _position;
    if (_ignoreAnchorPointForPosition) origin += anchor;   // position names the lower-left corner
    // Chooses the translation so that the anchor lands exactly on origin. A 100 by 40 node at
    // (200, 100), anchored at its centre and scaled by 2, gets 200 - 2 * 50 = 100 and 100 - 2 * 20
    // = 60, which is where its lower-left corner falls.
    t.tx = origin.x - (t.a * anchor.x + t.c * anchor.y);
    t.ty = origin.y - (t.b * anchor.x + t.d * anchor.y);
    return t;
}

// A scale of 0 on either axis leaves no inverse. Callers that may meet one must test first, as
// Menu::itemForTouch does; the same holds for the world-to-node conversions.
AffineTransform Node::parentToNodeTransform() const { return nodeToParentTransform().inverted(); }

AffineTransform Node::nodeToWorldTransform() const
{
    AffineTransform t = nodeToParentTransform();
    // Applies the node's own transform first and then each ancestor's outward. It is computed anew
    // on each call, so the result follows any change of position or scale at once.
    for (const Node* p = _parent; p; p = p->_parent) t = t.concat(p->nodeToParentTransform());
    return t;
}

AffineTransform Node::worldToNodeTransform() const { return nodeToWorldTransform().inverted(); }

Vec2 Node::convertToNodeSpace(const Vec2& worldPoint) const { return worldToNodeTransform().apply(worldPoint); }
Vec2 Node::convertToWorldSpace(const Vec2& nodePoint) const { return nodeToWorldTransform().apply(nodePoint); }
Vec2 Node::convertToNodeSpaceAR(const Vec2& worldPoint) const
{
    // Measures from the anchor point instead of the lower-left corner.
    return convertToNodeSpace(worldPoint) - getAnchorPointInPoints();
}
Vec2 Node::convertToWorldSpaceAR(const Vec2& nodePoint) const
{
    return convertToWorldSpace(nodePoint + getAnchorPointInPoints());
}
Vec2 Node::convertTouchToNodeSpace(const Touch* touch) const
{
    // A null touch gives a default Vec2.
    return touch ? convertToNodeSpace(touch->getLocation()) : Vec2();
}

Rect Node::getBoundingBox() const
{
    // The result is in the parent's space and covers this node's own content size, not its
    // children.
    return nodeToParentTransform().applyToRect(Rect(0, 0, _contentSize.width, _contentSize.height));
}

// Look ------------------------------------------------------------------------

void Node::setOpacity(std::uint8_t opacity)
{
    _opacity = opacity;
    std::uint8_t parentOpacity = 255;
    // A parent that does not cascade counts as fully opaque, so the node's own value stands alone.
    if (_parent && _parent->_cascadeOpacity) parentOpacity = _parent->_displayedOpacity;
    updateDisplayedOpacity(parentOpacity);
}

void Node::updateDisplayedOpacity(std::uint8_t parentOpacity)
{
    // The product is computed as int, so it cannot overflow a byte before the division, which
    // rounds down. For example, 128 under a parent at 128 gives 16384 / 255 = 64, and a parent at
    // 255 changes nothing.
    _displayedOpacity = static_cast<std::uint8_t>(_opacity * parentOpacity / 255);
    // Without cascading, the children's displayed values do not depend on this node, so the walk
    // can stop here.
    if (!_cascadeOpacity) return;
    for (Node* child : _children) child->updateDisplayedOpacity(_displayedOpacity);
}

void Node::setColor(const Color3B& color)
{
    _color = color;
    Color3B parentColor = Color3B::WHITE;
    if (_parent && _parent->_cascadeColor) parentColor = _parent->_displayedColor;
    updateDisplayedColor(parentColor);
}

void Node::updateDisplayedColor(const Color3B& parent)
{
    // Each channel is scaled like opacity: 200 under a parent channel of 100 gives 78. White
    // leaves the colour unchanged.
    _displayedColor = Color3B(static_cast<std::uint8_t>(_color.r * parent.r / 255),
                              static_cast<std::uint8_t>(_color.g * parent.g / 255),
                              static_cast<std::uint8_t>(_color.b * parent.b / 255));
    if (!_cascadeColor) return;
    for (Node* child : _children) child->updateDisplayedColor(_displayedColor);
}

void Node::setCascadeOpacityEnabled(bool enabled)
{
    _cascadeOpacity = enabled;
    // Recomputes the children at once; switching off passes 255, which frees them from this node's
    // opacity.
    for (Node* child : _children) child->updateDisplayedOpacity(enabled ? _displayedOpacity : 255);
}

void Node::setCascadeColorEnabled(bool enabled)
{
    _cascadeColor = enabled;
    for (Node* child : _children) child->updateDisplayedColor(enabled ? _displayedColor : Color3B::WHITE);
}

// Lifecycle -------------------------------------------------------------------

namespace {
// Callbacks may change the child list; walk a retained snapshot.
template <typename Fn>
void forEachChildSnapshot(const std::vector<Node*>& children, Fn fn)
{
    std::vector<Node*> snapshot(children);
    // The whole snapshot is retained before the first call, because one child's callback may
    // remove a sibling that is still to come.
    for (Node* child : snapshot) child->retain();
    for (Node* child : snapshot) fn(child);
    for (Node* child : snapshot) child->release();
}
}

void Node::onEnter()
{
    // Set before the children are walked. A child added by a callback during the walk is then
    // entered by addChild, and since the snapshot does not hold it, it is not entered twice.
    _running = true;
    forEachChildSnapshot(getChildren(), [this](Node* child) {
        // Skips a child that an earlier callback has removed or moved to another parent.
        if (child->getParent() == this) child->onEnter();
    });
    // Timers and actions added before the node was running were added paused; they start here,
    // after the children have entered.
    resumeSchedulerAndActions();
}

void Node::onEnterTransitionDidFinish()
{
    forEachChildSnapshot(getChildren(), [this](Node* child) {
        if (child->getParent() == this) child->onEnterTransitionDidFinish();
    });
}

void Node::onExitTransitionDidStart()
{
    forEachChildSnapshot(getChildren(), [this](Node* child) {
        if (child->getParent() == this) child->onExitTransitionDidStart();
    });
}

void Node::onExit()
{
    pauseSchedulerAndActions();
    // Cleared before the children are walked, so a child added by an exit callback is not entered
    // into a tree that is being left.
    _running = false;
    forEachChildSnapshot(getChildren(), [this](Node* child) {
        if (child->getParent() == this) child->onExit();
    });
}

void Node::cleanup()
{
    // Unlike onExit, which only pauses, this removes the actions and timers here and in the whole
    // subtree. A node removed with cleanup off therefore keeps them paused and resumes them at its
    // next onEnter.
    stopAllActions();
    unscheduleAllCallbacks();
    forEachChildSnapshot(getChildren(), [](Node* child) { child->cleanup(); });
}

// Actions ---------------------------------------------------------------------

Action* Node::runAction(Action* action)
{
    if (!action) {
        log("Node::runAction: null action ignored");
        return nullptr;
    }
    // Added paused when the node is not running; onEnter resumes it.
    actionManager().addAction(action, this, !_running);
    return action;
}

void Node::stopAllActions() { actionManager().removeAllActionsFromTarget(this); }
void Node::stopAction(Action* action) { if (action) actionManager().removeAction(action); }
void Node::stopActionByTag(int tag) { actionManager().removeActionByTag(tag, this); }
Action* Node::getActionByTag(int tag) const { return actionManager().getActionByTag(tag, this); }
std::size_t Node::getNumberOfRunningActions() const { return actionManager().getNumberOfRunningActionsInTarget(this); }

// Timers ----------------------------------------------------------------------

void Node::scheduleUpdate() { scheduleUpdateWithPriority(0); }

void Node::scheduleUpdateWithPriority(int priority)
{
    // The callback captures this node without retaining it. The destructor's unscheduling keeps it
    // from being called on a freed node.
    scheduler().scheduleUpdate(this, priority, !_running, [this](float dt) { update(dt); });
}

void Node::unscheduleUpdate() { scheduler().unscheduleUpdate(this); }

void Node::update(float) {}

void Node::schedule(std::function<void(float)> callback, float interval, unsigned int repeat, float delay,
                    const std::string& key)
{
    scheduler().schedule(std::move(callback), this, interval, repeat, delay, !_running, key);
}

void Node::schedule(std::function<void(float)> callback, float interval, const std::string& key)
{
    schedule(std::move(callback), interval, REPEAT_FOREVER, 0.0f, key);
}

void Node::scheduleOnce(std::function<void(float)> callback, float delay, const std::string& key)
{
    // Zero repeats after the first call make it fire once, after the delay.
    schedule(std::move(callback), 0.0f, 0, delay, key);
}

void Node::unschedule(const std::string& key) { scheduler().unschedule(key, this); }
bool Node::isScheduled(const std::string& key) const { return scheduler().isScheduled(key, this); }

void Node::unscheduleAllCallbacks() { scheduler().unscheduleAllForTarget(this); }

void Node::pauseSchedulerAndActions()
{
    scheduler().pauseTarget(this);
    actionManager().pauseTarget(this);
}

void Node::resumeSchedulerAndActions()
{
    scheduler().resumeTarget(this);
    actionManager().resumeTarget(this);
}

// Drawing ---------------------------------------------------------------------

void Node::visit(Renderer& renderer, const AffineTransform& parentToWorld)
{
    // An invisible node hides its whole subtree, whatever the children's own flags say.
    if (!_visible) return;
    // The world transform is built on the way down, so each node adds just its own step instead of
    // climbing to the root.
    AffineTransform toWorld = nodeToParentTransform().concat(parentToWorld);
    sortAllChildren();
    // The index runs on across both loops. Children with negative z-orders are drawn behind the
    // node's own content and the rest over it: with -1, 0 and 2 the order is -1, the node itself,
    // 0, 2. This depends on the sort just above.
    std::size_t i = 0;
    // Children are retained by us; a draw call does not change the tree.
    for (; i < _children.size() && _children[i]->_zOrder < 0; ++i) _children[i]->visit(renderer, toWorld);
    draw(renderer, toWorld);
    for (; i < _children.size(); ++i) _children[i]->visit(renderer, toWorld);
}

void Node::draw(Renderer&, const AffineTransform&) {}

} // namespace engine
