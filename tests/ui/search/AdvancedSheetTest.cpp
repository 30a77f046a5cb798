// The advanced sheet's state: text and tree kept in step without loops, the
// count debounced through the core's scheduler with late answers dropped,
// the count's folder scope, and the three ways out.
#include "SearchViewFixture.h"

#include "AdvancedGroupView.h"
#include "AdvancedQueryText.h"
#include "AdvancedSearchModel.h"
#include "AdvancedSearchSheet.h"
#include "CatalogStore.h"
#include "DBQueue.h"
#include "SavedSearch.h"
#include "SearchRequest.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <future>

using namespace qm;

namespace {

const QString kDevice = QStringLiteral("11111111-2222-3333-4444-555555555555");

class AdvancedSheetTest : public test::SearchViewFixture {
protected:
    // Waits (with a deadline) until the running count has answered.
    static bool waitForCount(AdvancedSearchModel& model)
    {
        QSignalSpy spy(&model, &AdvancedSearchModel::countChanged);
        // A finished count returns at once, since no further signal may come. Otherwise the next
        // change is awaited, and the result is true only if the count has ended by then.
        return model.count().has_value() && !model.counting() ? true : spy.wait(10000) && !model.counting();
    }
    // The count of the text; nothing when no count ran. A count whose answer
    // was in before its follow-up was attached ends within advance().
    std::optional<int64_t> countFor(AdvancedSearchModel& model, const QString& text)
    {
        // The text is set before the spy is attached, so any signal from the change itself is not
        // mistaken for the start of a count.
        model.setText(text);
        QSignalSpy started(&model, &AdvancedSearchModel::countChanged);
        // 250 ms is the full quiet time, so a pending count starts within this call. No signal at
        // all means that no count ran.
        scheduler->advance(250);
        if (started.isEmpty())
            return std::nullopt;
        // A count that is still running ends with one more signal. If it has already ended,
        // waiting would only run into the deadline.
        if (model.counting()) {
            QSignalSpy spy(&model, &AdvancedSearchModel::countChanged);
            EXPECT_TRUE(spy.wait(10000));
        }
        return model.count();
    }
};

// Writes the top level of a tree as text for comparison: a row becomes field/op/value and a nested
// group just "group", without its contents. Two rows read as "kind/isChoice/image size/gt/10MB".
QString describe(const AdvancedGroup& g)
{
    QStringList parts;
    for (const AdvancedNode& n : g.children)
        if (const AdvancedRow* r = n.row())
            parts << AdvancedFields::toRaw(r->field) + QLatin1Char('/') + AdvancedOps::toRaw(r->op) + QLatin1Char('/') + r->value;
        else
            parts << QStringLiteral("group");
    return parts.join(QLatin1Char(' '));
}

} // namespace

TEST_F(AdvancedSheetTest, AnEmptySeedGivesOneBlankRowAndNothingToRun)
{
    AdvancedSearchSheet sheet(app());
    AdvancedSearchModel& m = sheet.model();
    // The blank row has a field and an operator but an empty value, hence nothing after the last
    // slash.
    EXPECT_EQ(describe(m.group()), "anywhere/contains/");
    EXPECT_TRUE(m.convertible());
    EXPECT_TRUE(sheet.note()->isHidden());
    EXPECT_EQ(sheet.countLine()->text(), "Add a rule to see matches");
    EXPECT_FALSE(sheet.saveButton()->isEnabled());
    EXPECT_FALSE(sheet.searchButton()->isEnabled());
    EXPECT_EQ(sheet.saveButton()->text(), "Save as Smart Folder...");
    EXPECT_EQ(sheet.windowTitle(), "Advanced Search");

    // Text made of spaces alone counts as blank, so there is still nothing to search for or to
    // count.
    sheet.queryField()->setText(QStringLiteral("   "));
    m.setText(QStringLiteral("   "));
    EXPECT_TRUE(m.isBlank());
    EXPECT_FALSE(sheet.searchButton()->isEnabled());
    EXPECT_EQ(m.countText(), "Add a rule to see matches");
}

TEST_F(AdvancedSheetTest, TypedTextRebuildsTheTreeAndIsNeverRewritten)
{
    AdvancedSearchModel m(app(), nullptr);
    m.load();
    QSignalSpy rewritten(&m, &AdvancedSearchModel::textRewritten);
    // The double space and the space at the end are deliberate: text generated from the tree
    // differs from this, so a rewrite could not go unnoticed.
    const QString typed = QStringLiteral("kind:image  size:>10MB ");
    // Typing letter by letter passes through unfinished text such as "kind:" and "size:>". The
    // model must keep each of these exactly as typed while the tree follows.
    for (int i = 1; i <= typed.size(); ++i) {
        m.setText(typed.left(i));
        EXPECT_EQ(m.text(), typed.left(i));
        settle();
    }
    EXPECT_EQ(rewritten.count(), 0);
    EXPECT_TRUE(m.convertible());
    EXPECT_EQ(describe(m.group()), "kind/isChoice/image size/gt/10MB");
    // Shows that the generated text really differs, without which the zero rewrites above would
    // prove little.
    EXPECT_NE(AdvancedQueryText::text(m.group()), typed);
}

TEST_F(AdvancedSheetTest, UnexpressibleTextKeepsTheTreeUntilARowIsEdited)
{
    AdvancedSearchModel m(app(), nullptr);
    m.load();
    m.setText(QStringLiteral("name:holiday"));
    settle();
    // A copy of the tree, kept to compare with after the text has moved on to something the rows
    // cannot express.
    const AdvancedGroup before = m.group();
    m.setText(QStringLiteral("dimensions:1920x1080"));
    settle();
    EXPECT_FALSE(m.convertible());
    EXPECT_EQ(m.group(), before);
    EXPECT_EQ(m.text(), "dimensions:1920x1080");

    AdvancedGroup edited = m.group();
    // The first child is the row made from "name:holiday". std::get throws if that child is a
    // group instead.
    std::get<AdvancedRow>(edited.children[0].value).value = QStringLiteral("beach");
    // Editing the tree turns the direction round: the text is generated from the tree, which
    // replaces the dimensions query and makes the two agree again.
    m.setGroup(edited);
    EXPECT_TRUE(m.convertible());
    EXPECT_EQ(m.text(), AdvancedQueryText::text(edited));
    EXPECT_TRUE(m.text().contains("beach"));
}

TEST(AdvancedCountText, Wording)
{
    // The same missing count has two wordings: the second argument says whether the text is blank,
    // in which case no answer is coming.
    EXPECT_EQ(AdvancedSearchModel::countText(std::nullopt, false), "Counting...");
    EXPECT_EQ(AdvancedSearchModel::countText(std::nullopt, true), "Add a rule to see matches");
    EXPECT_EQ(AdvancedSearchModel::countText(0, false), "0 matches");
    EXPECT_EQ(AdvancedSearchModel::countText(1, false), "1 match");
    EXPECT_EQ(AdvancedSearchModel::countText(2, false), "2 matches");
    EXPECT_EQ(AdvancedSearchModel::countText(99999, false), "99,999 matches");
    // 99,999 is the last number shown exactly. From 100,000 on the sentence stays the same, so
    // 100,001 reads like 100,000.
    EXPECT_EQ(AdvancedSearchModel::countText(100000, false), "100,000+ matches");
    EXPECT_EQ(AdvancedSearchModel::countText(100001, false), "100,000+ matches");
}

TEST_F(AdvancedSheetTest, TheCountWaitsForAQuarterSecondOfQuiet)
{
    writeItems(kDevice, {QStringLiteral("a/holiday.jpg"), QStringLiteral("b/holiday2.jpg"), QStringLiteral("c/other.txt")});
    AdvancedSearchModel m(app(), nullptr);
    m.load();
    m.setText(QStringLiteral("holiday"));
    scheduler->advance(200);
    // The change at 200 ms starts the wait anew. At 400 ms only 200 have passed since then, so
    // nothing runs yet; had the first wait gone on, a count would have started at 250.
    m.setText(QStringLiteral("holi"));
    scheduler->advance(200);
    EXPECT_FALSE(m.counting());
    // The wording already says so during the quiet time, before a query is running, because the
    // text is not blank and there is no count yet.
    EXPECT_EQ(m.countText(), "Counting...");
    bool counted = false; // the count may answer within advance()
    const auto watch = QObject::connect(&m, &AdvancedSearchModel::countChanged, [&] { counted = counted || m.counting(); });
    // These 50 ms complete the 250 since the last change.
    scheduler->advance(50);
    // The lambda writes to a local variable that is destroyed before the model, so the connection
    // ends as soon as it has served.
    QObject::disconnect(watch);
    EXPECT_TRUE(counted);
    ASSERT_TRUE(waitForCount(m));
    // "holi" matches the two holiday files and not other.txt.
    EXPECT_EQ(m.count(), 2);
    EXPECT_EQ(m.countText(), "2 matches");
}

TEST_F(AdvancedSheetTest, ACountClearedWhileRunningDropsItsLateAnswer)
{
    writeItems(kDevice, {QStringLiteral("a/holiday.jpg")});
    AdvancedSearchModel m(app(), nullptr);
    m.load();
    // Hold the browse queue so the count cannot answer before the text changes.
    std::promise<void> gate;
    // A shared future can be copied, so the job can hold its own copy while the test keeps the
    // promise that opens the gate.
    std::shared_future<void> open = gate.get_future().share();
    QFuture<void> busy = app().store().browseQ().run([open](SQLiteConnection&) { open.wait(); });
    m.setText(QStringLiteral("holiday"));
    scheduler->advance(250);
    ASSERT_TRUE(m.counting());

    // Both spies start after the count has begun, so they record what clearing the text causes and
    // nothing from the start.
    QSignalSpy dropped(&m, &AdvancedSearchModel::countDropped);
    QSignalSpy changes(&m, &AdvancedSearchModel::countChanged);
    m.setText(QString());
    EXPECT_FALSE(m.counting());
    EXPECT_EQ(m.countText(), "Add a rule to see matches");
    // Clearing may itself announce a change, so the number is taken now. The late answer must not
    // add to it.
    const int changesBefore = changes.count();
    gate.set_value();
    // Waiting for the drop proves that the answer did arrive. Without it, the checks below could
    // pass simply by running too early.
    ASSERT_TRUE(dropped.wait(10000));
    EXPECT_EQ(changes.count(), changesBefore);
    EXPECT_FALSE(m.count().has_value());
    EXPECT_FALSE(m.counting());
    busy.waitForFinished();
}

TEST_F(AdvancedSheetTest, TheCountKeepsToTheFolderScopeLiterallyAndWithCase)
{
    // The names are near misses. "photos" differs in case alone and "Photosets" shares the first
    // letters. "100ab_x" would match "100%_x" if % and _ were taken as SQL LIKE wildcards.
    writeItems(kDevice, {QStringLiteral("Photos/a.txt"), QStringLiteral("Photos/sub/b.txt"), QStringLiteral("photos/c.txt"),
                         QStringLiteral("Photosets/d.txt"), QStringLiteral("100%_x/e.txt"), QStringLiteral("100ab_x/f.txt"),
                         QStringLiteral("top.txt")});
    // The same folder name on a second device must not be counted for the first.
    writeItems(QStringLiteral("99999999-2222-3333-4444-555555555555"), {QStringLiteral("Photos/other.txt")});
    AdvancedSearchModel m(app(), nullptr);
    m.load();
    struct Case {
        const char* path;
        int64_t expected;
    };
    // "Photos" counts a.txt and sub/b.txt, so subfolders are included. An empty path covers the
    // whole device: its seven files, without the one on the other device.
    const Case cases[] = {{"Photos", 2}, {"100%_x", 1}, {"", 7}};
    for (const Case& c : cases) {
        app().setSearchFolderScope(SearchFolderScope{kDevice, QStringLiteral("Disk"), QString::fromLatin1(c.path)});
        // The query is the same in each round, so the text is emptied first to make setting it a
        // real change under the new scope.
        m.setText(QString());
        EXPECT_EQ(countFor(m, QStringLiteral("kind:document")), c.expected) << c.path;
    }
}

TEST_F(AdvancedSheetTest, EditingASmartFolderIgnoresTheFolderScopeAndKeepsItsOnlineFlag)
{
    auto* saved = new SavedSearch(QStringLiteral("Docs"), QStringLiteral("kind:document"));
    saved->setOnlineOnly(true);
    app().container().insert(saved);
    ASSERT_TRUE(app().container().save());
    app().setSearchFolderScope(SearchFolderScope{kDevice, QStringLiteral("Disk"), QStringLiteral("Photos")});

    AdvancedSearchModel m(app(), saved);
    m.load();
    EXPECT_EQ(m.text(), "kind:document");
    // The request is inspected without running it. The scope would travel in extraWhere and its
    // parameters, so both have to be empty even though a folder scope is set.
    const SearchRequest request = m.countRequest(QStringLiteral("kind:document"));
    EXPECT_FALSE(request.extraWhere.has_value());
    EXPECT_TRUE(request.extraParams.isEmpty());
    EXPECT_EQ(request.filters.availability, Availability::onlineOnly);

    // Taken before the save, so that the check at the end can demand exactly one step up.
    const qint64 revision = app().catalogRevision();
    // The spaces stay in the model's text and are trimmed when saved. Saving changes the query
    // alone: name and online flag stay.
    m.setText(QStringLiteral("  kind:pdf "));
    m.saveEdits();
    EXPECT_EQ(saved->query(), "kind:pdf");
    EXPECT_EQ(saved->name(), "Docs");
    EXPECT_TRUE(saved->onlineOnly());
    EXPECT_EQ(app().catalogRevision(), revision + 1);
}

TEST_F(AdvancedSheetTest, SavingANewSmartFolderNeedsANameAndSelectsIt)
{
    AdvancedSearchModel m(app(), nullptr);
    m.load();
    QSignalSpy finished(&m, &AdvancedSearchModel::finished);
    m.setText(QStringLiteral(" kind:image "));
    // A name of spaces is refused: the call returns false, stores nothing and does not announce
    // that the sheet is finished.
    EXPECT_FALSE(m.saveNew(QStringLiteral("  ")));
    EXPECT_TRUE(app().container().fetch<SavedSearch>().isEmpty());
    EXPECT_EQ(finished.count(), 0);

    // Name and query are both trimmed, and success also moves the sidebar to the new folder by its
    // id.
    EXPECT_TRUE(m.saveNew(QStringLiteral(" Pictures ")));
    const QList<SavedSearch*> all = app().container().fetch<SavedSearch>();
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0]->name(), "Pictures");
    EXPECT_EQ(all[0]->query(), "kind:image");
    EXPECT_FALSE(all[0]->onlineOnly());
    EXPECT_EQ(app().sidebarSelection(), SidebarItem::savedSearch(all[0]->id()));
    EXPECT_EQ(finished.count(), 1);
}

TEST_F(AdvancedSheetTest, ReturnWithABlankTextRunsAnEmptySearch)
{
    // An earlier search text is set so that the empty result below shows a real replacement.
    app().setSearchText(QStringLiteral("old"));
    AdvancedSearchSheet sheet(app());
    sheet.queryField()->setText(QStringLiteral("  "));
    // Setting the text does not emit returnPressed, so the test emits it. Return still works on
    // blank text, where the search button is disabled.
    emit sheet.queryField()->returnPressed();
    EXPECT_EQ(app().searchText(), "");
    EXPECT_EQ(app().sidebarSelection(), SidebarItem::of(SidebarItem::Kind::search));
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
}

TEST_F(AdvancedSheetTest, TheSeedFillsTheSheetAndTheRowsEditTheText)
{
    // The seed has to be in place before the sheet is made, since the field shows it straight
    // after construction.
    app().setAdvancedSeed(QStringLiteral("name:beach"));
    AdvancedSearchSheet sheet(app());
    EXPECT_EQ(sheet.queryField()->text(), "name:beach");
    settle();
    ASSERT_NE(sheet.rootGroup(), nullptr);
    // Adds a nested group after the row that came from the seed, which makes two children. The new
    // group starts in the "any" mode.
    sheet.rootGroup()->addGroupButton()->click();
    settle();
    EXPECT_EQ(sheet.model().group().children.size(), 2u);
    // group() gives null for a child that is a row, so this has to hold before the mode is read.
    ASSERT_NE(sheet.model().group().children[1].group(), nullptr);
    EXPECT_EQ(sheet.model().group().children[1].group()->mode, GroupMode::any);
    // A blank rule adds nothing to the text.
    EXPECT_EQ(sheet.queryField()->text(), AdvancedQueryText::text(sheet.model().group()));
}
