// The Devices tab: the rules summary of each device, the list in label
// order with numbers by value, the first device selected on showing, the
// prompt without devices or for a selected device that is gone, and a row
// following its device's rules while they are edited.
#include "RulesFixture.h"

#include "DeviceRulesEditor.h"
#include "DeviceScanRules.h"
#include "DevicesSettingsPane.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>

namespace qm::test {
namespace {

// The summary is worked out from the rules text alone, so this needs neither an application nor a
// pane.
TEST(DevicesPaneTexts, SummaryOfTheRules)
{
    DeviceScanRules ignored;
    ignored.ignored = true;
    // Both flags are set to fix their precedence: ignored wins over scanning disabled.
    ignored.allowScanning = false;
    DeviceScanRules blocked;
    blocked.allowScanning = false;
    DeviceScanRules times;
    times.customTimes = {TimeOfDay{60}}; // no effect while the schedule is inherited, still custom
    DeviceScanRules meaning;
    meaning.semanticSearch = false;
    struct Case {
        QString json;
        const char* summary;
    } cases[] = {
        {ignored.json(), "Ignored"},
        {blocked.json(), "Scanning disabled"},
        {"", "Global rules"},
        {"{not json", "Global rules"},
        {"{\"ignored\":true}", "Global rules"}, // lacks required keys: the defaults
        {times.json(), "Custom rules"},
        {meaning.json(), "Custom rules"},
    };
    // Text that cannot be read as rules gives the same summary as empty text, so a damaged entry
    // is listed as "Global rules" and not as an error.
    for (const Case& c : cases)
        EXPECT_EQ(DevicesPaneTexts::summary(c.json), c.summary) << c.json.toStdString();
}

class DevicesPane : public RulesFixture {
protected:
    // The texts sit in labels inside each item's widget, not in the list item, so they are read
    // from there in the order shown.
    static QStringList rows(DevicesSettingsPane& pane)
    {
        QStringList out;
        for (int i = 0; i < pane.list()->count(); ++i) {
            QWidget* w = pane.list()->itemWidget(pane.list()->item(i));
            out << w->findChild<QLabel*>("deviceLabel")->text() + " | " +
                       w->findChild<QLabel*>("rulesSummary")->text();
        }
        return out;
    }
    // Asks whether the widget would be visible if the pane were, which also catches a hidden
    // container in between. A name that is not found counts as not shown.
    static bool shown(DevicesSettingsPane& pane, const char* name)
    {
        QWidget* w = pane.findChild<QWidget*>(name);
        return w && w->isVisibleTo(&pane);
    }
};

TEST_F(DevicesPane, WithoutDevicesBothSidesSaySo)
{
    DevicesSettingsPane pane(app());
    pane.resize(800, 600);
    pane.show();
    EXPECT_TRUE(shown(pane, "noDevices"));
    EXPECT_TRUE(shown(pane, "selectPrompt"));
    EXPECT_FALSE(pane.selection());
    EXPECT_EQ(pane.editor(), nullptr);
}

TEST_F(DevicesPane, ListedByLabelWithTheFirstSelectedAndRowsFollowingTheirRules)
{
    // Added out of order on purpose. A plain comparison would put "Disk 10" before "Disk 2" and
    // the capital letters before "archive"; the list ignores case and takes 2 as less than 10.
    addDevice("Disk 10");
    Device* two = addDevice("Disk 2");
    addDevice("archive");
    DevicesSettingsPane pane(app());
    EXPECT_EQ(rows(pane), (QStringList{"archive | Global rules", "Disk 2 | Global rules", "Disk 10 | Global rules"}));
    pane.resize(800, 600);
    // The first row becomes the selection when the pane is shown.
    pane.show();
    ASSERT_TRUE(pane.selection());
    EXPECT_EQ(app().device(*pane.selection())->label(), "archive");
    ASSERT_NE(pane.editor(), nullptr);
    EXPECT_FALSE(shown(pane, "selectPrompt"));

    pane.list()->setCurrentRow(1);
    ASSERT_EQ(pane.selection(), two->id());
    // The editor is asked for again after each change of row, because it belongs to the selected
    // device.
    ASSERT_NE(pane.editor(), nullptr);
    EXPECT_EQ(pane.editor()->deviceId(), two->id());
    pane.editor()->findChild<QCheckBox*>("allowScanning")->click();
    // The row follows at once: no event loop turn and no save lies between the click and this
    // check.
    EXPECT_EQ(rows(pane)[1], "Disk 2 | Scanning disabled");
    pane.editor()->findChild<QCheckBox*>("ignored")->click();
    // Scanning is still disabled from the click before, so this checks the precedence of ignored
    // on a live row.
    EXPECT_EQ(rows(pane)[1], "Disk 2 | Ignored");
}

TEST_F(DevicesPane, ASelectedDeviceThatIsGoneShowsThePrompt)
{
    Device* gone = addDevice("Old Drive");
    addDevice("Spare");
    DevicesSettingsPane pane(app());
    pane.resize(800, 600);
    pane.show();
    ASSERT_EQ(pane.selection(), gone->id());
    // The id is copied first, since the device must not be used once it is removed.
    const QUuid id = gone->id();
    app().container().remove(gone);
    ASSERT_TRUE(app().container().save());
    QApplication::processEvents();
    EXPECT_EQ(pane.selection(), id) << "the selection is left as it was";
    EXPECT_TRUE(shown(pane, "selectPrompt"));
    EXPECT_EQ(pane.editor(), nullptr);
    EXPECT_EQ(rows(pane), (QStringList{"Spare | Global rules"}));
}

} // namespace
} // namespace qm::test
