// What the views do with one catalogued item: where its file is, revealing,
// opening and copying its path, the wanted list and connection watches.
#include "AppCoreFixture.h"

#include "ConnectionWatch.h"
#include "Desktop.h"
#include "WantedEntry.h"

#include <QDir>
#include <QFile>

namespace qm {
namespace {

using test::mounted;

// Provides a catalogued and mounted volume, Photos, with one real file, docs/plan.txt. Tests make
// up rows with `row` as a view would pass them and read the effects from the fake desktop or the
// container.
class ItemActionsTest : public test::AppCoreFixture {
protected:
    void SetUp() override
    {
        QDir().mkpath(QDir(volumePath).filePath(QStringLiteral("docs")));
        QFile f(QDir(volumePath).filePath(QStringLiteral("docs/plan.txt")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        std::tie(photos, record) = catalogued(QStringLiteral("Photos"), {QStringLiteral("uuid:U1")});
        mount({mounted(QStringLiteral("Photos"), volumePath, QStringLiteral("U1"))});
        app().refreshOnlineState();
    }
    // Builds a row by hand, without a scan, so the path need not exist on disk. The id is fixed at
    // 7, which the wanted list test expects to find again.
    CatalogRow row(const QString& path, bool inArchive = false) const
    {
        CatalogRow r;
        r.id = 7;
        r.deviceID = photos->idText();
        r.volumeID = record->idText();
        r.path = path;
        r.name = QFileInfo(path).fileName();
        r.size = 10;
        r.inArchive = inArchive;
        return r;
    }
    test::FakeDesktop& fake() { return static_cast<test::FakeDesktop&>(*desktop); }
    // Counts the entries not yet done; finished ones stay in the container and are left out here.
    int64_t openEntries() const
    {
        return state->container().fetch<WantedEntry>([](const WantedEntry& e) { return !e.done(); }).size();
    }

    // The base class is built first, so `dir` is ready when this initialiser uses it.
    QString volumePath = dir.file(QStringLiteral("Photos"));
    Device* photos = nullptr;
    VolumeRecord* record = nullptr;
};

TEST_F(ItemActionsTest, RevealOpenAndCopyFollowWhereTheFileIs)
{
    const QString plan = QDir(volumePath).filePath(QStringLiteral("docs/plan.txt"));
    const QString gone = QDir(volumePath).filePath(QStringLiteral("docs/gone.txt"));
    // Well-formed identifiers that match nothing in the catalogue, as in a row that outlived its
    // device. `badIDs` below covers text that cannot be read as an identifier at all.
    CatalogRow ofRemoved = row(QStringLiteral("docs/plan.txt"));
    ofRemoved.deviceID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    ofRemoved.volumeID = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    CatalogRow badIDs = row(QStringLiteral("docs/plan.txt"));
    badIDs.deviceID = QStringLiteral("not a uuid");
    badIDs.volumeID = QStringLiteral("not a uuid");

    struct Case {
        const char* what;
        CatalogRow row;
        // Where the file should be, which is not a promise that it is there: the deleted file has
        // a location but cannot be revealed or opened.
        std::optional<QString> location;
        bool available; // reveal shows it and open opens it; otherwise the alert and nothing
        QString copied;
    };
    // The copied text is the local path whenever there is a location, even for the deleted file.
    // Without one it is the device's label and the relative path, with "Unknown device" in place
    // of a label that cannot be found.
    const Case cases[] = {
        {"a file that is there", row(QStringLiteral("docs/plan.txt")), plan, true, plan},
        {"a member of an archive", row(QStringLiteral("docs/plan.txt"), true), std::nullopt, false,
         QStringLiteral("Photos/docs/plan.txt")},
        {"a deleted file", row(QStringLiteral("docs/gone.txt")), gone, false, gone},
        {"a removed device's item", ofRemoved, std::nullopt, false, QStringLiteral("Unknown device/docs/plan.txt")},
        {"identifiers that do not parse", badIDs, std::nullopt, false, QStringLiteral("Unknown device/docs/plan.txt")},
    };
    for (const Case& c : cases) {
        // The fake desktop adds to its lists, so they are emptied for each case.
        fake().revealed.clear();
        fake().opened.clear();
        fake().copied.clear();
        app().setAlert(std::nullopt);

        EXPECT_EQ(app().localURL(c.row), c.location) << c.what;
        app().reveal(c.row);
        app().open(c.row);
        app().copyPath(c.row);
        if (c.available) {
            EXPECT_EQ(fake().revealed, QStringList{plan}) << c.what;
            EXPECT_EQ(fake().opened, QList<QUrl>{QUrl::fromLocalFile(plan)}) << c.what;
            EXPECT_FALSE(app().alert()) << c.what;
        } else {
            // Nothing may reach the desktop here; the alert takes its place.
            EXPECT_TRUE(fake().revealed.isEmpty()) << c.what;
            EXPECT_TRUE(fake().opened.isEmpty()) << c.what;
            ASSERT_TRUE(app().alert()) << c.what;
            EXPECT_EQ(app().alert()->title, QStringLiteral("Item not available"));
            EXPECT_EQ(app().alert()->message,
                      QStringLiteral("The device is offline or the item is no longer at this location."));
        }
        EXPECT_EQ(fake().copied, QStringList{c.copied}) << c.what;
    }
}

TEST_F(ItemActionsTest, TheWantedListHoldsOneOpenEntryPerItem)
{
    const CatalogRow plan = row(QStringLiteral("docs/plan.txt"));
    EXPECT_FALSE(app().isWanted(plan));
    app().addToWanted({plan});
    // The repeated call finds the open entry and adds nothing.
    app().addToWanted({plan});
    EXPECT_EQ(openEntries(), 1);
    EXPECT_TRUE(app().isWanted(plan));
    const WantedEntry* e = app().container().fetch<WantedEntry>().front();
    EXPECT_EQ(e->itemID(), 7);
    EXPECT_EQ(e->deviceID(), photos->id());
    EXPECT_EQ(e->relativePath(), QStringLiteral("docs/plan.txt"));

    // A finished entry no longer counts as wanted, so the same item can be added again: one done
    // and one open make two.
    app().container().fetch<WantedEntry>().front()->setDone(true);
    ASSERT_TRUE(app().container().save());
    EXPECT_FALSE(app().isWanted(plan));
    app().addToWanted({plan});
    EXPECT_EQ(app().container().fetch<WantedEntry>().size(), 2);

    const CatalogRow other = row(QStringLiteral("docs/other.txt"));
    // Brings the total to four: two entries for the plan from before and two from this call.
    app().addToWanted({other, other});
    EXPECT_EQ(app().container().fetch<WantedEntry>().size(), 4) << "one row twice in one call";
}

TEST_F(ItemActionsTest, StopWatchingRemovesItemWatchesToo)
{
    const CatalogRow plan = row(QStringLiteral("docs/plan.txt"));
    EXPECT_FALSE(app().isWatching(photos->id()));
    // With a row the watch is for that item, without one, as in the next call, it is for the
    // device. They are stored as two separate watches on the same device.
    app().watchDevice(*photos, &plan);
    EXPECT_TRUE(app().isWatching(photos->id()));
    app().watchDevice(*photos);
    const QList<ConnectionWatch*> watches = app().container().fetch<ConnectionWatch>();
    ASSERT_EQ(watches.size(), 2);
    EXPECT_EQ(watches[0]->relativePath(), QStringLiteral("docs/plan.txt"));
    EXPECT_EQ(watches[0]->itemName(), QStringLiteral("plan.txt"));
    // Takes the device's id alone and removes both, including the one that was set for an item.
    app().stopWatching(photos->id());
    EXPECT_FALSE(app().isWatching(photos->id()));
    EXPECT_TRUE(app().container().fetch<ConnectionWatch>().isEmpty());
}

// The real desktop on a bus where no file manager answers.
class FolderOpeningDesktop final : public SystemDesktop {
public:
    explicit FolderOpeningDesktop(QDBusConnection bus) : SystemDesktop(true, std::move(bus)) {}
    // Records the address instead of starting a program, so the test can see what the fallback
    // would have opened.
    bool open(const QUrl& url) override
    {
        opened << url;
        return true;
    }
    QList<QUrl> opened;
};

TEST(SystemDesktopTest, WithoutAFileManagerRevealOpensTheFolder)
{
    test::PrivateBus bus;
    // Without a bus daemon there is nothing to test against, so the test is skipped and not
    // failed.
    if (!bus.isUp())
        GTEST_SKIP() << "dbus-daemon could not be started";
    test::TempDir dir;
    const QString file = dir.file(QStringLiteral("plan.txt"));
    FolderOpeningDesktop desktop(bus.connect(QStringLiteral("qm-reveal-desktop")));
    desktop.reveal({file});
    // The fallback follows the unanswered request on the bus, so it is waited for and not expected
    // straight after `reveal`.
    ASSERT_TRUE(test::waitUntil([&] { return !desktop.opened.isEmpty(); }));
    // The folder holding the file is opened, not the file itself, which would start whatever
    // program handles text.
    EXPECT_EQ(desktop.opened, QList<QUrl>{QUrl::fromLocalFile(dir.path())});
}

} // namespace
} // namespace qm
