// The chip strip's reading of a query, and removal that cuts exactly the
// chip's characters out of the search field, or offers no button.
#include "SearchViewFixture.h"

#include "QueryChipStrip.h"
#include "QueryParser.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

using namespace qm;

namespace {

// The current time is a fixed number, so a query with a relative date reads the same on whichever
// day the tests run.
SearchQuery parsed(const QString& text)
{
    return QueryParser::parse(text, SearchOptions{}, 1'700'000'000, CalendarSettings::current());
}

// Returns a reference into q.tokens, so q has to outlive the result; do not pass a temporary. With
// duplicate texts the first token wins. On a miss the test is marked failed, and a static empty
// token is returned so that the reference stays valid and the caller can run on.
const QueryToken& tokenWithText(const SearchQuery& q, const QString& text)
{
    for (const QueryToken& t : q.tokens)
        if (t.text == text)
            return t;
    ADD_FAILURE() << "no token " << text.toStdString();
    static QueryToken none;
    return none;
}

class QueryChipsTest : public test::SearchViewFixture {};

} // namespace

TEST(QueryChips, ElementsFollowKindValidityAndNegation)
{
    // Five elements come out in query order: the negated word, the phrase, the connective, a valid
    // filter and a filter whose value cannot be read.
    const SearchQuery q = parsed(QStringLiteral("-draft \"first dance\" OR kind:image size:>zz"));
    const QList<QueryChips::Element> els = QueryChips::elements(q);
    ASSERT_EQ(els.size(), 5);
    // The minus sign is not part of the display text; it survives only as the token's negated
    // flag.
    EXPECT_EQ(els[0].display, "draft");
    EXPECT_TRUE(els[0].token.negated);
    EXPECT_EQ(els[0].tooltip, "Word");
    EXPECT_FALSE(els[0].monospaced);
    EXPECT_EQ(els[1].colour, QueryChips::Colour::teal);
    EXPECT_EQ(els[1].tooltip, "Exact phrase");
    EXPECT_TRUE(els[2].connective);
    EXPECT_EQ(els[2].display, "OR");
    EXPECT_TRUE(els[2].tooltip.isEmpty());
    EXPECT_EQ(els[3].colour, QueryChips::Colour::blue);
    EXPECT_TRUE(els[3].monospaced);
    // An unreadable value: orange with a border and the parser's own hint.
    EXPECT_FALSE(els[4].token.valid);
    EXPECT_EQ(els[4].colour, QueryChips::Colour::orange);
    EXPECT_TRUE(els[4].bordered);
    // The hint is optional and is dereferenced on the next line, so its presence has to be
    // asserted first.
    ASSERT_TRUE(els[4].token.hint.has_value());
    EXPECT_EQ(els[4].tooltip, *els[4].token.hint);
}

TEST(QueryChips, FallbackHints)
{
    QueryToken t;
    t.kind = QueryToken::Kind::filter;
    // A filter without a field still gets a hint: the name after the colon is simply empty, which
    // leaves the trailing space.
    EXPECT_EQ(QueryChips::fallbackHint(t), "Filter: ");
    t.field = QStringLiteral("kind");
    EXPECT_EQ(QueryChips::fallbackHint(t), "Filter: kind");
    t.kind = QueryToken::Kind::textOperator;
    // Clearing the field shows that a text operator handles a missing name in the same way as a
    // filter does.
    t.field.reset();
    EXPECT_EQ(QueryChips::fallbackHint(t), "Text operator: ");
    t.kind = QueryToken::Kind::regex;
    EXPECT_EQ(QueryChips::fallbackHint(t), "Regular expression");
}

TEST(QueryChips, OnlyParenthesesAndNoReadingShowNothing)
{
    // Parentheses alone yield nothing to show. The same query with a reading is shown, so either
    // chips or a reading is enough.
    EXPECT_FALSE(QueryChips::isShown(parsed(QStringLiteral("( )")), {}));
    EXPECT_TRUE(QueryChips::isShown(parsed(QStringLiteral("( )")), {QStringLiteral("images")}));
    EXPECT_TRUE(QueryChips::isShown(parsed(QStringLiteral("cat")), {}));
}

TEST(QueryChips, RemovalCutsTheChipOutOfTheFieldText)
{
    struct Case {
        const char* field;
        const char* token;
        const char* expected;
    };
    // Cutting a chip also tidies the spaces: taking "dog" out of "cat dog fish" leaves one space,
    // and outer spaces go too. The last two rows check that offsets are in QString units: "é" is
    // one unit but two UTF-8 bytes, and the cat emoji is two units.
    const Case cases[] = {
        {"cat", "cat", ""},
        {"cat dog fish", "dog", "cat fish"},
        {"  cat dog", "dog", "cat"},
        {"  cat dog  ", "cat", "dog"},
        {"été kind:image", "kind:image", "été"},
        {"🐈 dog", "dog", "🐈"},
    };
    for (const Case& c : cases) {
        const QString field = QString::fromUtf8(c.field);
        // The query is parsed from the trimmed text, so token positions do not count leading
        // spaces. In "  cat dog" the word "dog" is at 4 in the query but at 6 in the field; the
        // shift makes up the difference of 2.
        const SearchQuery q = parsed(field.trimmed());
        const std::optional<int> shift = QueryChips::removalShift(q, field);
        ASSERT_TRUE(shift.has_value()) << c.field;
        EXPECT_EQ(QueryChips::removeToken(field, tokenWithText(q, QString::fromUtf8(c.token)), *shift),
                  QString::fromUtf8(c.expected))
            << c.field;
    }
}

// In both cases the query's text is not what the field holds, so token positions mean nothing
// there. An empty optional, as opposed to a shift of 0, tells the caller that cutting is
// impossible.
TEST(QueryChips, ARewrittenOrForeignQueryCannotBeCutFromTheField)
{
    // The plain-English rules rewrote the request.
    EXPECT_FALSE(QueryChips::removalShift(parsed(QStringLiteral("kind:image")), QStringLiteral("photos")));
    // A smart folder's stored query shown while the field holds something else.
    EXPECT_FALSE(QueryChips::removalShift(parsed(QStringLiteral("cat dog")), QString()));
}

TEST_F(QueryChipsTest, StripHidesWithNothingToShowAndRemovesThroughTheField)
{
    QueryChipStrip strip(app());
    strip.setQuery(parsed(QStringLiteral("()")));
    EXPECT_TRUE(strip.isHidden());

    // The field keeps its two leading spaces while the query has none, so the click below works
    // only if the strip applies the shift.
    app().setSearchText(QStringLiteral("  cat dog"));
    strip.setQuery(parsed(QStringLiteral("cat dog")));
    EXPECT_FALSE(strip.isHidden());
    ASSERT_EQ(strip.chips().size(), 2);
    // The button is looked up by object name; renaming it in the chip would break this lookup and
    // also make the "no button" check in the next test pass for the wrong reason.
    auto* remove = strip.chips()[1]->findChild<QToolButton*>(QStringLiteral("remove"));
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->accessibleName(), "Remove dog");
    remove->click();
    // Only "cat" is left: the chip, the space before it and the leading spaces are all gone.
    EXPECT_EQ(app().searchText(), "cat");
}

TEST_F(QueryChipsTest, ARewrittenQueryShowsTheReadingAndNoRemoveButtons)
{
    QueryChipStrip strip(app());
    // The field holds the plain-English request while the strip is given the operator query, so
    // the two texts differ and no chip can be cut out.
    app().setSearchText(QStringLiteral("photos from last week"));
    app().setSearchReading({QStringLiteral("images"), QStringLiteral("modified last week")});
    app().setSearchInterpretedQuery(QStringLiteral("kind:image modified:last-week"));
    strip.setQuery(parsed(QStringLiteral("kind:image modified:last-week")));
    EXPECT_EQ(strip.readingLabel()->text(), "Understood as: images \u00B7 modified last week");
    EXPECT_FALSE(strip.useOperatorsButton()->isHidden());
    ASSERT_EQ(strip.chips().size(), 2);
    for (QWidget* chip : strip.chips())
        EXPECT_EQ(chip->findChild<QToolButton*>(QStringLiteral("remove")), nullptr);

    // The click puts the interpreted query into the search field and drops the reading, since the
    // text now speaks for itself.
    static_cast<QPushButton*>(strip.useOperatorsButton())->click();
    EXPECT_EQ(app().searchText(), "kind:image modified:last-week");
    EXPECT_TRUE(app().searchReading().isEmpty());
    // The label's parent is asked because hiding a container does not change isHidden() of the
    // widgets inside it.
    EXPECT_TRUE(strip.readingLabel()->parentWidget()->isHidden());
}

TEST_F(QueryChipsTest, DiagnosticsAreListedInOrder)
{
    QueryChipStrip strip(app());
    SearchQuery q = parsed(QStringLiteral("cat"));
    // The parser's own diagnostics are replaced by two known ones, so the test does not depend on
    // what the parser reports for "cat".
    q.diagnostics = {QueryDiagnostic::warning(QStringLiteral("first")), QueryDiagnostic::info(QStringLiteral("second"))};
    strip.setQuery(q);
    ASSERT_EQ(strip.diagnosticLabels().size(), 2);
    // Only the end of the text is compared, which leaves the label free to put something before
    // the message.
    EXPECT_TRUE(strip.diagnosticLabels()[0]->text().endsWith("first"));
    EXPECT_TRUE(strip.diagnosticLabels()[1]->text().endsWith("second"));
}
