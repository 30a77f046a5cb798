// The loading sequence and the edits of the inspector against a fake catalog.
#include "FakeInspectorSource.h"
#include "InspectorLoader.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSignalSpy>

using namespace qm;
using namespace qm::test;

namespace {

// Drives an InspectorLoader against a fake source whose answers are set per test, whose steps fail
// by name, and which logs its calls in order. load() and write() start an action and return after
// the loader's closing signal, so a test can then compare the loader's state, the call log, the
// alerts and the number of tag refreshes. The hooks read and write the fixture's own members, so a
// test may change the search text at any time before a load.
class LoaderTest : public ::testing::Test {
protected:
    LoaderTest()
    {
        InspectorLoader::Hooks hooks;
        hooks.searchText = [this] { return searchText; };
        hooks.alert = [this](const AlertInfo& a) { alerts << (a.title + QStringLiteral(": ") + a.message); };
        hooks.refreshTags = [this] {
            ++tagRefreshes;
            // The future is finished already, so the refresh adds no waiting of its own to a
            // write.
            return QtFuture::makeReadyFuture();
        };
        loader = std::make_unique<InspectorLoader>(source, hooks);
        source.detailValue.note = QString();
        source.freshValue = row(1, QStringLiteral("fresh.jpg"));
    }

    bool waitFor(QSignalSpy& spy, int count = 1)
    {
        // Waits in slices of 50 ms until the spy holds the wanted number of signals, five seconds
        // at most. Signals that came before the call count too, so nothing is waited for when the
        // action finished within its own call.
        QDeadlineTimer deadline(5000);
        while (spy.count() < count && !deadline.hasExpired())
            spy.wait(50);
        return spy.count() >= count;
    }
    void load(const CatalogRow& r)
    {
        // The spy is attached before show(), or a signal sent during that call would be lost and
        // the wait would run out.
        QSignalSpy done(loader.get(), &InspectorLoader::loaded);
        loader->show(r);
        ASSERT_TRUE(waitFor(done));
    }
    void write(const std::function<void()>& edit)
    {
        QSignalSpy done(loader.get(), &InspectorLoader::writeFinished);
        edit();
        ASSERT_TRUE(waitFor(done));
    }

    // The loader keeps a reference to this source, so the source is declared first and destroyed
    // last. That reference is also why values set here after construction reach the loader.
    FakeInspectorSource source;
    std::unique_ptr<InspectorLoader> loader;
    QString searchText;
    QStringList alerts;
    int tagRefreshes = 0;
};

} // namespace

TEST_F(LoaderTest, runsEveryStepInOrderAndLeavesTheItemOutOfItsCopies)
{
    source.detailValue.note = QStringLiteral("kept on the shelf");
    // Row 1 is the item being shown, so only 7 and 8 may remain as its copies.
    source.copiesValue = {row(1), row(7), row(8)};
    // Each pair is an id and its distance: 9 at distance 2 is nearer than 5 at distance 4. The row
    // read below answers in the opposite order, 5 then 9, so the loader has to put the rows back
    // by distance.
    source.similarValue = {{9, 2}, {5, 4}};
    source.itemsValue = {row(5), row(9)}; // the catalog's own order
    source.momentValue = TranscriptSegment{12, 14, QStringLiteral("in Tokyo")};
    searchText = QStringLiteral("kind:video Tokyo-2019");
    load(row(1));

    EXPECT_EQ(source.calls, (QStringList{"detail", "item", "copies", "similar", "items", "moment"}));
    const InspectorState& s = loader->state();
    EXPECT_EQ(s.note, "kept on the shelf");
    EXPECT_TRUE(s.noteDirty) << "a stored note can be saved as soon as it is loaded";
    EXPECT_EQ(s.fresh->name, "fresh.jpg");
    EXPECT_EQ(loader->shownRow().name, "fresh.jpg");
    ASSERT_EQ(s.copies.size(), 2);
    EXPECT_EQ(s.copies[0].id, 7);
    EXPECT_EQ(s.copies[1].id, 8);
    EXPECT_EQ(source.similarArgs, std::make_pair(6, 12));
    EXPECT_EQ(source.askedIDs, (QList<int64_t>{9, 5}));
    ASSERT_EQ(s.similarRows.size(), 2);
    EXPECT_EQ(s.similarRows[0].id, 9) << "nearest first";
    // The moment query gets the search text as bare words, split at the colon, the space and the
    // hyphen.
    EXPECT_EQ(source.askedWords, (QStringList{"kind", "video", "Tokyo", "2019"}));
    EXPECT_EQ(s.matchedMoment->text, "in Tokyo");
}

TEST_F(LoaderTest, aFailingStepEmptiesOnlyItsOwnField)
{
    source.detailValue.note = QStringLiteral("n");
    source.copiesValue = {row(7)};
    source.similarValue = {{9, 2}};
    source.itemsValue = {row(9)};
    source.momentValue = TranscriptSegment{1, 2, QStringLiteral("x")};
    searchText = QStringLiteral("x");
    // The flags say which fields must still be filled when the named step fails. "similar" and
    // "items" empty the same field, since the pairs from the first are shown only as rows from the
    // second.
    struct Case {
        const char* failing;
        bool detail, fresh, copies, similar, moment;
    };
    const Case cases[] = {
        {"detail", false, true, true, true, true}, {"item", true, false, true, true, true},
        {"copies", true, true, false, true, true}, {"similar", true, true, true, false, true},
        {"items", true, true, true, false, true},  {"moment", true, true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        source.failing = {QString::fromLatin1(c.failing)};
        source.calls.clear();
        // A new loader for each case, because show() with the id already shown would load nothing.
        // The alert and tag hooks are left empty, as loading alone is tested here.
        loader = std::make_unique<InspectorLoader>(source, InspectorLoader::Hooks{[this] { return searchText; }, {}, {}});
        load(row(1));
        const InspectorState& s = loader->state();
        EXPECT_EQ(s.detail.has_value(), c.detail);
        EXPECT_EQ(s.note, c.detail ? "n" : "");
        EXPECT_EQ(s.fresh.has_value(), c.fresh);
        EXPECT_EQ(s.copies.isEmpty(), !c.copies);
        EXPECT_EQ(s.similarRows.isEmpty(), !c.similar);
        EXPECT_EQ(s.matchedMoment.has_value(), c.moment);
        EXPECT_EQ(source.calls.last(), "moment") << "the sequence runs to its end";
    }
}

TEST_F(LoaderTest, theSameIdKeepsStateAndLoadsNothingWhileANewIdResetsEveryField)
{
    source.copiesValue = {row(7)};
    source.similarValue = {{9, 2}};
    source.itemsValue = {row(9)};
    load(row(1));
    // Typed text that no write has stored yet: showing the same id again must not throw it away.
    loader->setNewTag(QStringLiteral("half-typed"));
    loader->setNote(QStringLiteral("unsaved"));
    const qsizetype callsBefore = source.calls.size();

    CatalogRow again = row(1, QStringLiteral("renamed.jpg"));
    loader->show(again);
    // Gives a load started by mistake the chance to make its calls before they are counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(source.calls.size(), callsBefore);
    EXPECT_EQ(loader->item().name, "renamed.jpg");
    EXPECT_EQ(loader->state().newTag, "half-typed");
    EXPECT_EQ(loader->state().similarRows.size(), 1);

    // The fake now has nothing to offer for row 2, so anything still shown after its load would be
    // left over from row 1.
    source.copiesValue.clear();
    source.similarValue.clear();
    source.freshValue.reset();
    loader->show(row(2));
    // Compared before the event loop runs again: the reset happens inside show(), ahead of the
    // first answer for row 2.
    EXPECT_EQ(loader->state(), InspectorState()) << "every field starts over";
    // Attaching the spy after show() works here because the loader handles the fake's answers in
    // the event loop, not within the call.
    QSignalSpy done(loader.get(), &InspectorLoader::loaded);
    ASSERT_TRUE(waitFor(done));
    EXPECT_TRUE(loader->state().similarRows.isEmpty());
    EXPECT_FALSE(loader->state().noteDirty);
}

TEST_F(LoaderTest, answersForARowNoLongerShownAreDropped)
{
    source.detailValue.note = QStringLiteral("for the first");
    loader->show(row(1));
    // The note changes between the two requests, so the text shown at the end tells which answer
    // was used.
    source.detailValue.note = QStringLiteral("for the second");
    QSignalSpy done(loader.get(), &InspectorLoader::loaded);
    loader->show(row(2)); // before any answer of row 1 was handled
    ASSERT_TRUE(waitFor(done));
    // Lets a late answer for row 1 arrive, if there is one, before the note and the signal count
    // are checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(loader->state().note, "for the second");
    EXPECT_EQ(done.count(), 1) << "row 1's sequence stopped at its first answer";
}

TEST_F(LoaderTest, noSimilarPairsMakeNoRowReadAndPunctuationMakesNoMomentQuery)
{
    // The text is not empty but holds no letter or number, so it yields no words to ask for.
    searchText = QStringLiteral(" -- :: ()");
    load(row(1));
    EXPECT_FALSE(source.calls.contains("items"));
    EXPECT_FALSE(source.calls.contains("moment"));
    EXPECT_FALSE(loader->state().matchedMoment);
}

TEST(SearchWords, splitsAtEveryCharacterThatIsNeitherLetterNorNumber)
{
    struct Case {
        QString text;
        QStringList words;
    };
    // The underscore and the multiplication sign split words, while accented letters and the sharp
    // s stay inside them. AND and NOT come back as plain words like the others, and quotes only
    // separate.
    const Case cases[] = {
        {QStringLiteral("kind:video Tokyo-2019"), {"kind", "video", "Tokyo", "2019"}},
        {QStringLiteral("  ...!?  "), {}},
        {QStringLiteral("Ünïcode_straße×7"), {QStringLiteral("Ünïcode"), QStringLiteral("straße"), "7"}},
        {QStringLiteral("AND NOT \"a b\""), {"AND", "NOT", "a", "b"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InspectorLoader::searchWords(c.text), c.words) << c.text.toStdString();
}

TEST_F(LoaderTest, addsATrimmedTagClearsTheFieldAndReloadsTheDetailThenTheTagList)
{
    load(row(1));
    loader->setNewTag(QStringLiteral(" \t holiday \t"));
    // Drops the calls of the first load, so the log shows what the write alone causes: the write
    // and one read of the detail, not the whole sequence again.
    source.calls.clear();
    // Set before the write, so the one tag seen afterwards can only come from the reloaded detail.
    source.detailValue.tags = {{QStringLiteral("holiday"), true}};
    write([&] { loader->addTag(); });
    EXPECT_EQ(source.tagsWritten, QStringList{"holiday"});
    EXPECT_EQ(source.calls, (QStringList{"addTag", "detail"}));
    EXPECT_EQ(tagRefreshes, 1);
    EXPECT_EQ(loader->state().newTag, "");
    EXPECT_EQ(loader->state().detail->tags.size(), 1);
    EXPECT_TRUE(alerts.isEmpty());

    loader->setNewTag(QStringLiteral(" \t "));
    EXPECT_FALSE(loader->canAddTag());
    // Called directly and not through write(), because no write starts whose end could be awaited.
    loader->addTag();
    EXPECT_EQ(source.tagsWritten.size(), 1) << "a blank tag is never written";
    loader->setNewTag(QStringLiteral("line\n"));
    EXPECT_EQ(InspectorLoader::trimmedTag(loader->state().newTag), "line\n") << "line breaks are not trimmed";
}

TEST_F(LoaderTest, aFailingTagWriteRaisesTheAlertAndStillShowsTheCatalogsTags)
{
    load(row(1));
    source.failing = {QStringLiteral("addTag")};
    loader->setNewTag(QStringLiteral("x"));
    // writeFinished is sent after a failed write as well. Without it this call would time out, and
    // the controls that wait for the write would have no end to wait for.
    write([&] { loader->addTag(); });
    EXPECT_EQ(alerts, QStringList{"Could not change the tags: disk I/O error"});
    EXPECT_EQ(loader->state().newTag, "x") << "the text stays to try again";
    EXPECT_TRUE(source.calls.endsWith("detail"));
    EXPECT_FALSE(loader->isWriting());

    source.failing = {QStringLiteral("removeTag")};
    write([&] { loader->removeTag(QStringLiteral("x")); });
    // One alert from the failed add and one from the failed removal.
    EXPECT_EQ(alerts.size(), 2);
}

TEST_F(LoaderTest, aFailedNoteSaveStaysUnsavedAndAlerts)
{
    load(row(1));
    EXPECT_FALSE(loader->canSaveNote()) << "nothing stored, nothing typed";
    loader->setNote(QStringLiteral("on the blue shelf"));
    EXPECT_TRUE(loader->canSaveNote());

    source.failing = {QStringLiteral("setNote")};
    write([&] { loader->saveNote(); });
    // The flag is cleared only by a save that succeeded, so the text can be sent again without
    // typing it anew.
    EXPECT_TRUE(loader->state().noteDirty);
    EXPECT_TRUE(loader->canSaveNote());
    EXPECT_EQ(alerts, QStringList{"Could not save the note: disk I/O error"});

    source.failing.clear();
    // The text typed before is given up here: the second save carries the empty note.
    loader->setNote(QString());
    write([&] { loader->saveNote(); });
    EXPECT_EQ(source.notesWritten.last(), "") << "an empty note is saved as it is, which removes it";
    EXPECT_FALSE(loader->state().noteDirty);
    EXPECT_FALSE(loader->canSaveNote());
}
