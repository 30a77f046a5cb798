// The command-line search over files the command-line scan put into the
// catalog, run as the user would run both, in a private home folder.
#include "RunCommand.h"
#include "SearchIndexWait.h"
#include "TempDir.h"

#include "CatalogStore.h"
#include "ItemKind.h"
#include "ItemRecord.h"
#include "SQLiteConnection.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <fcntl.h>
#include <unistd.h>

namespace qm::test {
namespace {

class SearchCommandTest : public ::testing::Test {
protected:
    CommandResult quillmarsh(const QStringList& args) { return runQuillmarsh(home.path(), args); }
    void file(const QString& rel, const QByteArray& content = "content")
    {
        QFile f(tree.file(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    TempDir home;
    TempDir tree;
};

TEST_F(SearchCommandTest, FindsWhatTheScanCatalogued)
{
    ASSERT_TRUE(QDir(tree.path()).mkpath("Photos/Lisbon"));
    file("Photos/Lisbon/harbour at dusk.jpg", QByteArray(2000, 'x'));
    file(QString::fromUtf8("Photos/Lisbon/Caf\u00e9 Central.png"));
    file("notes.txt");
    const CommandResult scan = quillmarsh({"scan", tree.path(), "--profile", "quick"});
    ASSERT_EQ(scan.code, 0) << scan.err.toStdString() << scan.out.toStdString();

    const CommandResult words = quillmarsh({"search", "harbour"});
    ASSERT_EQ(words.code, 0) << words.err.toStdString();
    const QStringList lines = words.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << words.out.toStdString();
    const QStringList columns = lines[0].split('\t');
    ASSERT_EQ(columns.size(), 5) << lines[0].toStdString();
    EXPECT_EQ(columns[0], "harbour at dusk.jpg");
    EXPECT_FALSE(columns[1].isEmpty()); // the device's label
    EXPECT_TRUE(columns[2].endsWith("Photos/Lisbon/harbour at dusk.jpg")) << columns[2].toStdString();
    EXPECT_EQ(columns[3], "2 KB");
    EXPECT_EQ(lines[1], "Total: 1");

    // Accents and case do not matter; JSON carries the same rows.
    const CommandResult json = quillmarsh({"search", "cafe", "--json"});
    ASSERT_EQ(json.code, 0) << json.err.toStdString();
    const QJsonObject doc = QJsonDocument::fromJson(json.out.toUtf8()).object();
    EXPECT_EQ(doc.value("total").toInt(), 1);
    const QJsonArray rows = doc.value("rows").toArray();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].toObject().value("name").toString(), QString::fromUtf8("Caf\u00e9 Central.png"));
    EXPECT_EQ(rows[0].toObject().value("kind").toString(), "image");

    const CommandResult limited = quillmarsh({"search", "kind:image", "--limit", "1"});
    ASSERT_EQ(limited.code, 0);
    EXPECT_TRUE(limited.out.endsWith("Total: 2 (showing 1)\n")) << limited.out.toStdString();

    // Words with a device filter, and with a kind filter and a full page:
    // the full-text match drives both the page and its count.
    const QString device = columns[1];
    const CommandResult onDevice = quillmarsh({"search", "harbour dusk device:\"" + device + "\""});
    ASSERT_EQ(onDevice.code, 0) << onDevice.err.toStdString();
    EXPECT_TRUE(onDevice.out.startsWith("harbour at dusk.jpg\t")) << onDevice.out.toStdString();
    EXPECT_TRUE(onDevice.out.endsWith("Total: 1\n")) << onDevice.out.toStdString();
    const CommandResult counted = quillmarsh({"search", "photos kind:image", "--limit", "1"});
    ASSERT_EQ(counted.code, 0) << counted.err.toStdString();
    EXPECT_TRUE(counted.out.endsWith("Total: 2 (showing 1)\n")) << counted.out.toStdString();

    const CommandResult none = quillmarsh({"search", "zebra"});
    EXPECT_EQ(none.code, 0);
    EXPECT_EQ(none.out, "Total: 0\n");
}

// The scan has the search index file beside the catalog renewed (in the
// background, once it has ended); a search then
// answers from it with exactly the lines it gives without it, until the
// catalog changes behind it (here through another process's store), when
// the command answers by SQL.
TEST_F(SearchCommandTest, AnswersFromTheIndexFileTheScanWroteUntilTheCatalogChanges)
{
    ASSERT_TRUE(QDir(tree.path()).mkpath("Photos/Lisbon"));
    for (int k = 0; k < 30; ++k)
        file(QString("Photos/Lisbon/harbour %1.jpg").arg(k), QByteArray(100 + k, 'x'));
    file("Photos/report final.pdf");
    file("notes.txt");
    const CommandResult scan = quillmarsh({"scan", tree.path(), "--profile", "quick"});
    ASSERT_EQ(scan.code, 0) << scan.err.toStdString() << scan.out.toStdString();
    const QString folder = home.path() + "/.local/share/Quillmarsh";
    const QString indexFile = folder + "/catalog.search-index";
    ASSERT_TRUE(waitForSearchIndex(folder));
    // Copies of two of the photos on a disk of their own, one by name and
    // size, one by fingerprint too, and a third twin on the same device
    // (no copy), written as another process's scan would; the file is
    // renewed as a command's renewer renews it.
    {
        CatalogStore store(folder);
        QList<ItemRecord> twins;
        store.writer().sync([&](SQLiteConnection& c) {
            c.query("SELECT device_id,volume_id,parent,path,name,ext,size,kind FROM items WHERE name IN "
                    "('harbour 3.jpg','harbour 4.jpg','harbour 5.jpg') ORDER BY name",
                    {}, [&](SQLiteConnection::Statement& row) {
                        ItemRecord r;
                        r.deviceID = row.text(4) == "harbour 5.jpg" ? row.text(0) : "5EA4C000-0000-4000-8000-0000000000D1";
                        r.volumeID = row.text(1);
                        r.parent = row.text(2) + "/Twins";
                        r.path = r.parent + "/" + row.text(4);
                        r.name = row.text(4);
                        r.ext = row.text(5);
                        r.size = row.int64(6);
                        r.kind = ItemKinds::fromRaw(row.text(7)).value_or(ItemKind::image);
                        if (r.name == "harbour 4.jpg")
                            r.hash = "sha256:harbour4";
                        twins.append(r);
                    });
            c.run("UPDATE items SET hash='sha256:harbour4' WHERE name='harbour 4.jpg'");
        });
        ASSERT_EQ(twins.size(), 3);
        store.writeBatch(twins, {}, {}, store.newScanNo(twins[0].deviceID), QDateTime::currentDateTimeUtc());
    }
    const CommandResult renewed = quillmarsh({"--renew-search-index", folder});
    ASSERT_EQ(renewed.code, 0) << renewed.err.toStdString();
    ASSERT_TRUE(searchIndexIsCurrent(folder));

    const QList<QStringList> searches = {
        {"search", "harbour", "--json"}, {"search", "harb*", "--limit", "5"}, {"search", "*arbou*"},
        {"search", "kind:image", "--limit", "3"}, {"search", "arbou"}, {"search", "report final"},
        {"search", "notes ext:txt", "--json"}, {"search", "duplicate:yes"}, {"search", "harbour singlecopy:yes", "--json"},
        {"search", "singlecopy:no kind:image", "--limit", "3"},
        // Phrases: their rows come from the full-text index, the rest from the file.
        {"search", "\"report final\""}, {"search", "\"harbour 1\"", "--limit", "3"}, {"search", "lisbon-harb"},
        {"search", "\"lisbon harbour\" 2", "--json"}, {"search", "\"photos lisbon\" size:>110", "--limit", "4"},
    };
    QList<QString> withFile;
    for (const QStringList& args : searches) {
        const CommandResult r = quillmarsh(args);
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        withFile.append(r.out);
    }
    ASSERT_TRUE(QFile::rename(indexFile, indexFile + ".aside"));
    for (qsizetype k = 0; k < searches.size(); ++k) {
        EXPECT_FALSE(withFile[k].endsWith("Total: 0\n")) << searches[k].join(' ').toStdString();
        const CommandResult r = quillmarsh(searches[k]);
        // The time taken is the one field that may differ.
        auto timeless = [](QString out) { return out.remove(QRegularExpression("\"elapsed\": [0-9.e-]+,?")); };
        EXPECT_EQ(timeless(withFile[k]), timeless(r.out)) << searches[k].join(' ').toStdString();
    }
    ASSERT_TRUE(QFile::rename(indexFile + ".aside", indexFile));
    // The copies found are the three photos' and their twins on the other disk.
    const QStringList copies = withFile[7].split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(copies.size(), 5) << withFile[7].toStdString();
    EXPECT_EQ(copies.back(), "Total: 4");

    // A change behind the catalog's own writer, which gives no new stamp,
    // shows that the answers came from the file.
    {
        SQLiteConnection raw(folder + "/catalog.sqlite");
        raw.exec("UPDATE items_fts SET tags='walrus' WHERE name='notes.txt'");
    }
    EXPECT_TRUE(quillmarsh({"search", "walrus"}).out.endsWith("Total: 0\n"));
    // The same change through a store of another process is seen at once.
    {
        CatalogStore store(folder);
        const int64_t id = store.writer().sync([](SQLiteConnection& c) {
            return c.scalarInt("SELECT id FROM items WHERE name='notes.txt'");
        });
        store.addTag(id, "zebrafish");
    }
    const CommandResult found = quillmarsh({"search", "zebrafish"});
    ASSERT_EQ(found.code, 0) << found.err.toStdString();
    EXPECT_TRUE(found.out.startsWith("notes.txt\t")) << found.out.toStdString();
    EXPECT_TRUE(found.out.endsWith("Total: 1\n")) << found.out.toStdString();
}

// A rescan that finds nothing changed writes only when each item was last
// seen, which the search index file does not hold: the file stays current
// (no renewer starts, the file is not written again) and the next search
// answers from it, with its filter on when items were last seen read from
// the catalog. A rescan that changes an item leaves the file behind until a
// renewer has written it again.
TEST_F(SearchCommandTest, AnUnchangedRescanLeavesTheIndexFileCurrent)
{
    ASSERT_TRUE(QDir(tree.path()).mkpath("Photos/Lisbon"));
    for (int k = 0; k < 30; ++k)
        file(QString("Photos/Lisbon/harbour %1.jpg").arg(k), QByteArray(100 + k, 'x'));
    file("notes.txt");
    const QStringList rescan = {"scan", tree.path(), "--profile", "quick"};
    const CommandResult first = quillmarsh(rescan);
    ASSERT_EQ(first.code, 0) << first.err.toStdString() << first.out.toStdString();
    const QString folder = home.path() + "/.local/share/Quillmarsh";
    const QString indexFile = folder + "/catalog.search-index";
    ASSERT_TRUE(waitForSearchIndex(folder));
    const QByteArray stamp = catalogStamp(folder);
    const QFileInfo written(indexFile);

    // Behind the catalog's own writer (no new stamp): a tag only the
    // catalog holds, and seen times of long ago.
    {
        SQLiteConnection raw(folder + "/catalog.sqlite");
        raw.exec("UPDATE items_fts SET tags='walrus' WHERE name='harbour 7.jpg'");
        raw.exec("UPDATE items SET last_seen=1000000000");
    }
    EXPECT_EQ(quillmarsh({"search", "walrus"}).out, "Total: 0\n");
    EXPECT_EQ(quillmarsh({"search", "harbour lastseen:>2020-01-01"}).out, "Total: 0\n");

    const CommandResult unchanged = quillmarsh(rescan);
    ASSERT_EQ(unchanged.code, 0) << unchanged.err.toStdString();
    EXPECT_TRUE(unchanged.out.contains("Scan completed: 0 new, 0 changed, 0 removed")) << unchanged.out.toStdString();
    EXPECT_EQ(catalogStamp(folder), stamp);
    EXPECT_TRUE(renewersOf(folder).isEmpty());
    EXPECT_TRUE(searchIndexIsCurrent(folder));
    const QFileInfo after(indexFile);
    EXPECT_EQ(after.lastModified(), written.lastModified());
    EXPECT_EQ(after.fileTime(QFileDevice::FileMetadataChangeTime), written.fileTime(QFileDevice::FileMetadataChangeTime));
    // Still the file's answer, and the seen times are the rescan's.
    EXPECT_EQ(quillmarsh({"search", "walrus"}).out, "Total: 0\n");
    EXPECT_TRUE(quillmarsh({"search", "harbour lastseen:>2020-01-01"}).out.endsWith("Total: 30\n"));

    file("notes.txt", "longer content");
    const CommandResult changed = quillmarsh(rescan);
    ASSERT_EQ(changed.code, 0) << changed.err.toStdString();
    EXPECT_TRUE(changed.out.contains("Scan completed: 0 new, 1 changed, 0 removed")) << changed.out.toStdString();
    EXPECT_NE(catalogStamp(folder), stamp);
    // Written again from the catalog, tag and all.
    ASSERT_TRUE(waitForSearchIndex(folder));
    EXPECT_NE(AcceleratorIndexFile::stampOf(indexFile), stamp);
    EXPECT_TRUE(quillmarsh({"search", "walrus"}).out.endsWith("Total: 1\n"));
}

TEST_F(SearchCommandTest, BadArgumentsAreRefused)
{
    struct Case {
        QStringList args;
        QString text;
    } cases[] = {
        {{"search"}, "usage: quillmarsh search"},
        {{"search", "x", "--limit", "zero"}, "the limit must be a whole number"},
        {{"search", "x", "--sort"}, "unknown option \"--sort\""},
    };
    for (const Case& c : cases) {
        const CommandResult r = quillmarsh(c.args);
        EXPECT_EQ(r.code, 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(c.text)) << r.err.toStdString();
    }
}

// Names with tabs, newlines, backslashes and bytes that are not UTF-8: each
// stays one record a line, escaped so the exact name can be had back, and
// JSON carries the original bytes of a path that was not UTF-8.
TEST_F(SearchCommandTest, OddNamesStayOneRecordALine)
{
    const QByteArray dir = QFile::encodeName(tree.path()) + '/';
    const QByteArray names[] = {"odd\ttab.txt", "odd\nline.txt", "odd\\slash.txt", "odd\x01" "ctl.txt",
                                "odd\xe9latin.txt"};
    for (const QByteArray& name : names) {
        const int fd = ::open((dir + name).constData(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0) << name.toStdString();
        ::close(fd);
    }
    const CommandResult scan = quillmarsh({"scan", tree.path(), "--profile", "quick"});
    ASSERT_EQ(scan.code, 0) << scan.err.toStdString() << scan.out.toStdString();

    const CommandResult text = quillmarsh({"search", "odd"});
    ASSERT_EQ(text.code, 0) << text.err.toStdString();
    QStringList lines = text.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 6) << text.out.toStdString();
    EXPECT_EQ(lines.takeLast(), "Total: 5");
    QStringList shown;
    for (const QString& line : lines) {
        const QStringList columns = line.split('\t');
        ASSERT_EQ(columns.size(), 5) << line.toStdString();
        shown << columns[0];
        EXPECT_TRUE(columns[2].endsWith(columns[0])) << columns[2].toStdString();
    }
    shown.sort();
    const QStringList expected = {R"(odd\\slash.txt)", R"(odd\nline.txt)", R"(odd\ttab.txt)", R"(odd\x01ctl.txt)",
                                  R"(odd\xe9latin.txt)"};
    QStringList sortedExpected = expected;
    sortedExpected.sort();
    EXPECT_EQ(shown, sortedExpected);

    const CommandResult json = quillmarsh({"search", "odd", "--json"});
    ASSERT_EQ(json.code, 0);
    int withBytes = 0;
    for (const QJsonValue& v : QJsonDocument::fromJson(json.out.toUtf8()).object().value("rows").toArray()) {
        const QJsonObject row = v.toObject();
        if (!row.contains("pathBytes"))
            continue;
        ++withBytes;
        EXPECT_TRUE(QByteArray::fromBase64(row.value("pathBytes").toString().toLatin1()).endsWith("odd\xe9latin.txt"));
    }
    EXPECT_EQ(withBytes, 1) << json.out.toStdString();
    // The temporary folder cannot remove a name that is not UTF-8.
    ::unlink((dir + names[4]).constData());
}

} // namespace
} // namespace qm::test
