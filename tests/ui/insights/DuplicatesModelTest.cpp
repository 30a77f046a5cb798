// The duplicates screen's rules: texts, the reload key, and the groups'
// members loaded on opening, with the catalog's answers given by the test.
#include "AppCoreFixture.h"

#include "DuplicatesModel.h"

#include <QAbstractItemModelTester>
#include <QPromise>

#include <gtest/gtest.h>

namespace qm::test {
namespace {

// Drives DuplicatesModel with hand-made groups. The static text and size rules are called
// directly; the other tests use a fixture that gives the model two callbacks, one for the groups
// and one for a group's members. The first answers at once from a list, the second parks a
// promise, so a test decides when an opened group gets its rows or an error. Both record what they
// were asked, which is how queries are counted. The event loop is run after an answer before the
// new rows are checked.
DuplicateGroup group(const QString& id, int64_t size, int64_t copies, int64_t devices, bool hash = true)
{
    DuplicateGroup g;
    g.id = id;
    g.name = id + ".jpg";
    g.size = size;
    g.copies = copies;
    g.deviceCount = devices;
    g.hashBased = hash;
    return g;
}

TEST(DuplicatesTexts, CopiesWasteAndSummary)
{
    using M = DuplicatesModel;
    const DuplicateGroup three = group("a", 2'000'000, 3, 2);
    EXPECT_EQ(M::copiesText(3), QString("3 copies"));
    EXPECT_EQ(M::copiesText(1), QString("1 copy"));
    // One copy counts as needed and the rest as waste: 2,000,000 bytes times (3 - 1) gives
    // 4,000,000, and a single copy gives 0.
    EXPECT_EQ(M::wasted(three), 4'000'000);
    EXPECT_EQ(M::wasted(group("b", 5, 1, 1)), 0);
    EXPECT_EQ(M::summary(M::Mode::duplicates, {three}), QString("1 groups - 4 MB of wasted space"));
    // Both groups waste 4 MB, whether their copies sit on two devices or on one.
    EXPECT_EQ(M::summary(M::Mode::duplicates, {three, group("c", 2'000'000, 3, 1)}),
              QString("2 groups - 8 MB of wasted space"));
    EXPECT_EQ(M::summary(M::Mode::duplicates, {}), QString("0 groups - Zero KB of wasted space"));
    EXPECT_EQ(M::summary(M::Mode::singleDevice, {}), QString("0 largest items on one device only"));
    // A device count of 1 reads differently in each mode, so the text depends on the mode as well
    // as the group.
    EXPECT_EQ(M::devicesText(group("d", 1, 2, 1), M::Mode::duplicates), QString("Same device"));
    EXPECT_EQ(M::devicesText(group("d", 1, 2, 1), M::Mode::singleDevice), QString("One device"));
    EXPECT_EQ(M::devicesText(three, M::Mode::duplicates), QString("2 devices"));
    EXPECT_EQ(M::subtitle(three), QString("Identical content (hash match)"));
    EXPECT_EQ(M::subtitle(group("e", 1, 2, 2, false)), QString("Same name and size"));
}

class DuplicatesModelTest : public AppCoreFixture {
protected:
    DuplicatesModel& model()
    {
        // Built on first use, so a test can set the catalog revision before the model exists.
        if (!model_) {
            model_ = std::make_unique<DuplicatesModel>(
                app(),
                [this](int64_t minSize, bool one) {
                    groupCalls << std::make_pair(minSize, one);
                    return QtFuture::makeReadyFuture(groups);
                },
                [this](const DuplicateGroup& g) {
                    memberCalls << g.id;
                    // QPromise can be moved but not copied; the shared pointer lets the list keep
                    // it after the callback returns.
                    auto promise = std::make_shared<QPromise<QList<CatalogRow>>>();
                    promise->start();
                    pending << promise;
                    return promise->future();
                });
            // Fatal aborts the run when the model breaks the item model contract, even where a
            // test asserts nothing about it.
            tester_ = std::make_unique<QAbstractItemModelTester>(model_.get(),
                                                                 QAbstractItemModelTester::FailureReportingMode::Fatal);
        }
        return *model_;
    }
    void settle() { QCoreApplication::processEvents(); }
    CatalogRow member(const QString& path)
    {
        CatalogRow r;
        r.id = path.size();
        // A new random device for each call, so a row has to be kept and reused to compare equal
        // later.
        r.deviceID = QUuid::createUuid().toString(QUuid::WithoutBraces);
        r.path = path;
        r.name = path;
        return r;
    }
    void answerMembers(const QList<CatalogRow>& rows)
    {
        // Answers the oldest open query; takeFirst needs at least one to be pending.
        auto p = pending.takeFirst();
        p->addResult(rows);
        p->finish();
        settle();
    }

    QList<DuplicateGroup> groups{group("a", 2'000'000, 3, 2), group("b", 2'000'000, 3, 1)};
    QList<std::pair<int64_t, bool>> groupCalls;
    QStringList memberCalls;
    QList<std::shared_ptr<QPromise<QList<CatalogRow>>>> pending;
    std::unique_ptr<DuplicatesModel> model_;
    // Declared after the model, so it is destroyed before the model it watches.
    std::unique_ptr<QAbstractItemModelTester> tester_;
};

TEST_F(DuplicatesModelTest, TheReloadKeyDrivesTheGroupQuery)
{
    app().setCatalogRevision(12);
    EXPECT_EQ(model().reloadKey(), QString("duplicates|1000000|12"));
    model().reloadIfNeeded();
    settle();
    ASSERT_EQ(groupCalls.size(), 1);
    EXPECT_EQ(groupCalls[0], std::make_pair(int64_t(1'000'000), false));
    EXPECT_EQ(model().rowCount(), 2);
    EXPECT_EQ(model().totalWasted(), 8'000'000);
    EXPECT_EQ(model().data(model().index(0, DuplicatesModel::WastedColumn)).toString(), QString("4 MB wasted"));
    EXPECT_EQ(model().data(model().index(0, DuplicatesModel::CopiesColumn)).toString(), QString("3 copies"));

    model().reloadIfNeeded(); // same key: nothing
    EXPECT_EQ(groupCalls.size(), 1);
    model().setMode(DuplicatesModel::Mode::singleDevice);
    settle();
    EXPECT_EQ(groupCalls.last(), std::make_pair(int64_t(1'000'000), true));
    EXPECT_FALSE(model().data(model().index(0, DuplicatesModel::WastedColumn)).isValid());
    model().setMinSize(1);
    app().setCatalogRevision(13);
    settle();
    // One query each for the first load, the mode, the minimum size and the revision: the last two
    // are not merged although no events run between them.
    EXPECT_EQ(groupCalls.size(), 4);
    EXPECT_EQ(model().reloadKey(), QString("singleDevice|1|13"));
}

TEST_F(DuplicatesModelTest, EveryOpeningQueriesAgainAndAReloadForgetsMembers)
{
    model().load();
    settle();
    model().expand("a");
    answerMembers({member("x/one.jpg"), member("y/one.jpg")});
    // A plain index, used until the revision change below; after that reload the row is looked up
    // again.
    const QModelIndex a = model().index(0, 0);
    EXPECT_EQ(model().rowCount(a), 2);
    model().collapse("a");
    EXPECT_TRUE(model().hasMembers("a")); // closing keeps them
    model().expand("a");
    EXPECT_EQ(memberCalls, (QStringList{"a", "a"}));
    EXPECT_EQ(model().rowCount(a), 2); // shown at once, replaced on the answer
    answerMembers({member("z/one.jpg")});
    EXPECT_EQ(model().rowCount(a), 1);

    // A failing query leaves the group open with no rows.
    model().expand("b");
    // Taken by hand because answerMembers can deliver rows but no error.
    auto p = pending.takeFirst();
    p->setException(std::make_exception_ptr(std::runtime_error("busy")));
    p->finish();
    settle();
    EXPECT_TRUE(model().isExpanded("b"));
    EXPECT_EQ(model().rowCount(model().index(1, 0)), 0);

    // The new revision alone starts the reload; nothing here calls load again.
    app().setCatalogRevision(app().catalogRevision() + 1);
    settle();
    EXPECT_FALSE(model().isExpanded("a"));
    EXPECT_FALSE(model().hasMembers("a"));
    EXPECT_EQ(model().rowCount(model().index(0, 0)), 0);
}

TEST_F(DuplicatesModelTest, AClickInspectsAndInfoAlsoShowsTheInspector)
{
    app().setShowInspector(false);
    const CatalogRow row = member("a.jpg");
    model().inspect(row, false);
    EXPECT_EQ(app().inspectedItem(), std::optional<CatalogRow>(row));
    EXPECT_FALSE(app().showInspector());
    model().inspect(row, true);
    EXPECT_TRUE(app().showInspector());
    // A member whose device has no brief, or no valid id.
    CatalogRow odd = row;
    odd.deviceID = "not-a-uuid";
    EXPECT_EQ(model().memberDevice(odd), QString("Unknown"));
    EXPECT_FALSE(model().memberOnline(odd));
}

} // namespace
} // namespace qm::test
