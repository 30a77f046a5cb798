// Smart-folder badges on a real catalog: what each viewed saved search
// gained since it was last left, online-only counts, and overlapping passes.
#include "AppCoreFixture.h"
#include "FutureWait.h"

#include "CatalogStore.h"
#include "SavedSearch.h"
#include "TestItems.h"

#include <QPromise>
#include <QSignalSpy>

namespace qm {
namespace {

using test::mounted;

// Counts as the catalog does unless told to hold the next count back.
class HeldCountApp final : public AppState {
public:
    using AppState::AppState;
    // Each request is recorded, held or not, so tests can see what was asked and in which order. A
    // held count returns a future that stays unfinished until the test ends it through the
    // promise.
    QFuture<int64_t> countMatches(const SearchRequest& request) override
    {
        requests.append(request);
        if (!holdNext)
            return AppState::countMatches(request);
        // Cleared at once, so a single count is held back and those after it go to the real
        // catalog.
        holdNext = false;
        held = std::make_shared<QPromise<int64_t>>();
        held->start();
        return held->future();
    }
    bool holdNext = false;
    // Null until a count has been held back.
    std::shared_ptr<QPromise<int64_t>> held;
    QList<SearchRequest> requests;
};

class SmartFolderBadgesTest : public test::AppCoreFixture {
protected:
    void SetUp() override
    {
        // Replaces the fixture's app before anything is catalogued, so the devices belong to the
        // app under test.
        state = std::make_unique<HeldCountApp>(options());
        std::tie(online, std::ignore) = catalogued(QStringLiteral("Online"), {QStringLiteral("uuid:ON")});
        std::tie(offline, std::ignore) = catalogued(QStringLiteral("Offline"), {QStringLiteral("uuid:OFF")});
        // The mounted volume's ON matches the identity uuid:ON. Nothing is mounted for Offline, so
        // it stays disconnected.
        mount({mounted(QStringLiteral("Online"), dir.file(QStringLiteral("mnt/on")), QStringLiteral("ON"))});
        app().refreshOnlineState();
    }
    // The cast relies on SetUp having put a HeldCountApp into state; a test that swaps in a plain
    // AppState must not call this.
    HeldCountApp& held() { return static_cast<HeldCountApp&>(app()); }
    // The query serves as the name too. The search starts as never viewed, and such a search gets
    // no badge.
    SavedSearch* saved(const QString& query, bool onlineOnly = false)
    {
        auto* s = new SavedSearch(query, query);
        s->setOnlineOnly(onlineOnly);
        s->setLastViewedAt(std::nullopt);
        app().container().insert(s);
        EXPECT_TRUE(app().container().save());
        return s;
    }
    // Items first seen `afterMs` after the scheduler's now.
    void scan(const Device* d, const QStringList& names, int64_t afterMs)
    {
        QList<ItemRecord> records;
        for (const QString& n : names)
            records << test::itemRecord(d->idText(), kVolume, QStringLiteral("pics/") + n, ItemKind::image);
        CatalogStore& store = app().store();
        // A negative afterMs dates the items before now, so they are older than a view marked now.
        store.writeBatch(records, {}, {}, store.newScanNo(d->idText()), scheduler->now().addMSecs(afterMs));
    }
    // Waits for the pass to end, so the badges returned are those it has just counted.
    QMap<QUuid, qint64> refresh()
    {
        EXPECT_TRUE(test::waitForFuture(app().refreshSmartFolderBadges()));
        return app().smartFolderBadges();
    }
    static inline const QString kVolume = QStringLiteral("22222222-2222-4222-8222-222222222222");
    Device* online = nullptr;
    Device* offline = nullptr;
};

TEST_F(SmartFolderBadgesTest, AViewedSmartFolderCountsWhatArrivedSinceItWasLeft)
{
    // Both searches have the same query, so a difference in their badges can only come from one of
    // them having been viewed.
    SavedSearch* never = saved(QStringLiteral("beach"));
    SavedSearch* viewed = saved(QStringLiteral("beach"));
    scan(online, {"beach old.jpg"}, -60'000);
    EXPECT_TRUE(refresh().isEmpty());

    app().markSmartFolderViewed(viewed->id());
    ASSERT_TRUE(viewed->lastViewedAt());
    EXPECT_EQ(*viewed->lastViewedAt(), scheduler->now());
    EXPECT_FALSE(never->lastViewedAt());
    EXPECT_TRUE(refresh().isEmpty()); // 0 gives no entry

    scan(online, {"beach 1.jpg", "beach 2.jpg", "plan.jpg", "city.jpg"}, 60'000);
    scan(offline, {"beach 3.jpg"}, 60'000);
    // The three are beach 1 and 2 on Online and beach 3 on Offline, as this search isn't limited
    // to connected devices. The old beach was seen before the view, and plan and city don't match.
    EXPECT_EQ(refresh(), (QMap<QUuid, qint64>{{viewed->id(), 3}}));
    // The filter is bound as a real number of seconds.
    const SearchRequest& r = held().requests.last();
    EXPECT_EQ(r.extraWhere, QStringLiteral("i.first_seen > ?"));
    ASSERT_EQ(r.extraParams.size(), 1);
    // Dividing by 1000.0 keeps the milliseconds: 1500 ms becomes 1.5, where a whole-number
    // division would give 1.
    EXPECT_EQ(r.extraParams[0], SQLValue(double(scheduler->now().toMSecsSinceEpoch()) / 1000.0));

    // Leaving it again clears the badge at once, and until newer items arrive.
    scheduler->advance(120'000);
    QSignalSpy badges(&app(), &AppState::smartFolderBadgesChanged);
    app().markSmartFolderViewed(viewed->id());
    // Looked at before any refresh, so marking alone has to remove the badge.
    EXPECT_TRUE(app().smartFolderBadges().isEmpty());
    EXPECT_EQ(badges.count(), 1);
    EXPECT_TRUE(refresh().isEmpty());
    // An unknown id changes nothing.
    app().setSmartFolderBadges({{viewed->id(), 7}});
    app().markSmartFolderViewed(QUuid::createUuid());
    EXPECT_EQ(app().smartFolderBadges().value(viewed->id()), 7);
}

TEST_F(SmartFolderBadgesTest, OnlineOnlyCountsItemsOfConnectedDevicesAndReadingsStayTheUsers)
{
    SavedSearch* onlineOnly = saved(QStringLiteral("beach"), true);
    SavedSearch* english = saved(QStringLiteral("photos from last week"));
    for (SavedSearch* s : {onlineOnly, english})
        s->setLastViewedAt(scheduler->now());
    ASSERT_TRUE(app().container().save());
    scan(online, {"beach 1.jpg", "beach 2.jpg"}, 60'000);
    scan(offline, {"beach 3.jpg", "beach 4.jpg", "beach 5.jpg"}, 60'000);

    // The values stand for what the user has in the search field; counting badges must leave them
    // alone.
    app().setSearchReading({QStringLiteral("mine")});
    app().setSearchInterpretedQuery(QStringLiteral("my query"));
    const QMap<QUuid, qint64> counted = refresh();
    // Five items match, but three of them are on the unmounted Offline, which leaves 2.
    EXPECT_EQ(counted.value(onlineOnly->id()), 2);
    // The saved query was read as plain English, yet the field's reading is untouched.
    ASSERT_EQ(held().requests.size(), 2);
    // The searches may be counted in either order, so all request texts are gathered and then
    // searched.
    QStringList texts;
    for (const SearchRequest& r : held().requests)
        texts << r.text;
    EXPECT_TRUE(texts.contains(QStringLiteral("kind:image modified:last-7-days"))) << texts.join(u'|').toStdString();
    EXPECT_EQ(app().searchReading(), QStringList{QStringLiteral("mine")});
    EXPECT_EQ(app().searchInterpretedQuery(), QStringLiteral("my query"));
}

TEST_F(SmartFolderBadgesTest, AnOlderPassEndingLateNeverOverwritesANewerOne)
{
    SavedSearch* viewed = saved(QStringLiteral("beach"));
    viewed->setLastViewedAt(scheduler->now());
    ASSERT_TRUE(app().container().save());
    scan(online, {"beach 1.jpg"}, 60'000);

    // Holds the older pass at its count. The flag clears itself, so the newer pass below counts
    // for real.
    held().holdNext = true;
    const QFuture<void> older = app().refreshSmartFolderBadges();
    scan(online, {"beach 2.jpg"}, 60'000);
    const QFuture<void> newer = app().refreshSmartFolderBadges();
    ASSERT_TRUE(test::waitForFuture(newer));
    EXPECT_EQ(app().smartFolderBadges(), (QMap<QUuid, qint64>{{viewed->id(), 2}}));

    QSignalSpy badges(&app(), &AppState::smartFolderBadgesChanged);
    // The older pass now ends with 1, the number of items there were when it began. It must not
    // replace the newer 2.
    held().held->addResult(1);
    held().held->finish();
    // The overtaken pass still finishes its future, so a caller waiting on it isn't left hanging.
    ASSERT_TRUE(test::waitForFuture(older));
    EXPECT_EQ(app().smartFolderBadges(), (QMap<QUuid, qint64>{{viewed->id(), 2}}));
    // The spy was set up after the newer pass, so 0 means the late result was dropped without any
    // signal.
    EXPECT_EQ(badges.count(), 0);
}

TEST_F(SmartFolderBadgesTest, AFailedCountDropsOnlyThatBadge)
{
    SavedSearch* beach = saved(QStringLiteral("beach"));
    SavedSearch* city = saved(QStringLiteral("city"));
    for (SavedSearch* s : {beach, city})
        s->setLastViewedAt(scheduler->now());
    ASSERT_TRUE(app().container().save());
    scan(online, {"beach 1.jpg", "city 1.jpg", "city 2.jpg"}, 60'000);
    held().holdNext = true;
    const QFuture<void> pass = app().refreshSmartFolderBadges();
    // The count is asked for within the refresh call itself, so the promise must exist by now.
    ASSERT_TRUE(held().held);
    held().held->setException(std::make_exception_ptr(std::runtime_error("count failed")));
    held().held->finish();
    ASSERT_TRUE(test::waitForFuture(pass));
    // The saved searches come in no set order: whichever was counted first failed.
    ASSERT_EQ(held().requests.size(), 2);
    // The held count was the first one, so the first request tells which search failed.
    const bool beachFailed = held().requests[0].text == QStringLiteral("beach");
    // The surviving badge is 2 for city or 1 for beach, after the files scanned above.
    const QMap<QUuid, qint64> expected =
        beachFailed ? QMap<QUuid, qint64>{{city->id(), 2}} : QMap<QUuid, qint64>{{beach->id(), 1}};
    EXPECT_EQ(app().smartFolderBadges(), expected);
}

} // namespace
} // namespace qm
