// Reading the promotion document into the model, the names a picture
// address may be cached under, and the round-robin choice.

#include "promotion/PLAppItem.h"
#include "promotion/PLAppSection.h"
#include "promotion/PLConfigReader.h"
#include "promotion/PLRoundRobin.h"
#include "tests/promotion/promotion_fixture.h"

#include <tinyxml2.h>

#include <climits>

using namespace promotest;
using engine::RefPtr;

namespace {

// Follows the promotion data from XML text to the app that is picked for display. PLConfigReader
// turns the text into sections and items, and the checks on file names, addresses and colour words
// are run over tables of good and bad input. The later tests build item lists by hand and give
// them to PLRoundRobin, with the platform's canOpenURL answer set to say whether the apps are
// installed. Some choosers move a counter held by the caller, others one kept in UserDefault under
// their own key, and the tests watch both the pick and the counter left behind.
class ReaderTest : public PromotionTest {};

TEST_F(ReaderTest, TimestampsAreCheckedBeforeUse)
{
    struct Case {
        const char* xml;
        // An empty optional means the timestamp was refused, which keeps it apart from a valid 0.
        std::optional<std::int32_t> expected;
    };
    // The whole text has to be a number: "12abc" is not read as 12, and even a leading blank voids
    // it. 2147483647 is the largest 32-bit value, so one more is refused, not wrapped to a
    // negative number.
    const Case cases[] = {
        {"<r><timestamp>120</timestamp></r>", 120},
        {"<r><timestamp>0</timestamp></r>", 0},
        {"<r><timestamp>2147483647</timestamp></r>", INT32_MAX},
        {"<r><timestamp>2147483648</timestamp></r>", std::nullopt},     // past the 32-bit range
        {"<r><timestamp>99999999999</timestamp></r>", std::nullopt},    // would lock out every update
        {"<r><timestamp>-5</timestamp></r>", std::nullopt},
        {"<r><timestamp>12abc</timestamp></r>", std::nullopt},
        {"<r><timestamp> 12</timestamp></r>", std::nullopt},
        {"<r><timestamp>twelve</timestamp></r>", std::nullopt},
        {"<r><timestamp></timestamp></r>", std::nullopt},
        {"<r><mode>normal</mode></r>", std::nullopt},
        {"<r><section><timestamp>5</timestamp></section></r>", std::nullopt},   // only the root's child counts
    };
    for (const Case& c : cases) {
        tinyxml2::XMLDocument doc;
        // Parsing succeeds for every row, so a bad timestamp is found only in the second step and
        // not as an XML error.
        ASSERT_TRUE(PLConfigReader::parse(c.xml, doc)) << c.xml;
        EXPECT_EQ(PLConfigReader::timestampOf(doc), c.expected) << c.xml;
    }
    tinyxml2::XMLDocument empty;
    EXPECT_FALSE(PLConfigReader::parse("", empty));
    EXPECT_EQ(PLConfigReader::timestampOf(empty), std::nullopt);   // no root: no timestamp, no crash
    tinyxml2::XMLDocument huge;
    EXPECT_FALSE(PLConfigReader::parse(std::string(PLConfigReader::kMaxDocumentBytes + 1, ' '), huge));
}

TEST_F(ReaderTest, SectionsItemsAndTagsFollowTheDocument)
{
    // A section row gives title, colour, items and extra XML. Only item A ends in "true", which
    // makes it a priority item.
    const std::string xml = documentXml(
        "7", {{"big_ad", "", {{"A", "a", "com.a", "https://x/a.jpg", "big_ad", "new", "true"}, {"B", "b", "com.b", "https://x/b.jpg", "big_ad"}}, "<big_ad_mode>single</big_ad_mode>"},
              {"Games", "green", {{"C", "c", "com.c", "https://x/c.png"}}, "<max_items>-3</max_items>"},
              {"sliding_ad", "", {}, ""},
              {"menu_ad", "", {}, ""}});
    PLConfigReader::Model model;
    ASSERT_TRUE(PLConfigReader::readDocument(xml, false, model));
    ASSERT_EQ(model.sections.size(), 4u);
    // Compares addresses: the three special sections are the same objects as in the list, found by
    // their titles, not copies.
    EXPECT_EQ(model.bigAdSection.get(), model.sections[0].get());
    EXPECT_EQ(model.slideSection.get(), model.sections[2].get());
    EXPECT_EQ(model.menuAdSection.get(), model.sections[3].get());
    PLAppSection* big = model.sections[0].get();
    EXPECT_EQ(big->getBigAdMode(), "single");
    // A goes to the priority list and B to the standard one; no item is in both.
    ASSERT_EQ(big->getAppPriorityItems().size(), 1u);
    ASSERT_EQ(big->getAppItems().size(), 1u);
    // The counter runs over every child of every section: title 2, mode 3, items 4 and 5.
    EXPECT_EQ(big->getAppPriorityItems()[0]->getTag(), 4);
    EXPECT_EQ(big->getAppItems()[0]->getTag(), 5);
    PLAppSection* games = model.sections[1].get();
    EXPECT_EQ(games->getColor(), "green");
    EXPECT_EQ(games->getMaxItems(), 0);   // a negative bound means none
    EXPECT_EQ(games->getAppItems()[0]->getAppName(), "C");

    // A stealth reading keeps only items, in stealth mode.
    PLConfigReader::Model stealth;
    ASSERT_TRUE(PLConfigReader::readDocument(xml, true, stealth));
    EXPECT_TRUE(stealth.sections.empty());
    // A, B and C from two sections end up in one flat list, and the priority item is among them.
    ASSERT_EQ(stealth.stealthItems.size(), 3u);
    for (const auto& item : stealth.stealthItems) EXPECT_TRUE(item->getStealthMode());
}

TEST_F(ReaderTest, AnEmptyFieldOrEnabledFalseDropsOnlyThatItem)
{
    const std::string xml =
        "<r><timestamp>1</timestamp><section><title>S</title>"
        "<appitem><app_name>keep</app_name></appitem>"
        "<appitem><app_name>empty status</app_name><app_status></app_status></appitem>"
        "<appitem><enabled>false</enabled><app_name>off</app_name></appitem>"
        "<appitem><enabled>no</enabled><app_name>on</app_name><app_is_priority>yes</app_is_priority></appitem>"
        "</section></r>";
    PLConfigReader::Model model;
    ASSERT_TRUE(PLConfigReader::readDocument(xml, false, model));
    std::vector<std::string> names;
    for (const auto& item : model.sections[0]->getAppItems()) names.push_back(item->getAppName());
    // "keep" has no app_status at all and stays, while the item with an empty one is dropped, so a
    // missing field differs from an empty one. Only the word "false" disables an item; "no" leaves
    // it on.
    EXPECT_EQ(names, (std::vector<std::string>{"keep", "on"}));
    EXPECT_TRUE(model.sections[0]->getAppPriorityItems().empty());   // only "true" is priority
}

TEST_F(ReaderTest, DocumentsWithoutAValidTimestampAreNotRead)
{
    // The first two are well-formed XML and fail on the timestamp alone; the others give no usable
    // document to begin with.
    for (const std::string& xml : {std::string("<r><section><title>S</title></section></r>"),
                                   std::string("<r><timestamp>soon</timestamp></r>"), std::string("<html><body>hi"),
                                   std::string("\x01\x02garbage"), std::string()}) {
        PLConfigReader::Model model;
        EXPECT_FALSE(PLConfigReader::readDocument(xml, false, model)) << xml;
        // A refused document must not leave half-read sections in the caller's model.
        EXPECT_TRUE(model.sections.empty());
    }
}

TEST_F(ReaderTest, CarouselSettingsHaveTheirDefaults)
{
    struct Case {
        const char* children;
        bool enabled, launchOnly;
        int count;
    };
    // A setting that is absent keeps its default: enabled, on launch only, 2 times. A switch that
    // is present is on only for "true", so "yes" turns the carousel off, and a negative count
    // becomes 0.
    const Case cases[] = {{"", true, true, 2},
                          {"<pladvert_enabled>yes</pladvert_enabled>", false, true, 2},
                          {"<pladvert_enabled>true</pladvert_enabled><show_on_launch_only>false</show_on_launch_only>"
                           "<num_times_till_display>5</num_times_till_display>",
                           true, false, 5},
                          {"<num_times_till_display>-9</num_times_till_display>", true, true, 0}};
    for (const Case& c : cases) {
        tinyxml2::XMLDocument doc;
        // The root has no timestamp here, which the settings do not need, unlike readDocument().
        ASSERT_TRUE(PLConfigReader::parse(std::string("<r>") + c.children + "</r>", doc));
        const auto s = PLConfigReader::advertSettings(doc);
        EXPECT_EQ(s.enabled, c.enabled) << c.children;
        EXPECT_EQ(s.showOnLaunchOnly, c.launchOnly) << c.children;
        EXPECT_EQ(s.numTimesTillDisplay, c.count) << c.children;
    }
}

TEST_F(ReaderTest, CacheNamesNeverLeaveThePictureFiles)
{
    struct Case {
        const char* url;
        const char* name;
    };
    // The name is what follows the last slash or backslash once the query and fragment are cut
    // off, so "x.png?/../../evil" gives "x.png". It must then be a plain picture name: dot files,
    // other extensions, blanks and percent escapes give an empty string, which means there is no
    // usable name. "%2F" is not decoded into a slash.
    const Case cases[] = {
        {"https://h/p/icon.png", "icon.png"},
        {"https://h/p/Banner_2.JPG?v=3#top", "Banner_2.JPG"},
        {"https://h/p\\win.jpeg", "win.jpeg"},
        {"https://h/p/", ""},
        {"https://h/p/.", ""},
        {"https://h/p/..", ""},
        {"https://h/p/.hidden.png", ""},
        {"https://h/p/x.png?/../../evil", "x.png"},
        {"https://h/?name=a.png", ""},
        {"https://h/plcollectv2_remote.xml", ""},
        {"https://h/UserDefault.plist", ""},
        {"https://h/a%2F..%2Fb.png", ""},
        {"https://h/with space.png", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(PLAppItem::cacheFileNameForUrl(c.url), c.name) << c.url;
    // 204 characters of otherwise valid name, refused for length alone.
    EXPECT_EQ(PLAppItem::cacheFileNameForUrl("https://h/" + std::string(200, 'a') + ".png"), "");
}

TEST_F(ReaderTest, LowResolutionAddressesGetTheirSuffixBeforeTheExtension)
{
    struct Case {
        const char* url;
        const char* low;
    };
    // Only a dot inside the last path segment starts an extension, and it needs a name in front of
    // it. That is why the dot in "p.v2" and the leading one in ".png" change nothing, while a
    // query stays behind the extension.
    const Case cases[] = {
        {"https://h/p/icon.png", "https://h/p/icon-sd.png"},
        {"https://h/p/icon.jpeg", "https://h/p/icon-sd.jpeg"},
        {"https://h/p/icon.png?v=2", "https://h/p/icon-sd.png?v=2"},
        {"https://h/p.v2/icon", "https://h/p.v2/icon"},   // no extension: unchanged
        {"a.b", "a-sd.b"},
        {"png", "png"},
        {"", ""},
        {".png", ".png"},
    };
    for (const Case& c : cases) EXPECT_EQ(PLAppItem::lowResolutionUrl(c.url), c.low) << c.url;
}

TEST_F(ReaderTest, DocumentValuesForAddressesAndPathsAreChecked)
{
    // Dots, underscores and hyphens may stand in an identifier, but two dots in a row may not, nor
    // anything that could add a path, scheme or query to an address.
    for (const char* ok : {"examplebakery", "com.example.zoo", "a_b-c"})
        EXPECT_TRUE(PLConfigReader::isSafeIdentifier(ok)) << ok;
    for (const char* bad : {"", "a/b", "a://b", "x y", "..", "a..b", "evil?x=1", "tel:1"})
        EXPECT_FALSE(PLConfigReader::isSafeIdentifier(bad)) << bad;
    for (const char* ok : {"blue", "green"}) EXPECT_TRUE(PLConfigReader::isSafeColorWord(ok)) << ok;
    // Stricter than an identifier: a capital letter or a dot is already enough to refuse a colour
    // word.
    for (const char* bad : {"", "Blue", "../x", "blue.png", "a b"}) EXPECT_FALSE(PLConfigReader::isSafeColorWord(bad)) << bad;
}

// Round robin --------------------------------------------------------------

// Items whose pictures ship with the app ("ready") or do not ("missing").
PLAppSection::Items items(const std::vector<std::pair<std::string, bool>>& entries)
{
    PLAppSection::Items list;
    for (const auto& [id, ready] : entries) {
        RefPtr<PLAppItem> item(PLAppItem::create());
        // For the entry named like the running app, this is the id that pick() hands to choose();
        // its bundle id below gets a second "com." in front and so differs.
        item->setLocalAppIdentifier(id);
        item->setAppBundleID("com." + id);
        // A picture that ships, or an address that cannot be fetched (not http).
        item->setImageUrl(ready ? "https://h/icon_examplebakery.png" : "ftp://h/missing_" + id + ".png");
        list.push_back(item);
    }
    return list;
}

std::string pick(const PLAppSection::Items& list, int& counter, std::string* mode = nullptr,
                 PLRoundRobin::WrapMarker marker = PLRoundRobin::WrapMarker::FirstVisited)
{
    // The counter goes in by reference and carries the turn from one call to the next. The last
    // argument is the running app's own id, which must not be offered.
    PLRoundRobin::Choice c = PLRoundRobin::choose(list, counter, mode, marker, "com.example.toytownclinic");
    return c.item ? c.item->getLocalAppIdentifier() : "none";
}

TEST_F(ReaderTest, RoundRobinTakesReadyAppsInTurnAndSkipsTheRest)
{
    const auto list = items({{"a", true}, {"b", false}, {"c", true}, {"com.example.toytownclinic", true}});
    int counter = 0;
    std::vector<std::string> picks;
    // The counter also moves past skipped entries: 0 gives a, 1 skips b and 2 gives c, 3 skips the
    // app itself and 4 is a again. If it moved by one for each pick, it would stand at 2 after the
    // first c and give c twice in a row.
    for (int i = 0; i < 4; ++i) picks.push_back(pick(list, counter));
    // b has no picture yet and the app itself never shows.
    EXPECT_EQ(picks, (std::vector<std::string>{"a", "c", "a", "c"}));

    // Nothing ready: after one full turn the first one looked at is taken.
    const auto none = items({{"x", false}, {"y", false}});
    counter = 0;
    EXPECT_EQ(pick(none, counter), "x");

    // A single item is taken even when it is not ready.
    const auto one = items({{"solo", false}});
    // Any counter modulo a list of one gives index 0, and the pick still moves the counter on.
    counter = 5;
    EXPECT_EQ(pick(one, counter), "solo");
    EXPECT_EQ(counter, 6);
}

TEST_F(ReaderTest, RoundRobinOnAnEmptyListOrAHugeCounterIsSafe)
{
    // With no entries there is nothing to take the counter modulo of, so the choice comes back
    // empty and the counter stays as it was.
    int counter = 41;
    EXPECT_EQ(pick({}, counter), "none");
    EXPECT_EQ(counter, 41);

    const auto list = items({{"a", true}, {"b", true}, {"c", true}});
    counter = INT_MAX;   // unsigned 2147483647 % 3 = 1
    EXPECT_EQ(pick(list, counter), "b");
    // Adding one to INT_MAX as a signed int would be undefined behaviour; the unsigned sum
    // 2147483648 reads back as INT_MIN.
    EXPECT_EQ(counter, INT_MIN);   // wrapped, not overflowed
    counter = -1;                   // 4294967295 % 3 = 0
    // As a signed int, -1 % 3 would be -1, an index before the start of the list.
    EXPECT_EQ(pick(list, counter), "a");
    EXPECT_EQ(counter, 0);
}

TEST_F(ReaderTest, RoundRobinVariantsKeepTheirCountersApart)
{
    // No app counts as installed at first, since an installed pick would change the section's
    // mode, as shown further down.
    engine::DesktopJava::instance().setBooleanAnswer("EngineActivity.canOpenURL", false);
    RefPtr<PLAppSection> section(PLAppSection::create());
    section->setAppItems(items({{"a", true}, {"b", true}}));
    engine::UserDefault* store = engine::UserDefault::getInstance();
    struct Variant {
        const char* key;
        PLRoundRobin::Choice (*choose)(PLAppSection*);
    };
    for (Variant v : {Variant{"bigAdCounter", &PLRoundRobin::chooseBigAdOnOpen},
                      Variant{"slideAdCounter", &PLRoundRobin::chooseSlideAd},
                      Variant{"menuAdCounter", &PLRoundRobin::chooseMenuAd}}) {
        EXPECT_EQ(v.choose(section.get()).item->getLocalAppIdentifier(), "a") << v.key;
        EXPECT_EQ(v.choose(section.get()).item->getLocalAppIdentifier(), "b") << v.key;
        // The stored values are what prove the counters separate. The picks alone could not,
        // because a shared counter at 2 would give 2 % 2 = 0 and start at "a" again.
        EXPECT_EQ(store->getIntegerForKey(v.key), 2) << v.key;
    }
    // "single" starts again at the first item every time.
    section->setBigAdMode("single");
    EXPECT_EQ(PLRoundRobin::chooseBigAdOnOpen(section.get()).item->getLocalAppIdentifier(), "a");
    // The second pick is the telling one: in turn it would have been "b".
    EXPECT_EQ(PLRoundRobin::chooseBigAdOnOpen(section.get()).item->getLocalAppIdentifier(), "a");
    EXPECT_EQ(section->getBigAdMode(), "single");

    // A "single" section whose pick is installed turns to "cycle".
    engine::DesktopJava::instance().setBooleanAnswer("EngineActivity.canOpenURL", true);
    // The pick itself does not matter here, only what choosing does to the section's mode.
    PLRoundRobin::chooseBigAdOnOpen(section.get());
    EXPECT_EQ(section->getBigAdMode(), "cycle");

    // The layout's variant: in memory only, priority items first.
    RefPtr<PLAppSection> big(PLAppSection::create());
    big->setAppPriorityItems(items({{"p", true}}));
    big->setAppItems(items({{"s", true}}));
    engine::DesktopJava::instance().setBooleanAnswer("EngineActivity.canOpenURL", false);
    const int storedBefore = store->getIntegerForKey("bigAdCounter");
    int memory = 0;
    // Priority and standard items form one sequence: the counter at 0 gives p, at 1 gives s.
    EXPECT_EQ(PLRoundRobin::chooseBigAdForLayout(big.get(), memory).item->getLocalAppIdentifier(), "p");
    EXPECT_EQ(PLRoundRobin::chooseBigAdForLayout(big.get(), memory).item->getLocalAppIdentifier(), "s");
    EXPECT_EQ(store->getIntegerForKey("bigAdCounter"), storedBefore);
    // A missing section gives an empty choice, so callers have to check the item before using it.
    EXPECT_EQ(PLRoundRobin::chooseBigAdForLayout(nullptr, memory).item, nullptr);
}

TEST_F(ReaderTest, PriorityListOnlyWhileItHoldsAnAppNotInstalled)
{
    RefPtr<PLAppSection> section(PLAppSection::create());
    section->setAppItems(items({{"s", true}}));
    // Compares addresses, because the function returns a reference to one of the section's own
    // lists and not a copy.
    EXPECT_EQ(&PLRoundRobin::choosePriorityArrayOrStandard(section.get()), &section->getAppItems());
    section->setAppPriorityItems(items({{"p", true}}));
    EXPECT_EQ(&PLRoundRobin::choosePriorityArrayOrStandard(section.get()), &section->getAppPriorityItems());
    engine::DesktopJava::instance().setBooleanAnswer("EngineActivity.canOpenURL", true);
    // Once p is installed the priority list has nothing new to offer, so the standard list is
    // used, even though s counts as installed too.
    EXPECT_EQ(&PLRoundRobin::choosePriorityArrayOrStandard(section.get()), &section->getAppItems());
}

} // namespace
