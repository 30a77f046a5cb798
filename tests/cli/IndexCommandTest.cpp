// The command-line meaning index over files the command-line scan put into
// the catalog, searched by meaning afterwards, in a private home folder.
#include "RunCommand.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace qm::test {
namespace {

// Drives scan, index and search as separate processes over a small folder tree, and checks what
// index stores, reports and refuses. Index works on what the catalog holds, so a test writes its
// files, scans them and only then indexes; a file written later needs another scan first. The
// processes share nothing but the home folder, where the vectors lie as .vec files, so each run
// shows what the one before it left on disk. Tests that need embeddings skip themselves where the
// word table is absent.
class IndexCommandTest : public ::testing::Test {
protected:
    // An environment given here holds for that one run; the next call starts again from the
    // default.
    CommandResult quillmarsh(const QStringList& args, const QProcessEnvironment& env = {})
    {
        return runQuillmarsh(home.path(), args, env);
    }
    // Folders are made first because QFile creates none. The file closes on return, so its bytes
    // are written before the next command starts. A failed ASSERT here leaves this helper only,
    // not the test that called it.
    void file(const QString& rel, const QByteArray& content)
    {
        ASSERT_TRUE(QDir(tree.path()).mkpath(QFileInfo(rel).path()));
        QFile f(tree.file(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    TempDir home;
    TempDir tree;
};

TEST_F(IndexCommandTest, IndexedReceiptIsFoundByMeaning)
{
    // The last three folders are part of an item's text: nested deep enough
    // that the temporary folder's random name is not among them.
    file("Home/Documents/Paperwork/Receipt_2023-03.txt", "Total paid 42.00. Thank you for your purchase.");
    file("Home/Pictures/Holiday/IMG_0001.jpg", QByteArray(3000, 'x'));
    file("Home/Pictures/Holiday/Beach Sunset.png", QByteArray(3000, 'y'));
    file("Home/Projects/parser/main.cpp", "int main() { return 0; }\n");
    file("Home/Projects/parser/parser.py", "def parse(tokens):\n    return tokens\n");
    const CommandResult scan = quillmarsh({"scan", tree.path(), "--profile", "standard"});
    ASSERT_EQ(scan.code, 0) << scan.err.toStdString() << scan.out.toStdString();

    const CommandResult index = quillmarsh({"index"});
    // Exit 1 alone is not enough to skip: any other failure has a different message and must fail
    // at the assertion below.
    if (index.code == 1 && index.err.contains("Meaning search is off"))
        GTEST_SKIP() << "the built-in word table is not installed";
    ASSERT_EQ(index.code, 0) << index.err.toStdString() << index.out.toStdString();
    // Five files were written above, so both the progress line and the closing count must say 5.
    EXPECT_TRUE(index.out.contains(QRegularExpression(": 5 of 5\n"))) << index.out.toStdString();
    EXPECT_TRUE(index.out.endsWith("5 items handled\n")) << index.out.toStdString();

    // The word "invoice" is in neither the receipt's name nor its text, so only closeness of
    // meaning can bring it up.
    const CommandResult search = quillmarsh({"search", "meaning:invoice"});
    ASSERT_EQ(search.code, 0) << search.err.toStdString();
    const QStringList lines = search.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 2) << search.out.toStdString();
    // The first line is the best match; the tab after the name shows that the name ends there.
    EXPECT_TRUE(lines[0].startsWith("Receipt_2023-03.txt\t")) << search.out.toStdString();
    // The whole output is checked, so a picture may not turn up even as a weak match.
    EXPECT_FALSE(search.out.contains(".jpg") || search.out.contains(".png")) << search.out.toStdString();

    const CommandResult stats = quillmarsh({"index", "--stats"});
    ASSERT_EQ(stats.code, 0) << stats.err.toStdString();
    EXPECT_TRUE(stats.out.contains(": 5 indexed, 5 eligible, ")) << stats.out.toStdString();

    // Nothing changed in the catalog since the first run, so the second must find no work.
    const CommandResult again = quillmarsh({"index"});
    ASSERT_EQ(again.code, 0) << again.err.toStdString();
    EXPECT_TRUE(again.out.endsWith("0 items handled\n")) << again.out.toStdString();

    const CommandResult clear = quillmarsh({"index", "--clear"});
    ASSERT_EQ(clear.code, 0) << clear.err.toStdString();
    // Clearing drops the vectors but not the catalog's items: all 5 stay eligible for the next
    // index.
    EXPECT_TRUE(quillmarsh({"index", "--stats"}).out.contains(": 0 indexed, 5 eligible, ")) << "after --clear";
    EXPECT_TRUE(QDir(home.path() + "/.local/share/Quillmarsh/Vectors").entryList({"*.vec"}).isEmpty());
}

// A vector file whose header was damaged is reported, thrown away and made
// again from the catalog; it is not counted as handled while nothing is
// stored.
TEST_F(IndexCommandTest, DamagedVectorFileIsReportedAndMadeAgain)
{
    file("Home/Documents/Paperwork/Receipt_2023-03.txt", "Total paid 42.00. Thank you for your purchase.");
    file("Home/Projects/parser/parser.py", "def parse(tokens):\n    return tokens\n");
    ASSERT_EQ(quillmarsh({"scan", tree.path(), "--profile", "standard"}).code, 0);
    const CommandResult first = quillmarsh({"index"});
    if (first.code == 1 && first.err.contains("Meaning search is off"))
        GTEST_SKIP() << "the built-in word table is not installed";
    ASSERT_EQ(first.code, 0) << first.err.toStdString();

    const QDir vectors(home.path() + "/.local/share/Quillmarsh/Vectors");
    const QStringList files = vectors.entryList({"*.vec"});
    // Exactly one file is required, so that files[0] below is surely the one the index run has
    // just written.
    ASSERT_EQ(files.size(), 1);
    {
        QFile vec(vectors.filePath(files[0]));
        ASSERT_TRUE(vec.open(QIODevice::ReadWrite));
        ASSERT_TRUE(vec.seek(12)); // the dimension
        char byte = 0;
        ASSERT_TRUE(vec.getChar(&byte));
        // Reading the byte moved the position on, so it is set back to overwrite the same byte.
        // Adding one changes it whatever it held, 44 becoming 45 for example. The block closes the
        // file before the next command reads it.
        ASSERT_TRUE(vec.seek(12));
        ASSERT_TRUE(vec.putChar(char(byte + 1)));
    }
    // A third item gives the next run something new to add besides the two whose vectors are in
    // the damaged file.
    file("Home/Documents/Paperwork/Invoice_2023-04.txt", "Invoice for garden work, amount due 120.00.");
    ASSERT_EQ(quillmarsh({"scan", tree.path(), "--profile", "standard"}).code, 0);

    const CommandResult damaged = quillmarsh({"index"});
    // The damage is reported through exit 1 even though the work gets done: the 2 old items and
    // the new one make 3 handled.
    EXPECT_EQ(damaged.code, 1) << damaged.out.toStdString();
    EXPECT_TRUE(damaged.err.contains("the meaning index file was damaged")) << damaged.err.toStdString();
    EXPECT_TRUE(damaged.out.endsWith("3 items handled\n")) << damaged.out.toStdString();
    EXPECT_TRUE(quillmarsh({"index", "--stats"}).out.contains(": 3 indexed, 3 eligible, "));

    const CommandResult search = quillmarsh({"search", "meaning:receipt"});
    EXPECT_TRUE(search.out.contains("Receipt_2023-03.txt\t")) << search.out.toStdString();
    // The damage is reported once; with the file made again, the next run exits 0 and has nothing
    // left to do.
    const CommandResult again = quillmarsh({"index"});
    EXPECT_EQ(again.code, 0) << again.err.toStdString();
    EXPECT_TRUE(again.out.endsWith("0 items handled\n")) << again.out.toStdString();
}

// Asking for passages after a plain index embeds the passages of the items
// that have none, once.
TEST_F(IndexCommandTest, PassagesAfterAPlainIndex)
{
    // Each sentence has 109 characters besides its number, so 40 of them with the numbers 0 to 39
    // make 4,430.
    QByteArray report;
    for (int i = 0; i < 40; ++i)
        report += "The harvest of the northern orchards was measured again in week " + QByteArray::number(i)
                  + ", and the pears kept better than the apples. ";
    file("Home/Documents/Reports/orchard report.txt", report);
    file("Home/Documents/Reports/short note.txt", "Call the orchard keeper on Monday.");
    // The standard profile keeps only about the first 4,000 characters of a text; deep keeps all
    // 4,430 of the report.
    ASSERT_EQ(quillmarsh({"scan", tree.path(), "--profile", "deep"}).code, 0);
    const CommandResult plain = quillmarsh({"index"});
    if (plain.code == 1 && plain.err.contains("Meaning search is off"))
        GTEST_SKIP() << "the built-in word table is not installed";
    ASSERT_EQ(plain.code, 0) << plain.err.toStdString();
    ASSERT_TRUE(plain.out.endsWith("2 items handled\n")) << plain.out.toStdString();

    // Only the report is long enough to have passages.
    const CommandResult passages = quillmarsh({"index", "--passages"});
    EXPECT_EQ(passages.code, 0) << passages.err.toStdString();
    EXPECT_TRUE(passages.out.endsWith("1 item handled\n")) << passages.out.toStdString();
    // The short note still has no passages, but it must not count as waiting for them, or every
    // run would handle it again.
    const CommandResult again = quillmarsh({"index", "--passages"});
    EXPECT_EQ(again.code, 0) << again.err.toStdString();
    EXPECT_TRUE(again.out.endsWith("0 items handled\n")) << again.out.toStdString();
}

// A missing backend is a failure, exit 1, while a bad argument is a usage error, exit 2, with the
// usage text on standard error.
TEST_F(IndexCommandTest, RefusesWithoutBackendAndBadArguments)
{
    QProcessEnvironment noTable;
    // This folder is never created, so the run finds no word table even where one is installed.
    noTable.insert("QUILLMARSH_MODEL_DIR", tree.file("no-models"));
    const CommandResult off = quillmarsh({"index"}, noTable);
    EXPECT_EQ(off.code, 1);
    EXPECT_TRUE(off.err.contains("Meaning search is off: no embedding backend is available.")) << off.err.toStdString();

    struct Case {
        QStringList args;
        QString text;
    } cases[] = {
        {{"index", "--cap-mb", "lots"}, "the cap must be a whole number"},
        {{"index", "--device"}, "--device needs a name"},
        {{"index", "--sort"}, "unknown option \"--sort\""},
        {{"index", "--", "x"}, "unexpected argument \"x\""},
        {{"index", "--clear", "--stats"}, "--clear goes alone"},
    };
    for (const Case& c : cases) {
        const CommandResult r = quillmarsh(c.args);
        EXPECT_EQ(r.code, 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(c.text)) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("usage: quillmarsh index")) << r.err.toStdString();
    }
    // Help that was asked for goes to standard output with exit 0, unlike the usage text of a
    // refusal.
    const CommandResult help = quillmarsh({"index", "--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_TRUE(help.out.startsWith("usage: quillmarsh index")) << help.out.toStdString();
}

// Items refused for lack of space stay waiting, and the message counts them: 2 files scanned, 2
// left to index.
TEST_F(IndexCommandTest, AnIndexStoppedForDiskSpaceSaysSoAndFails)
{
    file("Home/Documents/Paperwork/Receipt_2023-03.txt", "Total paid 42.00. Thank you for your purchase.");
    file("Home/Projects/parser/parser.py", "def parse(tokens):\n    return tokens\n");
    const CommandResult scan = quillmarsh({"scan", tree.path(), "--profile", "standard"});
    ASSERT_EQ(scan.code, 0) << scan.err.toStdString() << scan.out.toStdString();

    // A reserve larger than any disk: the guard refuses every batch.
    const CommandResult index = quillmarsh({"-minFreeSpaceMB", "100000000", "index"});
    // A missing word table also exits 1, so it is told apart by its message before the disk space
    // checks.
    if (index.code == 1 && index.err.contains("Meaning search is off"))
        GTEST_SKIP() << "the built-in word table is not installed";
    EXPECT_EQ(index.code, 1) << index.out.toStdString();
    EXPECT_TRUE(index.err.contains("Indexing stopped with 2 items left to index. Low disk space: "))
        << index.err.toStdString();
    EXPECT_TRUE(index.err.contains("Free some space to continue.")) << index.err.toStdString();

    // The reserve was an argument of the refused run only; without it the same catalog must index
    // normally.
    const CommandResult finished = quillmarsh({"index"});
    EXPECT_EQ(finished.code, 0) << finished.err.toStdString();
}

} // namespace
} // namespace qm::test
