// The running application serves its search index from the index file it
// wrote, as a process on a private session bus: the file's pages are
// mapped into it once its index is built, and a file rewritten in place
// under it (cp over it) neither ends it nor changes what it finds. Started
// on a file that holds the catalog as it is, it serves that file without
// reading the catalog again.
#include "PrivateBus.h"
#include "RunCommand.h"
#include "SearchIndexWait.h"
#include "TempDir.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include <sys/stat.h>

namespace qm::test {
namespace {

class InstanceIndexTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!privateBus.isUp())
            GTEST_SKIP() << "dbus-daemon could not be started";
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), privateBus.address());
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("en_US.UTF-8"));
        env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
    }
    void TearDown() override { QDBusConnection::disconnectFromBus(QStringLiteral("qm-index-test")); }
    bool instanceOnBus()
    {
        QDBusConnection bus = QDBusConnection::connectToBus(privateBus.address(), QStringLiteral("qm-index-test"));
        return bus.interface() && bus.interface()->isServiceRegistered(QStringLiteral("org.quillmarsh.Quillmarsh"));
    }
    QString catalog() const { return home.path() + QStringLiteral("/.local/share/Quillmarsh"); }
    QString indexFile() const { return catalog() + QStringLiteral("/catalog.search-index"); }
    void scan()
    {
        const CommandResult scanned = runQuillmarsh(home.path(), {"scan", tree.path(), "--profile", "quick"}, env);
        ASSERT_EQ(scanned.code, 0) << scanned.err.toStdString();
    }
    // Gives a row's full-text row a tag behind the catalog's writer (the
    // search stamp stays), or takes it off: only an index read from the
    // catalog since finds it.
    void hideTag(const QString& name, const QString& tag)
    {
        SQLiteConnection raw(catalog() + QStringLiteral("/catalog.sqlite"));
        raw.run(QStringLiteral("UPDATE items_fts SET tags=? WHERE name=?"), {tag, name});
    }
    // Whether process `pid` maps the index file as it is now named.
    bool maps(qint64 pid) const
    {
        QFile file(QStringLiteral("/proc/%1/maps").arg(pid));
        if (!file.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray& line : file.readAll().split('\n'))
            if (line.endsWith(QFile::encodeName(indexFile())))
                return true;
        return false;
    }
    // A search link handed to the instance, and its answer.
    bool searched(QProcess& app, const QString& word, int total)
    {
        QProcessEnvironment linked = env;
        linked.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        const CommandResult handed = runQuillmarsh(home.path(), {"quillmarsh://search?q=" + word}, linked);
        EXPECT_EQ(handed.code, 0) << handed.err.toStdString();
        QString seen;
        const bool found = waitForOutput(app, seen, QStringLiteral("search %1: total %2\n").arg(word).arg(total));
        EXPECT_TRUE(found) << seen.toStdString() << app.readAllStandardError().toStdString();
        return found;
    }

    PrivateBus privateBus;
    QProcessEnvironment env;
    TempDir home;
    TempDir tree;
};

TEST_F(InstanceIndexTest, TheInstanceServesTheIndexFileItWroteAndOutlivesItsRewriteInPlace)
{
    for (int k = 0; k < 300; ++k)
        writeFile(tree.file(QStringLiteral("docs/%1/report %2.txt").arg(k % 7).arg(k)), QByteArray("x"));
    for (const char* name : {"docs/needle one.txt", "docs/needle two.txt", "docs/needle three.txt"})
        writeFile(tree.file(name), QByteArray("x"));
    const CommandResult scanned = runQuillmarsh(home.path(), {"scan", tree.path(), "--profile", "quick"}, env);
    ASSERT_EQ(scanned.code, 0) << scanned.err.toStdString();
    // The scan's renewer would otherwise rename a file of its own over the
    // one the instance maps, leaving it a mapping of a name that is gone.
    ASSERT_TRUE(waitForSearchIndex(catalog()));

    auto app = startQuillmarsh(home.path(), {"--headless"}, env);
    ASSERT_TRUE(waitUntil([&] { return instanceOnBus(); }, 15000)) << app->readAllStandardError().toStdString();
    ASSERT_TRUE(waitUntil([&] { return maps(app->processId()); }, 30000)) << "the index is not the file's";
    ASSERT_TRUE(searched(*app, QStringLiteral("needle"), 3));

    // Cut short and written again in place, as cp over it does.
    const struct {
        const char* what;
        QByteArray bytes;
    } rewrites[] = {{"emptied", QByteArray()}, {"a few bytes", QByteArray(700, 'x')}};
    for (const auto& r : rewrites) {
        QFile file(indexFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << r.what;
        ASSERT_EQ(file.write(r.bytes), r.bytes.size()) << r.what;
        file.close();
        // Each text other than the one before: the same text is not searched again.
        ASSERT_TRUE(searched(*app, QStringLiteral("report"), 300)) << r.what;
        ASSERT_TRUE(searched(*app, QStringLiteral("needle"), 3)) << r.what;
    }

    app->terminate();
    const CommandResult ended = finish(*app);
    EXPECT_EQ(ended.code, 0) << ended.err.toStdString();
}

// Started on a catalog whose index file, alone or with its changes file,
// holds it as it is, the instance serves that file as it lies: the file is
// not written again, a tag given behind the catalog's writer is not found,
// and the answers are the catalog's. A file of an older state, or one cut
// short, is settled by reading the catalog, as before there was a file.
TEST_F(InstanceIndexTest, TheInstanceServesACurrentIndexFileAtStartAndReadsTheCatalogOnlyWhenInDoubt)
{
    for (int k = 0; k < 300; ++k)
        writeFile(tree.file(QStringLiteral("docs/%1/report %2.txt").arg(k % 7).arg(k)), QByteArray("x"));
    for (const char* name : {"docs/needle one.txt", "docs/needle two.txt", "docs/needle three.txt"})
        writeFile(tree.file(name), QByteArray("x"));
    scan();
    int needles = 3;
    // The renewer the scans start waits while it is held, so the changes
    // file the scan wrote is what brings the index file current.
    std::optional<HeldRenewerLock> held;
    auto rescanWithANewNeedle = [&] {
        held.emplace(catalog());
        writeFile(tree.file(QStringLiteral("docs/needle %1.txt").arg(++needles)), QByteArray("x"));
        scan();
    };
    struct Case {
        const char* what;
        std::function<void()> prepare;
        bool served;
    };
    const Case cases[] = {
        {"a current file", [] {}, true},
        {"a file brought current by its changes file", rescanWithANewNeedle, true},
        {"a file of an older state",
         [&] {
             rescanWithANewNeedle();
             ASSERT_TRUE(QFile::remove(catalog() + QStringLiteral("/catalog.search-index.changes")));
         },
         false},
        {"a file cut short", [&] { ASSERT_TRUE(QFile::resize(indexFile(), QFileInfo(indexFile()).size() / 2)); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(waitForSearchIndex(catalog()));
        c.prepare();
        if (HasFatalFailure())
            return;
        if (c.served)
            ASSERT_TRUE(searchIndexIsCurrent(catalog()));
        hideTag(QStringLiteral("report 1.txt"), QStringLiteral("walrus"));
        struct stat before {};
        ASSERT_EQ(::stat(QFile::encodeName(indexFile()).constData(), &before), 0);

        auto app = startQuillmarsh(home.path(), {"--headless"}, env);
        ASSERT_TRUE(waitUntil([&] { return instanceOnBus(); }, 15000)) << app->readAllStandardError().toStdString();
        ASSERT_TRUE(waitUntil([&] { return maps(app->processId()); }, 30000)) << "the index is not the file's";
        struct stat after {};
        ASSERT_EQ(::stat(QFile::encodeName(indexFile()).constData(), &after), 0);
        EXPECT_EQ(after.st_ino == before.st_ino, c.served) << "the file was written again, or not";
        EXPECT_TRUE(searched(*app, QStringLiteral("walrus"), c.served ? 0 : 1));
        EXPECT_TRUE(searched(*app, QStringLiteral("needle"), needles));
        EXPECT_TRUE(searched(*app, QStringLiteral("report"), 300));
        app->terminate();
        const CommandResult ended = finish(*app);
        EXPECT_EQ(ended.code, 0) << ended.err.toStdString();

        hideTag(QStringLiteral("report 1.txt"), QString());
        held.reset();
    }
    ASSERT_TRUE(waitForSearchIndex(catalog()));
}

} // namespace
} // namespace qm::test
