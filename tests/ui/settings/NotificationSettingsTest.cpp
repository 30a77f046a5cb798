// The Notifications pane offscreen: a fresh store shows on, on, off; each
// toggle stores its key; stored values are shown; the settings button uses
// the window's opener.
#include "SettingsWindowFixture.h"

#include "NotificationSettings.h"
#include "SettingsLinks.h"

#include <QCheckBox>
#include <QPushButton>

#include <gtest/gtest.h>

namespace qm::test {
namespace {

// Builds the Notifications pane straight over the fixture's core and checks it against the
// defaults store they share. One case clicks three toggles and builds a second pane to see the
// values come back; the other counts how often a replaced opener runs.
class NotificationSettingsTest : public SettingsWindowFixture {};

TEST_F(NotificationSettingsTest, AFreshStoreShowsOnOnOffAndEachToggleStoresItsKey)
{
    NotificationSettings pane(app());
    const QStringList keys{"notifyOnScanComplete", "notifyWantedOnConnect", "notifyEveryConnect"};
    const QList<bool> fresh{true, true, false};
    const QStringList titles{"When a scan finishes (while Quillmarsh is in the background)",
                             "When a device with wanted items connects", "Whenever any cataloged device connects"};
    for (int i = 0; i < 3; ++i) {
        QCheckBox* box = pane.toggle(keys[i]);
        ASSERT_TRUE(box);
        EXPECT_EQ(box->text(), titles[i]);
        EXPECT_EQ(box->isChecked(), fresh[i]) << keys[i].toStdString();
        // Showing a default must not write it, so the key stays absent until the click.
        EXPECT_FALSE(defaults.contains(keys[i]));
        box->click();
        // The first key goes from a shown true to a stored false, the third from false to true.
        EXPECT_EQ(defaults.boolean(keys[i]), !fresh[i]) << keys[i].toStdString();
    }
    // A new pane has none of the first one's widget state, so flipped boxes here must come from
    // the store.
    NotificationSettings again(app());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(again.toggle(keys[i])->isChecked(), !fresh[i]);
    EXPECT_TRUE(showsText(&pane, "\"Notify me when connected\" requests always notify, and show the item in the "
                                 "file manager when one was selected."));
}

TEST_F(NotificationSettingsTest, TheButtonsAskTheCoreAndOpenTheDesktopsSettings)
{
    int opened = 0;
    SettingsLinks::setNotificationSettingsOpener([&] { ++opened; });
    NotificationSettings pane(app());
    byText<QPushButton>(&pane, "Allow Notifications...")->click(); // the core's request: nothing to ask here
    // Still 0, so the 1 below can come from the second button alone.
    EXPECT_EQ(opened, 0);
    byText<QPushButton>(&pane, "Open Notification Settings")->click();
    EXPECT_EQ(opened, 1);
}

} // namespace
} // namespace qm::test
