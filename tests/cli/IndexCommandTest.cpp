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

class IndexCommandTest : public ::testing::Test {
protected:
    CommandResult quillmarsh(const QStringList& args, const QProcessEnvironment& env = {})
    {
        return runQuillmarsh(home.path(), args, env);
    }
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
    if (index.code == 1 && index.err.contains("Meaning search is off"))
        GTEST_SKIP() << "the built-in word table is not installed";
    ASSERT_EQ(index.code, 0) << index.err.toStdString() << index.out.toStdString();
    EXPECT_TRUE(index.out.contains(QRegularExpression(": 5 of 5\n"))) << index.out.toStdString();
    EXPECT_TRUE(index.out.endsWith("5 items handled\n")) << index.out.toStdString();

    const CommandResult search = quillmarsh({"search", "meaning:invoice"});
    ASSERT_EQ(search.code, 0) << search.err.toStdString();
    const QStringList lines = search.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 2) << search.out.toStdString();
    EXPECT_TRUE(lines[0].startsWith("Receipt_2023-03.txt\t")) << search.out.toStdString();
    EXPECT_FALSE(search.out.contains(".jpg") || search.out.contains(".png")) << search.out.toStdString();

    const CommandResult stats = quillmarsh({"index", "--stats"});
    ASSERT_EQ(stats.code, 0) << stats.err.toStdString();
    EXPECT_TRUE(stats.out.contains(": 5 indexed, 5 eligible, ")) << stats.out.toStdString();

    const CommandResult again = quillmarsh({"index"});
    ASSERT_EQ(again.code, 0) << again.err.toStdString();
    EXPECT_TRUE(again.out.endsWith("0 items handled\n")) << again.out.toStdString();

    const CommandResult clear = quillmarsh({"index", "--clear"});
    ASSERT_EQ(clear.code, 0) << clear.err.toStdString();
    EXPECT_TRUE(quillmarsh({"index", "--stats"}).out.contains(": 0 indexed, 5 eligible, ")) << "after --clear";
    EXPECT_TRUE(QDir(home.path() + "/.local/share/Quillmarsh/Vectors").entryList({"*.vec"}).isEmpty());
}

TEST_F(IndexCommandTest, RefusesWithoutBackendAndBadArguments)
{
    QProcessEnvironment noTable;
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
    const CommandResult help = quillmarsh({"index", "--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_TRUE(help.out.startsWith("usage: quillmarsh index")) << help.out.toStdString();
}

TEST_F(IndexCommandTest, AnIndexStoppedForDiskSpaceSaysSoAndFails)
{
    file("Home/Documents/Paperwork/Receipt_2023-03.txt", "Total paid 42.00. Thank you for your purchase.");
    file("Home/Projects/parser/parser.py", "def parse(tokens):\n    return tokens\n");
    const CommandResult scan = quillmarsh({"scan", tree.path(), "--profile", "standard"});
    ASSERT_EQ(scan.code, 0) << scan.err.toStdString() << scan.out.toStdString();

    // A reserve larger than any disk: the guard refuses every batch.
    const CommandResult index = quillmarsh({"-minFreeSpaceMB", "100000000", "index"});
    if (index.code == 1 && index.err.contains("Meaning search is off"))
        GTEST_SKIP() << "the built-in word table is not installed";
    EXPECT_EQ(index.code, 1) << index.out.toStdString();
    EXPECT_TRUE(index.err.contains("Indexing stopped with 2 items left to index. Low disk space: "))
        << index.err.toStdString();
    EXPECT_TRUE(index.err.contains("Free some space to continue.")) << index.err.toStdString();

    const CommandResult finished = quillmarsh({"index"});
    EXPECT_EQ(finished.code, 0) << finished.err.toStdString();
}

} // namespace
} // namespace qm::test
