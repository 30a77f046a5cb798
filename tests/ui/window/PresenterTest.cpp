// The presenter: one window-modal sheet per trigger, closing writes the
// trigger back, another identity replaces the sheet, triggers set together
// show one after the other, the new-drive prompt in the window leaves room
// for the other sheets, unregistered ones are cleared; the alert and the
// failed registry save.
#include "WindowFixture.h"

#include "EditSavedSearch.h"
#include "SheetPresenter.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

namespace qm::test {
namespace {

using Trigger = SheetPresenter::Trigger;

// Fixture for tests that change AppState fields and then read the presenter back. The presenter is
// not told to open anything: each sheet has to follow from the state change alone, and closing it
// has to reset the field.
class PresenterTest : public WindowFixture {
protected:
    // Every sheet shows a label naming its trigger.
    void registerAll()
    {
        // Trigger values are used as plain indexes from 0 up to triggerCount, so the enum has to
        // stay contiguous for this loop and the loops in the tests to reach each one.
        for (int i = 0; i < SheetPresenter::triggerCount; ++i) {
            if (Trigger(i) == Trigger::editSavedSearch)
                continue;
            SheetPresenter::registerSheet(Trigger(i), [this, i](AppState&, QDialog& dialog) {
                ++built[i];
                // The dialog is the label's parent and deletes it along with itself. Tests look
                // the label up by its object name to tell whether the builder ran.
                auto* label = new QLabel(QString::number(i), &dialog);
                label->setObjectName("content");
                return true;
            });
        }
    }
    SheetPresenter& presenter() { return *window().presenter(); }
    // Puts the app into the state that asks for sheet t, through the same setters the other tests
    // call directly.
    void set(Trigger t)
    {
        switch (t) {
        case Trigger::newVolumePrompt: app().setNewVolumePrompt(mounted("Card", "/media/card")); break;
        // device is null until a test assigns it, so a test that passes deviceInfo here must store
        // a catalogued device first.
        case Trigger::deviceInfo: app().setDeviceInfoID(device->id()); break;
        case Trigger::scanOptions: app().setScanOptionsRequest(ScanRequest{}); break;
        case Trigger::onboarding: app().setShowOnboarding(true); break;
        case Trigger::exportCatalog: app().requestCatalogExport(); break;
        case Trigger::ejectReport: app().setEjectReport(EjectBusyReport{QUuid::createUuid(), "Card", "/media/card", {}, {}}); break;
        case Trigger::searchSyntax: app().setShowSearchSyntax(true); break;
        case Trigger::advancedSearch: app().setShowAdvancedSearch(true); break;
        // A fresh UUID matches no saved search, so the sheet that opens is the one for a missing
        // Smart Folder. That is enough for tests that only look at opening and closing.
        case Trigger::editSavedSearch: app().setEditingSavedSearchID(QUuid::createUuid()); break;
        }
    }

    // How often each trigger's content was built, keyed by the trigger's index. It tells a sheet
    // that was kept (count unchanged) from one that was built again.
    QHash<int, int> built;
    Device* device = nullptr;
};

TEST_F(PresenterTest, EveryTriggerOpensItsSheetAndClosingWritesItBack)
{
    registerAll();
    device = catalogued("Photos", {"uuid:1"}).first;
    window();
    for (int i = 0; i < SheetPresenter::triggerCount; ++i) {
        const auto t = Trigger(i);
        set(t);
        // No events are processed between set() and this check, so the sheet has to open within
        // the setter call itself.
        ASSERT_EQ(presenter().shownTrigger(), std::optional(t)) << i;
        QDialog* dialog = presenter().shownDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->isVisible());
        // The new-drive prompt sits in the window; every other sheet is window-modal.
        if (t == Trigger::newVolumePrompt)
            EXPECT_FALSE(dialog->isWindow());
        else
            EXPECT_EQ(dialog->windowModality(), Qt::WindowModal) << i;
        EXPECT_TRUE(presenter().isSet(t));
        dialog->reject();
        QApplication::processEvents();
        EXPECT_FALSE(presenter().isSet(t)) << i;
        // Each round must end with nothing shown, or the next trigger would have to wait its turn
        // behind the leftover sheet.
        EXPECT_FALSE(presenter().shownTrigger());
    }
}

TEST_F(PresenterTest, ARemovedDeviceGivesAnEmptySheetThatClearsTheField)
{
    registerAll();
    window();
    // The id belongs to no device. The sheet still opens, but its builder is not run: there is no
    // "content" label and the count stays 0. The field is cleared only when the sheet is closed.
    app().setDeviceInfoID(QUuid::createUuid());
    ASSERT_EQ(presenter().shownTrigger(), std::optional(Trigger::deviceInfo));
    EXPECT_EQ(presenter().shownDialog()->findChild<QLabel*>("content"), nullptr);
    EXPECT_EQ(built.value(int(Trigger::deviceInfo)), 0);
    presenter().shownDialog()->reject();
    EXPECT_FALSE(app().deviceInfoID());
}

TEST_F(PresenterTest, ExportRequestedTwiceLeavesOneSheet)
{
    registerAll();
    window();
    app().requestCatalogExport();
    QDialog* first = presenter().shownDialog();
    app().requestCatalogExport();
    EXPECT_EQ(presenter().shownDialog(), first);
    EXPECT_EQ(built.value(int(Trigger::exportCatalog)), 1);
    // Counts visible dialogs under the window itself, so a second sheet the presenter had lost
    // track of would show up here too.
    int open = 0;
    for (QDialog* d : window().findChildren<QDialog*>())
        open += d->isVisible();
    EXPECT_EQ(open, 1);
}

TEST_F(PresenterTest, AnotherIdentityReplacesTheSheetAndTheSameOneKeepsIt)
{
    registerAll();
    auto a = catalogued("A", {"uuid:a"}).first;
    auto b = catalogued("B", {"uuid:b"}).first;
    window();
    app().setDeviceInfoID(a->id());
    // A QPointer turns null when the dialog is deleted, so the old sheet can still be asked about
    // after its replacement, whether it has been destroyed or only hidden.
    QPointer<QDialog> first = presenter().shownDialog();
    app().setDeviceInfoID(a->id());
    EXPECT_EQ(presenter().shownDialog(), first.data());
    app().setDeviceInfoID(b->id());
    EXPECT_NE(presenter().shownDialog(), first.data());
    // Three assignments give two builds: one for A, none for A again, one for B.
    EXPECT_EQ(built.value(int(Trigger::deviceInfo)), 2);
    QApplication::processEvents();
    EXPECT_TRUE(first.isNull() || !first->isVisible());
    // Replacing the sheet did not clear the field.
    EXPECT_EQ(app().deviceInfoID(), std::optional(b->id()));
}

TEST_F(PresenterTest, TriggersSetTogetherShowOneAfterTheOtherInTableOrder)
{
    registerAll();
    // Search syntax is set before onboarding, yet onboarding is expected first, which shows that
    // the order comes from the trigger table and not from the order of the setters.
    app().setShowSearchSyntax(true);
    app().setShowOnboarding(true);
    app().setNewVolumePrompt(mounted("Card", "/media/card"));
    window();
    // The prompt sits in the window beside them; the sheets take turns over it.
    QPointer<QDialog> prompt = presenter().promptDialog();
    ASSERT_NE(prompt, nullptr);
    QList<Trigger> order;
    // shownTrigger() names the prompt only once no other sheet is left, so the loop ends when the
    // shown dialog is the prompt. Each reject() has to bring up the next sheet at once, as no
    // events run in between.
    while (presenter().shownTrigger() && presenter().shownDialog() != prompt) {
        order << *presenter().shownTrigger();
        EXPECT_TRUE(prompt->isVisible()) << order.size();
        presenter().shownDialog()->reject();
    }
    EXPECT_EQ(order, (QList<Trigger>{Trigger::onboarding, Trigger::searchSyntax}));
    ASSERT_FALSE(prompt.isNull());
    EXPECT_EQ(presenter().shownTrigger(), std::optional(Trigger::newVolumePrompt));
    prompt->reject();
    EXPECT_FALSE(presenter().shownTrigger());
}

// The new-drive prompt has a place of its own: while it is up, every other
// sheet opens over the window at once and leaves it where it is; closing
// either leaves the other; another volume's prompt replaces it under the
// sheet.
TEST_F(PresenterTest, SheetsOpenWhileTheNewDrivePromptIsUp)
{
    registerAll();
    device = catalogued("Photos", {"uuid:1"}).first;
    window();
    for (int i = 0; i < SheetPresenter::triggerCount; ++i) {
        const auto t = Trigger(i);
        // The prompt can't be tested over itself, and the saved search editor has no counting
        // builder, so the check below for one build would fail for it.
        if (t == Trigger::newVolumePrompt || t == Trigger::editSavedSearch)
            continue;
        app().setNewVolumePrompt(mounted("Card", "/media/card"));
        QPointer<QDialog> prompt = presenter().promptDialog();
        ASSERT_NE(prompt, nullptr) << i;
        set(t);
        ASSERT_EQ(presenter().shownTrigger(), std::optional(t)) << i;
        QPointer<QDialog> sheet = presenter().shownDialog();
        ASSERT_NE(sheet, prompt) << i;
        EXPECT_TRUE(sheet->isVisible()) << i;
        EXPECT_EQ(sheet->windowModality(), Qt::WindowModal) << i;
        EXPECT_EQ(presenter().promptDialog(), prompt) << i;
        EXPECT_TRUE(prompt->isVisible()) << i;
        EXPECT_EQ(built.value(i), 1) << i;
        // Even indexes swap the prompt and then close it before the sheet; odd ones close the
        // sheet first. Index 0 takes the first path and 1 the second, so a given trigger goes
        // through just one of them.
        if (i % 2 == 0) {
            // Another volume's prompt takes the first one's place; the sheet stays.
            app().setNewVolumePrompt(mounted("Stick", "/media/stick"));
            QApplication::processEvents();
            EXPECT_TRUE(prompt.isNull() || !prompt->isVisible()) << i;
            // The old pointer refers to the replaced prompt, so it is aimed at the new one before
            // that is closed.
            prompt = presenter().promptDialog();
            ASSERT_NE(prompt, nullptr) << i;
            EXPECT_EQ(presenter().shownDialog(), sheet) << i;
            // The prompt answered first: the sheet stays up.
            prompt->reject();
            QApplication::processEvents();
            EXPECT_FALSE(app().newVolumePrompt()) << i;
            EXPECT_EQ(presenter().shownDialog(), sheet) << i;
            EXPECT_TRUE(presenter().isSet(t)) << i;
            sheet->reject();
        } else {
            // The sheet answered first: the prompt stays up.
            sheet->reject();
            QApplication::processEvents();
            EXPECT_FALSE(presenter().isSet(t)) << i;
            // With the sheet gone, the presenter reports the prompt as the shown trigger again.
            EXPECT_EQ(presenter().shownTrigger(), std::optional(Trigger::newVolumePrompt)) << i;
            EXPECT_EQ(presenter().promptDialog(), prompt) << i;
            ASSERT_FALSE(prompt.isNull()) << i;
            prompt->reject();
        }
        QApplication::processEvents();
        EXPECT_FALSE(presenter().shownTrigger()) << i;
        built.clear();
    }
}

TEST_F(PresenterTest, ATriggerWithoutItsScreenIsCleared)
{
    window();
    // The window registers the first-run sheet; this case needs it missing.
    SheetPresenter::registerSheet(Trigger::onboarding, {});
    SheetPresenter::registerSheet(Trigger::scanOptions, {});
    app().setShowOnboarding(true);
    app().setScanOptionsRequest(ScanRequest{});
    EXPECT_FALSE(app().showOnboarding());
    EXPECT_FALSE(app().scanOptionsRequest());
    EXPECT_FALSE(presenter().shownTrigger());
}

TEST_F(PresenterTest, TheEditorOfAMissingSmartFolderSaysSoAndCloses)
{
    window();
    app().setEditingSavedSearchID(QUuid::createUuid());
    QDialog* dialog = presenter().shownDialog();
    ASSERT_NE(dialog, nullptr);
    auto* text = dialog->findChild<QLabel*>("smartFolderMissing");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), QString("Smart Folder not found"));
    QPushButton* close = nullptr;
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text() == "Close")
            close = b;
    ASSERT_NE(close, nullptr);
    // Clicking the button, unlike calling reject(), also proves that it is connected to closing
    // the sheet and clearing the field.
    close->click();
    EXPECT_FALSE(app().editingSavedSearchID());
}

TEST_F(PresenterTest, TheAlertsOKClearsItAndANewAlertReplacesTheBox)
{
    window();
    app().setAlert(AlertInfo("Scanning is turned off", "The rules of Photos turn scanning off."));
    QMessageBox* box = presenter().alertBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QString("Scanning is turned off"));
    EXPECT_EQ(box->informativeText(), QString("The rules of Photos turn scanning off."));
    // With an empty title the message moves up into the main text, so "Second" is expected in
    // text(). The first alert had both, and its message went to the informative text.
    app().setAlert(AlertInfo("", "Second"));
    QMessageBox* second = presenter().alertBox();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, box);
    EXPECT_EQ(second->text(), QString("Second"));
    ASSERT_EQ(second->buttons().size(), 1);
    EXPECT_EQ(second->buttons()[0]->text(), QString("OK"));
    second->buttons()[0]->click();
    EXPECT_FALSE(app().alert());
}

TEST_F(PresenterTest, AFailedRegistrySaveIsTheWindowAlertAndTheChangeStaysPending)
{
    Device* d = catalogued("Photos", {"uuid:1"}).first;
    window();
    // Query-only mode makes the write fail while the label can still be changed in memory, which
    // leaves a pending change to check.
    app().container().setQueryOnlyForTesting(true);
    d->setLabel("Holiday Photos");
    // The test never sets an alert itself; the failed save has to raise it before the next line
    // reads the box.
    EXPECT_FALSE(app().container().save());
    QMessageBox* box = presenter().alertBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QString("Could not save changes"));
    EXPECT_FALSE(box->informativeText().isEmpty());
    EXPECT_TRUE(app().container().hasChanges());
    box->buttons()[0]->click();
    // The next save writes what the failed one could not.
    app().container().setQueryOnlyForTesting(false);
    EXPECT_TRUE(app().container().save());
    EXPECT_FALSE(app().container().hasChanges());
}

} // namespace
} // namespace qm::test
