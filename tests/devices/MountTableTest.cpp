/*
 * Checks how mount table text becomes entries and how a path is matched to the mount that holds
 * it. Parsing and unescaping run on fixed text, and the lookup runs on a hand-built list in which
 * order matters, because a later mount on the same point covers an earlier one. Just one test
 * reads the live table of the process, and it relies on nothing more than a mounted root.
 */
#include "MountTable.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(MountTable, parsesFieldsAndUndoesEscapes)
{
    // Six lines give three entries: the one without a separator, the one whose device number
    // starts with "x" and the empty one are dropped without spoiling the rest. In the second line
    // \134 decodes to a backslash followed by a plain x, and the result is not decoded a second
    // time.
    const QByteArray text =
        "36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw,errors=continue\n"
        "40 28 8:17 / /media/me/My\\040Stick\\134x rw,nosuid shared:5 master:2 - vfat /dev/sdb1 rw,uid=1000\n"
        "41 28 0:50 / /mnt/share/ rw - cifs //server/Media\\040Files rw,vers=3.0\n"
        "garbage line without separator\n"
        "42 28 x:1 / /bad rw - ext4 /dev/sdc1 rw\n"
        "\n";
    const QList<MountEntry> entries = MountTable::parse(text);
    ASSERT_EQ(entries.size(), 3);

    EXPECT_EQ(entries[0].mountId, 36);
    EXPECT_EQ(entries[0].parentId, 35);
    EXPECT_EQ(entries[0].major, 98u);
    EXPECT_EQ(entries[0].minor, 0u);
    EXPECT_EQ(entries[0].root, "/mnt1");
    EXPECT_EQ(entries[0].mountPoint, "/mnt2");
    EXPECT_EQ(entries[0].fsType, "ext3");
    EXPECT_EQ(entries[0].source, "/dev/root");
    EXPECT_EQ(entries[0].superOptions, "rw,errors=continue");
    EXPECT_TRUE(entries[0].hasMountOption("noatime"));
    EXPECT_FALSE(entries[0].hasMountOption("ro"));

    // Optional fields of any number come before the separator.
    EXPECT_EQ(entries[1].mountPoint, "/media/me/My Stick\\x");
    EXPECT_EQ(entries[1].fsType, "vfat");
    EXPECT_EQ(entries[1].source, "/dev/sdb1");

    // The trailing slash of "/mnt/share/" is removed, so mount points compare equal to paths
    // written without one.
    EXPECT_EQ(entries[2].mountPoint, "/mnt/share");
    EXPECT_EQ(entries[2].source, "//server/Media Files");
    EXPECT_EQ(entries[2].major, 0u);
}

TEST(MountTable, unescapeLeavesIncompleteEscapesAlone)
{
    EXPECT_EQ(MountTable::unescape("a\\040b"), "a b");
    EXPECT_EQ(MountTable::unescape("tab\\011end"), "tab\tend");
    EXPECT_EQ(MountTable::unescape("a\\04"), "a\\04");
    EXPECT_EQ(MountTable::unescape("a\\9999"), "a\\9999");
    // Octal 303 251 are the bytes C3 A9, one character in UTF-8. The escapes must therefore be
    // turned into bytes first and decoded together, not one by one.
    EXPECT_EQ(MountTable::unescape("caf\\303\\251"), QString::fromUtf8("café"));
}

TEST(MountTable, readsThisProcessTable)
{
    ProcMountTable table;
    const QList<MountEntry> entries = table.read();
    ASSERT_FALSE(entries.isEmpty());
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const MountEntry& e) { return e.mountPoint == "/"; }));
    // A table that cannot be read gives an empty list, not an error.
    EXPECT_TRUE(ProcMountTable("/nonexistent/mountinfo").read().isEmpty());
}


TEST(MountTable, holdingPicksTheLongestVisibleAncestor)
{
    // Fills only the two fields this lookup test needs, the id to recognise the winner and the
    // mount point to match.
    auto mount = [](int id, const char* point) {
        MountEntry m;
        m.mountId = id;
        m.mountPoint = QString::fromUtf8(point);
        return m;
    };
    // /mnt/a is mounted twice: the later mount hides the earlier one.
    const QList<MountEntry> table = {mount(1, "/"), mount(2, "/mnt/a"), mount(3, "/mnt/ab"), mount(4, "/mnt/a")};
    struct Case {
        const char* path;
        int expected;
    };
    const Case cases[] = {
        {"/", 1},          {"/usr/share", 1}, {"/mnt/a", 4},
        {"/mnt/a/x/y", 4}, {"/mnt/ab", 3},    {"/mnt/abc", 1}, // a common prefix is not an ancestor
    };
    // For "/mnt/a/x/y" the entries 1, 2 and 4 are ancestors; 2 and 4 share the longest mount point
    // and the later one, 4, wins.
    for (const Case& c : cases) {
        const auto m = MountTable::holding(table, QString::fromUtf8(c.path));
        ASSERT_TRUE(m) << c.path;
        EXPECT_EQ(m->mountId, c.expected) << c.path;
    }
    // Without a root entry a path can lie outside each mount in the list, and then there is no
    // result.
    EXPECT_FALSE(MountTable::holding({mount(2, "/mnt/a")}, QStringLiteral("/usr")));
}

} // namespace
} // namespace qm
