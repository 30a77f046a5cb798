/*
 * Checks the totals DriveCare gives for the folders of one device, at the top level or one step
 * below a chosen folder, listed from the largest down. Tests insert rows of known size, and the
 * top and below helpers turn the answers into short entries that can be compared whole. Apart from
 * the sums, they pin down which rows count, where a subtree ends and how volumes combine.
 */
#include "DriveCare.h"

#include "DriveCareFixture.h"
#include "TestItems.h"

#include <gtest/gtest.h>

namespace qm::test {
namespace {

const QString kVolume2 = QStringLiteral("C2222222-2222-4222-8222-222222222222");

// FolderAggregate without its device, which entries checks on each row instead.
struct Entry {
    QString path;
    QString name;
    int64_t bytes;
    int64_t files;
    int depth;
};

// Must stay in Entry's namespace, as must the operator== below: GoogleTest and QList find them by
// argument-dependent lookup.
void PrintTo(const Entry& e, std::ostream* os)
{
    *os << e.path.toStdString() << " (" << e.name.toStdString() << ") " << e.bytes << "/" << e.files << " d"
        << e.depth;
}

bool operator==(const Entry& a, const Entry& b)
{
    return a.path == b.path && a.name == b.name && a.bytes == b.bytes && a.files == b.files && a.depth == b.depth;
}

struct FolderSizesTest : ::testing::Test, DriveCareFixture {
    static ItemRecord file(const QString& path, int64_t size, const QString& volume = kVolume,
                           const QString& device = kDevice)
    {
        return itemRecord(device, volume, path, ItemKind::document, size);
    }

    QList<Entry> entries(QFuture<QList<FolderAggregate>> f)
    {
        f.waitForFinished();
        QList<Entry> out;
        for (const FolderAggregate& a : f.result()) {
            EXPECT_EQ(a.deviceID, kDevice);
            EXPECT_EQ(a.id(), kDevice + QLatin1Char('|') + a.path);
            out.append({a.path, a.name, a.bytes, a.fileCount, a.depth});
        }
        return out;
    }
    QList<Entry> top(const std::optional<QString>& volume = std::nullopt, int limit = 100)
    {
        return entries(care.folderAggregates(kDevice, volume, limit));
    }
    QList<Entry> below(const QString& under, const std::optional<QString>& volume = std::nullopt, int limit = 100)
    {
        return entries(care.folderAggregates(kDevice, under, volume, limit));
    }
};

TEST_F(FolderSizesTest, onlyCountableFilesMakeATotal)
{
    // The folder's own 4096 bytes, the 500 inside the archive and the removed 1000 must not show
    // up. The snapshot row counts once, whatever its snapCount, so Docs is 30 + 7 = 37 in two
    // files, the empty one left out.
    ItemRecord folder = itemRecord(kDevice, kVolume, "Docs", ItemKind::folder, 4096);
    ItemRecord member = file("Docs/pack.zip/inner.txt", 500);
    member.inArchive = true;
    ItemRecord snapshot = file("Docs/old.txt", 7);
    snapshot.snapCount = 2;
    insert({file("Photos/a.jpg", 100), file("Photos/b/c.jpg", 50), file("readme.txt", 5), file("Docs/x.txt", 30),
            file("Docs/empty.txt", 0), folder, member, snapshot, file("Photos/gone.jpg", 1000),
            file("Other/x.txt", 900, kVolume, kDevice2)});
    markRemoved("Photos/gone.jpg");

    EXPECT_EQ(top(), (QList<Entry>{{"Photos", "Photos", 150, 2, 0},
                                   {"Docs", "Docs", 37, 2, 0},
                                   {"", "(root files)", 5, 1, 0}}));
    EXPECT_EQ(top(std::nullopt, 2).size(), 2);
    EXPECT_TRUE(top(std::nullopt, 0).isEmpty());
    // Depth is 0 for top-level entries, but below a folder it is the number of parts in the path,
    // so "Docs/x.txt" has 2.
    EXPECT_EQ(below("Docs"), (QList<Entry>{{"Docs/x.txt", "x.txt", 30, 1, 2}, {"Docs/old.txt", "old.txt", 7, 1, 2}}));
    // Asking below nothing is asking for the top level.
    EXPECT_EQ(below(""), top());
}

TEST_F(FolderSizesTest, aDeviceWithAllItsFilesInTheRootHasOneEntry)
{
    insert({file("a.txt", 3), file("b.txt", 4)});
    EXPECT_EQ(top(), (QList<Entry>{{"", "(root files)", 7, 2, 0}}));
}

TEST_F(FolderSizesTest, belowAFolderEachChildIsOneEntryAndItsWholeSubtreeCounts)
{
    // ab/x.txt and a.txt begin with the letter a but are not below "a/"; their large sizes would
    // stand out in a wrong total. The child c adds up its own file and the deeper one, 20 + 30 =
    // 50.
    insert({file("a/b.txt", 10), file("a/c/d.txt", 20), file("a/c/deeper/e.txt", 30), file("ab/x.txt", 1000),
            file("a.txt", 2000)});
    EXPECT_EQ(below("a"), (QList<Entry>{{"a/c", "c", 50, 2, 2}, {"a/b.txt", "b.txt", 10, 1, 2}}));
    EXPECT_EQ(below("a/c"), (QList<Entry>{{"a/c/deeper", "deeper", 30, 1, 3}, {"a/c/d.txt", "d.txt", 20, 1, 3}}));
    // The limit keeps the largest entry, not the first by name.
    EXPECT_EQ(below("a", std::nullopt, 1), (QList<Entry>{{"a/c", "c", 50, 2, 2}}));
    EXPECT_TRUE(below("missing").isEmpty());
}

TEST_F(FolderSizesTest, theSubtreeIsMatchedLiterally)
{
    struct Case {
        QString under;
        QString pattern;
        QList<Entry> expected;
    };
    // Each size is a different power of two, so a wrong total tells which files slipped in. Taken
    // as wildcards, % and _ would also let in "100X_done" and "100%Xdone". An unescaped backslash
    // would make the pattern match "Backslash" instead, as it would merely escape the s.
    insert({file("100%_done/a.txt", 1), file("100%_done/sub/b.txt", 2), file("100X_done/c.txt", 4),
            file("100%Xdone/d.txt", 8), file("100%_DONE/e.txt", 16), file("Back\\slash/f.txt", 32),
            file("Back\\slashes/g.txt", 64), file("Backslash/h.txt", 128),
            // Characters outside the basic plane count once in SQL and twice in UTF-16.
            file(QStringLiteral("\U0001F4F7/pic.jpg"), 256), file(QStringLiteral("\U0001F4F7x/pic.jpg"), 512),
            file("Photos/Café/i.jpg", 1024), file("photos/j.jpg", 2048)});
    const Case cases[] = {
        {"100%_done", "100\\%\\_done/%", {{"100%_done/sub", "sub", 2, 1, 2}, {"100%_done/a.txt", "a.txt", 1, 1, 2}}},
        {"Back\\slash", "Back\\\\slash/%", {{"Back\\slash/f.txt", "f.txt", 32, 1, 2}}},
        {QStringLiteral("\U0001F4F7"), QStringLiteral("\U0001F4F7/%"),
         {{QStringLiteral("\U0001F4F7/pic.jpg"), "pic.jpg", 256, 1, 2}}},
        // LIKE folds ASCII case; the exact prefix test must not.
        {"Photos", "Photos/%", {{"Photos/Café", "Café", 1024, 1, 2}}},
        {"photos", "photos/%", {{"photos/j.jpg", "j.jpg", 2048, 1, 2}}},
    };
    // The pattern and the result are checked apart, because the pattern alone still lets through
    // names that differ in case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.under.toStdString());
        EXPECT_EQ(DriveCare::subtreePattern(c.under), c.pattern);
        EXPECT_EQ(below(c.under), c.expected);
    }
}

TEST_F(FolderSizesTest, aVolumeNarrowsTheTotalsAndWithoutOneVolumesMerge)
{
    // Photos lies on both volumes: 10 on the first and 20 + 40 on the second make 70 in three
    // files.
    insert({file("Photos/a.jpg", 10), file("Photos/b.jpg", 20, kVolume2), file("Photos/sub/c.jpg", 40, kVolume2),
            file("Music/d.mp3", 5, kVolume2)});
    EXPECT_EQ(top(), (QList<Entry>{{"Photos", "Photos", 70, 3, 0}, {"Music", "Music", 5, 1, 0}}));
    // Music has files on the second volume only, so it vanishes here and is not listed with zero
    // bytes.
    EXPECT_EQ(top(kVolume), (QList<Entry>{{"Photos", "Photos", 10, 1, 0}}));
    EXPECT_EQ(below("Photos"), (QList<Entry>{{"Photos/sub", "sub", 40, 1, 2},
                                             {"Photos/b.jpg", "b.jpg", 20, 1, 2},
                                             {"Photos/a.jpg", "a.jpg", 10, 1, 2}}));
    EXPECT_EQ(below("Photos", kVolume2),
              (QList<Entry>{{"Photos/sub", "sub", 40, 1, 2}, {"Photos/b.jpg", "b.jpg", 20, 1, 2}}));
}

} // namespace
} // namespace qm::test
