// quillmarsh export and import, run as the user runs them: a scanned tree
// leaves one catalog as JSON and CSV and enters another one.
#include "RunCommand.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>

namespace qm::test {
namespace {

// Two home folders stand for two catalogs: home is scanned and exported, other only ever receives
// imports, so what it holds can have come only from the JSON file.
TEST(InterchangeCommandTest, ExportsAndImportsBetweenCatalogs)
{
    TempDir home, other, tree, out;
    // The comma in the name is deliberate: in CSV it would split the field in two unless the
    // writer quotes it, which the check on the CSV file's bytes relies on.
    writeFile(tree.file("Photos/one, two.jpg"), QByteArray("x"));
    writeFile(tree.file("notes.txt"), QByteArray("y"));
    const CommandResult scan = runQuillmarsh(home.path(), {"scan", tree.path(), "--profile", "quick"});
    ASSERT_EQ(scan.code, 0) << scan.err.toStdString() << scan.out.toStdString();

    const QString json = out.file("all.json");
    const CommandResult ex = runQuillmarsh(home.path(), {"export", json});
    ASSERT_EQ(ex.code, 0) << ex.err.toStdString();
    EXPECT_TRUE(ex.out.contains("of 1 device to")) << ex.out.toStdString();
    EXPECT_TRUE(ex.out.contains("(json)")) << ex.out.toStdString();

    // The name ends in .txt, so the CSV output has to come from --format and not from the file's
    // extension.
    const QString csv = out.file("all.txt");
    const CommandResult exCsv = runQuillmarsh(home.path(), {"export", csv, "--format", "csv"});
    ASSERT_EQ(exCsv.code, 0) << exCsv.err.toStdString();
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The commas on both sides pin the quoted name as one whole field, neither first nor last in
    // its row.
    EXPECT_TRUE(f.readAll().contains(",\"one, two.jpg\","));

    const CommandResult im = runQuillmarsh(other.path(), {"import", json});
    ASSERT_EQ(im.code, 0) << im.err.toStdString();
    EXPECT_TRUE(im.out.startsWith("Imported 1 device(s) and ")) << im.out.toStdString();
    // The same file goes into the same catalog a second time: everything in it is already there,
    // so both counts must be zero. With --json the answer can be compared whole.
    const CommandResult again = runQuillmarsh(other.path(), {"import", json, "--json"});
    ASSERT_EQ(again.code, 0) << again.err.toStdString();
    EXPECT_EQ(again.out.trimmed(), "{\"devicesCreated\":0,\"itemsWritten\":0}");
}

// Exit code 2 stands for a command line that is refused, 1 for a well-formed command that fails
// while running.
TEST(InterchangeCommandTest, UsageErrorsAndFailures)
{
    TempDir home, out;
    struct Case {
        QStringList args;
        int code;
        const char* err;
    };
    // The home is never scanned, so no device can match "Nope". Each err is only a fragment looked
    // for in the standard error text.
    const Case cases[] = {
        {{"export"}, 2, "quillmarsh export: no file given"},
        {{"export", "a.json", "--format", "xml"}, 2, "unknown format \"xml\""},
        {{"export", "a.json", "--drive"}, 2, "--drive needs a value"},
        {{"export", out.file("a.json"), "--drive", "Nope"}, 1, "no device \"Nope\""},
        {{"export", out.file("missing/a.json")}, 1, "No such file or directory"},
        {{"import"}, 2, "quillmarsh import: no file given"},
        {{"import", out.file("missing.json")}, 1, "Import failed: Could not read"},
        {{"import", out.path()}, 1, "is a folder, not a Quillmarsh JSON export file"},
    };
    for (const Case& c : cases) {
        const CommandResult r = runQuillmarsh(home.path(), c.args);
        EXPECT_EQ(r.code, c.code) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.err))) << r.err.toStdString();
    }
}

// An export edited by hand: its first device's items changed by `edit`.
QString editedExport(const QString& json, const QString& to, const std::function<void(QJsonObject&)>& edit)
{
    QFile in(json);
    // EXPECT and not ASSERT, since a fatal assertion returns without a value and this function
    // returns a QString.
    EXPECT_TRUE(in.open(QIODevice::ReadOnly));
    QJsonObject root = QJsonDocument::fromJson(in.readAll()).object();
    QJsonArray devices = root.value("devices").toArray();
    QJsonObject device = devices.at(0).toObject();
    edit(device);
    // The array and the device are copies, so the edited device has to be put back into the array,
    // and the array into the root, or the edit would be lost.
    devices.replace(0, device);
    root.insert("devices", devices);
    writeFile(to, QJsonDocument(root).toJson());
    return to;
}

TEST(InterchangeCommandTest, TheCountSaidIsTheCountStoredAndItemsMustBeAList)
{
    TempDir home, tree, out;
    writeFile(tree.file("a.txt"), QByteArray("a"));
    writeFile(tree.file("b.txt"), QByteArray("b"));
    ASSERT_EQ(runQuillmarsh(home.path(), {"scan", tree.path(), "--profile", "quick"}).code, 0);
    const QString json = out.file("all.json");
    ASSERT_EQ(runQuillmarsh(home.path(), {"export", json}).code, 0);

    // Filled in by the callback, which editedExport runs before it returns, so the count is ready
    // when the import is checked.
    int stored = 0;
    const QString twice = editedExport(json, out.file("twice.json"), [&](QJsonObject& device) {
        QJsonArray items = device.value("items").toArray();
        stored = int(items.size());
        // The last item is listed twice: with 3 exported items the file holds 4 entries, yet the
        // import must report 3.
        items.append(items.at(items.size() - 1));
        device.insert("items", items);
    });
    TempDir first;
    const CommandResult im = runQuillmarsh(first.path(), {"import", twice, "--json"});
    ASSERT_EQ(im.code, 0) << im.err.toStdString();
    EXPECT_EQ(im.out.trimmed(), QString("{\"devicesCreated\":1,\"itemsWritten\":%1}").arg(stored));
    // The catalog is asked for its own count, so a wrong number in the import's answer cannot
    // confirm itself.
    const CommandResult info = runQuillmarsh(first.path(), {"info"});
    EXPECT_TRUE(info.out.contains(QString("Items: %1\n").arg(stored))) << info.out.toStdString();

    // An object, a number, a string and null. The default QJsonValue is null rather than
    // undefined, so inserting it keeps the "items" key, where an undefined value would remove it.
    const QJsonValue notLists[] = {QJsonObject{{"path", "a.txt"}}, QJsonValue(3), QJsonValue("a.txt"), QJsonValue()};
    // A refused import stores nothing, so each case meets an empty catalog.
    TempDir second;
    for (const QJsonValue& value : notLists) {
        // Each round edits the untouched export again, so the values never pile up.
        const QString odd = editedExport(json, out.file("odd.json"), [&](QJsonObject& device) { device.insert("items", value); });
        const CommandResult r = runQuillmarsh(second.path(), {"import", odd});
        // A JSON document holds an array or an object at its top, so the value is wrapped in an
        // array to be printed.
        EXPECT_EQ(r.code, 1) << QJsonDocument(QJsonArray{value}).toJson().toStdString();
        EXPECT_TRUE(r.err.contains("its \"items\" are not a list")) << r.err.toStdString();
    }
}

} // namespace
} // namespace qm::test
