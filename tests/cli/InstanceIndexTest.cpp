// The running application serves its search index from the index file it
// wrote, as a process on a private session bus: the file's pages are
// mapped into it once its index is built, and a file rewritten in place
// under it (cp over it) neither ends it nor changes what it finds.
#include "PrivateBus.h"
#include "RunCommand.h"
#include "TempDir.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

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
    QString indexFile() const { return home.path() + QStringLiteral("/.local/share/Quillmarsh/catalog.search-index"); }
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

} // namespace
} // namespace qm::test
