// The options button follows "equals the defaults" in its symbol, tooltip
// and reset item; highlighted text marks matches with format ranges only.
#include "SearchViewFixture.h"

#include "HighlightedText.h"
#include "QueryParser.h"
#include "SearchOptionsMenu.h"

#include <QAction>
#include <QSignalSpy>

using namespace qm;

namespace {

// The empty subclass gives these tests a suite name of their own while app() still comes from the
// shared fixture.
class OptionsMenuTest : public test::SearchViewFixture {};

} // namespace

TEST_F(OptionsMenuTest, DefaultsShowThePlainButtonAndADisabledReset)
{
    SearchOptionsMenu menu(app());
    EXPECT_EQ(menu.property("symbolName").toString(), "slider.horizontal.3");
    EXPECT_EQ(menu.toolTip(), SearchOptionsMenu::defaultTooltip);
    EXPECT_EQ(menu.text(), "Options");
    // ASSERT ends the test on a missing item, so the next line never calls isEnabled() on a null
    // action.
    ASSERT_NE(menu.action("Reset Search Options"), nullptr);
    EXPECT_FALSE(menu.action("Reset Search Options")->isEnabled());
    EXPECT_TRUE(menu.action("Words Also Match Device Names")->isChecked());
    EXPECT_TRUE(menu.action("Everywhere")->isChecked());
    EXPECT_TRUE(menu.action("Smart (words and prefixes)")->isChecked());
}

TEST_F(OptionsMenuTest, MatchCaseChangesTheButtonAndNamesItselfInTheTooltip)
{
    SearchOptionsMenu menu(app());
    menu.action("Match Case")->trigger();
    EXPECT_TRUE(app().searchOptions().matchCase);
    EXPECT_EQ(menu.property("symbolName").toString(), "slider.horizontal.below.rectangle");
    // The tooltip names the changed option, so the button says what differs as well as that
    // something does.
    EXPECT_EQ(menu.toolTip(), "Search options: match case");
    EXPECT_TRUE(menu.action("Reset Search Options")->isEnabled());
}

TEST_F(OptionsMenuTest, DeviceNamesOffIsADifferenceAndResetTurnsThemBackOn)
{
    SearchOptionsMenu menu(app());
    // The item starts out checked, so a single trigger switches it off.
    menu.action("Words Also Match Device Names")->trigger();
    EXPECT_FALSE(app().searchOptions().includeDeviceText);
    EXPECT_EQ(menu.property("symbolName").toString(), "slider.horizontal.below.rectangle");
    ASSERT_TRUE(menu.action("Reset Search Options")->isEnabled());

    // The spy is attached after the toggle above, so it counts just the signals that the resets
    // cause.
    QSignalSpy changes(&app(), &AppState::searchOptionsChanged);
    menu.action("Reset Search Options")->trigger();
    EXPECT_TRUE(app().searchOptions().includeDeviceText);
    EXPECT_EQ(app().searchOptions(), SearchOptions{});
    EXPECT_EQ(changes.count(), 1);
    EXPECT_TRUE(menu.action("Words Also Match Device Names")->isChecked());

    // Already at the defaults: nothing is assigned, nobody is told.
    menu.action("Reset Search Options")->trigger();
    // The spy's count is cumulative: still 1 means that the second reset sent nothing.
    EXPECT_EQ(changes.count(), 1);
}

TEST_F(OptionsMenuTest, PickersWriteTheModeAndScopeAndChoosingDefaultsAgainIsPlain)
{
    SearchOptionsMenu menu(app());
    menu.action("Exactly")->trigger();
    menu.action("File contents")->trigger();
    EXPECT_EQ(app().searchOptions().mode, TextMatchMode::exact);
    EXPECT_EQ(app().searchOptions().scope, SearchScope::content);
    // Scope items exclude one another: choosing "File contents" has to uncheck "Everywhere", or
    // the menu would show two scopes.
    EXPECT_FALSE(menu.action("Everywhere")->isChecked());
    // Both the scope and the mode have to go back before the button is plain again. The state
    // comes from comparing values, so it does not matter that the user has touched the menu.
    menu.action("Everywhere")->trigger();
    menu.action("Smart (words and prefixes)")->trigger();
    EXPECT_EQ(menu.property("symbolName").toString(), "slider.horizontal.3");
    EXPECT_EQ(menu.toolTip(), SearchOptionsMenu::defaultTooltip);
}

namespace {

// Builds patterns through the real parser, so a case is written as a user would type it. The
// matchCase flag set here has to be the one later given to HighlightedText::formats(); the table
// test passes one field to both.
QList<SearchHighlighter::Pattern> patternsOf(const QString& query, bool matchCase = false)
{
    SearchOptions o;
    o.matchCase = matchCase;
    return SearchHighlighter::patterns(QueryParser::parse(query, o, 0, CalendarSettings::current()));
}

// Reduces the ranges to start and length, which can be compared with a literal list. The format is
// dropped here, so the caller checks it separately.
QList<std::pair<int, int>> spans(const QList<QTextLayout::FormatRange>& ranges)
{
    QList<std::pair<int, int>> out;
    for (const auto& r : ranges)
        out.append({r.start, r.length});
    return out;
}

} // namespace

TEST(HighlightedText, MarksMatchesAsFormatRanges)
{
    struct Case {
        const char* text;
        const char* query;
        bool matchCase;
        QList<std::pair<int, int>> expected;
    };
    // In "holiday.jpg", "holi" covers 0 to 3 and "liday" covers 2 to 6; the union is one range of
    // length 7 from 0. Offsets count QString characters and not UTF-8 bytes, so "Café" has length
    // 4 and "Crème" starts at 5. An empty query or an empty text gives no ranges.
    const Case cases[] = {
        // Overlapping words make one stretch.
        {"holiday.jpg", "holi liday", false, {{0, 7}}},
        // Case and accents match while matchCase is off.
        {"Café Crème", "cafe creme", false, {{0, 4}, {5, 5}}},
        {"Café", "cafe", true, {}},
        {"plain.txt", "", false, {}},
        {"", "x", false, {}},
    };
    for (const Case& c : cases) {
        const auto ranges = HighlightedText::formats(QString::fromUtf8(c.text), patternsOf(QString::fromUtf8(c.query), c.matchCase), c.matchCase);
        EXPECT_EQ(spans(ranges), c.expected) << c.text << " / " << c.query;
        for (const auto& r : ranges) {
            // Weight and background are checked on each range, as spans() leaves them out. An
            // alpha of 102 out of 255 is 40 percent, so the text shows through the mark.
            EXPECT_EQ(r.format.fontWeight(), QFont::Bold);
            EXPECT_EQ(r.format.background().color().alpha(), 102);
        }
    }
}

TEST(HighlightedText, AMarkupLookingNameStaysPlainCharacters)
{
    const QString name = QStringLiteral("<b>report</b>.pdf");
    HighlightedText widget(name, patternsOf(QStringLiteral("report")), false);
    // The tags have to survive in text(). If the name were read as rich text, they would vanish
    // and the offsets below would no longer fit.
    EXPECT_EQ(widget.text(), name);
    ASSERT_EQ(widget.ranges().size(), 1);
    // "<b>" takes positions 0 to 2, so "report" starts at 3 in the literal name.
    EXPECT_EQ(widget.ranges().front().start, 3);
    EXPECT_EQ(widget.ranges().front().length, 6);
}
