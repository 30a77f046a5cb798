// The search field's text: its plain-English reading, the history, the
// completion lists, the edits of the results' menus, and collecting every
// row of a search page by page from a real catalog.
#include "AppCoreFixture.h"
#include "FutureWait.h"

#include "CatalogStore.h"
#include "QueryParser.h"
#include "SearchFieldResults.h"
#include "QueryToken.h"
#include "TestItems.h"

#include <QSignalSpy>
#include <QTimer>

namespace qm {
namespace {

// Builds a row from its path alone, split at the last slash: "Work/plan.txt" gets the parent
// "Work" and the name "plan.txt". Without a slash the index is -1, so the parent is empty and the
// name is the whole path. The row has no id of its own set here.
CatalogRow rowAt(const QString& device, const QString& path, bool isDir)
{
    CatalogRow r;
    r.deviceID = device;
    r.path = path;
    const qsizetype slash = path.lastIndexOf(u'/');
    r.parent = slash < 0 ? QString() : path.left(slash);
    r.name = path.mid(slash + 1);
    r.isDir = isDir;
    return r;
}

class SearchTextTest : public test::AppCoreFixture {
protected:
    // Runs one of the edits that take no arguments, given as a member pointer, on a known text and
    // returns what the field then holds.
    QString fieldAfter(const QString& text, void (AppState::*edit)())
    {
        app().setSearchText(text);
        (app().*edit)();
        return app().searchText();
    }
};

TEST_F(SearchTextTest, InterpretingPublishesTheReadingOnlyWhenTheRulesApply)
{
    // Stale values are put in first, so the empty results below show that a blank text clears an
    // earlier reading and does not merely fail to set one.
    app().setSearchReading({QStringLiteral("stale")});
    app().setSearchInterpretedQuery(QStringLiteral("stale"));
    EXPECT_EQ(app().interpretSearchText(QStringLiteral("   ")), QString());
    EXPECT_TRUE(app().searchReading().isEmpty());
    EXPECT_EQ(app().searchInterpretedQuery(), QString());

    // The text is trimmed before it is read. The returned query is what gets searched, while the
    // reading lists the recognised parts in words a person can check: "last week" is shown as
    // "last 7 days".
    EXPECT_EQ(app().interpretSearchText(QStringLiteral("  photos from last week\n")),
              QStringLiteral("kind:image modified:last-7-days"));
    EXPECT_EQ(app().searchReading(), (QStringList{QStringLiteral("photos"), QStringLiteral("last 7 days")}));
    EXPECT_EQ(app().searchInterpretedQuery(), QStringLiteral("kind:image modified:last-7-days"));

    // A text already in the search syntax comes back trimmed and otherwise unchanged, and the
    // reading published for the photos just before must go.
    EXPECT_EQ(app().interpretSearchText(QStringLiteral(" name:beach ")), QStringLiteral("name:beach"));
    EXPECT_TRUE(app().searchReading().isEmpty());
    EXPECT_EQ(app().searchInterpretedQuery(), QString());
}

TEST_F(SearchTextTest, AnUnrecognisedReadingIdenticalToTheTextIsNoReading)
{
    struct Case {
        const char* text;
        NLInterpretation returned;
        const char* searched;
        bool published;
    };
    // The flag at the end of each interpretation says whether a rule was recognised. The first row
    // has no rule and a query equal to the trimmed text, so nothing is published. A difference in
    // letter case is enough to publish the second, and the flag alone publishes the third,
    // although its query equals the text.
    const std::vector<Case> cases = {
        {" same ", {QStringLiteral("same"), {QStringLiteral("words")}, false}, "same", false},
        {"same", {QStringLiteral("Same"), {QStringLiteral("words")}, false}, "Same", true},
        {"same", {QStringLiteral("same"), {QStringLiteral("rule")}, true}, "same", true},
    };
    for (const Case& c : cases) {
        // The interpreter is handed over in the options when the app is made, so each row needs
        // its own app and folder. The folder is declared first and therefore outlives the app that
        // uses it.
        test::TempDir other;
        AppState::Options o = options();
        o.directory = other.path();
        // Ignores its arguments and returns the row's answer. It holds the row by reference, which
        // is sound because the app that keeps it ends with the same turn of the loop.
        o.neighbours.interpretText = [&](const QString&, const QList<NLDeviceHint>&, double, const CalendarSettings&) {
            return std::optional<NLInterpretation>(c.returned);
        };
        AppState app(o);
        app.setSearchReading({QStringLiteral("stale")});
        EXPECT_EQ(app.interpretSearchText(QString::fromUtf8(c.text)), QString::fromUtf8(c.searched)) << c.text;
        EXPECT_EQ(app.searchReading(), c.published ? c.returned.reading : QStringList()) << c.text;
        EXPECT_EQ(app.searchInterpretedQuery(), c.published ? c.returned.query : QString()) << c.text;
    }
}

TEST_F(SearchTextTest, TheHistoryKeepsThirtyDistinctTextsNewestFirstAndIsStored)
{
    // Fewer than two characters after trimming are not recorded. "é" is two bytes in UTF-8 but a
    // single character, so counting bytes would wrongly let it in.
    for (const char* ignored : {"a", " a ", "\n", "é"})
        app().recordSearch(QString::fromUtf8(ignored));
    EXPECT_TRUE(app().searchHistory().isEmpty());
    // Two characters as people see them, though one is two code points.
    app().recordSearch(QStringLiteral("e\u0301x"));
    app().recordSearch(QStringLiteral(" ab "));
    EXPECT_EQ(app().searchHistory(), (QStringList{QStringLiteral("ab"), QStringLiteral("e\u0301x")}));

    for (int i = 0; i < 29; ++i)
        app().recordSearch(QStringLiteral("text %1").arg(i));
    ASSERT_EQ(app().searchHistory().size(), 30);
    EXPECT_EQ(app().searchHistory().last(), QStringLiteral("ab")); // the oldest went
    EXPECT_EQ(app().searchHistory().first(), QStringLiteral("text 28"));

    // Texts that differ only in letter case are one entry: the new spelling replaces "text 3" and
    // moves to the front. The size stays 30 and no other text is pushed out. The count below
    // compares exact case, so it finds no trace of the old spelling.
    app().recordSearch(QStringLiteral("TEXT 3"));
    EXPECT_EQ(app().searchHistory().size(), 30);
    EXPECT_EQ(app().searchHistory().first(), QStringLiteral("TEXT 3"));
    EXPECT_EQ(app().searchHistory().count(QStringLiteral("text 3")), 0);
    EXPECT_EQ(defaults.stringList(QStringLiteral("searchHistory")), app().searchHistory());

    // A new start reads it back.
    state.reset();
    EXPECT_EQ(app().searchHistory().first(), QStringLiteral("TEXT 3"));
}

TEST_F(SearchTextTest, SuggestionsListSortedUniqueVolumesAndLocationsAndTheFixedExtensions)
{
    // The devices are made out of alphabetical order, so a list left in the order of creation
    // would fail the checks below.
    auto [b, b1] = catalogued(QStringLiteral("Beta"), {QStringLiteral("uuid:B")});
    auto [a, a1] = catalogued(QStringLiteral("Alpha"), {QStringLiteral("uuid:A")});
    auto [c, c1] = catalogued(QStringLiteral("Gamma"), {QStringLiteral("uuid:C")});
    a->setLocation(QStringLiteral("Shelf 2"));
    b->setLocation(QStringLiteral("Desk"));
    c->setLocation(QStringLiteral("Shelf 2"));
    // A second volume named "Alpha", on another device, gives the volume names a duplicate to
    // drop, as the two devices at "Shelf 2" do for the locations.
    auto* extra = new VolumeRecord(QStringLiteral("Alpha"));
    app().container().insert(extra);
    extra->setDevice(b);
    ASSERT_TRUE(app().container().save());
    app().setTagList({{QStringLiteral("tax"), 2}, {QStringLiteral("family"), 1}});
    app().recordSearch(QStringLiteral("older"));
    app().recordSearch(QStringLiteral("newer"));

    const SearchSyntax::SuggestionContext s = app().suggestionContext();
    EXPECT_EQ(s.deviceLabels, (QStringList{"Alpha", "Beta", "Gamma"}));
    // The tags keep the order of the tag list and are not sorted by name, or "family" would come
    // first.
    EXPECT_EQ(s.tags, (QStringList{"tax", "family"}));
    EXPECT_EQ(s.volumeNames, (QStringList{"Alpha", "Beta", "Gamma"}));
    EXPECT_EQ(s.locations, (QStringList{"Desk", "Shelf 2"}));
    EXPECT_EQ(s.recentSearches, (QStringList{"newer", "older"}));
    ASSERT_EQ(s.extensions.size(), 53);
    EXPECT_EQ(s.extensions.first(), QStringLiteral("jpg"));
    EXPECT_EQ(s.extensions.last(), QStringLiteral("go"));
    // As many distinct entries as there are entries, so no extension is listed twice. A change to
    // the list has to be followed in both numbers and, at its ends, in the two checks above.
    EXPECT_EQ(QSet<QString>(s.extensions.begin(), s.extensions.end()).size(), 53);
}

TEST_F(SearchTextTest, RefiningWrapsATextWhoseRootIsAnOr)
{
    struct Case {
        const char* text;
        const char* after;
    };
    // Refining leaves the field ready for another word, hence the space at the end. Words side by
    // side bind closer than OR, so adding "c" to "a OR b" unwrapped would narrow only "b". "a OR b
    // c" still has the OR at its root and is wrapped; "(a OR b) c" does not and stays. A blank
    // text is left exactly as it was.
    const std::vector<Case> cases = {
        {"a OR b", "(a OR b) "}, {"a b", "a b "},         {"-a OR b", "(-a OR b) "},
        {"a OR b c", "(a OR b c) "}, {"(a OR b) c", "(a OR b) c "}, {"\ta b  ", "a b "},
        {"   ", "   "},           {"", ""},
    };
    for (const Case& c : cases) {
        app().setSidebarSelection(SidebarItem::dashboard());
        app().setSearchPresented(false);
        EXPECT_EQ(fieldAfter(QString::fromUtf8(c.text), &AppState::refineSearch), QString::fromUtf8(c.after)) << c.text;
        EXPECT_EQ(app().sidebarSelection(), SidebarItem::of(SidebarItem::Kind::search));
        EXPECT_TRUE(app().searchPresented());
    }
}

TEST_F(SearchTextTest, AppendingAndExcludingAFolderAddATokenAfterTheText)
{
    struct Case {
        const char* text;
        const char* token;
        const char* after;
    };
    // The text is trimmed before the token is added, so "x " gets one space and not two, and a
    // blank text gets none in front of the token. An OR at the root is wrapped here too, so that
    // the token applies to both sides.
    const std::vector<Case> cases = {
        {"a OR b", "-kind:image", "(a OR b) -kind:image"},
        {"x ", "-kind:image", "x -kind:image"},
        {"", "-kind:image", "-kind:image"},
        {" \t", "-kind:image", "-kind:image"},
    };
    for (const Case& c : cases) {
        app().setSearchText(QString::fromUtf8(c.text));
        app().appendToSearch(QString::fromUtf8(c.token));
        EXPECT_EQ(app().searchText(), QString::fromUtf8(c.after)) << c.text;
    }
    // Set after the appends, so the check at the end speaks for the folder exclusions alone: they
    // leave the sidebar where it is.
    app().setSidebarSelection(SidebarItem::dashboard());

    struct Folder {
        CatalogRow row;
        const char* after;
    };
    const QString dev = QStringLiteral("D");
    // A folder row excludes itself, a file row the folder it lies in. The name is quoted when it
    // holds a space or a quote or begins with a minus, and a quote inside it is escaped with a
    // backslash.
    const std::vector<Folder> folders = {
        {rowAt(dev, QStringLiteral("Photos 2020"), true), "x -in:\"Photos 2020\""},
        {rowAt(dev, QStringLiteral("-old"), true), "x -in:\"-old\""},
        {rowAt(dev, QStringLiteral("Work/plan.txt"), false), "x -in:Work"},
        {rowAt(dev, QStringLiteral("a\"b/c"), false), "x -in:\"a\\\"b\""},
        {rowAt(dev, QStringLiteral("top.txt"), false), "x"}, // a file at the top: nothing
    };
    for (const Folder& f : folders) {
        app().setSearchText(QStringLiteral("x"));
        app().excludeFolder(f.row);
        EXPECT_EQ(app().searchText(), QString::fromUtf8(f.after)) << f.row.path.toStdString();
    }
    EXPECT_EQ(app().sidebarSelection(), SidebarItem::dashboard());
}

TEST_F(SearchTextTest, ExcludingADeviceAndSearchingInAFolderLeaveTheTextAlone)
{
    auto [d, r] = catalogued(QStringLiteral("Archive"), {QStringLiteral("uuid:A")});
    app().refreshDeviceCache();
    app().setSearchText(QStringLiteral("plan"));
    // The device starts among the wanted ones. Excluding it must also take it out of there, or the
    // same device would be both asked for and excluded; "other" has to remain.
    app().mutateFilters([&](SearchFilters& f) { f.deviceIDs = {d->idText(), QStringLiteral("other")}; });

    app().excludeDevice(rowAt(d->idText(), QStringLiteral("Work/plan.txt"), false));
    EXPECT_EQ(app().filters().deviceIDs, (std::set<QString>{QStringLiteral("other")}));
    EXPECT_EQ(app().filters().excludedDeviceIDs, (std::set<QString>{d->idText()}));
    EXPECT_TRUE(app().showFilterBar());

    app().searchInFolder(rowAt(d->idText(), QStringLiteral("Work/plan.txt"), false));
    EXPECT_EQ(app().searchFolderScope(), (SearchFolderScope{d->idText(), QStringLiteral("Archive"), QStringLiteral("Work")}));
    // An id that no device has gets the general label "Device", and a file at the top gives an
    // empty folder. The scope before it is replaced, not added to.
    app().searchInFolder(rowAt(QStringLiteral("unknown"), QStringLiteral("top.txt"), false));
    EXPECT_EQ(app().searchFolderScope(), (SearchFolderScope{QStringLiteral("unknown"), QStringLiteral("Device"), QString()}));
    EXPECT_EQ(app().sidebarSelection(), SidebarItem::of(SidebarItem::Kind::search));
    EXPECT_TRUE(app().searchPresented());
    EXPECT_EQ(app().searchText(), QStringLiteral("plan"));
}

TEST_F(SearchTextTest, RemovingATokenCutsItsScalarSpanAndTidiesTheSpaces)
{
    // Parses the text with the app's own options, date and calendar and returns the first token
    // spelled like the word, with the span the parser gave it. If there is none, the test is
    // marked as failed but goes on with an empty token.
    const auto tokenOf = [&](const QString& text, const QString& word) {
        const SearchQuery q = QueryParser::parse(text, app().searchOptions(), app().now(), app().calendar());
        for (const QueryToken& t : q.tokens)
            if (t.text == word)
                return t;
        ADD_FAILURE() << "no token " << word.toStdString();
        return QueryToken{};
    };
    struct Case {
        QString text;
        QString word;
        QString after;
    };
    // In the emoji row "kind:image" starts at scalar 2 but at index 3 of the QString, so a cut by
    // QString index would be one unit off. The spaces around the cut shrink to one and the ends
    // are trimmed, while the tab in "x\ty" is kept.
    const std::vector<Case> cases = {
        {QStringLiteral("a  b  c"), QStringLiteral("b"), QStringLiteral("a c")},
        // One scalar, two UTF-16 units, before the token.
        {QStringLiteral("\U0001F600 kind:image beach"), QStringLiteral("kind:image"), QStringLiteral("\U0001F600 beach")},
        {QStringLiteral(" x\ty  z "), QStringLiteral("z"), QStringLiteral("x\ty")},
    };
    for (const Case& c : cases) {
        app().setSearchText(c.text);
        app().removeSearchToken(tokenOf(c.text, c.word));
        EXPECT_EQ(app().searchText(), c.after) << c.text.toStdString();
    }

    const QString text = QStringLiteral("\U0001F600 ab");
    // The text has four scalars but five UTF-16 units. So {2, 5} reaches past the end, although 5
    // would be in range if units were counted. The other spans start before the text, are empty or
    // run backwards. None of them may change the text.
    for (auto [start, end] : std::vector<std::pair<int, int>>{{-1, 2}, {2, 5}, {3, 3}, {3, 2}}) {
        app().setSearchText(text);
        QueryToken t;
        t.start = start;
        t.end = end;
        app().removeSearchToken(t);
        EXPECT_EQ(app().searchText(), text) << start << ".." << end;
    }
}

// Collecting all rows of a search from a catalog that holds `count` matches.
class AllResultsTest : public test::AppCoreFixture {
protected:
    // Writes `count` files that match "alpha" and one that does not, so a total that counted the
    // whole catalog would be one too high.
    void fill(int count)
    {
        QList<ItemRecord> records;
        for (int i = 0; i < count; ++i)
            records << test::itemRecord(kDevice, kVolume, QStringLiteral("docs/alpha %1.txt").arg(i, 4, 10, QChar(u'0')));
        records << test::itemRecord(kDevice, kVolume, QStringLiteral("docs/other.txt"));
        CatalogStore& store = app().store();
        store.writeBatch(records, {}, {}, store.newScanNo(kDevice), QDateTime::currentDateTimeUtc());
    }
    // Takes the context, calendar and time from the app, so that the request is read as the app
    // itself would read it.
    SearchRequest request(const QString& text)
    {
        SearchRequest r;
        r.text = text;
        r.context = app().searchContext();
        r.calendar = app().calendar();
        r.now = app().now();
        return r;
    }
    static inline const QString kDevice = QStringLiteral("11111111-1111-4111-8111-111111111111");
    static inline const QString kVolume = QStringLiteral("22222222-2222-4222-8222-222222222222");
};

// Records the pages asked for; fails the pages from `failFrom` on. With
// `extraRows`, the first page also brings that many rows of the second, as
// meaning hits merged into a first page do, beyond the page size.
class PagedApp final : public AppState {
public:
    using AppState::AppState;
    // Stands in for the search that collecting all results calls for each page, and so sees every
    // page that is asked for.
    QFuture<SearchOutcome> search(const SearchRequest& request, int limit, int offset) override
    {
        // Recorded before the failure is decided, so a page that fails is listed as well.
        offsets.append(offset);
        EXPECT_EQ(limit, 1000);
        if (failFrom && offset >= *failFrom)
            return QtFuture::makeExceptionalFuture<SearchOutcome>(
                std::make_exception_ptr(std::runtime_error("interrupted")));
        if (offset > 0 || extraRows == 0)
            return AppState::search(request, limit, offset);
        // Waits for the page right here. The added rows start at offset `limit`, where the second
        // page starts too, so the second page will bring them again. Both calls go to the base
        // class and leave no offsets in the record.
        SearchOutcome first = AppState::search(request, limit, offset).result();
        first.rows.append(AppState::search(request, extraRows, limit).result().rows);
        return QtFuture::makeReadyFuture(first);
    }
    QList<int> offsets;
    std::optional<int> failFrom;
    int extraRows = 0;
};

TEST_F(AllResultsTest, PagesOfAThousandUntilThePageTotalOrAFailure)
{
    struct Case {
        int items;
        std::optional<int> failFrom;
        int extraRows;
        int cap;
        QList<int> offsets;
        int rows;
    };
    // An empty catalog still costs one page. A failed second page is no error for the caller: the
    // 1000 rows already fetched are kept. A cap of 1200 needs the second page and cuts it short,
    // while a cap of 1000 is met by the first. With 30 extra rows the next offset is still 1000,
    // not 1030, and 1030 + 500 rows less the 30 repeated ones make 1500.
    const std::vector<Case> cases = {
        {0, std::nullopt, 0, 5000, {0}, 0},
        {1500, std::nullopt, 0, 5000, {0, 1000}, 1500},
        {1500, 1000, 0, 5000, {0, 1000}, 1000},
        {1500, std::nullopt, 0, 1200, {0, 1000}, 1200},
        {1500, std::nullopt, 0, 1000, {0}, 1000},
        // Extra rows of the first page shift nothing and come once.
        {1500, std::nullopt, 30, 5000, {0, 1000}, 1500},
    };
    for (const Case& c : cases) {
        // Declared before the app, so that the catalog's folder is removed only after the app that
        // has it open is gone.
        test::TempDir folder;
        AppState::Options o = options();
        o.directory = folder.path();
        PagedApp paged(o);
        if (c.items > 0) {
            QList<ItemRecord> records;
            for (int i = 0; i < c.items; ++i)
                records << test::itemRecord(kDevice, kVolume, QStringLiteral("docs/alpha %1.txt").arg(i));
            paged.store().writeBatch(records, {}, {}, paged.store().newScanNo(kDevice), QDateTime::currentDateTimeUtc());
        }
        paged.failFrom = c.failFrom;
        paged.extraRows = c.extraRows;
        SearchRequest r;
        r.text = QStringLiteral("alpha");
        r.context = paged.searchContext();
        const QFuture<QList<CatalogRow>> all = paged.allSearchResults(r, c.cap);
        ASSERT_TRUE(test::waitForFuture(all)) << c.items;
        const QList<CatalogRow> rows = all.result();
        EXPECT_EQ(rows.size(), c.rows) << c.items << " cap " << c.cap;
        EXPECT_EQ(paged.offsets, c.offsets) << c.items << " cap " << c.cap;
        // The size alone could hide a row that came twice while another was missing; distinct ids
        // rule that out.
        QSet<int64_t> ids;
        for (const CatalogRow& row : rows)
            ids.insert(row.id);
        EXPECT_EQ(ids.size(), rows.size());
    }
}

TEST_F(AllResultsTest, TheMainThreadGoesOnWhilePagesAreFetched)
{
    // 2500 matches take three pages, at 0, 1000 and 2000, so there is waiting between pages for
    // the timer to show itself in.
    fill(2500);
    int turns = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++turns; });
    // A timer of 0 ms fires whenever the event loop has handled its waiting events. If the pages
    // were fetched by blocking this thread, it would not fire and `turns` would stay 0.
    ticker.start(0);
    const QFuture<QList<CatalogRow>> all = app().allSearchResults(request(QStringLiteral("alpha")), 5000);
    // The call has to return before the rows are there. The event loop has not turned since, so
    // the pages cannot have been collected on this thread in the meantime.
    EXPECT_FALSE(all.isFinished());
    ASSERT_TRUE(test::waitForFuture(all));
    EXPECT_EQ(all.result().size(), 2500);
    EXPECT_GT(turns, 0);
}

TEST_F(AllResultsTest, TheFieldsResultsFollowTheSearchFieldAndSayWhenEachRunHasItsAnswer)
{
    fill(3);
    SearchFieldResults results(app());
    QList<std::pair<QString, int64_t>> finished;
    QObject::connect(&results, &SearchFieldResults::finished,
                     [&](const QString& text, int64_t total) { finished.append({text, total}); });
    // Typing replaces the run that waits for its pause.
    app().setSearchText(QStringLiteral("oth"));
    // "oth" would find docs/other.txt, so a run for it would report an answer of its own and show
    // up in the list checked below.
    app().setSearchText(QStringLiteral("alpha"));
    ASSERT_TRUE(test::turnUntil([&] { return !finished.isEmpty(); }));
    // The condition is never true, so this just keeps the event loop turning for 150 ms, giving a
    // second, unwanted run the time to report itself.
    test::turnUntil([] { return false; }, 150);
    EXPECT_EQ(finished, (QList<std::pair<QString, int64_t>>{{QStringLiteral("alpha"), 3}}));
    EXPECT_EQ(results.model().rows().size(), 3);

    // A new catalog revision runs it again; an empty text only empties the list.
    app().mutateCatalogRevision([](qint64& n) { ++n; });
    ASSERT_TRUE(test::turnUntil([&] { return finished.size() == 2; }));
    app().setSearchText(QStringLiteral("  "));
    test::turnUntil([] { return false; }, 150);
    // Still the two earlier answers: a blank text starts no run, so nobody waiting for `finished`
    // hears of it, though the rows are cleared.
    EXPECT_EQ(finished.size(), 2);
    EXPECT_TRUE(results.model().rows().isEmpty());
}

} // namespace
} // namespace qm
