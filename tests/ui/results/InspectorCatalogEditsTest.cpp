// Tag and note edits through the live catalog: the writes run off the main
// thread and the catalog's own rules show in the reloaded detail.
#include "InspectorFixture.h"
#include "InspectorLoader.h"
#include "InspectorSource.h"
#include "RegistryRecord.h"

#include <QDeadlineTimer>
#include <QSignalSpy>

using namespace qm;
using namespace qm::test;

namespace {

// Runs tag and note edits through an InspectorLoader whose source reads and writes the app's own
// catalog store. SetUp stores one image that carries the tag "travel" from its scan and waits
// until the loader has shown it, so each test starts from a loaded detail. A test sets the
// loader's text, hands the action to edit(), and compares the shown state with the store once the
// write and its reload are over.
class InspectorCatalogEdits : public InspectorFixture {
protected:
    void SetUp() override
    {
        Device* d = addDevice("Archive", DeviceKind::externalHDD);
        ItemRecord r = itemRecord(RegistryRecord::uuidText(d->id()), RegistryRecord::uuidText(QUuid::createUuid()),
                                  "Photos/a.jpg", ItemKind::image, 10);
        r.tags = {QStringLiteral("travel")};
        id = write({r})[0];
        source = std::make_unique<CatalogInspectorSource>(app().store());
        InspectorLoader::Hooks hooks;
        hooks.refreshTags = [this] { return app().refreshTags(); };
        hooks.alert = [this](const AlertInfo& a) { alerts << a.title; };
        loader = std::make_unique<InspectorLoader>(*source, hooks);
        QSignalSpy loaded(loader.get(), &InspectorLoader::loaded);
        loader->show(*app().store().item(id).result());
        ASSERT_TRUE(!loaded.isEmpty() || loaded.wait(5000)); // quick answers load within the call
    }
    void edit(const std::function<void()>& change)
    {
        // A write the writer finished before its follow-up was attached ends
        // within the call itself, so the loader's state is watched as it
        // changes rather than read once afterwards.
        QSignalSpy done(loader.get(), &InspectorLoader::writeFinished);
        bool wroteWithControlsWaiting = false;
        // The flag latches: a later change that reports no write in progress cannot clear it
        // again.
        const auto watch = QObject::connect(loader.get(), &InspectorLoader::changed, [&] {
            wroteWithControlsWaiting = wroteWithControlsWaiting || loader->isWriting();
        });
        change();
        EXPECT_TRUE(wroteWithControlsWaiting) << "the controls wait for the write";
        const bool finished = !done.isEmpty() || done.wait(5000);
        // The watcher writes to a local by reference, so it has to go before this function
        // returns. It goes ahead of the assertion because a failed ASSERT returns at once.
        QObject::disconnect(watch);
        ASSERT_TRUE(finished);
    }
    void addTag(const QString& text)
    {
        loader->setNewTag(text);
        edit([&] { loader->addTag(); });
    }
    // Needs a loaded detail, which SetUp and every finished edit leave behind.
    QList<CatalogStore::ItemDetail::Tag> shownTags() const { return loader->state().detail->tags; }

    int64_t id = 0;
    // The source is declared before the loader that refers to it, so it is destroyed after it.
    std::unique_ptr<CatalogInspectorSource> source;
    std::unique_ptr<InspectorLoader> loader;
    QStringList alerts;
};

using Tag = CatalogStore::ItemDetail::Tag;

} // namespace

TEST_F(InspectorCatalogEdits, duplicatesChangeNothingAndOtherLetterCaseAddsASecondTag)
{
    EXPECT_EQ(shownTags(), (QList<Tag>{{"travel", false}}));
    // The tab and the space are trimmed, which leaves the "travel" that is already there. The
    // write still runs and finishes, so edit() can wait for it as usual.
    addTag(QStringLiteral("\ttravel "));
    EXPECT_EQ(shownTags(), (QList<Tag>{{"travel", false}})) << "the scan's tag stays without a remove button";
    addTag(QStringLiteral("Travel"));
    // The flag is true for the tag added here and false for the one from the scan. "Travel" comes
    // first.
    EXPECT_EQ(shownTags(), (QList<Tag>{{"Travel", true}, {"travel", false}}));
    EXPECT_EQ(app().store().detail(id).result().tags, shownTags());
    edit([&] { loader->removeTag(QStringLiteral("Travel")); });
    EXPECT_EQ(shownTags(), (QList<Tag>{{"travel", false}}));
    EXPECT_TRUE(alerts.isEmpty());
}

TEST_F(InspectorCatalogEdits, savingAnEmptyNoteRemovesTheStoredOne)
{
    loader->setNote(QStringLiteral("Shelf B"));
    edit([&] { loader->saveNote(); });
    EXPECT_EQ(app().store().detail(id).result().note, "Shelf B");
    EXPECT_FALSE(loader->canSaveNote());
    // Clearing a stored note counts as an edit, so the empty text can be saved.
    loader->setNote(QString());
    edit([&] { loader->saveNote(); });
    EXPECT_EQ(app().store().detail(id).result().note, "");
}
