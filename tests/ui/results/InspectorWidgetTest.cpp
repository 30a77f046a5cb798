// The inspector column's widgets over a fake catalog: which sections and
// controls show for the loaded state, and the column following the
// inspected item.
#include "EmptyStateView.h"
#include "FakeInspectorSource.h"
#include "InspectorFixture.h"
#include "InspectorLoader.h"
#include "InspectorView.h"
#include "ItemInspector.h"

#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QToolButton>

using namespace qm;
using namespace qm::test;

namespace {

// Opens the inspector column on catalog rows and checks which sections, texts and buttons the
// loaded state brings up. A test fills the fake source first and then calls open(), since
// inspecting the row is what starts the load. open() builds a fresh view, inspects the row through
// the application state and waits for the loader; shownTexts() then reads the labels of one
// section. The view belongs to the fixture, so a pointer from open() should be treated as stale
// after the next open() or after another item is inspected.
class InspectorWidgetTest : public InspectorFixture {
protected:
    ItemInspector* open(const CatalogRow& r)
    {
        view = std::make_unique<InspectorView>(app(), fake);
        app().setInspectedItem(r);
        ItemInspector* inspector = view->inspector();
        EXPECT_NE(inspector, nullptr);
        if (!inspector)
            return nullptr;
        // The spy can attach only now, because the loader belongs to the inspector that
        // setInspectedItem() has just brought up. A loaded signal sent inside that call would be
        // missed, so the helper relies on the load finishing through the event loop.
        QSignalSpy done(&inspector->loader(), &InspectorLoader::loaded);
        QDeadlineTimer deadline(5000);
        // Waits in slices of 50 ms for up to 5 s. Running out of time fails the test through the
        // EXPECT below, but the inspector is still returned.
        while (done.isEmpty() && !deadline.hasExpired())
            done.wait(50);
        EXPECT_FALSE(done.isEmpty());
        // Lets widget updates that the load has queued take effect before the caller looks at
        // them.
        QCoreApplication::processEvents();
        return inspector;
    }
    static QStringList shownTexts(QWidget* root, const QString& section)
    {
        QStringList out;
        QWidget* holder = root->findChild<QWidget*>(section);
        // isHidden() asks about the widget itself, so it works although open() never shows the
        // view; isVisible() would be false for everything in it.
        if (!holder || holder->isHidden())
            return out;
        for (QLabel* l : holder->findChildren<QLabel*>())
            if (!l->isHidden() && !l->text().isEmpty())
                out << l->text();
        return out;
    }

    // Declared before the view, so the view is destroyed first. Tests keep this handle to change
    // the fake's answers and to read its calls.
    std::shared_ptr<FakeInspectorSource> fake = std::make_shared<FakeInspectorSource>();
    std::unique_ptr<InspectorView> view;
};

} // namespace

TEST_F(InspectorWidgetTest, showsNoSelectionUntilAnItemIsInspected)
{
    // A column of its own instead of open(), so that the state before any item is inspected can be
    // seen.
    InspectorView column(app(), fake);
    EXPECT_FALSE(column.emptyState()->isHidden());
    EXPECT_EQ(column.inspector(), nullptr);
    EXPECT_EQ(column.emptyState()->title(), "No Selection");
    app().setInspectedItem(row(1));
    EXPECT_TRUE(column.emptyState()->isHidden());
    ASSERT_NE(column.inspector(), nullptr);
    app().setInspectedItem(std::nullopt);
    EXPECT_FALSE(column.emptyState()->isHidden());
}

TEST_F(InspectorWidgetTest, theSameIdKeepsTheInspectorAndAnotherIdMakesANewOne)
{
    ItemInspector* first = open(row(1));
    first->loader().setNewTag("half");
    const qsizetype calls = fake->calls.size();
    // Same id, new name: the half-typed tag and the number of source calls both stay, so the
    // inspector is kept by id and nothing is fetched again.
    app().setInspectedItem(row(1, "renamed.jpg"));
    EXPECT_EQ(view->inspector(), first);
    EXPECT_EQ(first->loader().state().newTag, "half");
    EXPECT_EQ(fake->calls.size(), calls);
    app().setInspectedItem(row(2));
    // From here on first serves as an address to compare with, since its inspector has been
    // replaced.
    EXPECT_NE(view->inspector(), first);
    EXPECT_EQ(view->inspector()->loader().state().newTag, "");
}

TEST_F(InspectorWidgetTest, nineCopiesListEightAndAnUnknownDeviceShowsItsIdOffline)
{
    for (int i = 0; i < 9; ++i)
        fake->copiesValue << row(10 + i, QStringLiteral("c%1.jpg").arg(i));
    // Ten copies go in, ids 10 to 18 and the inspected id 1. The item itself is left out, so the
    // heading says 9, and 8 of those get a line.
    fake->copiesValue << row(1); // the item itself
    ItemInspector* inspector = open(row(1));
    ASSERT_NE(inspector, nullptr);
    EXPECT_TRUE(shownTexts(inspector, "copiesSection").contains("Other Copies (9)"));
    const QList<QPushButton*> lines = inspector->itemLineButtons();
    ASSERT_EQ(lines.size(), 8);
    EXPECT_EQ(lines[0]->property("fullText").toString(), "not-a-uuid: /Photos/c0.jpg");
    EXPECT_FALSE(shownTexts(inspector, "copiesSection").join(' ').contains("Visually Similar"));
    // Without a name findChild() returns the first child widget, so the dot has to stay ahead of
    // the other widgets in its line.
    auto* dot = lines[0]->parentWidget()->findChild<QWidget*>();
    ASSERT_NE(dot, nullptr);
    EXPECT_EQ(dot->accessibleName(), "Offline");
}

TEST_F(InspectorWidgetTest, onlyUserTagsHaveARemoveButton)
{
    // The flag beside each tag decides whether its chip gets a remove button: false for "from
    // scan", true for "mine".
    fake->detailValue.tags = {{"from scan", false}, {"mine", true}};
    ItemInspector* inspector = open(row(1));
    ASSERT_NE(inspector, nullptr);
    EXPECT_EQ(inspector->chipTexts(), (QStringList{"from scan", "mine"}));
    QStringList removable;
    // The accessible name tells the remove buttons from the inspector's other tool buttons, which
    // are expected to have none.
    for (QToolButton* b : inspector->findChildren<QToolButton*>())
        if (!b->accessibleName().isEmpty() && !b->isHidden())
            removable << b->accessibleName();
    EXPECT_EQ(removable, QStringList{"Remove tag mine"});
}

TEST_F(InspectorWidgetTest, theAddButtonAndSaveNoteFollowTheirTexts)
{
    fake->detailValue.note = "stored";
    ItemInspector* inspector = open(row(1));
    ASSERT_NE(inspector, nullptr);
    EXPECT_EQ(inspector->noteEditor()->toPlainText(), "stored");
    EXPECT_TRUE(inspector->saveNoteButton()->isEnabled()) << "a stored note can be saved once loaded";
    EXPECT_FALSE(inspector->addTagButton()->isEnabled());
    inspector->tagField()->setText(" \t ");
    // setText() does not emit textEdited, which QLineEdit keeps for typing, so the test emits it
    // to stand for the user. Blanks and tabs alone count as no tag.
    emit inspector->tagField()->textEdited(" \t ");
    EXPECT_FALSE(inspector->addTagButton()->isEnabled());
    inspector->tagField()->setText(" x ");
    emit inspector->tagField()->textEdited(" x ");
    EXPECT_TRUE(inspector->addTagButton()->isEnabled());

    // Lets the write fail, so that one click covers the disabled button, its return and the alert.
    fake->failing = {"setNote"};
    QSignalSpy written(&inspector->loader(), &InspectorLoader::writeFinished);
    inspector->saveNoteButton()->click();
    EXPECT_FALSE(inspector->saveNoteButton()->isEnabled()) << "disabled while the write runs";
    ASSERT_TRUE(written.wait(5000));
    EXPECT_TRUE(inspector->saveNoteButton()->isEnabled());
    ASSERT_TRUE(app().alert().has_value());
    EXPECT_EQ(app().alert()->title, "Could not save the note");
}

TEST_F(InspectorWidgetTest, sectionsThatNeedTheDetailWaitForIt)
{
    // The loader still reports loaded when the detail fails, which open() depends on; the sections
    // and actions built on the detail stay off.
    fake->failing = {"detail"};
    ItemInspector* inspector = open(row(1));
    ASSERT_NE(inspector, nullptr);
    EXPECT_TRUE(inspector->findChild<QWidget*>("metadataSection")->isHidden());
    EXPECT_TRUE(inspector->findChild<QWidget*>("signalsSection")->isHidden());
    EXPECT_FALSE(inspector->findChild<QWidget*>("historySection")->isHidden());
    EXPECT_FALSE(inspector->findChild<QWidget*>("tagsSection")->isHidden());
    for (const char* action : {"Reveal", "Open", "Quick Look"})
        EXPECT_FALSE(inspector->actionButton(action)->isEnabled()) << action;
    EXPECT_TRUE(inspector->actionButton("Copy Path")->isEnabled());

    fake->failing.clear();
    fake->detailValue.groups = {{"File", {{"b", "2"}}}, {"Finder", {}}, {"Extended Attributes", {{"a", ""}}}};
    fake->detailValue.ocr = "EXIT";
    ItemInspector* second = open(row(2));
    ASSERT_NE(second, nullptr);
    QStringList groups;
    for (QToolButton* b : second->findChildren<QToolButton*>("disclosure"))
        if (!b->isHidden()) {
            groups << b->text();
            EXPECT_FALSE(b->isChecked()) << "collapsed when first shown";
        }
    // The groups went in as File, Finder, Extended Attributes and come out in alphabetical order.
    // Finder keeps its button although it has no entries.
    EXPECT_EQ(groups, (QStringList{"Extended Attributes", "File", "Finder"}));
    EXPECT_EQ(shownTexts(second, "signalsSection"), (QStringList{"Detected Signals", "Text in image (OCR)", "EXIT"}));
}

TEST_F(InspectorWidgetTest, theTranscriptCountsEverySegmentListsFortyAndShowsTheBestMatch)
{
    for (int i = 0; i < 200; ++i)
        fake->detailValue.transcript << TranscriptSegment{i * 30.0, i * 30.0 + 29, QStringLiteral("part %1").arg(i)};
    // Segment 120 starts at 120 * 30 = 3600 s. The match starts at 3599.6 s and must read 1:00:00,
    // so the time is rounded; cutting it off would give 59:59.
    fake->momentValue = TranscriptSegment{3599.6, 3605, QStringLiteral("part 120")};
    app().setSearchText(QStringLiteral("part"));
    ItemInspector* inspector = open(row(1));
    ASSERT_NE(inspector, nullptr);
    const QStringList texts = shownTexts(inspector, "transcriptSection");
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_EQ(texts.first(), "Spoken Transcript");
    EXPECT_TRUE(texts.contains("Best match at 1:00:00: \"part 120\""));
    QToolButton* segments = inspector->findChild<QWidget*>("transcriptSection")->findChild<QToolButton*>("disclosure");
    ASSERT_NE(segments, nullptr);
    EXPECT_EQ(segments->text(), "Segments (200)");
    EXPECT_FALSE(segments->isChecked());
    // The anchored pattern keeps the best-match line out of the count. The collapsed lines are
    // still found because shownTexts() checks each label's own hidden state, not that of the
    // widgets between it and the section.
    EXPECT_EQ(texts.filter(QRegularExpression("^part \\d+$")).size(), 40) << "at most 40 lines";
}
