// The catalog actions as commands: their help and usage errors, and where
// they run: reading beside a running application, writing in it over the
// session bus, and holding the catalog themselves once it has gone.
#include "PrivateBus.h"
#include "RunCommand.h"
#include "SQLiteConnection.h"
#include "TempDir.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace qm::test {
namespace {

// Each command runs to its end against a home folder of its own. Help exits with 0 and writes to
// standard output; a usage error exits with 2 and explains itself on standard error.
TEST(ActionCommandTest, HelpAndUsageErrors)
{
    TempDir home;
    const CommandResult help = runQuillmarsh(home.path(), {"list-drives", "--help"});
    EXPECT_EQ(help.code, 0);
    // The description spells out the filter's values as they have to be typed: below, "OnlineOnly"
    // is refused because its first letter is a capital.
    EXPECT_TRUE(help.out.contains("List Cataloged Drives: List all|onlineOnly|offlineOnly|needsAttention cataloged drives"))
        << help.out.toStdString();
    const CommandResult whereHelp = runQuillmarsh(home.path(), {"help", "where-is"});
    EXPECT_TRUE(whereHelp.out.contains("Where Is File in Catalog: Where is TEXT in the catalog?"))
        << whereHelp.out.toStdString();
    EXPECT_TRUE(whereHelp.out.contains("File or Topic"));
    const CommandResult all = runQuillmarsh(home.path(), {"help"});
    EXPECT_TRUE(all.out.contains("List Cataloged Drives"));
    EXPECT_TRUE(all.out.contains("Search Catalog"));

    // Each case pairs the arguments with a fragment that standard error has to contain, so the
    // text around the fragment may change freely. For a value outside a fixed set, the fragment is
    // the list of accepted values.
    struct Case {
        QStringList args;
        const char* says;
    } cases[] = {
        {{"frobnicate"}, "unknown command"},
        {{"list-drives", "--bogus"}, "unknown option"},
        {{"list-drives", "--filter", "OnlineOnly"}, "all, onlineOnly, offlineOnly, needsAttention"},
        {{"search", "x", "--limit", "x"}, "the limit must be a whole number above 0"},
        {{"search", "x", "--limit", "0"}, "the limit must be a whole number above 0"},
        {{"sample-data", "reload"}, "load, remove"},
        {{"where-is"}, "no file or topic given"},
        {{"entities", "drive", "--id"}, "--id needs a value"},
        {{"eject"}, "no drive given"},
        {{"scan", "--drive"}, "--drive needs a value"},
    };
    // Code 2 sets a mistyped command apart from an action that was understood but failed, which
    // the next test expects to exit with 1.
    for (const Case& c : cases) {
        const CommandResult r = runQuillmarsh(home.path(), c.args);
        EXPECT_EQ(r.code, 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromLatin1(c.says))) << r.err.toStdString();
    }
}

// A regular file stands where a parent folder of the catalog would have to be. No folder can be
// made below a file whatever the user's rights, so opening fails even when the tests run as root,
// which a folder without write permission would not ensure.
TEST(ActionCommandTest, ACatalogThatCannotBeOpenedFailsTheAction)
{
    TempDir home;
    const QString blocker = home.file("not-a-folder");
    QFile f(blocker);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const CommandResult r =
        runQuillmarsh(home.path(), {"-catalogLocation", blocker + "/catalog", "list-drives"});
    EXPECT_EQ(r.code, 1) << r.err.toStdString();
}

// Gives each test its own session bus, home and spare folder. Commands of one test share the home,
// so what one writes the next one reads; they find a running application through the bus address
// in `env`, which therefore has to be passed to every run.
class ActionForwardingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping here keeps the test body from running, but TearDown still runs. That does no
        // harm, as Qt ignores a request to drop a connection name it does not know.
        if (!privateBus.isUp())
            GTEST_SKIP() << "dbus-daemon could not be started";
        address = privateBus.address();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        // The expected texts are English and group digits with a comma, as in "2,541 items", so
        // the locale is pinned rather than taken from the machine.
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("en_US.UTF-8"));
    }
    void TearDown() override
    {
        // Qt keeps named connections for the whole process and returns the existing one when the
        // name is used again. Without this, the next test would be handed the connection to this
        // test's bus instead of its own.
        QDBusConnection::disconnectFromBus(QStringLiteral("qm-action-test"));
    }
    // Made to be polled: the first call connects and later ones reuse the connection by its name.
    // The interface pointer is null while there is no connection, hence the check before it is
    // asked for the service.
    bool instanceOnBus()
    {
        QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("qm-action-test"));
        return bus.interface() && bus.interface()->isServiceRegistered(QStringLiteral("org.quillmarsh.Quillmarsh"));
    }
    QJsonObject json(const CommandResult& r)
    {
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        return QJsonDocument::fromJson(r.out.toUtf8()).object();
    }

    PrivateBus privateBus;
    QString address;
    QProcessEnvironment env;
    TempDir home;
    // The catalog location that is not the application's in the first test, and the folder that
    // gets scanned in the later ones.
    TempDir other;
};

// One long sequence in which each step builds on the catalog the previous ones left: load through
// the application, read beside it, export and import, stop it, read again, and finally remove
// everything without it.
TEST_F(ActionForwardingTest, WritesRunInTheApplicationAndReadsBesideIt)
{
    auto app = startQuillmarsh(home.path(), {"--headless"}, env);
    // The service name is the sign that commands can reach the application. A load started earlier
    // could find none and run by itself, on the catalog in `other`.
    ASSERT_TRUE(waitUntil([&] { return instanceOnBus(); }, 15000)) << app->readAllStandardError().toStdString();

    // Settings naming another catalog do not travel: the application's own gets the devices.
    const CommandResult load = runQuillmarsh(home.path(), {"-catalogLocation", other.path(), "sample-data", "load"}, env);
    ASSERT_EQ(load.code, 0) << load.err.toStdString();
    EXPECT_FALSE(QFile::exists(QDir(other.path()).filePath("catalog.sqlite")));

    const QJsonObject beside = json(runQuillmarsh(home.path(), {"list-drives", "--filter", "needsAttention", "--json"}, env));
    // The array holds all six drives, while the sentence below counts six but names only five of
    // them.
    EXPECT_EQ(beside.value("value").toArray().size(), 6);
    EXPECT_EQ(beside.value("dialog").toString(),
              "Found 6 drives: Sample - MacBook Time Machine, Sample - Music Backup, Sample - NAS Media, "
              "Sample - Photo Archive 2019, Sample - Wedding DVD.");

    // A read does honour its own catalog setting, unlike the forwarded load, and finds no drives
    // there.
    const QJsonObject otherDrives =
        json(runQuillmarsh(home.path(), {"-catalogLocation", other.path(), "list-drives", "--json"}, env));
    EXPECT_TRUE(otherDrives.value("value").toArray().isEmpty());

    // An import is forwarded alike, its relative file made absolute: every device exists already.
    const CommandResult exported = runQuillmarsh(home.path(), {"export", home.file("all.json"), "--format", "json"}, env);
    ASSERT_EQ(exported.code, 0) << exported.err.toStdString();
    // "all.json" means something only relative to this command's working directory, given as the
    // last argument. The application was started without that argument, so it cannot be relied on
    // to resolve the name alike.
    auto import = startQuillmarsh(home.path(), {"import", "all.json"}, env, home.path());
    const CommandResult imported = finish(*import);
    EXPECT_EQ(imported.code, 0) << imported.err.toStdString();
    EXPECT_TRUE(imported.out.contains("Imported 0 device(s) and 0 items.")) << imported.out.toStdString();

    app->terminate();
    // The process has to be gone before the next commands, which are meant to find no application
    // on the bus.
    ASSERT_TRUE(app->waitForFinished(20000));
    const QJsonObject alone = json(runQuillmarsh(home.path(), {"list-drives", "--filter", "needsAttention", "--json"}, env));
    // Whole objects are compared, so both the drives and the sentence have to be the same with and
    // without the application.
    EXPECT_EQ(alone, beside);

    const CommandResult where = runQuillmarsh(home.path(), {"where-is", "Wedding Highlights"}, env);
    EXPECT_EQ(where.code, 0) << where.err.toStdString();
    EXPECT_TRUE(where.out.startsWith("Top matches for \"Wedding Highlights\" (1 total):\n")) << where.out.toStdString();
    // Here the matches are the answer itself and go to standard output only; `search` below splits
    // its lines and its sentence between the two streams.
    EXPECT_FALSE(where.err.contains("Wedding Highlights.mov")) << where.err.toStdString();
    EXPECT_TRUE(where.out.contains("1. Wedding Highlights.mov - on \"Sample - Wedding DVD\" (Media cabinet, case 14, "
                                   "Offline) at /Wedding Highlights.mov"))
        << where.out.toStdString();

    // Search Catalog keeps its lines and total, and says its sentence besides.
    const CommandResult lines = runQuillmarsh(home.path(), {"search", "Wedding Highlights"}, env);
    EXPECT_TRUE(lines.out.endsWith("Total: 1\n")) << lines.out.toStdString();
    EXPECT_TRUE(lines.err.contains("Found 1 match. Top match: Wedding Highlights.mov")) << lines.err.toStdString();
    const CommandResult capped = runQuillmarsh(home.path(), {"search", "kind:video", "--limit", "500"}, env);
    // The limit of 500 is cut to 200 rows, while the total still counts all 1621 matches. The 200
    // in `right(200)` is just the number of characters shown on failure.
    EXPECT_TRUE(capped.out.endsWith("Total: 1621 (showing 200)\n")) << capped.out.right(200).toStdString();
    const CommandResult online = runQuillmarsh(home.path(), {"search", "Wedding", "--online-only"}, env);
    // Finding nothing is a valid answer, not a failure: the DVD with the match is offline, so the
    // filter leaves no rows and the code stays 0.
    EXPECT_EQ(online.code, 0);
    EXPECT_TRUE(online.out.endsWith("Total: 0\n"));
    EXPECT_TRUE(online.err.contains("No items matched \"Wedding\" in your catalog.")) << online.err.toStdString();
    const CommandResult search = runQuillmarsh(home.path(), {"search", "Wedding Highlights", "--json"}, env);
    const QJsonObject found = json(search);
    EXPECT_EQ(found.value("dialog").toString(),
              "Found 1 match. Top match: Wedding Highlights.mov on Sample - Wedding DVD (Media cabinet, case 14).");
    ASSERT_EQ(found.value("rows").toArray().size(), 1);
    const QJsonObject row = found.value("rows").toArray()[0].toObject();
    // The row's path is relative to the drive, without the leading slash that `where-is` prints
    // for the same file.
    EXPECT_EQ(row.value("path").toString(), "Wedding Highlights.mov");
    EXPECT_EQ(row.value("deviceLocation").toString(), "Media cabinet, case 14");
    EXPECT_TRUE(row.value("subtitle").toString().startsWith("Sample - Wedding DVD (Media cabinet, case 14) [Offline]"));

    // The id option also takes a drive's name, in any mix of case: this one finds "Sample - Music
    // Backup".
    const QJsonObject drive =
        json(runQuillmarsh(home.path(), {"entities", "drive", "--id", "sample - music BACKUP", "--json"}, env));
    ASSERT_EQ(drive.value("value").toArray().size(), 1);
    EXPECT_EQ(drive.value("value").toArray()[0].toObject().value("subtitle").toString(),
              "External SSD (Offline - Desk drawer) - 2,541 items");

    // With no application running, a write runs here holding the catalog.
    const CommandResult removed = runQuillmarsh(home.path(), {"sample-data", "remove"}, env);
    EXPECT_EQ(removed.code, 0) << removed.err.toStdString();
    const QJsonObject none = json(runQuillmarsh(home.path(), {"list-drives", "--json"}, env));
    EXPECT_TRUE(none.value("value").toArray().isEmpty());
    EXPECT_EQ(none.value("dialog").toString(), "No cataloged drives matched that filter.");
    const CommandResult items = runQuillmarsh(home.path(), {"entities", "item", "--json"}, env);
    EXPECT_TRUE(json(items).value("value").toArray().isEmpty());
}

// A scanned folder's drive is mounted: the item entities say so, as the
// drive entities and list-drives do.
TEST_F(ActionForwardingTest, ItemsOfAMountedDriveAreOnline)
{
    writeFile(other.file("docs/entity-needle.txt"), QByteArray("x"));
    ASSERT_EQ(runQuillmarsh(home.path(), {"scan", other.path(), "--profile", "quick"}, env).code, 0);
    const QJsonArray drives = json(runQuillmarsh(home.path(), {"entities", "drive", "--json"}, env)).value("value").toArray();
    ASSERT_EQ(drives.size(), 1);
    EXPECT_TRUE(drives[0].toObject().value("isOnline").toBool());
    // Only the file's name contains the searched word, not that of its folder "docs", so exactly
    // one item comes back.
    const QJsonArray items =
        json(runQuillmarsh(home.path(), {"entities", "item", "--matching", "entity-needle", "--json"}, env))
            .value("value")
            .toArray();
    ASSERT_EQ(items.size(), 1);
    EXPECT_TRUE(items[0].toObject().value("isOnline").toBool());
    EXPECT_TRUE(items[0].toObject().value("subtitle").toString().contains("[Online]"))
        << items[0].toObject().value("subtitle").toString().toStdString();
}

// The catalog's copy of the registry follows each command's own write: a
// folder scan, and a verification recorded on the device.
TEST_F(ActionForwardingTest, TheDeviceInfoCopyFollowsEachCommandsWrite)
{
    writeFile(other.file("docs/mirror-one.txt"), QByteArray("x"));
    writeFile(other.file("docs/mirror-two.txt"), QByteArray("y"));
    const QString catalog = home.path() + "/.local/share/Quillmarsh/catalog.sqlite";
    // Opens the database anew for each query and closes it on return, so every count sees what the
    // last command committed and no connection stays open while the next command writes.
    const auto copied = [&](const QString& sql) {
        SQLiteConnection db(catalog, true);
        return db.scalarInt(sql);
    };
    ASSERT_EQ(runQuillmarsh(home.path(), {"scan", other.path(), "--profile", "quick"}, env).code, 0);
    EXPECT_EQ(copied("SELECT count(*) FROM device_info"), 1);
    // A lower bound: the two files have to be counted, and whether their folder counts as well is
    // left open.
    EXPECT_GE(copied("SELECT item_count FROM device_info"), 2);
    // Shows that the scan alone records no verification, so the count of 1 at the end can only
    // come from `verify`.
    EXPECT_EQ(copied("SELECT count(*) FROM device_info WHERE last_verified IS NOT NULL"), 0);
    const QJsonArray drives = json(runQuillmarsh(home.path(), {"entities", "drive", "--json"}, env)).value("value").toArray();
    ASSERT_EQ(drives.size(), 1);
    const CommandResult verified =
        runQuillmarsh(home.path(), {"verify", drives[0].toObject().value("id").toString()}, env);
    ASSERT_EQ(verified.code, 0) << verified.err.toStdString() << verified.out.toStdString();
    EXPECT_EQ(copied("SELECT count(*) FROM device_info WHERE last_verified IS NOT NULL"), 1);
}

TEST_F(ActionForwardingTest, BackgroundRunsTheApplicationWithoutADisplay)
{
    // A copy, so `env` stays as it was. The three variables are set to empty strings, which leaves
    // the application neither a display to connect to nor a platform plugin named for it.
    QProcessEnvironment bare = env;
    bare.insert(QStringLiteral("DISPLAY"), QString());
    bare.insert(QStringLiteral("WAYLAND_DISPLAY"), QString());
    bare.insert(QStringLiteral("QT_QPA_PLATFORM"), QString());
    auto app = startQuillmarsh(home.path(), {"--background"}, bare);
    // An expectation rather than an assertion, so the application is still told to quit when it
    // never appeared on the bus.
    EXPECT_TRUE(waitUntil([&] { return instanceOnBus(); }, 15000)) << app->readAllStandardError().toStdString();
    app->terminate();
    EXPECT_TRUE(app->waitForFinished(20000));
}

} // namespace
} // namespace qm::test
