// The reminders: the default table built from the configuration, their
// registration with the Java notification class (exact arguments, in
// order of time), cancellation, and the record list operations.

#include "app/PLConfigDefaults.h"
#include "app/PLUtil.h"
#include "engine/storage/FileUtils.h"
#include "engine/storage/UserDefault.h"
#include "platform/PLLocalNotification.h"
#include "platform/PLLocalNotificationImpl.h"
#include "platform/PLLocalNotificationImpl_Android.h"
#include "platform/PLLocalNotificationManager.h"
#include "tests/platform/JavaSide.h"
#include "tests/support/TempDir.h"


using platformtest::JavaSideTest;

namespace {

// Writes one key and string pair per entry, in the order given, so {{"A", "x"}} becomes
// <key>A</key><string>x</string> inside the dict. Nothing is escaped: a value holding < or & would
// break the XML.
std::string configWith(const std::vector<std::pair<std::string, std::string>>& entries)
{
    std::string xml = "<plist version=\"1.0\"><dict>";
    for (const auto& [key, value] : entries) xml += "<key>" + key + "</key><string>" + value + "</string>";
    return xml + "</dict></plist>";
}

// Fixture for the reminders. Each test gets a folder of its own for the configuration file and
// starts with neither the configuration nor the manager created.
class NotificationTest : public JavaSideTest {
protected:
    void SetUp() override
    {
        JavaSideTest::SetUp();
        // Both objects are shared by the whole process, so texts, titles and records from an
        // earlier test would otherwise still be there.
        PLConfigDefaults::destroyInstance();
        PLLocalNotificationManager::destroyInstance();
        // Makes the test's own folder the only place searched, so the configuration found is the
        // one that managerWithConfig writes.
        engine::FileUtils::getInstance()->setSearchPaths({folder.path()});
    }
    void TearDown() override
    {
        PLLocalNotificationManager::destroyInstance();
        PLConfigDefaults::destroyInstance();
        JavaSideTest::TearDown();
    }
    // Gives a manager filled with the default reminders for the given texts.
    PLLocalNotificationManager* managerWithConfig(const std::vector<std::pair<std::string, std::string>>& config,
                                                  const std::string& title)
    {
        // The file must exist before addPelloryNotifications, which builds the reminders from its
        // texts.
        folder.write(kConfigDefaultsFilename, configWith(config));
        PLLocalNotificationManager* manager = PLLocalNotificationManager::sharedInstance();
        manager->setDefaultTitle(title);
        manager->addPelloryNotifications();
        return manager;
    }

    testsupport::TempDir folder;
};

struct DefaultRemindersCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> config;
    std::string title;
    // The exact lines in the order expected: message, title, then the delay in seconds as Java
    // prints it.
    std::vector<std::string> registered;
};

// Lets gtest show the row's name in a failure message instead of the bytes of the struct.
void PrintTo(const DefaultRemindersCase& c, std::ostream* os) { *os << c.name; }

class DefaultRemindersTest : public NotificationTest, public ::testing::WithParamInterface<DefaultRemindersCase> {};

// Registers what the configuration yields, then cancels. Cancelling is one Java call however many
// reminders there are, and it is made even in the row that has none.
TEST_P(DefaultRemindersTest, RegisterInOrderOfTimeWithTheDefaultTitle)
{
    PLLocalNotificationManager* manager = managerWithConfig(GetParam().config, GetParam().title);
    manager->registerNotifications();
    EXPECT_EQ(recorded(), GetParam().registered);

    clearRecorded();
    manager->cancelNotifications();
    EXPECT_EQ(recorded(), std::vector<std::string>{"PLLocalNotification.cancelNotifications()"});
}

// The delays are 1, 3, 7 and 21 days: 86400 x 3 = 259200, x 7 = 604800, x 21 = 1814400. A missing
// or empty text drops only its own reminder, and the others keep their delays. The bytes C3 A9 are
// the UTF-8 form of an accented e, which must pass through JNI unchanged.
INSTANTIATE_TEST_SUITE_P(
    Configurations, DefaultRemindersTest,
    ::testing::Values(
        DefaultRemindersCase{"AllFour",
                             {{"NOTIFICATION_FOURTH", "Four"},   // order in the file does not matter
                              {"NOTIFICATION_FIRST", "One"},
                              {"NOTIFICATION_THIRD", "Three"},
                              {"NOTIFICATION_SECOND", "Two"}},
                             "Toy Clinic",
                             {"PLLocalNotification.registerNotification(One, Toy Clinic, 86400.0)",
                              "PLLocalNotification.registerNotification(Two, Toy Clinic, 259200.0)",
                              "PLLocalNotification.registerNotification(Three, Toy Clinic, 604800.0)",
                              "PLLocalNotification.registerNotification(Four, Toy Clinic, 1814400.0)"}},
        DefaultRemindersCase{"SecondAndFourthOnly",
                             {{"NOTIFICATION_SECOND", "Two"}, {"NOTIFICATION_FOURTH", "Four"}},
                             "Toy Clinic",
                             {"PLLocalNotification.registerNotification(Two, Toy Clinic, 259200.0)",
                              "PLLocalNotification.registerNotification(Four, Toy Clinic, 1814400.0)"}},
        DefaultRemindersCase{"EmptyTextDropsItsReminder",
                             {{"NOTIFICATION_FIRST", ""}, {"NOTIFICATION_THIRD", "Three"}},
                             "Toy Clinic",
                             {"PLLocalNotification.registerNotification(Three, Toy Clinic, 604800.0)"}},
        DefaultRemindersCase{"EmptyDefaultTitlePassesAnEmptyString",
                             {{"NOTIFICATION_FIRST", "Caf\xC3\xA9 time"}},
                             "",
                             {"PLLocalNotification.registerNotification(Caf\xC3\xA9 time, , 86400.0)"}},
        DefaultRemindersCase{"NoTexts", {}, "Toy Clinic", {}}),
    [](const ::testing::TestParamInfo<DefaultRemindersCase>& info) { return std::string(info.param.name); });

TEST_F(NotificationTest, DefaultRemindersCarryTheirIdsAndBadges)
{
    // The texts are the numbers 1 to 4, so the loop below can work out each expected message from
    // its index.
    PLLocalNotificationManager* manager = managerWithConfig(
        {{"NOTIFICATION_FIRST", "1"}, {"NOTIFICATION_SECOND", "2"}, {"NOTIFICATION_THIRD", "3"}, {"NOTIFICATION_FOURTH", "4"}},
        "T");
    // Listed by time, the order in which the manager keeps its records. Only the two later
    // reminders touch the badge.
    const struct {
        const char* id;
        float time;
        bool badge;
    } expected[] = {{"NOTIFICATION_FIRST", 86400, false},
                    {"NOTIFICATION_SECOND", 259200, false},
                    {"NOTIFICATION_THIRD", 604800, true},
                    {"NOTIFICATION_FOURTH", 1814400, true}};
    // Fatal on purpose, since the loop reads indexes 0 to 3.
    ASSERT_EQ(manager->getNotifications().size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(expected[i].id);
        const PLLocalNotification* n = manager->getNotifications()[i].get();
        EXPECT_EQ(n->getId(), expected[i].id);
        EXPECT_EQ(n->getMessage(), std::to_string(i + 1));
        EXPECT_FLOAT_EQ(n->getTime(), expected[i].time);
        // Without a time stamp, the time left and the initial time are the same.
        EXPECT_FLOAT_EQ(n->getInitialTime(), expected[i].time);
        EXPECT_FALSE(n->getShouldRepeat());
        EXPECT_EQ(n->getShouldSetBadgeNumber(), expected[i].badge);
        EXPECT_EQ(n->getShouldIncrementBadgeNumber(), expected[i].badge);
        EXPECT_EQ(n->getTitle(), "T");
    }
}

// The later record is added first, so the expected order can only come from sorting by time: 20
// before 500.
TEST_F(NotificationTest, RecordsKeepTheirOwnTitleAndListsStaySortedByTime)
{
    PLLocalNotificationManager* manager = PLLocalNotificationManager::sharedInstance();
    manager->setDefaultTitle("Default");
    PLLocalNotification* late = PLLocalNotification::create();
    late->setId("late");
    late->setMessage("Late");
    late->setInitialTime(500);
    PLLocalNotification* soon = PLLocalNotification::create();
    soon->setId("soon");
    soon->setMessage("Soon");
    // Only this record gets a title of its own. The other has none and is registered with the
    // manager's default title.
    soon->setTitle("Own title");
    soon->setInitialTime(20);
    manager->addNotification(late);
    manager->addNotification(soon);
    manager->addNotification(nullptr);   // ignored

    manager->registerNotifications();
    EXPECT_EQ(recorded(), (std::vector<std::string>{"PLLocalNotification.registerNotification(Soon, Own title, 20.0)",
                                                    "PLLocalNotification.registerNotification(Late, Default, 500.0)"}));

    // Going to the background twice registers everything twice.
    clearRecorded();
    // Registering does not use the records up: the same two go out again, with no check for what
    // is already registered.
    manager->registerNotifications();
    EXPECT_EQ(recorded().size(), 2u);
}

// Takes a reminder through the enabled and disabled lists, then removes another for good.
TEST_F(NotificationTest, DisableEnableAndRemove)
{
    PLLocalNotificationManager* manager = managerWithConfig(
        {{"NOTIFICATION_FIRST", "1"}, {"NOTIFICATION_SECOND", "2"}, {"NOTIFICATION_THIRD", "3"}}, "T");
    // Kept so that the later checks can show it is the same record that moves between the lists,
    // not a new one with the same id.
    PLLocalNotification* first = manager->getNotificationForId("NOTIFICATION_FIRST");
    ASSERT_NE(first, nullptr);

    manager->disableNotification("NOTIFICATION_FIRST");
    EXPECT_EQ(manager->getNotifications().size(), 2u);
    EXPECT_EQ(manager->getNotificationForId("NOTIFICATION_FIRST"), first) << "still found among the disabled";
    manager->registerNotifications();
    EXPECT_EQ(recorded().size(), 2u);
    // With the first reminder disabled, the second one leads the list with its delay unchanged.
    EXPECT_EQ(recorded()[0], "PLLocalNotification.registerNotification(2, T, 259200.0)");

    manager->enableNotification("NOTIFICATION_FIRST");
    ASSERT_EQ(manager->getNotifications().size(), 3u);
    EXPECT_EQ(manager->getNotifications()[0].get(), first) << "sorted back to the front";
    EXPECT_TRUE(manager->getDisabledNotifications().empty());

    // Unlike a disabled record, a removed one is no longer found by its id.
    manager->removeNotification(manager->getNotificationForId("NOTIFICATION_SECOND"));
    EXPECT_EQ(manager->getNotificationForId("NOTIFICATION_SECOND"), nullptr);
    EXPECT_EQ(manager->getNotifications().size(), 2u);
    // An unknown id is ignored by both calls, and the list keeps its two records.
    manager->disableNotification("no such id");
    manager->enableNotification("no such id");
    EXPECT_EQ(manager->getNotifications().size(), 2u);
}

// The delay is worked out at registration as the initial time less the time passed since the
// stamp.
TEST_F(NotificationTest, RelativeReminderCountsFromItsTimeStamp)
{
    PLLocalNotificationManager* manager = managerWithConfig({{"NOTIFICATION_FIRST", "One"}}, "T");
    const std::int64_t now = PLUtil::getCurrentUnixTimeStamp();
    manager->disableNotification("NOTIFICATION_FIRST");
    // Enabling with a stamp makes the reminder relative. An hour has passed, so 86400 - 3600 =
    // 82800 seconds remain.
    manager->enableNotification("NOTIFICATION_FIRST", now - 3600);   // an hour ago

    manager->registerNotifications();
    EXPECT_EQ(recorded(), std::vector<std::string>{"PLLocalNotification.registerNotification(One, T, 82800.0)"});

    // Long past: the delay comes out negative and is passed as it is.
    manager->getNotificationForId("NOTIFICATION_FIRST")->setFromTimeStamp(now - 90000);
    clearRecorded();
    // Now 90000 seconds have passed, more than the whole day: 86400 - 90000 = -3600. The value is
    // not raised to 0 and the reminder is not skipped.
    manager->registerNotifications();
    EXPECT_EQ(recorded(), std::vector<std::string>{"PLLocalNotification.registerNotification(One, T, -3600.0)"});
}

// Notes the permission requests that reach it.
class PermissionImpl : public PLLocalNotificationImpl {
public:
    // The count lives with the caller because the manager takes ownership of this object, and the
    // test keeps no pointer to it.
    explicit PermissionImpl(int* asked) : _asked(asked) {}
    void registerNotification(PLLocalNotification*) override {}
    void cancelNotifications() override {}
    void requestLocalNotificationPermission() override { ++*_asked; }

private:
    // Not owned; the integer must outlive every permission request made through this object.
    int* _asked;
};

// The manager looks at the stored flag before passing a request on to its implementation.
TEST_F(NotificationTest, PermissionIsAskedOnlyWhileTheStoredFlagIsUnset)
{
    int asked = 0;
    PLLocalNotificationManager* manager = PLLocalNotificationManager::sharedInstance();
    manager->setImplementation(std::make_unique<PermissionImpl>(&asked));
    manager->requestLocalNotificationPermission();
    EXPECT_EQ(asked, 1);
    // The test sets the flag itself. The next request then stops in the manager, and the count
    // stays at 1.
    engine::UserDefault::getInstance()->setBoolForKey("HasRequestedNotificationPermission", true);
    manager->requestLocalNotificationPermission();
    EXPECT_EQ(asked, 1);

    // On Android the request reaches nothing on the Java side.
    PLLocalNotificationImpl_Android android;
    // Called on the implementation directly, so the flag set above plays no part: it is the
    // Android method itself that makes no Java call.
    android.requestLocalNotificationPermission();
    EXPECT_TRUE(recorded().empty());
}

TEST_F(NotificationTest, WithoutAnImplementationNothingIsRegistered)
{
    PLLocalNotificationManager* manager = managerWithConfig({{"NOTIFICATION_FIRST", "One"}}, "T");
    // The manager comes with a working implementation, as the other tests rely on, so it has to be
    // taken away here. The reminder record stays in the list, but registering and cancelling must
    // both accept having nothing to call.
    manager->setImplementation(nullptr);
    manager->registerNotifications();
    manager->cancelNotifications();
    EXPECT_TRUE(recorded().empty());
}

} // namespace
