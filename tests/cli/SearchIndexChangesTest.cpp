// A rescan, an import or an edit from the command line leaves the search
// index file current at once through the changes file beside it, written
// by the command from the rows it changed: the next search answers from
// the index, with the lines SQL gives, and a changes file that a killed
// writer left behind, or that is damaged, never answers for a catalog that
// has moved on.
#include "RunCommand.h"
#include "SearchIndexWait.h"
#include "TempDir.h"

#include "SQLiteConnection.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <csignal>
#include <optional>

namespace qm::test {
namespace {

class SearchIndexChangesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir(tree.path()).mkpath("Photos/Lisbon"));
        ASSERT_TRUE(QDir(tree.path()).mkpath("Letters"));
        for (int k = 0; k < 100; ++k)
            file(QString("Photos/Lisbon/harbour %1.jpg").arg(k), QByteArray(100 + k, 'x'));
        for (int k = 0; k < 50; ++k)
            file(QString("Letters/report %1 final.pdf").arg(k), QByteArray(10 + k, 'y'));
        scan();
        ASSERT_TRUE(waitForSearchIndex(catalog));
        base = AcceleratorIndexFile::stampOf(indexFile);
    }
    CommandResult quillmarsh(const QStringList& args) { return runQuillmarsh(home.path(), args, alone()); }
    void file(const QString& rel, const QByteArray& content)
    {
        QFile f(tree.file(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    void scan()
    {
        const CommandResult r = quillmarsh({"scan", tree.path(), "--profile", "quick"});
        ASSERT_EQ(r.code, 0) << r.err.toStdString() << r.out.toStdString();
    }
    // A change behind the catalog's writer (no new stamp) that only SQL
    // sees: a search that misses it answered from the index.
    void hideWalrus()
    {
        SQLiteConnection raw(catalog + "/catalog.sqlite");
        raw.exec("UPDATE items_fts SET tags='walrus' WHERE name='harbour 7.jpg'");
    }
    bool answersFromTheIndex() { return quillmarsh({"search", "walrus"}).out == "Total: 0\n"; }
    // Every search gives the same lines with the index file as without it.
    void expectSameAsSQL()
    {
        expectSameAsSQL({
            {"search", "harbour", "--json"}, {"search", "harb*", "--limit", "5"}, {"search", "*arbou*"},
            {"search", "kind:image", "--limit", "3"}, {"search", "lighthouse"}, {"search", "report final"},
            {"search", "report ext:pdf size:>40", "--json"}, {"search", "\"report 3\""}, {"search", "duplicate:yes"},
            {"search", "harbour singlecopy:yes", "--limit", "4"}, {"search", "re:^harbour 1\\d"},
            {"search", "duplicate:yes", "--json"}, {"search", "singlecopy:yes kind:image", "--limit", "7"},
        });
    }
    void expectSameAsSQL(const QList<QStringList>& searches)
    {
        QList<QString> withFile;
        for (const QStringList& args : searches)
            withFile.append(quillmarsh(args).out);
        ASSERT_TRUE(QFile::rename(indexFile, indexFile + ".aside"));
        // SQL holds the hidden tag; leave it out of the comparison.
        SQLiteConnection(catalog + "/catalog.sqlite").exec("UPDATE items_fts SET tags='' WHERE tags='walrus'");
        auto timeless = [](QString out) { return out.remove(QRegularExpression("\"elapsed\": [0-9.e-]+,?")); };
        for (qsizetype k = 0; k < searches.size(); ++k)
            EXPECT_EQ(timeless(withFile[k]).toStdString(), timeless(quillmarsh(searches[k]).out).toStdString()) << searches[k].join(' ').toStdString();
        ASSERT_TRUE(QFile::rename(indexFile + ".aside", indexFile));
    }

    // A catalog of another drive holding copies of three photos (by name and
    // size), as its export gives it, imported.
    void importOtherDrive()
    {
        QString items = R"({"deleted":false,"ext":"","in_archive":false,"is_dir":true,"kind":"folder","name":"Backup",)"
                        R"("path":"Backup","size":0,"snap_count":0,"volume_id":"5A0C3E21-7D1B-4C3B-9B7E-0D5F2A6C9E11",)"
                        R"("first_seen":1.0,"last_seen":1.0})";
        for (int k : {1, 2, 5})
            items += QString(R"(,{"deleted":false,"ext":"jpg","in_archive":false,"is_dir":false,"kind":"image",)"
                             R"("name":"harbour %1.jpg","path":"Backup/harbour %1.jpg","size":%2,"snap_count":0,)"
                             R"("volume_id":"5A0C3E21-7D1B-4C3B-9B7E-0D5F2A6C9E11","first_seen":1.0,"last_seen":1.0,)"
                             R"("modified":1.0})")
                         .arg(k)
                         .arg(100 + k);
        const QString json =
            R"({"format":"quillmarsh-export","version":1,"devices":[{"capacity":1000000,"case_number":"",)"
            R"("disc_id":"","filesystem":"exfat","id":"0B7C2F5E-3A14-4E8D-A6B2-91C0D4E7F365",)"
            R"("identity_keys":["weak:backup|1000000|exfat"],"kind":"externalDrive","label":"Backup drive",)"
            R"("location":"","model":"","notes":"","serial":"","server_share":"","tags":[],"used_space":1000,)"
            R"("vendor":"","volumes":[{"capacity":1000000,"free":999000,"fs_type":"exfat",)"
            R"("id":"5A0C3E21-7D1B-4C3B-9B7E-0D5F2A6C9E11","identity_keys":["weak:backup|1000000|exfat"],)"
            R"("name":"Backup","volume_uuid":""}],"items":[)"
            + items + "]}]}";
        QFile f(home.file("other.json"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(json.toUtf8());
        f.close();
        const CommandResult r = quillmarsh({"import", home.file("other.json")});
        ASSERT_EQ(r.code, 0) << r.err.toStdString() << r.out.toStdString();
    }
    // A copy taken away behind the catalog's writer (no new stamp): the
    // photo of this drive still shows as a duplicate when the answer came
    // from the index, not when it came from SQL.
    void hideCopyOfHarbour5(int grow)
    {
        SQLiteConnection raw(catalog + "/catalog.sqlite");
        raw.exec(QString("UPDATE items SET size=size+%1 WHERE name='harbour 5.jpg' AND path='Backup/harbour 5.jpg'")
                     .arg(grow));
    }
    bool answersCopiesFromTheIndex()
    {
        hideCopyOfHarbour5(1000);
        const QString out = quillmarsh({"search", "duplicate:yes"}).out;
        hideCopyOfHarbour5(-1000);
        return out.contains("harbour 5.jpg\tComputer");
    }

    TempDir home;
    TempDir tree;
    QString catalog = home.path() + "/.local/share/Quillmarsh";
    QString indexFile = catalog + "/catalog.search-index";
    QString changesFile = catalog + "/catalog.search-index.changes";
    QByteArray base;
};

// A rescan that changed some files, added one and lost another: before the
// index file itself is rewritten, the next search answers from the index
// with the new state; a second rescan extends the same changes file, and
// once the renewer has run the index file alone is current.
TEST_F(SearchIndexChangesTest, TheSearchRightAfterARescanAnswersFromTheIndexAsSQLWould)
{
    // The renewer that folds the changes into the index file in the
    // background waits while the test holds its lock.
    std::optional<HeldRenewerLock> held(std::in_place, catalog);
    hideWalrus();
    file("Photos/Lisbon/harbour 3.jpg", QByteArray(5000, 'z'));
    file("Letters/report 4 final.pdf", QByteArray(3, 'z'));
    file("Photos/Lisbon/lighthouse.jpg", QByteArray(300, 'x'));
    ASSERT_TRUE(QFile::remove(tree.file("Photos/Lisbon/harbour 9.jpg")));
    scan();
    EXPECT_TRUE(searchIndexIsCurrent(catalog));
    EXPECT_EQ(AcceleratorIndexFile::stampOf(indexFile), base);
    EXPECT_TRUE(answersFromTheIndex());
    EXPECT_TRUE(quillmarsh({"search", "lighthouse"}).out.startsWith("lighthouse.jpg\t"));
    EXPECT_TRUE(quillmarsh({"search", "harbour"}).out.endsWith("Total: 99\n"));
    expectSameAsSQL();

    hideWalrus();
    file("Photos/Lisbon/lighthouse.jpg", QByteArray(30, 'x'));
    ASSERT_TRUE(QFile::remove(tree.file("Letters/report 5 final.pdf")));
    scan();
    EXPECT_TRUE(searchIndexIsCurrent(catalog));
    EXPECT_EQ(AcceleratorIndexFile::stampOf(indexFile), base);
    EXPECT_TRUE(answersFromTheIndex());
    EXPECT_TRUE(quillmarsh({"search", "report"}).out.endsWith("Total: 49\n"));
    expectSameAsSQL();

    held.reset();
    ASSERT_TRUE(waitForSearchIndex(catalog));
    EXPECT_EQ(AcceleratorIndexFile::stampOf(indexFile), catalogStamp(catalog));
    expectSameAsSQL();
}

// A rescan that took a copy away, and added an item that is another's
// copy: the copy filters right after it answer from the index with SQL's
// lines, the copy flags of the changed items and of their copies on the
// other drive worked out again; so does a second rescan.
TEST_F(SearchIndexChangesTest, CopiesRightAfterARescanAreAnsweredFromTheIndexAsSQLWould)
{
    importOtherDrive();
    ASSERT_TRUE(waitForSearchIndex(catalog));
    const QByteArray renewed = AcceleratorIndexFile::stampOf(indexFile);
    EXPECT_TRUE(answersCopiesFromTheIndex());
    EXPECT_TRUE(quillmarsh({"search", "duplicate:yes"}).out.endsWith("Total: 6\n"));

    std::optional<HeldRenewerLock> held(std::in_place, catalog);
    file("Photos/Lisbon/harbour 1.jpg", QByteArray(5000, 'z'));
    file("Letters/harbour 2.jpg", QByteArray(102, 'x'));
    file("Photos/Lisbon/harbour 40.jpg", QByteArray(140, 'x')); // touched alone
    scan();
    EXPECT_TRUE(searchIndexIsCurrent(catalog));
    EXPECT_EQ(AcceleratorIndexFile::stampOf(indexFile), renewed);
    EXPECT_TRUE(answersCopiesFromTheIndex());
    // harbour 1 on both drives lost its copy; harbour 2 has two on this one.
    EXPECT_TRUE(quillmarsh({"search", "duplicate:yes"}).out.endsWith("Total: 5\n"));
    expectSameAsSQL();

    ASSERT_TRUE(QFile::remove(tree.file("Photos/Lisbon/harbour 2.jpg")));
    ASSERT_TRUE(QFile::remove(tree.file("Letters/harbour 2.jpg")));
    file("Photos/Lisbon/harbour 1.jpg", QByteArray(101, 'x'));
    scan();
    EXPECT_TRUE(searchIndexIsCurrent(catalog));
    EXPECT_TRUE(answersCopiesFromTheIndex());
    expectSameAsSQL();

}

// The pages of `path` this process has mapped (in kB): resident, and
// written (copied out of the file into memory of its own).
struct MappedPages {
    int64_t residentKB = 0;
    int64_t copiedKB = 0;
};
MappedPages mappedPagesOf(const QString& path)
{
    MappedPages out;
    QFile smaps("/proc/self/smaps");
    if (!smaps.open(QIODevice::ReadOnly))
        return out;
    const QByteArray wanted = QFile::encodeName(QFileInfo(path).canonicalFilePath());
    bool inside = false;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() >= 5 && f[0].contains('-') && !f[0].endsWith(':'))
            inside = f.size() >= 6 && f[5] == wanted;
        else if (inside && f.size() >= 2 && f[0] == "Rss:")
            out.residentKB += f[1].toLongLong();
        else if (inside && f.size() >= 2 && f[0] == "Private_Dirty:")
            out.copiedKB += f[1].toLongLong();
    }
    return out;
}

// A rescan that only re-dated files all over a larger catalog: the index
// file a search loads is mapped only where it is read, the new dates and
// sizes of the changes file stay beside the file's pages instead of
// copying each page they fall on, and the filters on them answer from the
// index with SQL's lines.
TEST_F(SearchIndexChangesTest, ARescanThatReDatedFilesCopiesNoPageOfTheIndexFile)
{
    ASSERT_TRUE(QDir(tree.path()).mkpath("Letters/bulk"));
    constexpr int kBulk = 8000;
    for (int k = 0; k < kBulk; ++k)
        file(QString("Letters/bulk/letter %1.txt").arg(k), QByteArray(k % 97, 'l'));
    scan();
    ASSERT_TRUE(waitForSearchIndex(catalog));
    const int64_t fileKB = QFileInfo(indexFile).size() / 1024;
    {
        std::optional<AcceleratorIndexFile::Loaded> loaded = AcceleratorIndexFile::load(indexFile);
        ASSERT_TRUE(loaded);
        const MappedPages pages = mappedPagesOf(indexFile);
        EXPECT_LT(pages.residentKB * 2, fileKB) << pages.residentKB << " of " << fileKB << " kB";
    }

    const HeldRenewerLock held(catalog);
    // Every eighth letter a day older, its size unchanged; one grows.
    for (int k = 0; k < kBulk; k += 8) {
        QFile f(tree.file(QString("Letters/bulk/letter %1.txt").arg(k)));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTimeUtc().addDays(-1 - k % 3), QFileDevice::FileModificationTime));
    }
    file("Letters/bulk/letter 9.txt", QByteArray(5000, 'l'));
    scan();
    ASSERT_TRUE(searchIndexIsCurrent(catalog));
    ASSERT_TRUE(QFileInfo::exists(changesFile));
    {
        std::unique_ptr<AcceleratorIndex> index = loadSearchIndexAt(catalog + "/catalog.sqlite", catalogStamp(catalog));
        ASSERT_TRUE(index);
        const MappedPages pages = mappedPagesOf(indexFile);
        // The dates alone fill kBulk * 8 bytes: 16 pages.
        EXPECT_LE(pages.copiedKB, 8) << pages.copiedKB << " kB copied";
    }
    hideWalrus();
    EXPECT_TRUE(answersFromTheIndex());
    const QString yesterday = QDateTime::currentDateTimeUtc().addDays(-1).toString("yyyy-MM-dd");
    expectSameAsSQL({
        {"search", "letter modified:<" + yesterday, "--limit", "7"}, {"search", "ext:txt modified:>" + yesterday, "--limit", "5"},
        {"search", "letter size:>100", "--json"}, {"search", "modified:" + yesterday.left(7), "--limit", "3"},
    });
    expectSameAsSQL();
}

// The command that writes the changes file killed at any point of its
// run (here once its first rows are in): whatever it left, the next
// search gives SQL's lines, and the next scan brings the file back. A
// catalog changed by a writer that never wrote a changes file (one killed
// after its commit) is answered by SQL, and a damaged changes file is not
// read at all.
TEST_F(SearchIndexChangesTest, AKilledWriterOrADamagedChangesFileLeavesSearchesRight)
{
    file("Photos/Lisbon/harbour 3.jpg", QByteArray(5000, 'z'));
    scan();
    ASSERT_TRUE(waitForSearchIndex(catalog));
    const QByteArray written = catalogStamp(catalog);

    ASSERT_TRUE(QDir(tree.path()).mkpath("Letters/bulk"));
    for (int k = 0; k < 3000; ++k)
        file(QString("Letters/bulk/letter %1.txt").arg(k), "letter");
    std::unique_ptr<QProcess> killed = startQuillmarsh(home.path(), {"scan", tree.path(), "--profile", "quick"}, alone());
    waitUntil([&] { return catalogStamp(catalog) != written; }, 30000);
    ::kill(pid_t(killed->processId()), SIGKILL);
    killed->waitForFinished();
    ASSERT_TRUE(waitUntil([&] { return renewersOf(catalog).isEmpty() && renewerLockIsFree(catalog); }, 30000));
    expectSameAsSQL();

    scan();
    ASSERT_TRUE(waitForSearchIndex(catalog));
    const QString letters = quillmarsh({"search", "ext:txt", "--limit", "1"}).out;
    EXPECT_TRUE(letters.endsWith("Total: 3000 (showing 1)\n")) << letters.toStdString();

    // Written behind the file, as by a writer killed after its commit.
    {
        SQLiteConnection c(catalog + "/catalog.sqlite");
        c.watchSearchTables();
        c.exec("BEGIN");
        c.exec("UPDATE items SET size=size+1 WHERE name='harbour 7.jpg'");
        c.exec("COMMIT");
    }
    EXPECT_FALSE(searchIndexIsCurrent(catalog));
    hideWalrus();
    EXPECT_FALSE(answersFromTheIndex());

    // Damaged: the checksum no longer matches, so the file is not read.
    file("Photos/Lisbon/harbour 3.jpg", QByteArray(50, 'z'));
    scan();
    ASSERT_TRUE(waitForSearchIndex(catalog));
    const HeldRenewerLock held(catalog);
    file("Photos/Lisbon/harbour 4.jpg", QByteArray(60, 'z'));
    scan();
    ASSERT_TRUE(QFileInfo::exists(changesFile));
    ASSERT_TRUE(searchIndexIsCurrent(catalog));
    {
        QFile f(changesFile);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(f.size() - 40);
        f.write("xxxx");
    }
    hideWalrus();
    EXPECT_FALSE(answersFromTheIndex());
    EXPECT_TRUE(quillmarsh({"search", "harbour"}).out.endsWith("Total: 100\n"));
}

} // namespace
} // namespace qm::test
