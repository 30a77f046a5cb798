// Every shape of a search's typed plan and who answers it, as the table in
// AcceleratorPlan.h says: the index alone, its candidates filtered by SQL,
// or the SQL itself. Each row is built as a search builds it, read by a
// ready accelerator, and then asked of it: a row the table serves from
// memory must come back as a page without a single candidate filtered,
// one served with a filter must come back filtered, and one left to SQL
// must come back as nothing; a memory page holds the SQL's ids in order.
#include "SearchFixture.h"

#include "Defaults.h"
#include "QueryParser.h"
#include "SearchAccelerator.h"
#include "SearchQueryBuilder.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

using namespace qm::test;

class AcceleratorShapesTest : public ::testing::Test, public SearchFixture {
protected:
    TempDir settingsDir;
    Defaults defaults{settingsDir.path() + QStringLiteral("/settings.conf")};
    std::shared_ptr<SearchAccelerator> accel;

    void SetUp() override
    {
        QList<ItemRecord> records;
        for (const char* path : {"Root/holiday.txt", "Root/holiday beach.jpg", "Root/Holiday Report.pdf",
                                 "Root/beach/summer holiday.jpg", "Root/photo 2024.jpg", "Root/IMG_2019_1.jpg",
                                 "Root/hold.txt", "Root/report.txt"})
            records << fileRecord(QString::fromLatin1(path), 3000);
        records << fileRecord(QStringLiteral("Root/holiday copy.txt"), 3000, kOtherDevice)
                << folderRecord(QStringLiteral("Root/holidays"));
        insert(records);
        accel = std::make_shared<SearchAccelerator>(*store, &defaults);
        accel->startBuilding();
        ASSERT_TRUE(accel->waitForBuild(20'000));
        ASSERT_TRUE(accel->isReady()) << accel->status().error.toStdString();
    }

    ~AcceleratorShapesTest() override { accel.reset(); }
};

struct Shape {
    const char* text;
    ServedBy by;
    ResultSort sort = ResultSort::relevance;
    bool ascending = true;
    // A filter bar of kind, size and excluded device; a folder scope.
    bool filterBar = false;
    bool folderScope = false;
    bool fuzzy = false;
    // The devices known under their labels ("Computer", "Other"): a word
    // starting a word of one also finds that device's items.
    bool labels = false;
};

const Shape kShapes[] = {
    // Words, prefixes and their ORs: relevance, name bonus, name order.
    {"holiday", ServedBy::memory},
    {"hol*", ServedBy::memory},
    {"holiday beach", ServedBy::memory},
    {"holiday OR beach", ServedBy::memory},
    {"holiday", ServedBy::memory, ResultSort::name, false},
    {"holliday", ServedBy::memory, ResultSort::relevance, true, false, false, true},
    // ... with held conditions, and with others left to SQL.
    {"holiday ext:txt size:>1kb modified:>2020-01-01", ServedBy::memory},
    {"holiday duplicate:yes", ServedBy::memory},
    {"holiday singlecopy:yes kind:text", ServedBy::memory},
    {"holiday removed:no folder:no", ServedBy::memory},
    {"holiday", ServedBy::memory, ResultSort::relevance, true, true},
    {"holiday", ServedBy::filter, ResultSort::relevance, true, false, true},
    {"holiday *eac*", ServedBy::filter},
    {"holiday -ext:jpg", ServedBy::filter},
    {"holiday width:>10", ServedBy::filter},
    // Phrases of several words: held conditions only.
    {"\"holiday beach\"", ServedBy::memory},
    {"\"holiday beach\" ext:jpg", ServedBy::memory},
    {"\"holiday beach\" OR photo", ServedBy::memory},
    {"\"holiday beach\" -ext:txt", ServedBy::sql},
    // Full-text shapes the index does not answer.
    {"-holiday", ServedBy::sql},
    {"holiday -beach", ServedBy::sql},
    {"name:holiday", ServedBy::sql},
    {"holiday", ServedBy::sql, ResultSort::size},
    {"holiday", ServedBy::sql, ResultSort::modified},
    // Name patterns: contained literals and globs, by name.
    {"*olid*", ServedBy::memory},
    {"hol?day*", ServedBy::memory},
    {"*olid* ext:txt", ServedBy::memory},
    {"*olid*", ServedBy::memory, ResultSort::relevance, true, true},
    {"*olid*", ServedBy::filter, ResultSort::relevance, true, false, true},
    {"*olid*", ServedBy::sql, ResultSort::path},
    // Regular expressions over names: caseless, held conditions only.
    {"re:^hol", ServedBy::memory},
    {"re:^hol ext:txt", ServedBy::memory},
    {"re:^hol", ServedBy::sql, ResultSort::relevance, true, false, true},
    {"re:(?-i)^hol", ServedBy::sql},
    {"re:\\p{Lu}", ServedBy::sql},
    {"re:/hol", ServedBy::sql},
    // No match: the empty query and filters alone.
    {"", ServedBy::memory},
    {"", ServedBy::memory, ResultSort::name, false},
    {"kind:image size:>1kb", ServedBy::memory},
    {"singlecopy:no", ServedBy::memory},
    {"", ServedBy::memory, ResultSort::relevance, true, true},
    {"", ServedBy::sql, ResultSort::relevance, true, false, true},
    {"kind:image", ServedBy::sql, ResultSort::kind},
    {"folder:yes", ServedBy::sql},
    {"removed:yes", ServedBy::sql},
    {"width:>10", ServedBy::sql},
    {"size:>1kb -ext:jpg", ServedBy::sql},
    // Words that also name devices: alone, after other words or phrases,
    // with held conditions; with others the whole search is SQL's.
    {"comp", ServedBy::memory, ResultSort::relevance, true, false, false, false, true},
    {"o c", ServedBy::memory, ResultSort::relevance, true, false, false, false, true},
    {"c holiday", ServedBy::memory, ResultSort::name, false, false, false, false, true},
    {"holiday o", ServedBy::memory, ResultSort::relevance, true, false, false, false, true},
    {"holiday o c", ServedBy::memory, ResultSort::relevance, true, false, false, false, true},
    {"holiday o", ServedBy::memory, ResultSort::name, false, false, false, false, true},
    {"holiday o ext:txt", ServedBy::memory, ResultSort::relevance, true, true, false, false, true},
    {"holliday o", ServedBy::memory, ResultSort::relevance, true, false, false, true, true},
    {"\"holiday beach\" o", ServedBy::memory, ResultSort::relevance, true, false, false, false, true},
    {"holiday o", ServedBy::sql, ResultSort::relevance, true, false, true, false, true},
    {"holiday o width:>10", ServedBy::sql, ResultSort::relevance, true, false, false, false, true},
    {"holiday o", ServedBy::sql, ResultSort::size, true, false, false, false, true},
};

std::string describe(const Shape& s)
{
    return std::string("'") + s.text + "' sort " + std::to_string(int(s.sort)) + (s.ascending ? " asc" : " desc")
        + (s.filterBar ? " +filter bar" : "") + (s.folderScope ? " +folder scope" : "") + (s.fuzzy ? " +typos" : "")
        + (s.labels ? " +device labels" : "");
}

BuiltQuery builtOf(const Shape& s)
{
    SearchRequest r = request(QString::fromUtf8(s.text));
    if (s.filterBar) {
        r.filters.kinds = {ItemKind::text, ItemKind::image};
        r.filters.minSize = 20;
        r.filters.excludedDeviceIDs = {kOtherDevice};
    }
    std::optional<QString> extra;
    QList<SQLValue> extraParams;
    if (s.folderScope) {
        const Frag::Part scope = SearchQueryBuilder::folderScope(kDevice, QStringLiteral("Root"));
        extra = scope.sql;
        extraParams = scope.params;
    }
    r.options.fuzzy = s.fuzzy;
    if (s.labels)
        r.context.devices = {DeviceSearchInfo{kDevice, QStringLiteral("Computer"), QStringLiteral("computer"), {}, {}},
                             DeviceSearchInfo{kOtherDevice, QStringLiteral("Other"), QStringLiteral("other"), {}, {}}};
    CompileEnvironment env;
    env.calendar = r.calendar;
    env.now = r.now;
    if (s.fuzzy)
        env.fuzzy.insert(QStringLiteral("holliday"), {QStringLiteral("holiday"), QStringLiteral("holidays")});
    const SearchQuery query = QueryParser::parse(r.text, r.options, r.now, r.calendar);
    return SearchQueryBuilder::build(query, r.filters, r.context, s.sort, s.ascending, env, extra, extraParams);
}

TEST_F(AcceleratorShapesTest, EveryShapeIsAnsweredWhereTheTableSays)
{
    for (const Shape& s : kShapes) {
        SCOPED_TRACE(describe(s));
        const BuiltQuery built = builtOf(s);
        EXPECT_EQ(int(accel->servedBy(built)), int(s.by));
        bool filtered = false;
        const SearchAccelerator::Filter filter = [&](const QList<int64_t>& ids, const QString&,
                                                     const QList<SQLValue>&) {
            filtered = true;
            return QSet<int64_t>(ids.begin(), ids.end());
        };
        const std::optional<SearchAccelerator::Page> page = accel->page(built, 50, 0, filter);
        switch (s.by) {
        case ServedBy::memory: {
            ASSERT_TRUE(page) << "served from memory, yet left to SQL";
            EXPECT_FALSE(filtered);
            const CatalogSearch::Page want = search->runBuilt(built, 50, 0);
            QList<int64_t> ids;
            for (const CatalogRow& row : want.rows)
                ids << row.id;
            EXPECT_EQ(page->ids, ids);
            EXPECT_EQ(page->total, want.total);
            break;
        }
        case ServedBy::filter:
            ASSERT_TRUE(page) << "served from memory with a filter, yet left to SQL";
            EXPECT_TRUE(filtered);
            break;
        case ServedBy::sql: EXPECT_FALSE(page) << "left to SQL, yet answered"; break;
        }
    }
}

} // namespace
} // namespace qm
