// The Display pane offscreen: what a fresh installation shows, each picker
// and toggle writing its "display." key (and the two presentation keys of
// "Default view"), "Order" following the sort, the column toggles and
// "Reset Columns", and the pane following changes made elsewhere.
#include "SettingsWindowFixture.h"

#include "ByteCountFormat.h"
#include "DisplayPrefs.h"
#include "DisplaySettingsPane.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QPushButton>

#include <gtest/gtest.h>

namespace qm::test {
namespace {

// Works the pane's pickers and toggles and compares them with the stored keys and with the live
// display preferences. Changes are tested in both directions: a control writes to the preferences,
// and a change made directly in the preferences reaches the controls. The pane is built on first
// use and kept for the rest of the test, so steps build on one another and their order matters.
// The byte format is shared by the whole process and is put back after each test.
class DisplaySettingsPaneTest : public SettingsWindowFixture {
protected:
    // The setting is static and outlives the test, so binary units left on would change the sizes
    // that later tests in the same process see.
    void TearDown() override { ByteCountFormat::setUseBinary(false); }
    DisplaySettingsPane& pane()
    {
        if (!made)
            made = std::make_unique<DisplaySettingsPane>(app());
        return *made;
    }
    // As the user picks an entry.
    void choose(const QString& picker, const QString& entry)
    {
        QComboBox* combo = pane().picker(picker);
        ASSERT_TRUE(combo) << picker.toStdString();
        // findText gives -1 for an entry that is not in the list; the check below stops there,
        // before the picker's selection could be cleared.
        const int index = combo->findText(entry);
        ASSERT_GE(index, 0) << entry.toStdString();
        // Changing the index from code does not send activated, which Qt reserves for the user's
        // own choice, so it is sent by hand with the same index.
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }
    // The stored list, as JSON text holds it.
    QStringList hiddenStored()
    {
        // A missing key gives the marker "<absent>", which keeps it apart from a stored list that
        // is empty.
        const auto doc = defaults.json("display.hiddenColumns");
        if (!doc)
            return {"<absent>"};
        QStringList out;
        for (const QJsonValue& v : doc->array())
            out << v.toString();
        return out;
    }

    std::unique_ptr<DisplaySettingsPane> made;
};

TEST_F(DisplaySettingsPaneTest, AFreshInstallationShowsTheDefaults)
{
    // Titles are used to look the pickers up, so this table fixes the wording of the labels as
    // well as the defaults.
    const std::pair<const char*, const char*> pickers[] = {
        {"Default view", "List"},      {"Icon size", "Medium"},        {"Row density", "Regular"},
        {"Default sort", "Relevance"}, {"Order", "Ascending"},         {"Group results by", "None"},
        {"Dates", "Absolute (Nov 8, 2026, 1:05 PM)"}, {"File sizes", "Decimal (1 MB = 1,000,000 bytes)"},
    };
    for (const auto& [title, shown] : pickers)
        EXPECT_EQ(pane().picker(title)->currentText(), shown) << title;
    const std::pair<const char*, bool> toggles[] = {
        {"Show thumbnails", true},
        {"Show inspector when the window opens", true},
        {"Show path bar", true},
        {"Show file name extensions", true},
        {"Show full path in the Name column", false},
        {"Show hidden files (names starting with a dot)", false},
    };
    for (const auto& [title, on] : toggles)
        EXPECT_EQ(pane().toggle(title)->isChecked(), on) << title;
    // The default sort is Relevance, which has no direction of the user's choosing.
    EXPECT_FALSE(pane().picker("Order")->isEnabled());
    // Goes through the preferences' own list of columns, so a column added there is checked too.
    // Every column starts shown except path, and every one can be switched except name.
    for (const DisplayPrefs::TableColumn& c : DisplayPrefs::tableColumnIDs()) {
        EXPECT_EQ(pane().columnToggle(c.id)->text(), c.title);
        EXPECT_EQ(pane().columnToggle(c.id)->isChecked(), c.id != "path") << c.id.toStdString();
        EXPECT_EQ(pane().columnToggle(c.id)->isEnabled(), c.id != "name") << c.id.toStdString();
    }
    // The choices in their order.
    QStringList sorts;
    for (int i = 0; i < pane().picker("Default sort")->count(); ++i)
        sorts << pane().picker("Default sort")->itemText(i);
    EXPECT_EQ(sorts, (QStringList{"Relevance", "Name", "Kind", "Size", "Modified"}));
    // Showing the pane wrote nothing.
    for (const QString& key : defaults.keys())
        EXPECT_FALSE(key.startsWith("display.")) << key.toStdString();
}

TEST_F(DisplaySettingsPaneTest, EachControlStoresItsKeyAtOnce)
{
    // One choice may write several keys, so each case carries a list of key and value pairs.
    struct Case {
        const char* picker;
        const char* entry;
        QList<std::pair<const char*, const char*>> stored;
    };
    // "Default view" sets three keys at once. The cases share one pane and run in order: Columns
    // sets browserMode to columns, and Icons after it has to put that key back to outline, so a
    // choice that left the key alone would fail here.
    const Case cases[] = {
        {"Default view", "Columns", {{"display.viewMode", "columns"}, {"resultsViewMode", "table"}, {"browserMode", "columns"}}},
        {"Default view", "Icons", {{"display.viewMode", "icons"}, {"resultsViewMode", "grid"}, {"browserMode", "outline"}}},
        {"Default view", "Gallery", {{"display.viewMode", "gallery"}, {"resultsViewMode", "gallery"}, {"browserMode", "outline"}}},
        {"Icon size", "Large", {{"display.iconSize", "large"}}},
        {"Row density", "Compact", {{"display.density", "compact"}}},
        {"Group results by", "Folder", {{"display.groupBy", "folder"}}},
        {"Dates", "Relative (2 days ago)", {{"display.dateStyle", "relative"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.picker) + " " + c.entry);
        choose(c.picker, c.entry);
        for (const auto& [key, value] : c.stored)
            EXPECT_EQ(defaults.string(key), QString(value)) << key;
    }
    // The path bar is on by default, so one click turns it off. Both the stored key and the live
    // preference are checked, as either could lag behind the other.
    pane().toggle("Show path bar")->click();
    EXPECT_EQ(defaults.boolean("display.showPathBar"), false);
    EXPECT_FALSE(app().display().showPathBar());
    pane().toggle("Show hidden files (names starting with a dot)")->click();
    EXPECT_TRUE(app().display().showHidden());
}

TEST_F(DisplaySettingsPaneTest, OrderIsOnlyOfferedForASortOfOurOwnAndKeepsItsValue)
{
    // Order has to be enabled by a sort other than Relevance before a direction can be picked.
    choose("Default sort", "Name");
    EXPECT_TRUE(pane().picker("Order")->isEnabled());
    choose("Order", "Descending");
    EXPECT_FALSE(app().display().sortAscending());
    // Going back to Relevance disables Order but does not reset it: the picker still reads
    // Descending and the stored key stays false, ready for the next sort that uses it.
    choose("Default sort", "Relevance");
    EXPECT_FALSE(pane().picker("Order")->isEnabled());
    EXPECT_EQ(pane().picker("Order")->currentText(), "Descending");
    EXPECT_FALSE(app().display().sortAscending());
    EXPECT_EQ(defaults.boolean("display.sortAscending"), false);
}

TEST_F(DisplaySettingsPaneTest, BinaryFileSizesSwitchTheByteCountsAtOnce)
{
    choose("File sizes", "Binary (1 MB = 1,048,576 bytes)");
    EXPECT_TRUE(ByteCountFormat::useBinary());
    // Formatting follows the new setting straight away; 1048576 now gives the same text as the
    // binary form.
    EXPECT_EQ(ByteCountFormat::format(1048576), ByteCountFormat::binary(1048576));
    EXPECT_EQ(defaults.boolean("display.binaryUnits"), true);
    choose("File sizes", "Decimal (1 MB = 1,000,000 bytes)");
    EXPECT_FALSE(ByteCountFormat::useBinary());
}

TEST_F(DisplaySettingsPaneTest, ColumnTogglesAndResetColumns)
{
    pane().columnToggle("kind")->click();
    EXPECT_TRUE(app().display().hiddenColumns().contains("kind"));
    // path is hidden by default, so hiding kind makes two entries. The live preference is a set
    // without an order, so the stored list has to be given a fixed one for this comparison to
    // hold.
    EXPECT_EQ(hiddenStored(), (QStringList{"kind", "path"}));
    pane().columnToggle("kind")->click();
    EXPECT_EQ(hiddenStored(), QStringList{"path"});

    // Hides kind and shows path, the exact opposite of the default, so the reset has to change
    // both columns.
    pane().columnToggle("kind")->click();
    pane().columnToggle("path")->click();
    EXPECT_EQ(hiddenStored(), QStringList{"kind"});
    // Stored directly, since the pane has no control for column widths. The reset must remove this
    // key altogether as well as restore the hidden columns.
    defaults.set("display.columnCustomization", R"({"columns":[{"id":"size","width":90,"hidden":false}]})");
    pane().resetColumnsButton()->click();
    EXPECT_EQ(app().display().hiddenColumns(), QSet<QString>{"path"});
    EXPECT_EQ(hiddenStored(), QStringList{"path"});
    EXPECT_FALSE(defaults.contains("display.columnCustomization"));
    // The toggles must follow the reset, not only the stored list.
    EXPECT_TRUE(pane().columnToggle("kind")->isChecked());
    EXPECT_FALSE(pane().columnToggle("path")->isChecked());
    // A second reset finds nothing to change and must leave the same state, with the customization
    // key still absent.
    pane().resetColumnsButton()->click();
    EXPECT_EQ(hiddenStored(), QStringList{"path"});
    EXPECT_FALSE(defaults.contains("display.columnCustomization"));
}

TEST_F(DisplaySettingsPaneTest, ANameHiddenElsewhereShowsOffAndStaysDisabled)
{
    // The pane's toggle for name is disabled, so only the preferences can hide that column. The
    // toggle must show the true state and still not become clickable.
    app().display().setHiddenColumns({"name", "path"});
    EXPECT_FALSE(pane().columnToggle("name")->isChecked());
    EXPECT_FALSE(pane().columnToggle("name")->isEnabled());
}

TEST_F(DisplaySettingsPaneTest, ThePaneFollowsChangesMadeElsewhere)
{
    // Built before the changes, so the controls can be right only if the pane listens to the
    // preferences; a pane built afterwards would just read them.
    pane();
    app().display().setGroupBy(GroupBy::kind);
    app().display().setDefaultSort(DefaultSort::size);
    app().display().setColumn("device", false);
    EXPECT_EQ(pane().picker("Group results by")->currentText(), "Kind");
    // The sort was changed outside the pane, and the Order picker must still react to it as it
    // does to a choice made here.
    EXPECT_TRUE(pane().picker("Order")->isEnabled());
    EXPECT_FALSE(pane().columnToggle("device")->isChecked());
    // The Advanced pane's reset.
    app().display().reset();
    // One reset undoes all three changes: the grouping, the sort that had enabled Order, and the
    // hidden device column.
    EXPECT_EQ(pane().picker("Group results by")->currentText(), "None");
    EXPECT_FALSE(pane().picker("Order")->isEnabled());
    EXPECT_TRUE(pane().columnToggle("device")->isChecked());
}

} // namespace
} // namespace qm::test
