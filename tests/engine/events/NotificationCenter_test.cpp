/*
 * Checks who hears a posted name, in what order, and what happens when handlers change the
 * registrations in the middle of a delivery. The fixture gives each test a centre, and handlers
 * registered through listen() append "who:name" to one shared list, so a single comparison proves
 * both the recipients and their order. Posts run the handlers before returning, which is why
 * expectations can follow a post directly. Near the end, a node with two base classes covers
 * registrations whose observer is freed while still registered.
 */
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Log.h"
#include "engine/base/RefValues.h"
#include "engine/events/NotificationCenter.h"
#include "engine/nodes/Node.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using engine::NotificationCenter;
using engine::Ref;

namespace {

// A fresh centre per test, with the handlers' calls written down in order.
class NotificationCenterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The sink captures the fixture, so TearDown has to replace it before the fixture goes
        // away.
        engine::setLogSink([this](const std::string& line) { logLines.push_back(line); });
        engine::setLogToStderr(false);
        center = NotificationCenter::getInstance();
    }
    void TearDown() override
    {
        NotificationCenter::destroyInstance();
        engine::setTraceEnabled(false);
        // A test may have installed a trace sink that refers to its own locals, which are gone by
        // now.
        engine::setTraceSink(nullptr);
        engine::setLogSink(nullptr);
        engine::setLogToStderr(true);
        // Drains what the test left in the pool, so that no object lives on into the next test.
        engine::AutoreleasePool::current().clear();
    }

    // Registers observer `who` for `name`; its handler notes "who:name".
    void listen(const int* who, const std::string& name, std::function<void()> also = {})
    {
        // The note is written before `also` runs, so whatever `also` sets off appears later in the
        // list. Name and callback are captured by value because the handler outlives this call.
        center->addObserver(who, name, [this, who, name, also](Ref*) {
            calls.push_back(std::to_string(*who) + ":" + name);
            if (also) also();
        });
    }

    // Dangles once destroyInstance() has run; a test that destroys the centre must fetch it again
    // before the next use.
    NotificationCenter* center = nullptr;
    std::vector<std::string> calls;
    std::vector<std::string> logLines;
    // The addresses are the observers' identities; the values only supply the digit shown in the
    // notes.
    const int a = 1, b = 2, c = 3;
};

using Calls = std::vector<std::string>;

TEST_F(NotificationCenterTest, DeliversAtOnceToEveryObserverOfTheName)
{
    listen(&a, "WILL_ENTER_FOREGROUND");
    listen(&b, "WILL_ENTER_FOREGROUND");
    listen(&c, "kReplaceSceneCalled");
    center->postNotification("WILL_ENTER_FOREGROUND");
    EXPECT_EQ(calls, (Calls{"1:WILL_ENTER_FOREGROUND", "2:WILL_ENTER_FOREGROUND"}));

    calls.clear();
    center->postNotification("will_enter_foreground");  // names are case-sensitive
    center->postNotification("NOBODY_LISTENS");
    EXPECT_TRUE(calls.empty());
    // A name that nobody observes is a normal case, so nothing may be logged for it.
    EXPECT_TRUE(logLines.empty());
}

TEST_F(NotificationCenterTest, HandsTheObjectToTheHandler)
{
    Ref* seen = nullptr;
    center->addObserver(&a, "PLCOLLECT_SCENE_CHANGE", [&](Ref* object) { seen = object; });
    engine::Bool* flag = engine::Bool::create(true);
    center->postNotification("PLCOLLECT_SCENE_CHANGE", flag);
    EXPECT_EQ(seen, flag);
    // Without an object the handler receives null. `seen` still holds the flag here, so finding
    // null also proves that the handler ran a second time.
    center->postNotification("PLCOLLECT_SCENE_CHANGE");
    EXPECT_EQ(seen, nullptr);
}

TEST_F(NotificationCenterTest, RegistersAnObserverOncePerName)
{
    listen(&a, "EVENT");
    listen(&a, "EVENT");  // ignored
    listen(&a, "OTHER");
    EXPECT_EQ(center->observerCount("EVENT"), 1u);
    center->postNotification("EVENT");
    center->postNotification("OTHER");
    EXPECT_EQ(calls, (Calls{"1:EVENT", "1:OTHER"}));

    EXPECT_TRUE(center->hasObserver(&a, "EVENT"));
    // The result is the number of registrations dropped: "EVENT" and "OTHER" make 2, as the
    // ignored duplicate never counted. A repeat finds none and returns 0.
    EXPECT_EQ(center->removeAllObservers(&a), 2);
    EXPECT_FALSE(center->hasObserver(&a, "EVENT"));
    EXPECT_EQ(center->observerCount("OTHER"), 0u);
    EXPECT_EQ(center->removeAllObservers(&a), 0);
}

TEST_F(NotificationCenterTest, RemovingOneRegistrationKeepsTheOthers)
{
    listen(&a, "EVENT");
    listen(&a, "OTHER");
    listen(&b, "EVENT");
    center->removeObserver(&a, "EVENT");
    center->removeObserver(&c, "EVENT");       // not registered: nothing happens
    center->removeObserver(&a, "NO_SUCH_NAME");
    center->postNotification("EVENT");
    center->postNotification("OTHER");
    EXPECT_EQ(calls, (Calls{"2:EVENT", "1:OTHER"}));
}

TEST_F(NotificationCenterTest, RemovalDuringDeliveryIsHonoured)
{
    // One scenario: what b does in the middle of a post, then who is heard in that post and in the
    // one after it.
    struct Case {
        const char* what;
        // What observer b's handler does to the centre while "EVENT" is delivered.
        std::function<void()> action;
        Calls firstPost;
        Calls secondPost;
    };
    // The actions capture the fixture and read `center` only when they run, so they reach the
    // centre made for their own case and not the one that existed when the table was built.
    const Case cases[] = {
        {"b removes itself", [this] { center->removeObserver(&b, "EVENT"); },
         {"1:EVENT", "2:EVENT", "3:EVENT"},
         {"1:EVENT", "3:EVENT"}},
        {"b removes all of its own", [this] { center->removeAllObservers(&b); },
         {"1:EVENT", "2:EVENT", "3:EVENT"},
         {"1:EVENT", "3:EVENT"}},
        {"b removes c, still to come", [this] { center->removeObserver(&c, "EVENT"); },
         {"1:EVENT", "2:EVENT"},
         {"1:EVENT", "2:EVENT"}},
        {"b removes a, already called", [this] { center->removeAllObservers(&a); },
         {"1:EVENT", "2:EVENT", "3:EVENT"},
         {"2:EVENT", "3:EVENT"}},
        {"b removes and re-adds c",
         [this] {
             center->removeObserver(&c, "EVENT");
             // The new registration counts as added during delivery, so it waits: the first post
             // stops at "2:EVENT", and "3:again" is first heard in the second.
             center->addObserver(&c, "EVENT", [this](Ref*) { calls.push_back("3:again"); });
         },
         {"1:EVENT", "2:EVENT"},
         {"1:EVENT", "2:EVENT", "3:again"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // Registrations of the previous case would otherwise still be there and be called too.
        NotificationCenter::destroyInstance();
        center = NotificationCenter::getInstance();
        calls.clear();
        bool acted = false;
        listen(&a, "EVENT");
        listen(&b, "EVENT", [&] {
            // Only the first post may trigger the action. If b removed and re-added c again in the
            // second post, c would be skipped once more and "3:again" would not appear.
            if (acted) return;
            acted = true;
            test.action();
        });
        listen(&c, "EVENT");
        center->postNotification("EVENT");
        EXPECT_EQ(calls, test.firstPost);
        calls.clear();
        center->postNotification("EVENT");
        EXPECT_EQ(calls, test.secondPost);
    }
}

TEST_F(NotificationCenterTest, ObserverAddedDuringDeliveryGetsTheNextPost)
{
    listen(&a, "EVENT", [&] {
        // The check keeps the second post from registering b again.
        if (!center->hasObserver(&b, "EVENT")) listen(&b, "EVENT");
    });
    center->postNotification("EVENT");
    EXPECT_EQ(calls, (Calls{"1:EVENT"}));
    calls.clear();
    center->postNotification("EVENT");
    EXPECT_EQ(calls, (Calls{"1:EVENT", "2:EVENT"}));
}

TEST_F(NotificationCenterTest, HandlerMayPostAnotherEvent)
{
    // The inner post runs to its end before the outer one goes on, so "2:SECOND" lands between the
    // two "FIRST" notes.
    listen(&a, "FIRST", [&] { center->postNotification("SECOND"); });
    listen(&b, "SECOND");
    listen(&c, "FIRST");
    center->postNotification("FIRST");
    EXPECT_EQ(calls, (Calls{"1:FIRST", "2:SECOND", "3:FIRST"}));
}

TEST_F(NotificationCenterTest, HandlerMayDestroyTheCentre)
{
    // Destroying the centre ends the delivery in progress: b is registered but not called. The
    // next getInstance() then yields a centre without registrations.
    listen(&a, "EVENT", [] { NotificationCenter::destroyInstance(); });
    listen(&b, "EVENT");
    center->postNotification("EVENT");
    EXPECT_EQ(calls, (Calls{"1:EVENT"}));
    center = NotificationCenter::getInstance();
    EXPECT_EQ(center->observerCount("EVENT"), 0u);
}

TEST_F(NotificationCenterTest, ObjectStaysAliveWhileItIsDelivered)
{
    // The poster's only reference is dropped by the first handler; the
    // second must still be able to read the object.
    engine::Integer* number = engine::Integer::create(42);
    // This count belongs to the test. Clearing the pool drops the other one, so a single count is
    // left when the post starts.
    number->retain();
    engine::AutoreleasePool::current().clear();
    int seen = 0;
    // Gives up the test's count. Unless the centre holds one of its own during delivery, the
    // object would be freed before b reads 42.
    center->addObserver(&a, "EVENT", [](Ref* object) { object->release(); });
    center->addObserver(&b, "EVENT", [&](Ref* object) { seen = static_cast<engine::Integer*>(object)->getValue(); });
    center->postNotification("EVENT", number);
    EXPECT_EQ(seen, 42);
}

TEST_F(NotificationCenterTest, RefusesRegistrationsWithoutObserverOrHandler)
{
    center->addObserver(static_cast<const void*>(nullptr), "EVENT", [](Ref*) {});
    center->addObserver(&a, "EVENT", nullptr);
    EXPECT_EQ(center->observerCount("EVENT"), 0u);
    // One line for each refused registration.
    EXPECT_EQ(logLines.size(), 2u);
    // Had the empty handler been stored, this post would try to call it.
    center->postNotification("EVENT");
}

TEST_F(NotificationCenterTest, TracesEveryPostedName)
{
    std::vector<std::string> traced;
    engine::setTraceSink([&](const std::string& line) { traced.push_back(line); });
    engine::setTraceEnabled(true);
    listen(&a, "kReplaceSceneCalled");
    center->postNotification("kReplaceSceneCalled");
    center->postNotification("NOBODY_LISTENS");
    ASSERT_EQ(traced.size(), 2u);
    EXPECT_NE(traced[0].find("event kReplaceSceneCalled"), std::string::npos);
    // Tracing does not depend on registrations: a name without observers is traced as well.
    EXPECT_NE(traced[1].find("event NOBODY_LISTENS"), std::string::npos);
}

} // namespace

namespace {
// A game layer often lists a delegate interface before its engine base, so
// its `this` is not the address of its Ref part.
struct SomeDelegate {
    virtual ~SomeDelegate() = default;
    virtual void somethingHappened() {}
};
class WatchingNode : public SomeDelegate, public engine::Node {
public:
    explicit WatchingNode(int* heard) : _heard(heard) {}
    void watch(const std::string& name)
    {
        // The handler keeps a bare `this` without retaining the node, so the registration must be
        // gone by the time the node is freed.
        NotificationCenter::getInstance()->addObserver(this, name, [this](Ref*) { ++*_heard; });
    }

private:
    // Points into the test, which outlives the node, so the count can be read after the release.
    int* _heard;
};
} // namespace

TEST_F(NotificationCenterTest, ANodeFreedWithoutItsCleanupIsNeverReachedAgain)
{
    int heard = 0;
    auto* node = new WatchingNode(&heard);
    // Guards the setup: with equal addresses the test would pass without covering an observer key
    // that differs from the Ref address.
    ASSERT_NE(static_cast<const void*>(node), static_cast<const void*>(static_cast<Ref*>(node)));
    node->watch("WILL_ENTER_FOREGROUND");
    node->watch("kReplaceSceneCalled");
    listen(&a, "WILL_ENTER_FOREGROUND");
    center->postNotification("WILL_ENTER_FOREGROUND");
    EXPECT_EQ(heard, 1);

    // Drops the count that `new` gave, which frees the node with no cleanup call before it. Both
    // its registrations must vanish, while a's registration under the shared name stays.
    node->release();
    EXPECT_EQ(center->observerCount("kReplaceSceneCalled"), 0u);
    center->postNotification("WILL_ENTER_FOREGROUND");
    center->postNotification("kReplaceSceneCalled");
    EXPECT_EQ(calls, (Calls{"1:WILL_ENTER_FOREGROUND", "1:WILL_ENTER_FOREGROUND"}));
}
