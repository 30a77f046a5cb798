// The wanted list's rules and its copy flow over a core on a temporary
// catalog, with a mounted volume made of real files in a temporary folder
// and a fake desktop answering the folder chooser.
#include "AppCoreFixture.h"
#include "FutureWait.h"

#include "CopyJob.h"
#include "WantedEntry.h"
#include "WantedListModel.h"
#include "WantedListView.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPromise>

#include <gtest/gtest.h>

namespace qm::test {
namespace {

// Each fixture test starts with one drive, "Photos", catalogued with the key uuid:U1 and mounted
// on a temporary folder; the test then adds entries and files and calls the model or presses the
// view's buttons. Questions for a plan end in a stub that records them and leaves the answer to
// the test, which decides when and in which order answers arrive. A copy takes its folder from the
// fake chooser and goes on after copy() returns, so its outcome is checked only after copyEnded().
// An entry counts as reachable only when its file was really written with file() or mkpath().
class WantedListModelTest : public AppCoreFixture {
protected:
    // The key uuid:U1 on the record and the identifier U1 on the mount are what tie the temporary
    // folder to Photos, so the two must stay in step. The online state is refreshed after the
    // mount, because the model's answers about being connected follow from it.
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(volumePath));
        ASSERT_TRUE(QDir().mkpath(destination));
        std::tie(photos, record) = catalogued("Photos", {"uuid:U1"});
        mount({mounted("Photos", volumePath, "U1")});
        app().refreshOnlineState();
        app().refreshDeviceCache();
    }
    // Built on the first call, so a test can fill the catalog before the model exists. Later calls
    // return the same object, which keeps its plan, watched devices and copy state through the
    // test.
    WantedListModel& model()
    {
        if (!model_)
            model_ = std::make_unique<WantedListModel>(
                app(), [this](const QList<int64_t>& ids, const QHash<QString, RetrievalPlan::DeviceMeta>& meta) {
                    planCalls << ids;
                    lastMeta = meta;
                    // QPromise can only be moved while QList needs elements it can copy, hence the
                    // shared pointer. The promise is started but not finished here: the model sees
                    // an open question until the test finishes pending[n], where n is the position
                    // of the same question in planCalls.
                    auto promise = std::make_shared<QPromise<RetrievalPlan>>();
                    promise->start();
                    pending << promise;
                    return promise->future();
                });
        return *model_;
    }
    // Creates the parent folders too, so "album/one.jpg" works on an empty volume. The default
    // content is 4 bytes, the size want() gives its entries.
    void file(const QString& relative, const QByteArray& bytes = "data")
    {
        const QString path = QDir(volumePath).filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Without a device the entry belongs to Photos and its catalogued volume, so its path resolves
    // inside volumePath. With a device it gets a random volume id that matches no record, so
    // nothing can be found for it on disk.
    WantedEntry* want(const QString& relative, const Device* d = nullptr, const QString& name = {},
                      int64_t itemID = 0)
    {
        // The counter is shared by all tests of the process, so the ids depend on what ran before.
        // A test that compares ids must pass its own; 0 means take the next one, starting at 101.
        static int64_t next = 100;
        auto* e = new WantedEntry(itemID ? itemID : ++next, d ? d->id() : photos->id(),
                                  d ? QUuid::createUuid().toString(QUuid::WithoutBraces) : record->idText(), relative,
                                  name.isEmpty() ? QFileInfo(relative).fileName() : name, 4, false);
        app().container().insert(e);
        EXPECT_TRUE(app().container().save());
        return e;
    }
    // The device gets no volume record, so no mount can match it and it stays offline until a test
    // adds a record, as the one for connecting Zeta does.
    Device* shelved(const QString& label, const QString& location = {})
    {
        auto* d = new Device(label, DeviceKind::externalHDD);
        d->setLocation(location);
        app().container().insert(d);
        EXPECT_TRUE(app().container().save());
        app().refreshDeviceCache();
        return d;
    }
    FakeDesktop& fake() { return static_cast<FakeDesktop&>(*desktop); }
    // The event loop has to turn for the end of a copy to reach the model; checking done() or the
    // banner straight after copy() would be too early.
    bool copyEnded() { return turnUntil([&] { return !model().copyRunning(); }); }

    // Both paths come from dir, which the base class has already built when these initialisers
    // run. They are siblings, so the destination is not inside the source volume.
    QString volumePath = dir.file("volume");
    QString destination = dir.file("dest");
    Device* photos = nullptr;
    VolumeRecord* record = nullptr;
    QList<QList<int64_t>> planCalls;
    QHash<QString, RetrievalPlan::DeviceMeta> lastMeta;
    QList<std::shared_ptr<QPromise<RetrievalPlan>>> pending;
    // Declared last and so destroyed first, while the lists its callback writes to and the core it
    // refers to still exist. Promises left unanswered are dropped only after the model is gone.
    std::unique_ptr<WantedListModel> model_;
};

// The last check needs code points rather than UTF-16 units: the second label starts with the unit
// 0xD83D, which is below 0xFF21, so a plain comparison of units would give the opposite order.
TEST(WantedTexts, PluralsAndLabels)
{
    RetrievalPlan one;
    one.steps << RetrievalStep{};
    one.totalItems = 1;
    one.totalBytes = 10;
    EXPECT_EQ(WantedListModel::planSummary(one), QString("Plug in 1 drive for 1 item (10 bytes). Online drives first."));
    RetrievalPlan two = one;
    // The number of drives comes from the number of steps, not from a total: the copied plan has
    // one step already, this makes two. Sizes use decimal units, so 1'200'000'000 bytes read as
    // 1.2 GB.
    two.steps << RetrievalStep{};
    two.totalItems = 5;
    two.totalBytes = 1'200'000'000;
    EXPECT_EQ(WantedListModel::planSummary(two), QString("Plug in 2 drives for 5 items (1.2 GB). Online drives first."));
    EXPECT_EQ(WantedListModel::plural(0, "item"), QString("0 items"));
    EXPECT_EQ(WantedListModel::chooserMessage(1), QString("Choose where to copy 1 item. The source device is only read."));
    // Upper-case letters come before lower-case ones; no locale collation.
    EXPECT_TRUE(WantedListModel::labelBefore("Zeta", "alpha"));
    EXPECT_TRUE(WantedListModel::labelBefore("", "A"));
    // A letter beyond the BMP (a surrogate pair in UTF-16) sorts after U+FF21 by code point.
    EXPECT_TRUE(WantedListModel::labelBefore(QString::fromUtf8("\xEF\xBC\xA1"), QString::fromUtf8("\xF0\x9F\x98\x80")));
}

// Entries are inserted as alpha, Zeta, unknown and expected back as unknown, Zeta, alpha, so
// neither insertion order nor an order that ignores case would pass.
TEST_F(WantedListModelTest, GroupsByDeviceLabelWithTheUnknownFirst)
{
    Device* zeta = shelved("Zeta", "Shelf 3");
    Device* alpha = shelved("alpha");
    want("a.txt", alpha);
    want("z.txt", zeta);
    // The random device id matches no Device. The entry must still show up, in a group that has a
    // title but offers no notification, as there is no device to watch for.
    auto* stray = new WantedEntry(5, QUuid::createUuid(), "vol", "s.txt", "s.txt", 1, false);
    app().container().insert(stray);
    ASSERT_TRUE(app().container().save());

    const QList<WantedListModel::Group> groups = model().groups();
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(model().groupTitle(groups[0].device), QString("Unknown device"));
    EXPECT_FALSE(model().offersNotify(groups[0].device)); // no device record
    EXPECT_EQ(groups[1].device, zeta->id());
    EXPECT_EQ(groups[2].device, alpha->id());
    EXPECT_EQ(model().groupStatus(zeta->id()), QString("Offline - connect this device (Shelf 3)"));
    EXPECT_EQ(model().groupStatus(alpha->id()), QString("Offline - connect this device"));
    EXPECT_TRUE(model().offersNotify(zeta->id()));
    model().toggleNotify(zeta->id());
    EXPECT_TRUE(model().isWatching(zeta->id()));
    model().toggleNotify(zeta->id());
    EXPECT_FALSE(model().isWatching(zeta->id()));
}

TEST_F(WantedListModelTest, APlanIsAskedWhenTheActiveItemsChangeAndOnlyTheNewestAnswerCounts)
{
    Device* zeta = shelved("Zeta");
    WantedEntry* a = want("a.txt", nullptr, {}, 1);
    want("z.txt", zeta, {}, 2);
    model().refreshPlan(true);
    ASSERT_EQ(planCalls.size(), 1);
    EXPECT_EQ(planCalls[0], (QList<int64_t>{1, 2}));
    EXPECT_TRUE(lastMeta.value(photos->idText()).online);
    EXPECT_FALSE(lastMeta.value(zeta->idText()).online);

    // Marking the entry takes id 1 out of the active ids, and that alone makes the model ask again
    // with {2}; the test does not call refreshPlan a second time.
    model().markRetrieved(a); // its group had one entry: it goes
    ASSERT_EQ(planCalls.size(), 2);
    EXPECT_EQ(planCalls[1], (QList<int64_t>{2}));
    EXPECT_EQ(model().groups().size(), 1);
    EXPECT_EQ(model().done().size(), 1);

    // The answers arrive in reverse: question 1 first with a total of 1, then question 0 with a
    // total of 2. The late answer must be dropped, or the plan would describe an item already
    // retrieved.
    RetrievalPlan newer;
    newer.totalItems = 1;
    pending[1]->addResult(newer);
    pending[1]->finish();
    // A finished future reaches the model through the event loop, so each answer is delivered
    // before the next one is given.
    QCoreApplication::processEvents();
    RetrievalPlan older;
    older.totalItems = 2;
    pending[0]->addResult(older);
    pending[0]->finish();
    QCoreApplication::processEvents();
    ASSERT_TRUE(model().plan());
    EXPECT_EQ(model().plan()->totalItems, 1);

    // Nothing changed in the active ids: no new question.
    app().container().save();
    EXPECT_EQ(planCalls.size(), 2);
    // "Clear Retrieved" keeps the active group.
    model().clearRetrieved();
    EXPECT_TRUE(model().done().isEmpty());
    EXPECT_EQ(model().groups().size(), 1);
}

TEST_F(WantedListModelTest, TheChecklistGoesToTheClipboard)
{
    // The id is fixed at 7 so that the expected name table can be written out below. The plan
    // itself holds only ids, so the model has to supply the name "a.txt" from its entries.
    WantedEntry* a = want("a.txt", nullptr, "a.txt", 7);
    model().refreshPlan(true);
    RetrievalPlan plan;
    plan.steps << RetrievalStep{photos->idText(), "Photos", "", true, 1, 4, {a->itemID()}, {}};
    plan.totalItems = 1;
    plan.totalBytes = 4;
    pending[0]->addResult(plan);
    pending[0]->finish();
    QCoreApplication::processEvents();
    model().copyChecklist();
    ASSERT_EQ(fake().copied.size(), 1);
    EXPECT_EQ(fake().copied[0], plan.renderChecklist({{7, "a.txt"}}));
    EXPECT_TRUE(fake().copied[0].contains("       - a.txt"));
}

// A wanted folder's row shows what the plan says its files weigh, not the
// folder row's own size of nothing.
TEST_F(WantedListModelTest, AFolderRowShowsItsFilesTotal)
{
    auto* folder = new WantedEntry(41, photos->id(), record->idText(), "Trip", "Trip", 0, true);
    app().container().insert(folder);
    ASSERT_TRUE(app().container().save());
    WantedListView view(app(), &model());
    view.show();
    // Nothing here calls refreshPlan: opening the list must have asked for the plan by itself. The
    // answer goes to the last question, since an earlier one would be ignored.
    ASSERT_FALSE(pending.isEmpty());
    RetrievalPlan plan;
    plan.steps << RetrievalStep{photos->idText(), "Photos", "", true, 1, 2'500'000, {41}, {}};
    plan.totalItems = 1;
    plan.totalBytes = 2'500'000;
    // Keyed by item id. The model must take the folder's 2'500'000 bytes from here, as the entry
    // itself was made with size 0.
    plan.itemBytes = {{41, 2'500'000}};
    pending.last()->addResult(plan);
    pending.last()->finish();
    QCoreApplication::processEvents();
    EXPECT_EQ(model().bytes(*folder), 2'500'000);
    QWidget* row = view.content()->findChild<QWidget*>("entry:" + folder->idText());
    ASSERT_TRUE(row);
    QStringList texts;
    for (const QLabel* l : row->findChildren<QLabel*>())
        texts << l->text();
    EXPECT_TRUE(texts.contains("2.5 MB")) << texts.join(" | ").toStdString();
    EXPECT_FALSE(texts.contains("Zero KB"));
}

TEST_F(WantedListModelTest, ADeletedFileDisablesRevealAndCopyAndAConnectTurnsTheHeader)
{
    file("here.txt");
    // No file is written for this one, although its drive is mounted. That separates a missing
    // file from an offline drive.
    WantedEntry* gone = want("gone.txt");
    WantedEntry* here = want("here.txt");
    Device* zeta = shelved("Zeta");
    want("z.txt", zeta);
    WantedListView view(app(), &model());
    view.show();
    QWidget* goneRow = view.content()->findChild<QWidget*>("entry:" + gone->idText());
    QWidget* hereRow = view.content()->findChild<QWidget*>("entry:" + here->idText());
    ASSERT_TRUE(goneRow && hereRow);
    EXPECT_FALSE(goneRow->findChild<QAbstractButton*>("reveal")->isEnabled());
    EXPECT_FALSE(goneRow->findChild<QAbstractButton*>("copyTo")->isEnabled());
    // Marking an entry as retrieved needs no file, so this button stays on where the other two are
    // off.
    EXPECT_TRUE(goneRow->findChild<QAbstractButton*>("retrieved")->isEnabled());
    EXPECT_TRUE(hereRow->findChild<QAbstractButton*>("copyTo")->isEnabled());
    hereRow->findChild<QAbstractButton*>("reveal")->click();
    EXPECT_EQ(fake().revealed, QStringList{QDir(volumePath).filePath("here.txt")});

    EXPECT_EQ(model().groupStatus(zeta->id()), QString("Offline - connect this device"));
    // Zeta had no volume record until now. The key uuid:Z1 matches the mount made below, and
    // setDevice leads from the volume to the device whose header must change.
    auto* r = new VolumeRecord("Zeta");
    r->setIdentityKeys({"uuid:Z1"});
    app().container().insert(r);
    r->setDevice(zeta);
    ASSERT_TRUE(app().container().save());
    // Counted after the save, so that only questions caused by the drive coming online can raise
    // it.
    const qsizetype asked = planCalls.size();
    mount({mounted("Photos", volumePath, "U1"), mounted("Zeta", dir.file("zeta"), "Z1")});
    app().refreshOnlineState();
    EXPECT_EQ(model().groupStatus(zeta->id()), QString("Connected - ready to retrieve"));
    // The retrieval plan is asked again with the drive online, as when the
    // list opens before the drives are found at start.
    ASSERT_GT(planCalls.size(), asked);
    EXPECT_TRUE(lastMeta.value(zeta->idText()).online);
    // Looked up after the connection instead of being kept from before, so the check holds whether
    // or not the view rebuilt its rows.
    QWidget* header = view.content()->findChild<QWidget*>("group:" + zeta->idText());
    ASSERT_TRUE(header);
    EXPECT_TRUE(header->findChild<QAbstractButton*>("copyAll"));
    EXPECT_TRUE(header->findChild<QAbstractButton*>("revealAll"));
}

TEST_F(WantedListModelTest, CopyingMarksExactlyTheCopiedEntries)
{
    QList<WantedEntry*> five;
    for (const char* name : {"one.txt", "two.txt", "three.txt", "four.txt"}) {
        file(name);
        five << want(name);
    }
    // Put in the middle, giving one, two, missing, three, four: marking the first four entries by
    // position would mark the missing one and leave four.txt out.
    five.insert(2, want("missing.txt"));
    fake().chosen = QStringList{destination};
    WantedListView view(app(), &model());
    view.show();
    model().copy(five);
    ASSERT_EQ(fake().choosers.size(), 1);
    const FileChooser& c = fake().choosers[0];
    // Five entries were passed but four have a file, and the message counts only those. The
    // missing one is skipped without becoming an error, so the banner later reads "Copied 4
    // items".
    EXPECT_EQ(c.message, QString("Choose where to copy 4 items. The source device is only read."));
    EXPECT_EQ(c.prompt, QString("Copy Here"));
    EXPECT_TRUE(c.folders);
    EXPECT_FALSE(c.files);
    EXPECT_FALSE(c.multiple);

    // While it runs the copy buttons are off and a second copy is refused.
    ASSERT_TRUE(model().copyRunning());
    for (QAbstractButton* b : view.content()->findChildren<QAbstractButton*>())
        if (b->objectName() == "copyTo" || b->objectName() == "copyAll")
            EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    model().copy(five);
    // Still one chooser: the second call is turned down before the user is asked anything.
    EXPECT_EQ(fake().choosers.size(), 1);

    ASSERT_TRUE(copyEnded());
    EXPECT_EQ(WantedListModel::bannerText(model().copyJob()), QString("Copied 4 items"));
    EXPECT_TRUE(view.banner()->isVisibleTo(&view));
    for (WantedEntry* e : five)
        EXPECT_EQ(e->done(), e->name() != "missing.txt") << e->name().toStdString();
    EXPECT_TRUE(QFile::exists(QDir(destination).filePath("four.txt")));
    model().dismissBanner();
    EXPECT_FALSE(view.banner()->isVisibleTo(&view));
}

TEST_F(WantedListModelTest, ErrorsMarkNothingAndATakenNameGetsANumber)
{
    file("a.txt");
    file("b.txt");
    file("c.txt");
    // "bad/one" and ".." cannot serve as names in the destination, so two of the three fail while
    // b.txt is copied. The error names the source file, a.txt, not the unusable name.
    QList<WantedEntry*> three{want("a.txt", nullptr, "bad/one"), want("b.txt"), want("c.txt", nullptr, "..")};
    fake().chosen = QStringList{destination};
    model().copy(three);
    ASSERT_TRUE(copyEnded());
    const QString text = WantedListModel::bannerText(model().copyJob());
    EXPECT_TRUE(text.startsWith("2 copy error(s): a.txt: ")) << text.toStdString();
    // One error keeps the whole batch unmarked, even b.txt, whose copy is in the destination by
    // now.
    for (WantedEntry* e : three)
        EXPECT_FALSE(e->done());

    // b.txt is in the folder now: the next copy of it is "b 2.txt".
    model().copy({three[1]});
    ASSERT_TRUE(copyEnded());
    EXPECT_TRUE(QFile::exists(QDir(destination).filePath("b 2.txt")));
    EXPECT_EQ(WantedListModel::bannerText(model().copyJob()), QString("Copied 1 item"));
    EXPECT_TRUE(three[1]->done());
}

TEST_F(WantedListModelTest, ACancelledChooserOrADestinationOnTheSourceChangesNothing)
{
    file("a.txt");
    WantedEntry* a = want("a.txt");
    // No folder has been set in the fake desktop, which stands for a cancelled chooser.
    model().copy({a}); // chooser cancelled
    EXPECT_EQ(fake().choosers.size(), 1);
    EXPECT_FALSE(model().bannerShown());
    EXPECT_FALSE(a->done());

    QDir().mkpath(QDir(volumePath).filePath("inside"));
    // This time a folder is chosen, but it lies on the volume being copied from, so the refusal
    // comes as an alert after the chooser has closed.
    fake().chosen = QStringList{QDir(volumePath).filePath("inside")};
    model().copy({a});
    ASSERT_TRUE(app().alert());
    EXPECT_EQ(app().alert()->title, WantedListModel::refusedDestination);
    EXPECT_FALSE(model().bannerShown());
    EXPECT_FALSE(QFile::exists(QDir(volumePath).filePath("inside/a.txt")));

    // Nothing reachable: no chooser at all; nothing revealed.
    WantedEntry* gone = want("gone.txt");
    model().copy({gone});
    model().revealAll({gone});
    // The two are the cancelled one and the refused one; the unreachable entry added none.
    EXPECT_EQ(fake().choosers.size(), 2);
    EXPECT_TRUE(fake().revealed.isEmpty());
    model().revealAll({a, gone});
    EXPECT_EQ(fake().revealed, QStringList{QDir(volumePath).filePath("a.txt")});
}

// Copies off the computer's own drive go anywhere but into what is copied;
// off another drive, nowhere on that drive.
TEST_F(WantedListModelTest, ADestinationIsRefusedOnlyOnADriveCopiedFromOrInsideWhatIsCopied)
{
    file("album/one.jpg");
    file("notes.txt");
    QDir().mkpath(QDir(volumePath).filePath("restored"));
    QDir().mkpath(QDir(volumePath).filePath("album/sub"));
    QDir().mkpath(QDir(volumePath).filePath("album 2"));
    // The same files as the computer's own drive sees them: mounted at "/".
    auto [computer, computerVolume] = catalogued("Computer", {"uuid:ROOT"});
    // The kind is what sets this drive apart from Photos: both are pointed at the same folder
    // below, yet copying notes.txt into "restored" is refused for one and allowed for the other.
    computer->setKindRaw(DeviceKinds::toRaw(DeviceKind::internalDrive));
    auto [boot, bootVolume] = catalogued("Boot", {"uuid:BOOT"});
    mount({mounted("Photos", volumePath, "U1"), mounted("Computer", dir.file("computer"), "ROOT"),
           mounted("Boot", "/", "BOOT")});
    app().refreshOnlineState();
    // Computer was mounted on a folder of its own; here its volume is mapped to volumePath, so the
    // same file can be reached through either record.
    app().setVolumeMounts({{record->id(), volumePath}, {computerVolume->id(), volumePath}, {bootVolume->id(), "/"}});
    // Drops the leading slash, since an entry's path is relative to its volume and Boot is mounted
    // at "/": /tmp/x/volume/album becomes tmp/x/volume/album.
    const QString onRoot = QDir(volumePath).filePath("album").mid(1);
    // want() cannot name a volume record, which these cases need. All entries share item id 0,
    // which does no harm here as no plan is looked at.
    auto entry = [&](const Device* d, const VolumeRecord* v, const QString& relative) {
        auto* e = new WantedEntry(0, d->id(), v->idText(), relative, QFileInfo(relative).fileName(), 4, false);
        app().container().insert(e);
        EXPECT_TRUE(app().container().save());
        return e;
    };
    struct Case {
        const char* what;
        WantedEntry* entry;
        QString destination;
        bool refused;
    };
    // Each case has an entry of its own, because a successful copy marks it done. "album 2" guards
    // the path comparison: the text ".../album" is a prefix of ".../album 2", yet the folder is
    // not inside it.
    const Case cases[] = {
        {"another drive's file into the computer's", entry(photos, record, "notes.txt"), destination, false},
        {"a file onto the drive it comes from", entry(photos, record, "notes.txt"),
         QDir(volumePath).filePath("restored"), true},
        {"an internal drive's file onto that drive", entry(computer, computerVolume, "notes.txt"),
         QDir(volumePath).filePath("restored"), false},
        {"a folder of a drive mounted at the root, elsewhere on it", entry(boot, bootVolume, onRoot), destination,
         false},
        {"a folder into itself", entry(boot, bootVolume, onRoot), QDir(volumePath).filePath("album/sub"), true},
        {"a folder into its own folder", entry(boot, bootVolume, onRoot), QDir(volumePath).filePath("album"), true},
        {"a folder beside one named like it", entry(boot, bootVolume, onRoot), QDir(volumePath).filePath("album 2"),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Alerts stay set until cleared, so one refused case would otherwise make the next allowed
        // one fail.
        app().setAlert(std::nullopt);
        fake().chosen = QStringList{c.destination};
        model().copy({c.entry});
        if (c.refused) {
            ASSERT_TRUE(app().alert());
            EXPECT_EQ(app().alert()->title, WantedListModel::refusedDestination);
            EXPECT_FALSE(model().copyRunning());
        } else {
            EXPECT_FALSE(app().alert());
            ASSERT_TRUE(copyEnded());
            EXPECT_TRUE(model().copyJob().errors().isEmpty()) << model().copyJob().errors().join("; ").toStdString();
            EXPECT_TRUE(c.entry->done());
        }
    }
}

} // namespace
} // namespace qm::test
