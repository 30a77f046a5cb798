// What a search says it found, run as the user runs it: a one-letter word
// finds what holds it rather than every item of a drive whose text holds the
// letter somewhere, a capped total never reads as exact, a query cut at its
// length limit says so, and a search by meaning gives the same first rows
// every time and at every limit.
#include "RunCommand.h"
#include "TempDir.h"

#include "CatalogStore.h"
#include "ItemKind.h"
#include "ItemRecord.h"
#include "SQLiteConnection.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace qm::test {
namespace {

class SearchAnswersTest : public ::testing::Test {
protected:
    CommandResult quillmarsh(const QStringList& args) { return runQuillmarsh(home.path(), args, alone()); }
    QString folder() const { return home.path() + "/.local/share/Quillmarsh"; }
    void scanTree(const QStringList& names, const char* profile = "quick")
    {
        for (const QString& name : names)
            writeFile(tree.file(name), QByteArray("x"));
        const CommandResult scan = quillmarsh({"scan", tree.path(), "--profile", profile});
        ASSERT_EQ(scan.code, 0) << scan.err.toStdString() << scan.out.toStdString();
    }
    // The names a search printed, one a line before its total.
    static QStringList names(const CommandResult& r)
    {
        QStringList out;
        for (const QString& line : r.out.split('\n', Qt::SkipEmptyParts))
            if (!line.startsWith("Total: "))
                out << line.section('\t', 0, 0);
        return out;
    }

    TempDir home;
    TempDir tree;
};

// The drive's shelf place holds a letter inside a word ("Box 12" for x): the
// bare letter still finds only what holds it, while a word that starts a
// word of the drive's text ("box") finds every item of it, as before. The
// letter is one that neither the temporary folder's random name nor the
// drive's own details hold, so that only the shelf place could match.
TEST_F(SearchAnswersTest, AOneLetterWordFindsWhatHoldsItNotEveryItemOfADrive)
{
    writeFile(tree.file("alpha.doc"), QByteArray("a"));
    const CommandResult first = quillmarsh({"scan", tree.path(), "--profile", "quick"});
    ASSERT_EQ(first.code, 0) << first.err.toStdString();
    QString details;
    {
        SQLiteConnection registry(folder() + "/Catalog.store");
        registry.query("SELECT label, location, notes, caseNumber, vendor, model FROM \"Device\"", {},
                       [&](SQLiteConnection::Statement& row) {
                           for (int k = 0; k < 6; ++k)
                               details += row.text(k) + u' ';
                       });
    }
    const QString taken = (tree.path() + details).toLower();
    QChar letter;
    for (const QChar c : QStringLiteral("xzqjkvwy"))
        if (!taken.contains(c)) {
            letter = c;
            break;
        }
    if (letter.isNull())
        GTEST_SKIP() << "every candidate letter is in " << taken.toStdString();
    const QString named = QString(letter) + "ylophone.txt";
    writeFile(tree.file(named), QByteArray("x"));
    writeFile(tree.file("beta.md"), QByteArray("b"));
    ASSERT_EQ(quillmarsh({"scan", tree.path(), "--profile", "quick"}).code, 0);
    {
        SQLiteConnection registry(folder() + "/Catalog.store");
        registry.run("UPDATE \"Device\" SET location = ?", {QStringLiteral("Bo%1 12").arg(letter)});
    }
    for (const QStringList& args : {QStringList{"search", letter}, QStringList{"search", letter, "--literal"}}) {
        const CommandResult r = quillmarsh(args);
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        const QStringList found = names(r);
        EXPECT_TRUE(found.contains(named)) << r.out.toStdString();
        for (const char* other : {"alpha.doc", "beta.md"})
            EXPECT_FALSE(found.contains(other)) << args.join(' ').toStdString() << "\n" << r.out.toStdString();
    }
    const QStringList byPlace = names(quillmarsh({"search", "bo" + QString(letter)}));
    for (const QString& each : {named, QStringLiteral("alpha.doc"), QStringLiteral("beta.md")})
        EXPECT_TRUE(byPlace.contains(each)) << each.toStdString();
}

// More matches than the count goes to: every answer says "more than
// 100,000", never the capped number. A query past 4,000 characters is cut
// and says so.
TEST_F(SearchAnswersTest, ACappedTotalReadsAsMoreThanTheCap)
{
    scanTree({"data seed.txt"});
    {
        CatalogStore store(folder());
        const auto [device, volume] = store.writer().sync([](SQLiteConnection& c) {
            QString d, v;
            c.query("SELECT device_id, volume_id FROM items WHERE name='data seed.txt'", {},
                    [&](SQLiteConnection::Statement& row) {
                        d = row.text(0);
                        v = row.text(1);
                    });
            return std::pair{d, v};
        });
        QList<ItemRecord> rows;
        for (int k = 0; k < 100001; ++k) {
            ItemRecord r;
            r.deviceID = device;
            r.volumeID = volume;
            r.parent = "bulk";
            r.name = QStringLiteral("data %1.txt").arg(k);
            r.path = "bulk/" + r.name;
            r.ext = "txt";
            r.size = 1;
            r.kind = ItemKind::text;
            rows.append(r);
        }
        store.writeBatch(rows, {}, {}, store.newScanNo(device), QDateTime::currentDateTimeUtc());
    }
    const CommandResult text = quillmarsh({"search", "data"});
    ASSERT_EQ(text.code, 0) << text.err.toStdString();
    EXPECT_TRUE(text.out.endsWith("Total: more than 100,000 (showing 100)\n")) << text.out.right(200).toStdString();
    EXPECT_TRUE(text.err.startsWith("Found more than 100,000 matches. Top match: ")) << text.err.toStdString();
    const CommandResult json = quillmarsh({"search", "data", "--json"});
    ASSERT_EQ(json.code, 0) << json.err.toStdString();
    const QJsonObject doc = QJsonDocument::fromJson(json.out.toUtf8()).object();
    EXPECT_TRUE(doc.value("dialog").toString().startsWith("Found more than 100,000 matches.")) << json.out.left(300).toStdString();

    const CommandResult cut = quillmarsh({"search", "data " + QString(4100, u'z')});
    ASSERT_EQ(cut.code, 0) << cut.err.toStdString();
    EXPECT_TRUE(cut.err.contains(
        "note: Only the first 4,000 characters of the query are searched; the rest was left out.\n"))
        << cut.err.left(300).toStdString();
    EXPECT_FALSE(quillmarsh({"search", "data " + QString(3900, u'z')}).err.contains("note: Only the first"));
}

// Many items alike in meaning and few by their words: the same query gives
// the same first rows in every run and at every limit.
TEST_F(SearchAnswersTest, ASearchByMeaningGivesTheSameFirstRowsEveryTimeAndAtEveryLimit)
{
    QStringList files{"holiday photos 1.jpg", "holiday photos 2.jpg"};
    for (int k = 0; k < 90; ++k) {
        files << QStringLiteral("trip %1/vacation pictures.jpg").arg(k, 2, 10, QLatin1Char('0'));
        files << QStringLiteral("beach %1/summer holiday.jpg").arg(k, 2, 10, QLatin1Char('0'));
    }
    scanTree(files, "standard");
    const CommandResult index = quillmarsh({"index"});
    if (index.code == 1 && index.err.contains("Meaning search is off"))
        GTEST_SKIP() << "the built-in word table is not installed";
    ASSERT_EQ(index.code, 0) << index.err.toStdString() << index.out.toStdString();

    const auto firstRows = [&](const char* limit) {
        const CommandResult r = quillmarsh({"search", "--by-meaning", "holiday photos", "--limit", limit, "--json"});
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        QStringList paths;
        for (const QJsonValue& row : QJsonDocument::fromJson(r.out.toUtf8()).object().value("rows").toArray())
            paths << row.toObject().value("path").toString();
        return paths.mid(0, 5);
    };
    const QStringList first = firstRows("5");
    ASSERT_EQ(first.size(), 5);
    for (const char* limit : {"5", "5", "10", "100"})
        EXPECT_EQ(firstRows(limit).join('\n').toStdString(), first.join('\n').toStdString()) << "--limit " << limit;
}

} // namespace
} // namespace qm::test
