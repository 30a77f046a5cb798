// quillmarsh export and import, run as the user runs them: a scanned tree
// leaves one catalog as JSON and CSV and enters another one.
#include "RunCommand.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace qm::test {
namespace {

TEST(InterchangeCommandTest, ExportsAndImportsBetweenCatalogs)
{
    TempDir home, other, tree, out;
    writeFile(tree.file("Photos/one, two.jpg"), QByteArray("x"));
    writeFile(tree.file("notes.txt"), QByteArray("y"));
    const CommandResult scan = runQuillmarsh(home.path(), {"scan", tree.path(), "--profile", "quick"});
    ASSERT_EQ(scan.code, 0) << scan.err.toStdString() << scan.out.toStdString();

    const QString json = out.file("all.json");
    const CommandResult ex = runQuillmarsh(home.path(), {"export", json});
    ASSERT_EQ(ex.code, 0) << ex.err.toStdString();
    EXPECT_TRUE(ex.out.contains("of 1 device to")) << ex.out.toStdString();
    EXPECT_TRUE(ex.out.contains("(json)")) << ex.out.toStdString();

    const QString csv = out.file("all.txt");
    const CommandResult exCsv = runQuillmarsh(home.path(), {"export", csv, "--format", "csv"});
    ASSERT_EQ(exCsv.code, 0) << exCsv.err.toStdString();
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains(",\"one, two.jpg\","));

    const CommandResult im = runQuillmarsh(other.path(), {"import", json});
    ASSERT_EQ(im.code, 0) << im.err.toStdString();
    EXPECT_TRUE(im.out.startsWith("Imported 1 device(s) and ")) << im.out.toStdString();
    const CommandResult again = runQuillmarsh(other.path(), {"import", json, "--json"});
    ASSERT_EQ(again.code, 0) << again.err.toStdString();
    EXPECT_EQ(again.out.trimmed(), "{\"devicesCreated\":0,\"itemsWritten\":0}");
}

TEST(InterchangeCommandTest, UsageErrorsAndFailures)
{
    TempDir home, out;
    struct Case {
        QStringList args;
        int code;
        const char* err;
    };
    const Case cases[] = {
        {{"export"}, 2, "quillmarsh export: no file given"},
        {{"export", "a.json", "--format", "xml"}, 2, "unknown format \"xml\""},
        {{"export", "a.json", "--drive"}, 2, "--drive needs a value"},
        {{"export", out.file("a.json"), "--drive", "Nope"}, 1, "no device \"Nope\""},
        {{"export", out.file("missing/a.json")}, 1, "No such file or directory"},
        {{"import"}, 2, "quillmarsh import: no file given"},
        {{"import", out.file("missing.json")}, 1, "Import failed: Could not read"},
    };
    for (const Case& c : cases) {
        const CommandResult r = runQuillmarsh(home.path(), c.args);
        EXPECT_EQ(r.code, c.code) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.err))) << r.err.toStdString();
    }
}

} // namespace
} // namespace qm::test
