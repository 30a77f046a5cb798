// What another account on the machine can read of a catalog after a real
// scan started with the common umask 022 from a home folder others may
// enter: nothing. The folders the program makes are 0700 and its files
// 0600 (the search index file and the settings among them); a catalog
// folder that already exists keeps its mode, and the files made in it give
// others nothing while a group it is shared with keeps its access.
#include "RunCommand.h"
#include "SearchIndexWait.h"
#include "TempDir.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>

#include <grp.h>
#include <sys/stat.h>

namespace qm::test {
namespace {

constexpr uid_t kOtherUser = 65534;

// Runs the program as the test's user with umask 022, as a login shell does.
CommandResult runWithCommonUmask(const QString& home, const QStringList& args)
{
    QProcess p;
    p.setProcessEnvironment(homeEnvironment(home, alone()));
    p.setChildProcessModifier([] { ::umask(022); });
    p.start(QStringLiteral(QM_APP_BINARY), args);
    EXPECT_TRUE(p.waitForStarted(10000));
    return finish(p);
}

// Whether the other user can open `path` for reading (a folder: list it).
bool otherUserReads(const QString& path)
{
    QProcess p;
    p.setChildProcessModifier([] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0)
            ::_exit(kCouldNotDropPrivileges);
    });
    p.start(QStringLiteral("/bin/sh"), {"-c", "if [ -d \"$1\" ]; then ls \"$1\"; else cat \"$1\"; fi", "sh", path});
    EXPECT_TRUE(p.waitForFinished(10000));
    EXPECT_NE(p.exitCode(), kCouldNotDropPrivileges);
    return p.exitCode() == 0;
}

mode_t modeOf(const QString& path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 07777;
}

QStringList everythingUnder(const QString& folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}

class PrivateCatalogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root to read as another user";
        // A home others may enter, as on systems set up before 0700 homes.
        ASSERT_EQ(::chmod(QFile::encodeName(home.path()).constData(), 0755), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(place.path()).constData(), 0755), 0);
        QImage image(120, 80, QImage::Format_RGB32);
        image.fill(qRgb(40, 120, 200));
        QBuffer png;
        png.open(QIODevice::WriteOnly);
        image.save(&png, "PNG");
        writeFile(tree.file("photos/blue.png"), png.data());
        writeFile(tree.file("notes/secret-plans.txt"), QByteArray("plans"));
    }
    // Scans the tree and searches it, so the log, the settings, thumbnails
    // and the search index file all exist.
    void scanAndSearch(const QStringList& settings, const QString& catalog)
    {
        const CommandResult scan = runWithCommonUmask(home.path(), settings + QStringList{"scan", tree.path()});
        ASSERT_EQ(scan.code, 0) << scan.err.toStdString();
        ASSERT_TRUE(waitForSearchIndex(catalog)) << catalog.toStdString();
        const CommandResult search = runWithCommonUmask(home.path(), settings + QStringList{"search", "secret"});
        ASSERT_EQ(search.code, 0) << search.err.toStdString();
        ASSERT_TRUE(search.out.contains("secret-plans.txt")) << search.out.toStdString();
        // The meaning index writes its vector files through temporaries.
        const CommandResult index = runWithCommonUmask(home.path(), settings + QStringList{"index"});
        ASSERT_EQ(index.code, 0) << index.err.toStdString() << index.out.toStdString();
    }

    TempDir home;
    TempDir place;
    TempDir tree;
};

TEST_F(PrivateCatalogTest, AnotherUserReadsNothingOfWhatAScanMade)
{
    const QString catalog = home.file(".local/share/Quillmarsh");
    scanAndSearch({}, catalog);
    const QString cache = home.file(".cache/Quillmarsh");
    const QString config = home.file(".config/Quillmarsh");
    ASSERT_TRUE(QFileInfo(cache + "/debug.log").isFile());
    ASSERT_TRUE(QFileInfo(catalog + "/catalog.search-index").isFile());
    ASSERT_TRUE(QFileInfo(catalog + "/Thumbnails").isDir());
    ASSERT_TRUE(QFileInfo(catalog + "/Vectors").isDir());
    // The settings, where a command wrote any.
    QStringList folders{catalog, cache};
    if (QFileInfo(config).isDir())
        folders << config;

    QStringList files;
    for (const QString& folder : folders) {
        EXPECT_EQ(modeOf(folder), 0700u) << folder.toStdString();
        EXPECT_FALSE(otherUserReads(folder)) << folder.toStdString();
        for (const QString& path : everythingUnder(folder)) {
            const QFileInfo info(path);
            if (info.isSymLink())
                continue;
            EXPECT_EQ(modeOf(path), info.isDir() ? 0700u : 0600u) << path.toStdString();
            if (info.isFile())
                files << path;
        }
    }
    EXPECT_TRUE(std::any_of(files.cbegin(), files.cend(), [](const QString& f) { return f.endsWith(".jpg"); }))
        << files.join('\n').toStdString();
    // Even with every folder opened to others, no file gives them anything.
    for (const QString& folder : folders)
        for (const QString& path : QStringList{folder} + everythingUnder(folder))
            if (QFileInfo(path).isDir())
                ::chmod(QFile::encodeName(path).constData(), 0755);
    for (const QString& path : files)
        EXPECT_FALSE(otherUserReads(path)) << path.toStdString();
}

// The catalog outside the home, where /tmp lets everyone in: the program
// makes the folder, so it is private; an existing folder shared with a
// group keeps its mode, and what is made in it is the group's, not others'.
TEST_F(PrivateCatalogTest, ACatalogLocationOfItsOwnIsPrivateAndASharedOneStaysShared)
{
    const QString made = place.file("catalog");
    scanAndSearch({"-catalogLocation", made}, made);
    EXPECT_EQ(modeOf(made), 0700u);
    for (const QString& path : everythingUnder(made)) {
        EXPECT_EQ(modeOf(path) & 077, 0u) << path.toStdString();
        if (QFileInfo(path).isFile())
            EXPECT_FALSE(otherUserReads(path)) << path.toStdString();
    }

    const QString shared = place.file("shared");
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 02770), 0);
    scanAndSearch({"-catalogLocation", shared}, shared);
    EXPECT_EQ(modeOf(shared), 02770u);
    const mode_t sqlite = modeOf(shared + "/catalog.sqlite");
    EXPECT_EQ(sqlite & 07, 0u);
    EXPECT_NE(sqlite & 040, 0u) << std::oct << sqlite;
    for (const QString& path : everythingUnder(shared))
        EXPECT_EQ(modeOf(path) & 07, 0u) << path.toStdString();
}

} // namespace
} // namespace qm::test
