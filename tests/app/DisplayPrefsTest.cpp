// The display settings: what stored values load as, what every write leaves
// in the store, the column record, reset, and the rules that turn a row into
// what the views show.
#include "ByteCountFormat.h"
#include "Defaults.h"
#include "DisplayPrefs.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QSignalSpy>

namespace qm::test {
namespace {

// Every test has its own settings file. Settings objects made by prefs() all work on that one
// store, so a test can plant raw values, build a new object and see how they load.
class DisplayPrefsTest : public ::testing::Test {
protected:
    std::unique_ptr<DisplayPrefs> prefs() { return std::make_unique<DisplayPrefs>(defaults); }
    // Reads the stored array itself and keeps its order, so tests can check that the list is
    // written sorted, which the in-memory set cannot show. A missing key and an empty array both
    // give an empty list; where the difference matters, tests ask contains().
    QStringList storedHidden() const
    {
        const auto doc = defaults.json(DisplayPrefs::hiddenColumnsKey);
        QStringList out;
        if (doc)
            for (const QJsonValue& v : doc->array())
                out << v.toString();
        return out;
    }

    // Must stay declared before the settings: members are initialised in this order, and the
    // settings file's path comes from the directory.
    TempDir dir;
    Defaults defaults{dir.file("settings.conf")};
};

TEST_F(DisplayPrefsTest, StoredValuesLoadByTheirRules)
{
    // Text that names no known choice loads as the setting's fallback, and matching is
    // case-sensitive: "Relative" gives absolute, "relative" is accepted. For booleans "false" is
    // read as such, while "maybe" leaves thumbnails on and "7" leaves binary units off.
    struct Case {
        const char* key;
        QVariant stored;
        std::function<QString(const DisplayPrefs&)> read;
        QString expected;
    } cases[] = {
        {"display.viewMode", "tiles", [](const DisplayPrefs& p) { return toRaw(p.viewMode()); }, "list"},
        {"display.viewMode", "gallery", [](const DisplayPrefs& p) { return toRaw(p.viewMode()); }, "gallery"},
        {"display.iconSize", "huge", [](const DisplayPrefs& p) { return toRaw(p.iconSize()); }, "medium"},
        {"display.dateStyle", "Relative", [](const DisplayPrefs& p) { return toRaw(p.dateStyle()); }, "absolute"},
        {"display.dateStyle", "relative", [](const DisplayPrefs& p) { return toRaw(p.dateStyle()); }, "relative"},
        {"display.groupBy", "weekday", [](const DisplayPrefs& p) { return toRaw(p.groupBy()); }, "none"},
        {"display.defaultSort", "Size", [](const DisplayPrefs& p) { return toRaw(p.defaultSort()); }, "relevance"},
        {"display.density", "airy", [](const DisplayPrefs& p) { return toRaw(p.density()); }, "regular"},
        {"display.showThumbnails", "maybe", [](const DisplayPrefs& p) { return QString::number(p.showThumbnails()); }, "1"},
        {"display.inspectorDefault", "false", [](const DisplayPrefs& p) { return QString::number(p.inspectorVisibleByDefault()); }, "0"},
        {"display.binaryUnits", "7", [](const DisplayPrefs& p) { return QString::number(p.binaryUnits()); }, "0"},
    };
    for (const Case& c : cases) {
        defaults.set(c.key, c.stored);
        // A new object is built for each case because the stored value has to be in place before
        // loading.
        EXPECT_EQ(c.read(*prefs()), c.expected) << c.key << " = " << c.stored.toString().toStdString();
        // Several cases use the same key, so each one cleans up and the next starts from nothing
        // stored.
        defaults.remove(c.key);
    }
}

TEST_F(DisplayPrefsTest, HiddenColumnsDefaultToThePathAndAnEmptyListShowsAll)
{
    EXPECT_EQ(prefs()->hiddenColumns(), QSet<QString>{"path"});
    defaults.set(DisplayPrefs::hiddenColumnsKey, "not a list");
    EXPECT_EQ(prefs()->hiddenColumns(), QSet<QString>{"path"});
    // A proper JSON array whose elements are not strings counts as unreadable and gives the
    // default. The empty array below is a valid choice and hides nothing.
    defaults.setJson(DisplayPrefs::hiddenColumnsKey, QJsonDocument(QJsonArray{1, 2}));
    EXPECT_EQ(prefs()->hiddenColumns(), QSet<QString>{"path"});
    defaults.setJson(DisplayPrefs::hiddenColumnsKey, QJsonDocument(QJsonArray()));
    EXPECT_TRUE(prefs()->hiddenColumns().isEmpty());
    // Creating the settings writes nothing.
    defaults.remove(DisplayPrefs::hiddenColumnsKey);
    prefs();
    EXPECT_FALSE(defaults.contains(DisplayPrefs::hiddenColumnsKey));
}

TEST_F(DisplayPrefsTest, SetColumnNeverHidesTheNameAndAlwaysWritesOtherwise)
{
    auto p = prefs();
    QSignalSpy revisions(p.get(), &DisplayPrefs::revisionChanged);
    p->setColumn("name", false);
    // Refusing to hide the name leaves no trace: no signal and nothing stored.
    EXPECT_EQ(revisions.count(), 0);
    EXPECT_FALSE(defaults.contains(DisplayPrefs::hiddenColumnsKey));
    p->setColumn("kind", true); // not hidden: still written
    EXPECT_EQ(revisions.count(), 1);
    // The first write also stores the default: "path" appears here although no call has hidden it.
    EXPECT_EQ(storedHidden(), QStringList{"path"});
    p->setColumn("size", false);
    p->setColumn("device", false);
    EXPECT_EQ(storedHidden(), (QStringList{"device", "path", "size"})); // sorted
    p->setColumn("path", true);
    EXPECT_EQ(p->hiddenColumns(), (QSet<QString>{"device", "size"}));
    // Counts the four accepted calls (kind, size, device, path). The refused one for the name is
    // not among them, and the call that changed nothing is.
    EXPECT_EQ(p->revision(), 4);
}

TEST_F(DisplayPrefsTest, ViewModeCarriesIntoTheResultsAndBrowserKeys)
{
    // One setting drives two views that do not offer the same modes. The column view exists only
    // in the browser, so the results fall back to the table; icons and gallery exist only in the
    // results, so the browser falls back to the outline.
    struct Case {
        DefaultViewMode mode;
        const char* results;
        const char* browser;
    } cases[] = {{DefaultViewMode::list, "table", "outline"},
                 {DefaultViewMode::columns, "table", "columns"},
                 {DefaultViewMode::icons, "grid", "outline"},
                 {DefaultViewMode::gallery, "gallery", "outline"}};
    auto p = prefs();
    for (const Case& c : cases) {
        p->setViewMode(c.mode);
        EXPECT_EQ(defaults.string("display.viewMode"), toRaw(c.mode));
        EXPECT_EQ(defaults.string("resultsViewMode"), QString(c.results));
        EXPECT_EQ(defaults.string("browserMode"), QString(c.browser));
    }
}

TEST_F(DisplayPrefsTest, ResetLeavesEveryDefaultWrittenAndNoColumnRecord)
{
    // Planted before the settings object is made, so that it loads values other than the defaults
    // and reset has something to undo.
    defaults.set("display.viewMode", "icons");
    defaults.set("display.binaryUnits", true);
    defaults.set("display.someOldKey", "x");
    defaults.set("unrelated", "kept");
    auto p = prefs();
    // Merely loading the settings already sets the global byte switch, without any setter being
    // called.
    EXPECT_TRUE(ByteCountFormat::useBinary());
    // Stores a column record first, so that its absence after the reset proves something.
    p->columnsChanged(p->loadColumns({"path", "kind"}));
    ASSERT_TRUE(defaults.contains(DisplayPrefs::columnCustomizationKey));
    p->reset();
    EXPECT_EQ(defaults.string("display.viewMode"), QString("list"));
    EXPECT_EQ(defaults.string("resultsViewMode"), QString("table"));
    EXPECT_EQ(defaults.string("browserMode"), QString("outline"));
    EXPECT_EQ(storedHidden(), QStringList{"path"});
    EXPECT_FALSE(defaults.contains(DisplayPrefs::columnCustomizationKey));
    // Reset also clears display keys that no setting uses any more, while keys outside that prefix
    // are left alone.
    EXPECT_FALSE(defaults.contains("display.someOldKey"));
    EXPECT_EQ(defaults.string("unrelated"), QString("kept"));
    EXPECT_FALSE(ByteCountFormat::useBinary());
    int displayKeys = 0;
    for (const QString& k : defaults.keys())
        displayKeys += k.startsWith("display.");
    // Counts only keys starting with "display.", so the results and browser modes are not
    // included. A display setting added to what reset writes changes this number.
    EXPECT_EQ(displayKeys, 15);
}

// Order and widths come from the stored record, but which columns are hidden comes from the set
// passed to loadColumns, whatever the record's own flags say.
TEST_F(DisplayPrefsTest, TheColumnRecordKeepsOrderAndWidthsWhileHiddenFollowsTheSet)
{
    auto p = prefs();
    ColumnLayout moved;
    moved.columns = {{"size", 90, false}, {"name", 300, true}, {"kind", 120, false}};
    p->columnsChanged(moved);
    // A hidden name column in the record is never honoured, and no column
    // hidden in it: the set empties.
    EXPECT_TRUE(p->hiddenColumns().isEmpty());
    // The set overrules the record: kind was stored as shown and loads hidden, name was stored as
    // hidden and loads shown. Path is not in the record at all and still loads hidden.
    const ColumnLayout loaded = p->loadColumns({"kind", "path"});
    // The checks below index the first three columns, so a shorter list has to stop the test here.
    ASSERT_GE(loaded.columns.size(), 3);
    EXPECT_EQ(loaded.columns[0], (ColumnLayout::Column{"size", 90, false}));
    EXPECT_EQ(loaded.columns[1], (ColumnLayout::Column{"name", 300, false}));
    EXPECT_EQ(loaded.columns[2], (ColumnLayout::Column{"kind", 120, true}));
    EXPECT_TRUE(loaded.isHidden("path"));
    EXPECT_FALSE(loaded.isHidden("availability"));
    // A record of the user's widths says so, and reads back the same; one
    // without the mark (as stored before) reads as it did.
    ColumnLayout users = loaded;
    users.userWidths = true;
    // A column without a width must survive the round trip too, and come back as unset, not as
    // some number.
    users.columns[0].width.reset();
    p->columnsChanged(users);
    EXPECT_EQ(p->loadColumns({"kind", "path"}), users);
    // Looks at the raw text, since the loaded layout alone would not show under which name the
    // mark is stored.
    EXPECT_TRUE(defaults.jsonData(DisplayPrefs::columnCustomizationKey)->contains("\"userWidths\":true"));
    defaults.setJsonData(DisplayPrefs::columnCustomizationKey, R"({"columns":[{"id":"size","width":90,"hidden":false}]})");
    const ColumnLayout older = p->loadColumns({"path"});
    EXPECT_FALSE(older.userWidths);
    EXPECT_EQ(older.columns.first(), (ColumnLayout::Column{"size", 90, false}));
    // Data that is no record is the default layout; it stays stored untouched.
    defaults.setJsonData(DisplayPrefs::columnCustomizationKey, "{\"columns\": 3}");
    // The text is valid JSON, but columns is a number instead of a list. Loading falls back to the
    // default order, which starts with kind, and must not overwrite what is stored.
    const ColumnLayout fallback = p->loadColumns({"path"});
    EXPECT_EQ(fallback.columns.first().id, QString("kind"));
    EXPECT_EQ(defaults.jsonData(DisplayPrefs::columnCustomizationKey), QByteArray("{\"columns\": 3}"));
}

TEST_F(DisplayPrefsTest, BinaryUnitsKeepsTheByteSwitchEqual)
{
    auto p = prefs();
    EXPECT_FALSE(ByteCountFormat::useBinary());
    p->setBinaryUnits(true);
    EXPECT_TRUE(ByteCountFormat::useBinary());
    // 1,048,576 bytes are exactly 1 MB in binary units and round to 1 MB in decimal ones, so this
    // size alone cannot tell the modes apart. The 1,500,000 below can: it is 1.5 MB in decimal and
    // about 1.43 in binary.
    EXPECT_EQ(p->byteCount(1'048'576), QString("1 MB"));
    p->setBinaryUnits(false);
    EXPECT_EQ(p->byteCount(1'048'576), QString("1 MB"));
    EXPECT_EQ(p->byteCount(1'500'000), QString("1.5 MB"));
    EXPECT_EQ(defaults.boolean("display.binaryUnits"), false);
}

// Splits the path into name and parent: "Music/a.mp3" gives "a.mp3" in "Music", and a path without
// a slash has an empty parent. The extension is not derived from the name, so a test can make the
// two disagree.
CatalogRow row(const QString& path, bool isDir = false, const QString& ext = {})
{
    CatalogRow r;
    r.path = path;
    r.name = path.section('/', -1);
    r.parent = path.contains('/') ? path.section('/', 0, -2) : QString();
    r.isDir = isDir;
    r.ext = ext;
    return r;
}

TEST_F(DisplayPrefsTest, NamesPathsAndHiddenItems)
{
    auto p = prefs();
    p->setShowExtensions(false);
    // Only a file's last extension is dropped, so "archive.tar.gz" keeps ".tar". A folder keeps
    // its whole name, and "notes" stays as it is because it does not end in its recorded
    // extension.
    struct Case {
        CatalogRow row;
        const char* name;
    } cases[] = {
        {row("photo.jpeg", false, "jpeg"), "photo"},
        {row("archive.tar.gz", false, "gz"), "archive.tar"},
        {row("Project.app", true, "app"), "Project.app"},
        {row("notes", false, "txt"), "notes"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(p->name(c.row), QString(c.name)) << c.row.name.toStdString();
    // Extensions are still switched off here, yet the full path is shown with its ".mp3": this
    // setting takes precedence.
    p->setFullPathInName(true);
    EXPECT_EQ(p->name(row("Music/a.mp3", false, "mp3")), QString("Music/a.mp3"));

    // A leading dot in any part of the path hides the row, so "Music/.cache/a.mp3" goes because of
    // its folder. Dots inside a name, as in "a.b.mp3", do not count.
    const QList<CatalogRow> rows = {row(".DS_Store"), row("Music/.cache/a.mp3"), row(".config/x"), row("Music/a.b.mp3")};
    const QList<CatalogRow> shown = p->visible(rows);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].path, QString("Music/a.b.mp3"));
    p->setShowHidden(true);
    EXPECT_EQ(p->visible(rows).size(), 4);
}

TEST_F(DisplayPrefsTest, DatesGroupsAndSorting)
{
    // The month names, the 12-hour clock and the narrow space before PM in the expected texts
    // depend on the locale.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    auto p = prefs();
    // The current time is passed in, so the relative texts do not depend on when the test runs.
    const QDateTime now(QDate(2024, 3, 10), QTime(12, 0), Qt::UTC);
    EXPECT_EQ(p->date(std::nullopt, now), QString("-"));
    EXPECT_EQ(p->date(QDateTime(QDate(2024, 3, 1), QTime(14, 5), Qt::UTC), now), QString("Mar 1, 2024, 2:05\u202fPM"));
    p->setDateStyle(DateStyle::relative);
    // Only the largest fitting unit is named, and the remainder is dropped: 400 days ago reads as
    // "1 year ago".
    struct Case {
        QDateTime date;
        const char* text;
    } relative[] = {
        {now.addDays(-2), "2 days ago"}, {now.addSecs(-3600), "1 hour ago"}, {now.addSecs(7200), "in 2 hours"},
        {now, "now"},                    {now.addDays(-400), "1 year ago"},
    };
    for (const Case& c : relative)
        EXPECT_EQ(p->date(c.date, now), QString(c.text));

    CatalogRow top = row("a.txt");
    EXPECT_EQ(p->groupTitle(top, "Disk"), QString());
    p->setGroupBy(GroupBy::folder);
    EXPECT_EQ(p->groupTitle(top, "Disk"), QString("(top level)"));
    p->setGroupBy(GroupBy::device);
    EXPECT_EQ(p->groupTitle(top, ""), QString("Unknown device"));
    p->setGroupBy(GroupBy::date);
    EXPECT_EQ(p->groupTitle(top, ""), QString("No date"));
    // Set only now, because the check just above needs a row without a date. Grouping is by month,
    // so March 1 falls under "March 2024".
    top.modified = QDateTime(QDate(2024, 3, 1), QTime(0, 0), Qt::UTC);
    EXPECT_EQ(p->groupTitle(top, ""), QString("March 2024"));

    // Sorting by relevance yields no comparator at all, which leaves the rows in the order they
    // came in.
    EXPECT_TRUE(p->sortOrder().isEmpty());
    p->setDefaultSort(DefaultSort::modified);
    p->setSortAscending(false);
    // Descending by date gives new (May), a.txt (March), then undated. A row without a date
    // belongs at the end even though the direction is reversed.
    QList<CatalogRow> rows = {row("undated"), top, row("new")};
    rows[2].modified = QDateTime(QDate(2024, 5, 1), QTime(0, 0), Qt::UTC);
    const auto order = p->sortOrder();
    ASSERT_EQ(order.size(), 1);
    std::stable_sort(rows.begin(), rows.end(), order.front());
    EXPECT_EQ(rows.last().name, QString("undated"));
    EXPECT_EQ(rows.first().name, QString("new"));
}

} // namespace
} // namespace qm::test
