// The syntax card: its categories in table order, and running an example
// with and without a way to close the card.
#include "SearchViewFixture.h"

#include "SearchSyntaxView.h"

#include <QDialog>
#include <QPushButton>

using namespace qm;

namespace {

// Checks the syntax card's static tables first, then a live card whose buttons write to the
// application's search text. A card built with a dismiss callback has a done button and calls back
// after an example runs; one built without it has no such button and stays open. The tests click
// real buttons and read the result from app(), so the card and the application state are checked
// together.
class SyntaxViewTest : public test::SearchViewFixture {};

// Only the name and the category are filled in; the three fields between them stay empty because
// grouping does not need them.
SyntaxOperator op(const char* name, const char* category)
{
    return {QString::fromLatin1(name), {}, {}, {}, QString::fromLatin1(category)};
}

} // namespace

TEST(SyntaxCategories, DistinctInOrderOfFirstAppearance)
{
    EXPECT_EQ(SearchSyntaxView::categories(SearchSyntax::operators()),
              (QStringList{"Where to look", "How to match", "Item", "Dates and times", "Media and documents", "Catalog"}));
    // A category met again later still has its one place, by its first row.
    EXPECT_EQ(SearchSyntaxView::categories({op("a", "X"), op("b", "Y"), op("c", "X"), op("d", "Z")}),
              (QStringList{"X", "Y", "Z"}));
}

TEST(SyntaxExamples, FourthRunsAPhraseInDocuments)
{
    // Stops the test before index 3 is read from a shorter list.
    ASSERT_EQ(SearchSyntaxView::examples().size(), 10);
    EXPECT_EQ(SearchSyntaxView::examples()[3].title, "Exact phrase in documents");
    EXPECT_EQ(SearchSyntaxView::examples()[3].query, "\"first dance\" kind:document");
}

TEST_F(SyntaxViewTest, TryWithoutDismissFillsTheFieldAndStaysOpen)
{
    // Text already in the field shows that trying an example replaces it and does not add to it.
    app().setSearchText(QStringLiteral("something typed before"));
    SearchSyntaxView view(app());
    EXPECT_EQ(view.doneButton(), nullptr);
    EXPECT_EQ(view.sections().size(), 6);
    view.tryButtons()[0]->click();
    EXPECT_EQ(app().searchText(), "kind:video size:>1GB online:no");
    EXPECT_EQ(app().sidebarSelection(), SidebarItem::of(SidebarItem::Kind::search));
}

TEST_F(SyntaxViewTest, TryWithDismissClosesTheCardAfterFillingTheField)
{
    int dismissed = 0;
    QString textWhenDismissed;
    // The callback copies the search text at the moment it is called, which proves that the field
    // is filled before the card is dismissed.
    SearchSyntaxView view(app(), [&] {
        ++dismissed;
        textWhenDismissed = app().searchText();
    });
    ASSERT_NE(view.doneButton(), nullptr);
    EXPECT_TRUE(view.doneButton()->isDefault());
    view.tryButtons()[4]->click();
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(textWhenDismissed, "IMG_20??*.jpg");
    // The callback does not destroy the view here, so the done button can still be clicked and
    // makes the second call.
    view.doneButton()->click();
    EXPECT_EQ(dismissed, 2);
}

TEST_F(SyntaxViewTest, OperatorExampleButtonsRunTheirExampleExactly)
{
    SearchSyntaxView view(app());
    const QList<QPushButton*> buttons = view.findChildren<QPushButton*>(QStringLiteral("operatorExample"));
    // One button per operator, in the same order, is what lets the last button be compared with
    // the last operator.
    ASSERT_EQ(buttons.size(), SearchSyntax::operators().size());
    buttons.back()->click();
    EXPECT_EQ(app().searchText(), SearchSyntax::operators().back().example);
}

TEST_F(SyntaxViewTest, TheSheetClearsItsTriggerWhenDone)
{
    // The flag is set first so that clearing it through the done button can be seen.
    app().setShowSearchSyntax(true);
    std::unique_ptr<QDialog> sheet(SearchSyntaxView::makeSheet(app()));
    EXPECT_EQ(sheet->size(), QSize(620, 560));
    sheet->findChild<SearchSyntaxView*>()->doneButton()->click();
    EXPECT_FALSE(app().showSearchSyntax());
}
