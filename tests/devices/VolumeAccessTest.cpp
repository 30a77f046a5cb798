/*
 * Checks which folder is used to reach a volume: the one from a stored bookmark if it can be used,
 * otherwise the mount path. prepare looks up the bookmark by volume and counts a use of the
 * bookmarked folder, and stopAccessing takes one use back. The tests also compare the stored
 * settings before and after, because only a stale bookmark may cause a write.
 */
#include "VolumeAccess.h"

#include "Defaults.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace qm {
namespace {

const QUuid kVolume = QUuid::fromString(QStringLiteral("{6f1c2b9e-3d4a-4e5f-8a7b-1c2d3e4f5a6b}"));
// The same UUID as kVolume in the form used as a key in the settings: upper case and without
// braces.
const QString kEntry = QStringLiteral("6F1C2B9E-3D4A-4E5F-8A7B-1C2D3E4F5A6B");

class VolumeAccessTest : public ::testing::Test {
protected:
    // The order of these members matters: the settings file lies in dir, and access is built on
    // defaults. They are destroyed in reverse.
    test::TempDir dir;
    Defaults defaults{dir.file("Quillmarsh.conf")};
    VolumeAccess access{defaults};
    QString mount = dir.file("mount");

    void SetUp() override { ASSERT_TRUE(QDir().mkdir(mount)); }

    void store(const QJsonObject& all) { defaults.setJson("volumeBookmarks", QJsonDocument(all)); }
    // A missing value reads as an empty object, so tests can compare without checking for presence
    // first.
    QJsonObject stored() const { return defaults.json("volumeBookmarks").value_or(QJsonDocument()).object(); }
};

TEST_F(VolumeAccessTest, withoutABookmarkTheMountPathIsUsedAndNothingIsWritten)
{
    EXPECT_EQ(access.prepare(kVolume, mount, "Disk", true), mount);
    // Falling back to the mount path counts no use, so there is nothing to release afterwards.
    EXPECT_EQ(access.useCount(mount), 0);
    EXPECT_FALSE(defaults.contains("volumeBookmarks"));
}

TEST_F(VolumeAccessTest, aReadableBookmarkIsUsedAndEveryStartIsCounted)
{
    const QString folder = dir.file("bookmarked");
    ASSERT_TRUE(QDir().mkdir(folder));
    store({{kEntry, VolumeBookmark{folder, {"uuid:abc"}}.toJson()}});
    const QJsonObject before = stored();

    EXPECT_EQ(access.prepare(kVolume, mount, "Disk", false), folder);
    EXPECT_EQ(access.prepare(kVolume, mount, "Other name", true), folder);
    // Two starts were made, the second under another name and with the other flag, and both count
    // for the same folder.
    EXPECT_EQ(access.useCount(folder), 2);
    access.stopAccessing(folder);
    EXPECT_EQ(access.useCount(folder), 1);
    access.stopAccessing(folder);
    // One stop more than there were starts; the count stays at 0 and does not go negative.
    access.stopAccessing(folder);
    EXPECT_EQ(access.useCount(folder), 0);
    access.stopAccessing(dir.file("never started"));
    EXPECT_EQ(stored(), before);
}

TEST_F(VolumeAccessTest, unusableValuesFallBackToTheMountPathAndStayUntouched)
{
    const QString folder = dir.file("bookmarked");
    ASSERT_TRUE(QDir().mkdir(folder));
    // In order: an array in place of an object, a valid bookmark next to a number, a bookmark with
    // an empty path, and one whose folder is missing. The stored value must survive each time,
    // even where it cannot be read.
    const QList<QJsonDocument> values = {
        QJsonDocument(QJsonArray{folder}),
        // One entry that is not a bookmark spoils the whole value.
        QJsonDocument(QJsonObject{{kEntry, VolumeBookmark{folder, {}}.toJson()}, {"other", 42}}),
        QJsonDocument(QJsonObject{{kEntry, QJsonObject{{"path", ""}}}}),
        // A bookmark that no longer leads to a folder.
        QJsonDocument(QJsonObject{{kEntry, VolumeBookmark{dir.file("gone"), {}}.toJson()}}),
    };
    for (const QJsonDocument& value : values) {
        defaults.setJson("volumeBookmarks", value);
        EXPECT_EQ(access.prepare(kVolume, mount, "Disk", false), mount) << value.toJson().toStdString();
        EXPECT_EQ(defaults.json("volumeBookmarks"), value);
    }
    EXPECT_EQ(access.useCount(folder), 0);
    EXPECT_EQ(access.useCount(dir.file("gone")), 0);
}

TEST_F(VolumeAccessTest, staleBookmarkIsRenewedWithItsCanonicalPath)
{
    const QString target = dir.file("real");
    const QString link = dir.file("link");
    ASSERT_TRUE(QDir().mkdir(target));
    ASSERT_TRUE(QFile::link(target, link));
    const QString other = QStringLiteral("00000000-0000-0000-0000-000000000001");
    // The second entry is there to show that renewing one bookmark keeps the others.
    store({{kEntry, VolumeBookmark{link, {"uuid:abc"}}.toJson()}, {other, VolumeBookmark{mount, {}}.toJson()}});

    // This call still returns the path through the link, and the use is counted under that path. A
    // caller must therefore stop with the path it was given, not with the canonical one now in the
    // settings.
    EXPECT_EQ(access.prepare(kVolume, mount, "Disk", false), link);
    EXPECT_EQ(access.useCount(link), 1);
    const QJsonObject after = stored();
    // Only the path is replaced; the identifiers of the bookmark are carried over.
    EXPECT_EQ(VolumeBookmark::fromJson(after.value(kEntry)), (VolumeBookmark{QFileInfo(target).canonicalFilePath(), {"uuid:abc"}}));
    EXPECT_EQ(VolumeBookmark::fromJson(after.value(other)), (VolumeBookmark{mount, {}}));
}

} // namespace
} // namespace qm
