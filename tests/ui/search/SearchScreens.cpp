// The search views on a real X server: the advanced sheet driven with real
// key presses and clicks, and the screenshots of the sheet, the filter bar,
// the chips and the syntax card over a small catalog.
#include "SearchViewFixture.h"

#include "AdvancedGroupView.h"
#include "AdvancedRowView.h"
#include "AdvancedSearchModel.h"
#include "AdvancedSearchSheet.h"
#include "FilterBar.h"
#include "QueryChipStrip.h"
#include "QueryParser.h"
#include "RenderedContrast.h"
#include "Screenshots.h"
#include "SearchScopeChips.h"
#include "SearchSyntaxView.h"
#include "ThemeTints.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

using namespace qm;

namespace {

// Builds each search widget over a catalog with two devices and three items, then checks it
// through its text, geometry and rendered pixels. Every test needs a display, so SetUp skips
// without one before it adds any data. The filter and chip tests change the shared state through
// app() first and construct their widgets afterwards, so the widgets start from that state. The
// advanced sheet goes the other way: it starts empty and is changed by input, with settle() run
// after each step because part of its update is queued.
class SearchScreens : public test::SearchViewFixture {
protected:
    void SetUp() override
    {
        // GTEST_SKIP leaves SetUp here and keeps the test body from running, so the bodies may
        // rely on a display and on archive being set.
        if (!GuiTest::hasRealDisplay())
            GTEST_SKIP() << "no X server";
        archive = addDevice(QStringLiteral("Archive 2019"));
        addDevice(QStringLiteral("Travel SSD"));
        // One kind is given for the whole batch, so the .mov file is an image item as well.
        writeItems(archive->idText(), {QStringLiteral("Photos/beach.jpg"), QStringLiteral("Photos/dunes.jpg"),
                                       QStringLiteral("Video/wedding.mov")},
                   ItemKind::image);
    }
    // Rows directly in a group, not in its nested groups.
    static int ownRows(AdvancedGroupView* group)
    {
        // findChildren searches all depths, so rows of nested groups come back too. Only a row
        // whose grandparent is this group counts, which relies on exactly one widget lying between
        // a group and its rows. With two rows in the root and one in a nested group, three are
        // found and two are counted.
        int n = 0;
        for (AdvancedRowView* r : group->findChildren<AdvancedRowView*>())
            if (r->parentWidget()->parentWidget() == group)
                ++n;
        return n;
    }
    Device* archive = nullptr;
};

} // namespace

TEST_F(SearchScreens, TypingIntoTheAdvancedSheetBuildsRowsAndGroupAddsANestedAnyGroup)
{
    AdvancedSearchSheet sheet(app());
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    sheet.queryField()->setFocus();
    // Keys arrive one at a time, so the sheet sees unfinished text such as "kind:im" on the way.
    // The text check below shows that rebuilding the rows did not rewrite what was being typed.
    QTest::keyClicks(sheet.queryField(), QStringLiteral("kind:image size:>10MB"));
    settle();
    EXPECT_EQ(sheet.queryField()->text(), "kind:image size:>10MB");
    ASSERT_NE(sheet.rootGroup(), nullptr);
    // One row for each of the two terms, kind and size.
    EXPECT_EQ(ownRows(sheet.rootGroup()), 2);
    EXPECT_TRUE(sheet.note()->isHidden());

    QTest::mouseClick(sheet.rootGroup()->addGroupButton(), Qt::LeftButton);
    settle();
    // findChildren leaves out the group it is called on, so the single result is the group just
    // added.
    const QList<AdvancedGroupView*> nested = sheet.rootGroup()->findChildren<AdvancedGroupView*>();
    ASSERT_EQ(nested.size(), 1);
    EXPECT_EQ(nested.front()->group().mode, GroupMode::any);
    // Two rules from the typed text plus the nested group make three children.
    EXPECT_EQ(sheet.model().group().children.size(), 3u);
    // The typed text is kept: the new group's blank rule adds nothing.
    EXPECT_EQ(sheet.queryField()->text(), "kind:image size:>10MB");

    // Time is faked in this fixture, so work that waits on the scheduler comes due only when the
    // test advances it.
    scheduler->advance(250);
    // The spy is in place before the state is read. The wait is made only while a count is
    // running, since a count that has already finished would send no further signal and the wait
    // would time out.
    QSignalSpy counted(&sheet.model(), &AdvancedSearchModel::countChanged);
    if (sheet.model().counting())
        ASSERT_TRUE(counted.wait(10000));
    // All three catalog items are written as images, so it is the size rule that brings the count
    // down to zero.
    EXPECT_EQ(sheet.model().countText(), "0 matches");
    GuiTest::writeScreenshots(&sheet, QStringLiteral("advanced-search"));
}

TEST_F(SearchScreens, FilterBar)
{
    app().mutateFilters([](SearchFilters& f) {
        f.kinds = {ItemKind::image, ItemKind::video};
        f.minSize = 100'000'000;
        f.availability = Availability::onlineOnly;
    });
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new FilterBar(app());
    // The layout gives the bar to the window as its child, so it is deleted with the window and
    // needs no owner of its own.
    layout->addWidget(bar);
    layout->addStretch(1);
    bar->modified()->click();
    window.resize(1180, 60);
    GuiTest::writeScreenshots(&window, QStringLiteral("filter-bar"));
    // Text reads on the rendered screen in both palettes, after each switch.
    {
        const QStringList faults = GuiTest::textContrastFaultsAfterSwitches(&window);
        EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
    }
    // The chosen segment of the availability picker stands out from the
    // others as a graphic must, and its name reads on it, in both palettes.
    QList<QPushButton*> segments;
    // Being checkable is not enough to tell the segments from the bar's other buttons; they must
    // also belong to a button group.
    for (QPushButton* b : bar->findChildren<QPushButton*>())
        if (b->isCheckable() && b->group())
            segments << b;
    ASSERT_EQ(segments.size(), 3);
    for (const QPalette& palette : {GuiTest::darkPalette(), GuiTest::lightPalette()}) {
        GuiTest::usePalette(palette);
        // Lets the events of the palette change and the repaint run before the image is taken.
        QTest::qWait(50);
        const QImage image = window.grab().toImage();
        // The button's place in window coordinates, drawn in by 3 pixels on each side so that
        // borders and neighbours stay out of the colour samples. A button of 60 by 24 is sampled
        // over 54 by 18.
        const auto box = [&](QPushButton* b) { return QRect(b->mapTo(&window, QPoint(3, 3)), b->size() - QSize(6, 6)); };
        QPushButton* chosen = nullptr;
        QPushButton* other = nullptr;
        // Each unchecked segment overwrites the one before, so other ends as the last unchecked
        // one.
        for (QPushButton* b : segments)
            (b->isChecked() ? chosen : other) = b;
        ASSERT_TRUE(chosen && other);
        // Two limits apply: the grounds of two segments need only the fainter contrast of a
        // graphic, while the name on the chosen segment needs the contrast of readable text.
        EXPECT_GE(ThemeTints::contrast(GuiTest::groundColour(image, box(chosen)), GuiTest::groundColour(image, box(other))),
                  ThemeTints::faintContrast)
            << ThemeTints::isDark(palette);
        EXPECT_GE(GuiTest::inkContrast(image, box(chosen)), ThemeTints::readableContrast) << ThemeTints::isDark(palette);
    }
}

TEST_F(SearchScreens, QueryAndScopeChips)
{
    app().mutateFilters([&](SearchFilters& f) {
        f.deviceIDs = {archive->idText()};
        f.excludedDeviceIDs = {QStringLiteral("00000000-0000-0000-0000-000000000001")};
    });
    app().setSearchFolderScope(SearchFolderScope{archive->idText(), archive->label(), QStringLiteral("Photos")});
    // Mixes an excluded word, a quoted phrase, OR, a field term and a size that is not a number,
    // so the strip has different kinds of parts to draw.
    const QString text = QStringLiteral("-draft \"first dance\" OR kind:image size:>huge");
    app().setSearchText(text);
    SearchQuery q = QueryParser::parse(text, SearchOptions{}, 1'700'000'000, CalendarSettings::current());
    // Added by hand so that the strip has an informational message to show whatever the parser
    // itself reports.
    q.diagnostics.append(QueryDiagnostic::info(QStringLiteral("Words are matched as prefixes.")));

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new SearchScopeChips(app()));
    auto* strip = new QueryChipStrip(app());
    strip->setQuery(q);
    layout->addWidget(strip);
    layout->addStretch(1);
    window.resize(760, 150);
    GuiTest::writeScreenshots(&window, QStringLiteral("query-chips"));
}

TEST_F(SearchScreens, SyntaxHelp)
{
    // The caller owns the dialog that makeSheet returns, so the unique_ptr deletes it along with
    // the view inside.
    std::unique_ptr<QDialog> sheet(SearchSyntaxView::makeSheet(app()));
    GuiTest::writeScreenshots(sheet.get(), QStringLiteral("syntax-help"));
    // Further down: the operator grids, whose summaries wrap.
    auto* view = sheet->findChild<SearchSyntaxView*>();
    ASSERT_NE(view, nullptr);
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum() / 3);
    GuiTest::writeScreenshots(sheet.get(), QStringLiteral("syntax-help-operators"));
    // The operator columns line up across every category's section: each
    // column starts at one place, and no name or example is cut.
    for (const char* column : {"operatorName", "operatorSummary", "operatorExample"}) {
        // Collects the distinct left edges of one column. Positions are taken relative to the
        // scrolled content and not the viewport, so the scrolling above does not change them.
        QSet<int> lefts;
        const QList<QWidget*> cells = view->widget()->findChildren<QWidget*>(column);
        // Without a lower limit, a renamed object would give an empty list and the width check
        // below would pass without testing anything.
        ASSERT_GT(cells.size(), 30) << column;
        for (QWidget* cell : cells) {
            lefts.insert(cell->mapTo(view->widget(), QPoint(0, 0)).x());
            // Summaries may be narrower than their size hint because they wrap; names and examples
            // must get their full width.
            if (QString(column) != "operatorSummary")
                EXPECT_GE(cell->width(), cell->sizeHint().width()) << column;
        }
        EXPECT_EQ(lefts.size(), 1) << column << " starts at " << lefts.size() << " places";
    }
}
