// The space map's rules over a core on a temporary catalog, with the folder
// totals answered by the test so order, failure and overtaking can be shown.
#include "AppCoreFixture.h"

#include "EmptyStateView.h"
#include "SpaceMapModel.h"
#include "SpaceMapView.h"

#include <QPushButton>

#include <QPromise>

#include <gtest/gtest.h>

#include <memory>

namespace qm::test {
namespace {

// Tests SpaceMapModel by answering its folder queries by hand. The model gets a callback that
// records the device and path asked for and returns the future of an open promise; a test then
// delivers folders or an error, in whatever order it wants to show. Devices are real entries saved
// in the fixture's container, so choosing the first device and packing work on registry data. Most
// checks look at two things: what the model asked last, and what it shows once the answer has
// passed through the event loop.
class SpaceMapModelTest : public AppCoreFixture {
protected:
    // One recorded query. The promise is null where a test supplies its own ready future, and such
    // a call must not be passed to answer().
    struct Call {
        QString device;
        QString under;
        std::shared_ptr<QPromise<QList<FolderAggregate>>> promise;
    };

    SpaceMapModel& model()
    {
        // Built on first use, so devices can be registered before the model exists.
        if (!model_)
            model_ = std::make_unique<SpaceMapModel>(app(), [this](const QString& device, const QString& under) {
                auto promise = std::make_shared<QPromise<QList<FolderAggregate>>>();
                promise->start();
                calls.append({device, under, promise});
                return promise->future();
            });
        return *model_;
    }
    Device* device(const QString& label, int64_t capacity = 0, int64_t used = 0, int64_t total = 0)
    {
        auto* d = new Device(label, DeviceKind::externalHDD);
        d->setCapacity(capacity);
        d->setUsedSpace(used);
        d->setTotalBytes(total);
        app().container().insert(d);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and does not compile
        // in a function that returns a pointer.
        EXPECT_TRUE(app().container().save());
        return d;
    }
    FolderAggregate folder(const Device* d, const QString& path, int64_t bytes, int64_t files = 1)
    {
        // An empty path stands for the files at the root and takes their fixed name. Otherwise the
        // name is the last part: "Photos/2019" becomes "2019" with depth 2, while the empty path
        // has depth 0.
        const QString name = path.isEmpty() ? FolderAggregate::rootFilesName : path.section('/', -1);
        return FolderAggregate{d->idText(), path, name, bytes, files, int(path.split('/', Qt::SkipEmptyParts).size())};
    }
    void answer(const QList<FolderAggregate>& folders, int call = -1)
    {
        // Without an index the newest query is answered; an index counts from the first query, as
        // calls are not removed. The reference is not used once events run, when a new query could
        // grow the list and move its entries.
        Call& c = calls[call < 0 ? calls.size() - 1 : call];
        c.promise->addResult(folders);
        c.promise->finish();
        QCoreApplication::processEvents();
    }

    QList<Call> calls;
    std::unique_ptr<SpaceMapModel> model_;
};

TEST_F(SpaceMapModelTest, AnEmptyRegistryShowsNothingAndAsksNothing)
{
    model().show();
    EXPECT_EQ(model().device(), nullptr);
    // With no device to name, the breadcrumb still holds one entry, the fallback text.
    EXPECT_EQ(model().breadcrumb(), QStringList{"Device"});
    EXPECT_TRUE(model().folders().isEmpty());
    EXPECT_FALSE(model().loading());
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_FALSE(model().packEnabled());
}

TEST_F(SpaceMapModelTest, TheScreenOfAnEmptyRegistry)
{
    // The view works on the fixture's model, so a query it caused would show up in calls.
    SpaceMapView view(app(), &model());
    view.show();
    QCoreApplication::processEvents();
    // isVisibleTo asks whether the widget would show along with the view, so the result does not
    // hang on the window itself being on screen.
    EXPECT_TRUE(view.emptyState()->isVisibleTo(&view));
    EXPECT_EQ(view.emptyState()->title(), QString("No folder sizes yet"));
    ASSERT_EQ(view.breadcrumbButtons().size(), 1);
    EXPECT_EQ(view.breadcrumbButtons()[0]->text(), QString("Device"));
    EXPECT_FALSE(view.packButton()->isEnabled());
    EXPECT_FALSE(view.upButton()->isVisibleTo(&view));
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(SpaceMapModelTest, OpensOnTheFirstDeviceByLabelAndOneDeviceCannotPack)
{
    Device* beta = device("Beta");
    model().show();
    ASSERT_EQ(calls.size(), 1);
    answer({folder(beta, "Photos", 10)});
    EXPECT_FALSE(model().packEnabled()); // one device only

    Device* alpha = device("Alpha");
    // A second model is needed to see the opening choice again, as the first has already settled
    // on Beta. Alpha was added later but sorts first by label.
    SpaceMapModel fresh(app(), [&](const QString& d, const QString& u) {
        calls.append({d, u, nullptr});
        return QtFuture::makeReadyFuture(QList<FolderAggregate>{});
    });
    fresh.show();
    EXPECT_EQ(fresh.deviceID(), std::optional<QUuid>(alpha->id()));
    // The query carries the device id in upper case, so the expected text is converted too.
    EXPECT_EQ(calls.last().device, alpha->idText().toUpper());
    EXPECT_EQ(calls.last().under, QString());
}

TEST_F(SpaceMapModelTest, OpeningGoingUpAndTheBreadcrumb)
{
    Device* d = device("Photos disk");
    model().show();
    answer({folder(d, "Photos", 600), folder(d, "", 100)});

    model().open(folder(d, "", 100)); // "(root files)" never opens
    EXPECT_EQ(calls.size(), 1);
    EXPECT_TRUE(model().pathStack().isEmpty());

    model().open(folder(d, "Photos", 600));
    EXPECT_EQ(calls.last().under, QString("Photos"));
    EXPECT_TRUE(model().loading());
    answer({folder(d, "Photos/2019", 500)});
    EXPECT_EQ(model().breadcrumb(), (QStringList{"Photos disk", "Photos"}));

    model().open(folder(d, "Photos/2019", 500));
    // A folder without subfolders still becomes the current level; an empty answer does not undo
    // the step.
    answer({});
    EXPECT_EQ(model().breadcrumb(), (QStringList{"Photos disk", "Photos", "2019"}));
    // The index counts folders in the path, with 0 for the first one below the device, so 2019 is
    // dropped and Photos stays.
    model().goTo(0); // the Photos button
    EXPECT_EQ(calls.last().under, QString("Photos"));
    EXPECT_EQ(model().pathStack(), QStringList{"Photos"});
    // The path and the query change at once; the queries from here on are left unanswered.
    model().up();
    EXPECT_EQ(calls.last().under, QString());
    model().open(folder(d, "Photos", 600));
    model().goTo(-1); // the device button
    EXPECT_TRUE(model().pathStack().isEmpty());
    EXPECT_EQ(calls.last().under, QString());
}

TEST_F(SpaceMapModelTest, ACatalogChangeReloadsTheSameLevelAndClearsPlanSelectionAndHover)
{
    Device* d = device("A");
    // Packing needs a second drive with room; without B there would be no plan for the reload to
    // clear.
    device("B", 1000);
    model().show();
    answer({folder(d, "Photos", 600)});
    model().open(folder(d, "Photos", 600));
    answer({folder(d, "Photos/2019", 500)});
    // Tiles are identified by device id and path joined with a bar, both for selection and for
    // hover.
    model().select(d->idText() + "|Photos/2019");
    model().enterTile(d->idText() + "|Photos/2019");
    model().pack();
    ASSERT_TRUE(model().packPlan());

    // The new revision alone triggers the query, and it asks for the open folder, not the top
    // level.
    app().setCatalogRevision(app().catalogRevision() + 1);
    EXPECT_EQ(calls.last().under, QString("Photos"));
    answer({folder(d, "Photos/2019", 700)});
    EXPECT_EQ(model().pathStack(), QStringList{"Photos"});
    EXPECT_FALSE(model().packPlan());
    EXPECT_FALSE(model().selected());
    EXPECT_FALSE(model().hover());
    EXPECT_FALSE(model().folderLine());
}

TEST_F(SpaceMapModelTest, AnOvertakenOrFailedAnswer)
{
    Device* d = device("A");
    model().show();
    // Asks again while the first query is still open, which leaves two answers to deliver in
    // reverse order.
    model().reload();
    ASSERT_EQ(calls.size(), 2);
    answer({folder(d, "New", 5)}, 1);
    answer({folder(d, "Old", 5)}, 0); // arrives last, asked first: dropped
    ASSERT_EQ(model().folders().size(), 1);
    EXPECT_EQ(model().folders()[0].name, QString("New"));

    // A failure clears the folders shown before and ends the loading state, so "New" does not stay
    // on screen.
    model().reload();
    calls.last().promise->setException(std::make_exception_ptr(std::runtime_error("locked")));
    calls.last().promise->finish();
    QCoreApplication::processEvents();
    EXPECT_TRUE(model().folders().isEmpty());
    EXPECT_FALSE(model().loading());
}

TEST_F(SpaceMapModelTest, PackingFirstFitDecreasingIntoTheOtherDrives)
{
    Device* shown = device("A shown", 5000, 10, 10);
    device("B", 1000, 300, 200);  // 700 free: used space counts
    device("C", 800, 100, 300);   // 500 free: catalogued bytes count
    device("D zero", 0);          // no capacity
    device("E full", 100, 100, 0);
    model().show();
    // Given out of size order, so the plan has to sort them. The root files with 0 bytes appear
    // neither as placed nor as left over.
    answer({folder(shown, "x", 100), folder(shown, "big", 600), folder(shown, "mid", 500), folder(shown, "", 0)});
    EXPECT_TRUE(model().packEnabled());
    model().pack();
    ASSERT_TRUE(model().packPlan());
    const PackPlan& plan = *model().packPlan();
    QStringList placed;
    for (const PackAssignment& a : plan.assignments)
        placed << a.folder.name + ">" + a.destinationLabel;
    // Largest first, each to the first drive with room: 600 goes to B and leaves 100; 500 no
    // longer fits there and fills C exactly; 100 fills the rest of B. An exact fit counts as
    // fitting.
    EXPECT_EQ(placed, (QStringList{"big>B", "mid>C", "x>B"}));
    EXPECT_TRUE(plan.leftover.isEmpty());

    const QList<PackDestination> dest = SpaceMapModel::destinations(app().devices(), shown->id());
    // The device shown, the one without capacity and the full one are no destinations, which
    // leaves B and C.
    ASSERT_EQ(dest.size(), 2);
    // Index 2 relies on the devices being listed as A shown, B, C.
    EXPECT_EQ(dest[1], (PackDestination{app().devices()[2]->idText().toUpper(), "C", 500}));

    // With the second drive alone 600 and 100 are left over, 500 fills it.
    const PackPlan second = DrivePacking::pack({folder(shown, "big", 600), folder(shown, "mid", 500),
                                                folder(shown, "x", 100)},
                                               {dest[1]});
    ASSERT_EQ(second.assignments.size(), 1);
    EXPECT_EQ(second.assignments[0].folder.name, QString("mid"));
    ASSERT_EQ(second.leftover.size(), 2);
    // The title adds up what is left: 600 + 100 = 700 bytes.
    EXPECT_EQ(SpaceMapModel::leftoverTitle(second), QString("Did not fit (700 bytes):"));
    EXPECT_EQ(SpaceMapModel::leftoverLines(second), (QStringList{"big (600 bytes)", "x (100 bytes)"}));
}

TEST_F(SpaceMapModelTest, LeftoversListTwelveButTotalAll)
{
    PackPlan plan;
    // Fourteen folders of 1,000 bytes: the lines stop at twelve, while the title still counts
    // 14,000 bytes, shown as 14 KB.
    for (int i = 0; i < 14; ++i)
        plan.leftover << FolderAggregate{"D", QString::number(i), QString::number(i), 1000, 1, 0};
    EXPECT_EQ(SpaceMapModel::leftoverLines(plan).size(), 12);
    EXPECT_EQ(SpaceMapModel::leftoverTitle(plan), QString("Did not fit (14 KB):"));
}

TEST_F(SpaceMapModelTest, TheFolderLineDescribesTheHoverElseTheSelection)
{
    Device* d = device("A");
    model().show();
    answer({folder(d, "Photos", 2'000'000, 1234), folder(d, "Music", 10, 1)});
    EXPECT_FALSE(model().folderLine());
    // With no tile hovered the selection supplies the line; entering a tile below overrides it
    // without changing the selection.
    model().select(d->idText() + "|Music");
    EXPECT_EQ(model().folderLine(), std::optional<QString>("Music - 10 bytes in 1 files"));
    model().enterTile(d->idText() + "|Photos");
    EXPECT_EQ(model().folderLine(), std::optional<QString>("Photos - 2 MB in 1,234 files"));
    // Leaving a tile the hover has already moved from leaves it alone.
    model().leaveTile(d->idText() + "|Music");
    EXPECT_EQ(model().hover(), std::optional<QString>(d->idText() + "|Photos"));
    model().leaveTile(d->idText() + "|Photos");
    EXPECT_FALSE(model().hover());
    // The selection was kept underneath, so its line returns as soon as the hover ends.
    EXPECT_EQ(model().folderLine(), std::optional<QString>("Music - 10 bytes in 1 files"));
}

} // namespace
} // namespace qm::test
