// Snapshot folders of a backup database read from the layout alone.
#include "TimeMachineDetector.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSet>

#include <unistd.h>

namespace qm {
namespace {

// A name must be a real date and time in the form 2024-03-05-120000, optionally followed by
// ".backup" in exactly this case. Month 13 and hour 24 are refused, and so are "2024-03-05-12000a"
// and ".2024-03-05-12000", which have the right length of 17 characters but the wrong content.
TEST(TimeMachineSnapshots, snapshotNameRule)
{
    struct Case {
        QString name;
        bool snapshot;
    };
    const QList<Case> cases = {
        {"2024-03-05-120000", true},     {"2024-03-05-120000.backup", true}, {"2024-03-05-120000.Backup", false},
        {"2024-13-05-120000", false},    {"2024-03-05-1200", false},         {"2024-03-05-12000a", false},
        {".2024-03-05-12000", false},    {"Latest", false},                  {"2024-03-05-246000", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TimeMachineDetector::snapshotDate(c.name).has_value(), c.snapshot) << c.name.toStdString();
    // Local wall-clock time (the tests run in UTC).
    EXPECT_EQ(TimeMachineDetector::snapshotDate("2024-03-05-120000")->toSecsSinceEpoch(), 1709640000);
}

TEST(TimeMachineSnapshots, machinesAndSnapshotsOldestFirst)
{
    test::TempDir dir;
    const QString db = dir.file("Backups.backupdb");
    // "junk" must be left out of Mac, and "Empty" must not appear at all because it has no valid
    // snapshot below it.
    for (const char* p : {"Mac/2024-03-06-120000", "Mac/2024-03-05-120000.backup", "Mac/2024-03-05-120000",
                          "Mac/junk", "Empty/nothing", "Other/2023-01-01-000000"})
        QDir().mkpath(db + "/" + p);
    QDir().mkpath(dir.file("elsewhere/2020-01-01-000000"));
    // The link leads to a folder with a well-formed snapshot name, so the absence of "Linked" in
    // the result shows that links are not taken for machines.
    ASSERT_EQ(::symlink(QFile::encodeName(dir.file("elsewhere")).constData(),
                        QFile::encodeName(db + "/Linked").constData()),
              0);
    ASSERT_EQ(TimeMachineDetector::backupDB(dir.path()), db);

    const auto machines = TimeMachineDetector::snapshots(db);
    // Compared as sets, since the order of the machines is not part of what is tested.
    EXPECT_EQ(QSet<QString>(machines.keyBegin(), machines.keyEnd()), QSet<QString>({"Mac", "Other"}));
    const QList<TMSnapshot> mac = machines.value("Mac");
    // The plain name and the one with ".backup" stand for the same second but are both kept, which
    // makes three with the snapshot of the next day.
    ASSERT_EQ(mac.size(), 3);
    // Equal dates keep the listing order, which the test cannot fix.
    EXPECT_TRUE(mac[0].name.startsWith("2024-03-05-120000"));
    EXPECT_TRUE(mac[1].name.startsWith("2024-03-05-120000"));
    EXPECT_EQ(mac[2].name, "2024-03-06-120000");
    EXPECT_EQ(mac[2].machine, "Mac");
    EXPECT_EQ(mac[2].path, db + "/Mac/2024-03-06-120000");
    // Snapshot folders alone do not make a database; without the "Backups.backupdb" folder there
    // is no value.
    EXPECT_FALSE(TimeMachineDetector::backupDB(dir.file("elsewhere")).has_value());
}

TEST(TimeMachineSnapshots, machineBundlesNeedTheMarker)
{
    test::TempDir dir;
    QDir().mkpath(dir.file("Archive.SparseBundle"));
    // The temporary QFile creates the empty marker and closes it at the end of the statement.
    QFile(dir.file("Archive.SparseBundle/com.apple.TimeMachine.MachineID.plist")).open(QIODevice::WriteOnly);
    QDir().mkpath(dir.file("Plain.sparsebundle"));
    // The suffix matches in mixed case, and the path comes back spelled as on disk. The second
    // bundle differs in lacking the marker and is left out.
    EXPECT_EQ(TimeMachineDetector::machineSparsebundles(dir.path()),
              QStringList{dir.file("Archive.SparseBundle")});
}

} // namespace
} // namespace qm
