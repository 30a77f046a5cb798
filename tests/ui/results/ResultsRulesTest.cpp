// The results pane's rules without widgets: idle, status line, header
// controls, sorting defaults, export format, add-all, cell texts, grouping,
// grid geometry, path crumbs, recent searches and the stored view mode.
#include "ResultsRules.h"
#include "ResultsViewMode.h"

#include "TestItems.h"

#include <QFont>
#include <QFontMetrics>

#include <gtest/gtest.h>

namespace qm::test {
namespace {

using namespace ResultsRules;

// A default-constructed spec stands for the all-items search, so the tests below rest on the
// defaults of ResultsPaneSpec: search scope and no preset query.
ResultsPaneSpec allItems() { return {}; }
ResultsPaneSpec recents()
{
    ResultsPaneSpec s;
    s.scope = ResultsScope::recents;
    return s;
}
ResultsPaneSpec tagged()
{
    // The scope stays at its default here. The preset query alone sets this pane apart from all
    // items.
    ResultsPaneSpec s;
    s.presetQuery = QStringLiteral("tag:\"x\"");
    return s;
}

// Idle needs blank text, inactive filters, no folder scope, and a pane that is neither recents nor
// preset. The rows after the first two break one of these conditions at a time, so a failure
// points at the condition that was dropped.
TEST(ResultsRules, IdleOnlyForThePlainAllItemsViewWithNothingToSearch)
{
    SearchFilters active;
    active.includeRemoved = true;
    const SearchFolderScope folder{QStringLiteral("D"), QStringLiteral("Drive"), QStringLiteral("Photos")};
    struct Case {
        const char* what;
        ResultsPaneSpec spec;
        QString text;
        SearchFilters filters;
        std::optional<SearchFolderScope> folder;
        bool idle;
    } cases[] = {
        {"empty field", allItems(), {}, {}, {}, true},
        {"spaces and tabs only", allItems(), QStringLiteral("  \t "), {}, {}, true},
        {"a word", allItems(), QStringLiteral(" a "), {}, {}, false},
        {"an active filter", allItems(), {}, active, {}, false},
        {"a folder scope alone", allItems(), {}, {}, folder, false},
        {"recents never", recents(), {}, {}, {}, false},
        {"a preset query never", tagged(), {}, {}, {}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isIdle(c.spec, c.text, c.filters, c.folder), c.idle) << c.what;
    // The "an active filter" row means something only if includeRemoved by itself makes the
    // filters active. This tells a change in SearchFilters apart from a change in isIdle.
    ASSERT_TRUE(active.isActive());
}

TEST(ResultsRules, EffectiveTextAndFilters)
{
    // The typed text comes back untrimmed; blanks matter to isIdle, not here. Recents drop the
    // text altogether, and a preset query replaces it instead of being joined to it.
    EXPECT_EQ(effectiveText(allItems(), QStringLiteral(" cat ")), QStringLiteral(" cat "));
    EXPECT_EQ(effectiveText(recents(), QStringLiteral("cat")), QString());
    EXPECT_EQ(effectiveText(tagged(), QStringLiteral("cat")), QStringLiteral("tag:\"x\""));
    ResultsPaneSpec online;
    online.presetQuery = QStringLiteral("kind:image");
    // The preset forces onlineOnly although the user's filters say otherwise. The same f through a
    // pane without the preset keeps availability at all.
    online.presetOnlineOnly = true;
    SearchFilters f;
    EXPECT_EQ(effectiveFilters(online, f).availability, Availability::onlineOnly);
    EXPECT_EQ(effectiveFilters(allItems(), f).availability, Availability::all);
}

TEST(ResultsRules, SummaryTexts)
{
    // SummaryInput is filled by position: idle, scope, total, shown, loading, seconds,
    // partial-word matches. Reordering its fields can still compile here and shift the meaning of
    // the rows. Idle wins over the counts, as the first row has five items. A total of 100001
    // reads "100,000+", 0.0123 s reads 12 ms, 0.0002 s is raised to 1 ms, and zero seconds leaves
    // the timing out, as does the recents scope.
    struct Case {
        SummaryInput in;
        const char* expected;
    } cases[] = {
        {{true, ResultsScope::search, 5, 5, false, 0.1, false}, "Search the catalog"},
        {{false, ResultsScope::search, 0, 0, false, 0.1, false}, "No results"},
        {{false, ResultsScope::search, 0, 0, true, 0, false}, "0 items"},
        // The last run's timing is not shown beside the spinner of the next.
        {{false, ResultsScope::search, 0, 0, true, 0.003, false}, "0 items"},
        {{false, ResultsScope::search, 12, 12, true, 0.003, false}, "12 items"},
        {{false, ResultsScope::search, 100001, 250, false, 0.0123, false}, "Showing 250 of 100,000+ items in 12 ms"},
        {{false, ResultsScope::search, 2500, 1000, false, 0, false}, "Showing 1,000 of 2,500 items"},
        {{false, ResultsScope::search, 1, 1, false, 0.0002, false}, "1 item in 1 ms"},
        {{false, ResultsScope::recents, 3, 3, false, 0.5, false}, "3 items"},
        {{false, ResultsScope::search, 7, 7, false, 0.004, true}, "7 items in 4 ms - includes partial-word matches"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(summary(c.in), QString::fromUtf8(c.expected));
}

TEST(ResultsRules, HeaderControlsPerScope)
{
    // Saving needs an all-items pane with text that is not blank, so a tag pane, whose query is
    // preset, offers refine and tools but no save. The last row passes idle as false with blank
    // text to show that headerControls checks the text itself and does not lean on the idle flag.
    struct Case {
        const char* what;
        ResultsPaneSpec spec;
        bool idle;
        QString text;
        bool refine, save, tools;
    } cases[] = {
        {"recents", recents(), false, QStringLiteral("x"), false, false, false},
        {"tag", tagged(), false, QStringLiteral("x"), true, false, true},
        {"idle all items", allItems(), true, QString(), false, false, true},
        {"all items with text", allItems(), false, QStringLiteral("cat"), true, true, true},
        {"all items, blanks only", allItems(), false, QStringLiteral(" \t"), true, false, true},
    };
    for (const Case& c : cases) {
        const auto h = headerControls(c.spec, c.idle, c.text);
        EXPECT_EQ(h.refineSortGroup, c.refine) << c.what;
        EXPECT_EQ(h.saveSearch, c.save) << c.what;
        EXPECT_EQ(h.searchTools, c.tools) << c.what;
    }
}

TEST(ResultsRules, SortChoicesAndTheirDirections)
{
    // The labels are compared as a list, so their order counts as well as their wording.
    QStringList labels;
    for (const auto& c : sortChoices())
        labels << c.label;
    EXPECT_EQ(labels, (QStringList{"Relevance", "Name", "Size", "Date Modified", "Date Added", "Device", "Available First"}));
    EXPECT_FALSE(defaultAscending(ResultSort::modified)) << "Date Modified sorts newest first";
    EXPECT_TRUE(defaultAscending(ResultSort::name)) << "Name sorts A to Z";
    EXPECT_FALSE(defaultAscending(ResultSort::size));
    EXPECT_TRUE(defaultAscending(ResultSort::online));
    // Relevance is no row key, so it gives an empty sort order whatever direction is passed.
    // Modified gives one descriptor that carries the direction through.
    EXPECT_TRUE(defaultSortOrder(DefaultSort::relevance, true).isEmpty());
    EXPECT_EQ(defaultSortOrder(DefaultSort::modified, false), (QList<RowSortDescriptor>{{RowSortKey::modifiedDate, false}}));
}

TEST(ResultsRules, ExportFormatByLowerCasedExtension)
{
    // The last extension of the file name decides, whole and without regard to case. A "json"
    // inside a directory name does not count, nor does an extension that merely begins with it,
    // such as "jsonl".
    EXPECT_TRUE(exportsJson(QStringLiteral("/tmp/report.JSON")));
    EXPECT_TRUE(exportsJson(QStringLiteral("/tmp/report.json")));
    EXPECT_FALSE(exportsJson(QStringLiteral("/tmp/report")));
    EXPECT_FALSE(exportsJson(QStringLiteral("/tmp/report.csv")));
    EXPECT_FALSE(exportsJson(QStringLiteral("/tmp/json.d/report")));
    EXPECT_FALSE(exportsJson(QStringLiteral("/tmp/report.jsonl")));
}

TEST(ResultsRules, AddAllAsksAboveAHundredAndCapsAtFiveThousand)
{
    // The question starts strictly above 100: 100 items are added without asking, 101 are not. The
    // count is the smaller of the total and 5000, so 100001 gives 5000, and the question is then
    // worded with that capped number.
    EXPECT_FALSE(addAllPlan(4).ask);
    EXPECT_EQ(addAllPlan(4).count, 4);
    EXPECT_FALSE(addAllPlan(100).ask);
    EXPECT_TRUE(addAllPlan(101).ask);
    EXPECT_EQ(addAllPlan(101).count, 101);
    EXPECT_EQ(addAllPlan(100001).count, 5000);
    EXPECT_EQ(addAllQuestion(5000), QStringLiteral("Add 5,000 items to the Wanted list?"));
}

TEST(ResultsRules, TableCellTexts)
{
    CatalogRow folder;
    folder.isDir = true;
    // A folder shows a dash even when its row carries a size.
    folder.size = 123456;
    EXPECT_EQ(sizeText(folder), QStringLiteral("-"));
    CatalogRow member;
    member.inArchive = true;
    member.deleted = true;
    member.snapCount = 4;
    EXPECT_EQ(badges(member), (QStringList{"in archive", "removed", "4 snapshots"}));
    // The reset clears the archive and removed flags too; otherwise their captions would hide what
    // a single snapshot does.
    member = {};
    member.snapCount = 1;
    EXPECT_TRUE(badges(member).isEmpty()) << "one snapshot shows no caption";
    // A match in the name is left out of the hint, as the name is already on view. When nothing
    // else matched there is no hint at all, rather than an empty one.
    EXPECT_EQ(matchHint({"name", "folder name", "file contents"}), QStringLiteral("Matched: folder name - file contents"));
    EXPECT_EQ(matchHint({"name"}), std::nullopt);
    EXPECT_EQ(matchHint({}), std::nullopt);
    const QUuid id = QUuid::createUuid();
    // The text is compared as a UUID and not letter by letter, so upper case without braces still
    // finds the device. Text that does not parse matches nothing.
    EXPECT_TRUE(isOnline({id}, id.toString(QUuid::WithoutBraces).toUpper()));
    EXPECT_FALSE(isOnline({id}, QStringLiteral("not-a-uuid")));
    // With no known devices to find "X" in, the label falls back to the last argument.
    EXPECT_EQ(deviceLabel({}, QStringLiteral("X"), QStringLiteral("Unknown")), QStringLiteral("Unknown"));
    // The availability column sorts by the volume's key, since the caption it shows is not itself
    // a sort key.
    EXPECT_EQ(columnInfo(Column::availability).key, RowSortKey::volumeID);
    EXPECT_EQ(columnForKey(RowSortKey::size), Column::size);
}

TEST(ResultsRules, GroupsAreOrderedAsFileManagersOrderNamesOrNewestMonthFirst)
{
    // The title goes into the row's name and byName hands it back as the section title, so the
    // tests choose the sections freely and GroupBy decides just how they are ordered.
    auto row = [](int64_t id, const QString& title, std::optional<QDateTime> modified = {}) {
        CatalogRow r;
        r.id = id;
        r.name = title;
        r.modified = modified;
        return r;
    };
    const auto byName = [](const CatalogRow& r) { return r.name; };
    auto titles = [](const QList<Group>& gs) {
        QStringList out;
        for (const auto& g : gs)
            out << g.header();
        return out;
    };
    EXPECT_EQ(titles(groups({row(1, "PDF"), row(2, "Image"), row(3, "Image"), row(4, "Image")}, GroupBy::kind, byName)),
              (QStringList{"Image (3)", "PDF (1)"}));
    // Digits compare as numbers, so a9 comes before a10, and case is ignored, so B1 follows both;
    // a plain character comparison would give B1, a10, a9.
    EXPECT_EQ(titles(groups({row(1, "a10"), row(2, "a9"), row(3, "B1")}, GroupBy::folder, byName)),
              (QStringList{"a9 (1)", "a10 (1)", "B1 (1)"}));
    // Date sections are ordered by the rows' modified time, newest first, and rows without a date
    // come last. The input is given in the opposite order.
    const QDateTime jan(QDate(2024, 1, 5), QTime(9, 0), Qt::UTC), may(QDate(2023, 5, 2), QTime(9, 0), Qt::UTC);
    EXPECT_EQ(titles(groups({row(1, "No date"), row(2, "May 2023", may), row(3, "January 2024", jan)}, GroupBy::date,
                            byName)),
              (QStringList{"January 2024 (1)", "May 2023 (1)", "No date (1)"}));
    // Rows 5 and 7 share section x although row 6 lies between them: sections gather all rows of a
    // title, not just neighbouring runs.
    const auto g = groups({row(5, "x"), row(6, "y"), row(7, "x")}, GroupBy::device, byName);
    ASSERT_EQ(g.size(), 2);
    EXPECT_EQ(g[0].rows.size(), 2);
    EXPECT_EQ(g[0].rows[1].id, 7) << "rows keep their visible order inside a section";
}

TEST(ResultsRules, GridGeometry)
{
    // A column may stretch to a quarter more than its minimum: 238 * 1.25 = 297.5 and 140 * 1.25 =
    // 175.
    EXPECT_DOUBLE_EQ(gridColumnMin(238), 238);
    EXPECT_DOUBLE_EQ(gridColumnMax(238), 297.5);
    EXPECT_DOUBLE_EQ(gridColumnMax(140), 175);
    for (double width : {300.0, 600.0, 777.0, 1200.0, 1500.0}) {
        const double column = gridColumnWidth(width, 238);
        EXPECT_GE(column, 238);
        EXPECT_LE(column, 297.5);
        const int n = gridColumns(width, 238);
        // The columns at minimum width, the gaps between them and a margin on both sides must fit
        // the pane. The max covers a pane narrower than one column, where a single column still
        // remains.
        EXPECT_LE(n * 238 + (n - 1) * gridSpacing + 2 * gridSpacing, std::max(width, 238.0 + 2 * gridSpacing));
    }
    // By the sum above, eight columns take 800 plus nine spacings, while a ninth would need 900
    // plus ten. The result therefore depends on gridSpacing as well as on the width.
    EXPECT_EQ(gridColumns(1000, 100), 8);
    // The tile is 0.78 of the side wide and 0.64 high, and the symbol is 0.38 of the tile's
    // height: 64 * 0.38 = 24.32.
    const auto small = cellGeometry(100);
    EXPECT_DOUBLE_EQ(small.tileWidth, 78);
    EXPECT_DOUBLE_EQ(small.tileHeight, 64);
    EXPECT_NEAR(small.symbolPoints, 24.32, 1e-9);
    const auto large = cellGeometry(190 * 1.7);
    EXPECT_NEAR(large.tileWidth, 251.94, 1e-9);
    EXPECT_NEAR(large.tileHeight, 206.72, 1e-9);
    // The gallery enlarges the chosen side by 1.7, so 140 becomes 238, the column minimum used
    // above; the grid takes the side as it is.
    EXPECT_DOUBLE_EQ(ResultsViewModes::cellSide(ResultsViewMode::gallery, 140), 238);
    EXPECT_DOUBLE_EQ(ResultsViewModes::cellSide(ResultsViewMode::grid, 140), 140);
}

TEST(ResultsRules, LoadMorePathCrumbsRecentsAndCellText)
{
    EXPECT_TRUE(showsLoadMore(1000, 2500));
    EXPECT_FALSE(showsLoadMore(2500, 2500));
    // Doubled and trailing slashes yield no empty crumbs. Equal names at different depths both
    // stay, as the next check shows.
    EXPECT_EQ(pathComponents(QStringLiteral("Photos//2021/IMG_0001.JPG/")),
              (QStringList{"Photos", "2021", "IMG_0001.JPG"}));
    EXPECT_EQ(pathComponents(QStringLiteral("a/a")), (QStringList{"a", "a"}));
    QStringList history;
    for (int i = 0; i < 30; ++i)
        history << QStringLiteral("q%1").arg(i);
    // The buttons are the first 12 entries in the history's own order.
    EXPECT_EQ(recentButtons(history), history.mid(0, 12));
    CatalogRow r;
    r.name = QStringLiteral("a.txt");
    EXPECT_EQ(cellAccessibleText(r, false, QStringLiteral("Disk")), QStringLiteral("a.txt, offline, Disk"));
    // An empty device label keeps its separator, so the text ends in a comma and a space.
    EXPECT_EQ(cellAccessibleText(r, true, QString()), QStringLiteral("a.txt, available now, "));
}

TEST(ResultsRules, ViewModeRawValuesAreExact)
{
    EXPECT_EQ(ResultsViewModes::fromRaw(QStringLiteral("gallery")), ResultsViewMode::gallery);
    // Raw values are matched with their case, and an unknown or empty value gives nothing instead
    // of a default, leaving the fallback to the caller.
    EXPECT_EQ(ResultsViewModes::fromRaw(QStringLiteral("Grid")), std::nullopt);
    EXPECT_EQ(ResultsViewModes::fromRaw(QString()), std::nullopt);
    QStringList labels;
    for (auto m : ResultsViewModes::allCases())
        labels << ResultsViewModes::label(m);
    EXPECT_EQ(labels, (QStringList{"List", "Icons", "Gallery"}));
}

// Columns share the table's width: the ideal widths when they fit, every
// column giving up a like share above its minimum when not, the minimums
// when even those do not fit; together they never exceed what there is.
TEST(ResultsRules, ColumnsShareTheTablesWidth)
{
    // Pairs of minimum and ideal width. The minimums add up to 620 and the ideals to 1000, which
    // leaves 380 to give up; the cases below are chosen around these sums.
    const QList<std::pair<int, int>> six{{180, 280}, {70, 100}, {60, 80}, {90, 130}, {100, 150}, {120, 260}};
    struct Case {
        int available;
        QList<int> widths;
    };
    const Case cases[] = {
        {1200, {280, 100, 80, 130, 150, 260}},
        {1000, {280, 100, 80, 130, 150, 260}},
        {620, {180, 70, 60, 90, 100, 120}},
        {400, {180, 70, 60, 90, 100, 120}},
        // 380 too many, of 380 above the minimums: each gives up all of it but a point of rounding
        {621, {181, 70, 60, 90, 100, 120}},
        // 190 of 380: each half of what it has above its minimum
        {810, {230, 85, 70, 110, 125, 190}},
    };
    for (const Case& c : cases) {
        const QList<int> widths = fitWidths(six, c.available);
        EXPECT_EQ(widths, c.widths) << c.available;
        int sum = 0;
        for (int w : widths)
            sum += w;
        // The sum is exact just between the two totals. At 1200 the columns stay at 1000 and leave
        // the rest free, and at 400 they stay at their minimums, 620 together. In between,
        // rounding must not lose or add a point.
        if (c.available >= 620 && c.available <= 1000)
            EXPECT_EQ(sum, c.available) << c.available;
    }
    EXPECT_TRUE(fitWidths({}, 300).isEmpty());
}

// The widths of a stored column layout the user gave: all of them in a
// record that says so; in an older record, which kept every shown column's
// width, those other than the column's ideal width.
TEST(ResultsRules, TheUsersWidthsInAStoredLayout)
{
    using Widths = QHash<QString, int>;
    // A stored column is its id, an optional width and whether it is hidden. In the older records
    // a kind width of 150 differs from the ideal 100 and counts as the user's, while 280 for name
    // does not. With userWidths set, kind keeps its 100 although that is the ideal, and columns
    // without a width are skipped.
    struct Case {
        const char* name;
        QList<ColumnLayout::Column> columns;
        bool userWidths;
        Widths expected;
    };
    const Case cases[] = {
        {"older, every width the table's own",
         {{"name", 280, false}, {"kind", 100, false}, {"path", 0, true}, {"availability", 260, false}},
         false,
         {}},
        {"older, one column sized",
         {{"name", 280, false}, {"kind", 150, false}, {"size", 80, false}, {"path", 0, true}},
         false,
         {{"kind", 150}}},
        {"older, a column no longer known", {{"colour", 90, false}, {"size", 61, false}}, false, {{"size", 61}}},
        {"the user's, one at its ideal width",
         {{"name", std::nullopt, false}, {"kind", 100, false}, {"device", 180, false}, {"path", std::nullopt, true}},
         true,
         {{"kind", 100}, {"device", 180}}},
        {"none at all", {}, true, {}},
    };
    for (const Case& c : cases) {
        ColumnLayout layout;
        layout.columns = c.columns;
        layout.userWidths = c.userWidths;
        EXPECT_EQ(userWidths(layout), c.expected) << c.name;
    }
}

// A grid name wraps between words, and inside a file name's words after
// "_", "-" or "." rather than in the middle of a word; only a word longer
// than a line is cut anywhere, and the second line ends in an ellipsis.
TEST(ResultsRules, GridNamesBreakBetweenTheirWords)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    // A pixel size keeps the text's measure independent of the screen's resolution.
    font.setPixelSize(12);
    const QFontMetrics metrics(font);
    // The line width is measured in the same font, so the cases hold their shape if another font
    // is substituted. It ends inside "panorama" on purpose: a break by width alone would split
    // that word, where the rule goes back to the underscore.
    const int width = metrics.horizontalAdvance("summer_holiday_pano");
    EXPECT_EQ(gridNameLines("beach.jpg", font, width), QStringList{"beach.jpg"});
    EXPECT_EQ(gridNameLines("summer_holiday_panorama.jpg", font, width),
              (QStringList{"summer_holiday_", "panorama.jpg"}));
    // Two lines of whole words: the first ends at a separator or a space.
    for (const QString name : {"2023-06-15-wedding-ceremony.mov", "Holiday pictures from Alps.jpg",
                               "IMG_20230615_wedding_party.HEIC", "report.final.draft.version.docx"}) {
        const QStringList lines = gridNameLines(name, font, width);
        // This has to stop the test, because lines[1] is read below.
        ASSERT_EQ(lines.size(), 2) << name.toStdString();
        const QString first = lines[0];
        ASSERT_TRUE(name.startsWith(first)) << name.toStdString();
        const bool atSeparator = first.endsWith('_') || first.endsWith('-') || first.endsWith('.');
        // A separator stays at the end of the first line, but a space at the break belongs to
        // neither line, so it is looked for in the name just after the first line.
        const bool atSpace = name.mid(first.size(), 1) == " ";
        EXPECT_TRUE(atSeparator || atSpace) << name.toStdString() << ": " << first.toStdString();
        // The second line is the whole remainder, which shows that nothing was lost and that no
        // ellipsis was added to a name that fits.
        EXPECT_EQ(name.mid(first.size()).trimmed(), lines[1]) << name.toStdString();
        for (const QString& line : lines)
            EXPECT_LE(metrics.horizontalAdvance(line), width) << line.toStdString();
    }
    // Three lines' worth: the second is cut with an ellipsis, within the width.
    const QStringList cut = gridNameLines("summer_holiday_panorama_with_the_whole_family.jpg", font, width);
    ASSERT_EQ(cut.size(), 2);
    EXPECT_EQ(cut[0], "summer_holiday_");
    EXPECT_TRUE(cut[1].endsWith(QChar(0x2026))) << cut[1].toStdString();
    // The ellipsis counts towards the width, so room for it must be made before the text is cut.
    EXPECT_LE(metrics.horizontalAdvance(cut[1]), width);
    // One word wider than a line: cut where the line ends.
    const QStringList word = gridNameLines("Supercalifragilisticexpialidocious", font, width);
    ASSERT_EQ(word.size(), 2);
    // Joining the lines gives back the word, so the cut adds no hyphen and drops no letter.
    EXPECT_EQ(word.join(QString()), "Supercalifragilisticexpialidocious");
}

} // namespace
} // namespace qm::test
