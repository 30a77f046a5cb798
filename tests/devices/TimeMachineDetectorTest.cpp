/*
 * Decides for small folder trees built in a temporary directory whether each looks like a Time
 * Machine volume. The evidence is a database folder, or a sparse bundle that contains a marker
 * file. Each layout is checked either with a list of names from the caller or without one, and the
 * two ways can give different answers for the same tree.
 */
#include "TimeMachineDetector.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace qm {
namespace {

// The file stays empty, so a detector that passes these tests goes by names and kinds, not by
// content.
void makeFile(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

// Set at most one of dbFolder and dbFile: both create the same name, and a folder cannot be opened
// as a file. bundleMarker has an effect only when bundle is set.
struct Layout {
    const char* label;
    bool dbFolder = false;      // "Backups.backupdb" as a folder
    bool dbFile = false;        // "Backups.backupdb" as a plain file
    const char* bundle = nullptr;
    bool bundleMarker = false;
    bool passNames = false;
    bool expected = false;
};

// Test names show the case's label.
void PrintTo(const Layout& c, std::ostream* os) { *os << c.label; }

class TimeMachineDetectorTest : public ::testing::TestWithParam<Layout> {};

TEST_P(TimeMachineDetectorTest, decidesFromTheRootLayout)
{
    const Layout& c = GetParam();
    test::TempDir root;
    QDir dir(root.path());
    if (c.dbFolder) {
        ASSERT_TRUE(dir.mkdir("Backups.backupdb"));
    }
    if (c.dbFile) {
        makeFile(root.file("Backups.backupdb"));
    }
    if (c.bundle) {
        ASSERT_TRUE(dir.mkdir(c.bundle));
        if (c.bundleMarker) {
            makeFile(root.file(QString(c.bundle) + "/com.apple.TimeMachine.MachineID.plist"));
        }
    }
    // An unrelated file in each layout, so that the root is not empty even when nothing of
    // interest is there.
    makeFile(root.file("notes.txt"));

    // Left unset, it makes the detector look at the root itself.
    std::optional<QStringList> names;
    if (c.passNames)
        names = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    EXPECT_EQ(TimeMachineDetector::looksLikeBackupVolume(root.path(), "Disk", names), c.expected) << c.label;
}

// The two rows with a plain file differ only in passNames. With names given, the entry called like
// the database settles the matter, and as it is no folder the answer is no in spite of the valid
// bundle. Without names the bundle is still considered and the answer is yes.
INSTANTIATE_TEST_SUITE_P(
    Layouts, TimeMachineDetectorTest,
    ::testing::Values(
        Layout{"backup database, names given", true, false, nullptr, false, true, true},
        Layout{"backup database, root listed by the detector", true, false, nullptr, false, false, true},
        Layout{"plain file named like the database plus a bundle, names given", false, true, "Mac.sparsebundle", true, true, false},
        Layout{"plain file named like the database plus a bundle, no names", false, true, "Mac.sparsebundle", true, false, true},
        Layout{"bundle in mixed case with the marker", false, false, "Archive.SparseBundle", true, true, true},
        Layout{"bundle without the marker", false, false, "Archive.sparsebundle", false, true, false},
        Layout{"nothing of the kind", false, false, nullptr, false, false, false}));

TEST(TimeMachineDetector, namesWithoutAnyBundleAreNotCheckedOnDisk)
{
    test::TempDir root;
    ASSERT_TRUE(QDir(root.path()).mkdir("Backups.backupdb"));
    // The caller's list is trusted: a database missing from it is not looked for.
    EXPECT_FALSE(TimeMachineDetector::looksLikeBackupVolume(root.path(), "Disk", QStringList{"a", "b"}));
}

TEST(TimeMachineDetector, missingRootIsNoBackup)
{
    // A folder that does not exist gives a plain no, not an error.
    EXPECT_FALSE(TimeMachineDetector::looksLikeBackupVolume("/nonexistent/qm-root", "Disk"));
}

} // namespace
} // namespace qm
