// The scope chips and the filter bar: both edit AppState's filters (and the
// folder scope) directly; their labels and enabled states follow the value.
#include "SearchViewFixture.h"

#include "ByteCountFormat.h"
#include "DisplayPrefs.h"
#include "FilterBar.h"
#include "SearchScopeChips.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

using namespace qm;

namespace {

class ScopeChipsTest : public test::SearchViewFixture {};
class FilterBarTest : public test::SearchViewFixture {};

// Emits aboutToShow first, because menus may be filled only on opening, and then returns the first
// action with exactly this text, or null if there is none. Fetch the action again for later steps,
// as the next opening may rebuild the menu.
QAction* menuItem(QToolButton* button, const QString& text)
{
    emit button->menu()->aboutToShow();
    for (QAction* a : button->menu()->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

// Relies on each chip having a label with the object name "title".
QString chipTitle(QWidget* chip)
{
    return chip->findChild<QLabel*>(QStringLiteral("title"))->text();
}

} // namespace

TEST(ScopeChipRules, ChipStatesAndTitles)
{
    SearchFilters f;
    EXPECT_TRUE(ScopeChips::allDevicesOn(f));
    EXPECT_FALSE(ScopeChips::onlineOnlyOn(f));
    EXPECT_EQ(ScopeChips::devicesTitle(0), "Devices");
    EXPECT_EQ(ScopeChips::devicesTitle(1), "1 device");
    EXPECT_EQ(ScopeChips::devicesTitle(2), "2 devices");

    f.availability = Availability::offlineOnly;
    // No device is chosen here, yet "all devices" is off: the chip also requires that availability
    // is unrestricted.
    EXPECT_FALSE(ScopeChips::allDevicesOn(f));
    EXPECT_FALSE(ScopeChips::onlineOnlyOn(f));
    // From "offline only" the toggle goes to "online only", not to "all"; only the second toggle
    // lifts the restriction.
    ScopeChips::toggleOnlineOnly(f);
    EXPECT_EQ(f.availability, Availability::onlineOnly);
    ScopeChips::toggleOnlineOnly(f);
    EXPECT_EQ(f.availability, Availability::all);

    f.excludedDeviceIDs = {QStringLiteral("A"), QStringLiteral("B")};
    // Choosing a device also takes it out of the exclusions, so A is not both wanted and excluded.
    // B is untouched.
    ScopeChips::setDeviceChosen(f, QStringLiteral("A"), true);
    EXPECT_EQ(f.deviceIDs, std::set<QString>{QStringLiteral("A")});
    EXPECT_EQ(f.excludedDeviceIDs, std::set<QString>{QStringLiteral("B")});
    f.availability = Availability::onlineOnly;
    // Choosing all devices clears the chosen ones and the availability but leaves the exclusion of
    // B, which has its own chip to remove it.
    ScopeChips::chooseAllDevices(f);
    EXPECT_TRUE(f.deviceIDs.empty());
    EXPECT_EQ(f.availability, Availability::all);
    EXPECT_EQ(f.excludedDeviceIDs.size(), 1u);

    // The three parts are id, name and path; an empty path stands for the device's top level.
    EXPECT_EQ(ScopeChips::folderTitle({QStringLiteral("D"), QStringLiteral("Archive"), QString()}), "Archive: top level");
    EXPECT_EQ(ScopeChips::folderTitle({QStringLiteral("D"), QStringLiteral("Archive"), QStringLiteral("Photos/2019")}),
              "Archive: Photos/2019");
    // An id without a known name still gets a title, so an exclusion of a vanished device can be
    // seen and removed.
    EXPECT_EQ(ScopeChips::excludedTitle(QStringLiteral("GONE"), {}), "Not device");
}

TEST_F(ScopeChipsTest, TheStripEditsFiltersAndScope)
{
    Device* a = addDevice(QStringLiteral("Archive"));
    addDevice(QStringLiteral("Backup"));
    SearchScopeChips chips(app());
    EXPECT_TRUE(chips.allDevicesChip()->property("on").toBool());
    EXPECT_EQ(chips.devicesMenu()->text(), "Devices");

    menuItem(chips.devicesMenu(), QStringLiteral("Archive"))->trigger();
    EXPECT_FALSE(chips.allDevicesChip()->property("on").toBool());
    EXPECT_EQ(chips.devicesMenu()->text(), "1 device");
    menuItem(chips.devicesMenu(), QStringLiteral("Backup"))->trigger();
    EXPECT_EQ(chips.devicesMenu()->text(), "2 devices");

    // The id belongs to no registered device, which leads to the title without a name below.
    app().mutateFilters([](SearchFilters& f) { f.excludedDeviceIDs = {QStringLiteral("0-STALE")}; });
    app().setSearchFolderScope(SearchFolderScope{a->idText(), QStringLiteral("Archive"), QString()});
    // The folder chip comes before the exclusions; the checks below rely on that order.
    ASSERT_EQ(chips.removableChips().size(), 2);
    EXPECT_EQ(chipTitle(chips.removableChips()[0]), "Archive: top level");
    EXPECT_EQ(chipTitle(chips.removableChips()[1]), "Not device");

    chips.allDevicesChip()->click();
    EXPECT_TRUE(app().filters().deviceIDs.empty());
    EXPECT_EQ(app().filters().excludedDeviceIDs.size(), 1u);

    chips.removableChips()[0]->findChild<QToolButton*>(QStringLiteral("remove"))->click();
    EXPECT_FALSE(app().searchFolderScope().has_value());
    // The list is read again after the removal: the exclusion chip has moved from index 1 to 0.
    ASSERT_EQ(chips.removableChips().size(), 1);
    chips.removableChips()[0]->findChild<QToolButton*>(QStringLiteral("remove"))->click();
    EXPECT_TRUE(app().filters().excludedDeviceIDs.empty());
}

TEST(FilterBarRules, SizeLabels)
{
    struct Case {
        std::optional<qint64> min, max;
        bool binary;
        const char* expected;
    };
    // Binary units divide by 1,048,576: 100,000,000 bytes become 95.37, shown as 95.4, and the
    // unit is still written MB.
    const Case cases[] = {
        {std::nullopt, std::nullopt, false, "Size"},
        {100'000'000, std::nullopt, false, "Size >= 100 MB"},
        {100'000'000, std::nullopt, true, "Size >= 95.4 MB"},
        {std::nullopt, 1'000'000, false, "Size <= 1 MB"},
        // Contradictory bounds are kept as chosen.
        {1'000'000'000, 1'000'000, false, "1 GB - 1 MB"},
    };
    for (const Case& c : cases) {
        SearchFilters f;
        f.minSize = c.min;
        f.maxSize = c.max;
        ByteCountFormat::setUseBinary(c.binary);
        EXPECT_EQ(FilterBarText::sizeLabel(f), c.expected);
    }
    // The unit setting is static and outlives this test, so it is put back for tests that run
    // later in the same process.
    ByteCountFormat::setUseBinary(false);
}

TEST(FilterBarRules, ModifiedWindowIsOneCalendarYearEndingNow)
{
    // A leap day is the hard case for "one year earlier": 2023 has no 29 February, so the start
    // falls on the 28th, with the time 15:30 kept.
    const QDateTime now(QDate(2024, 2, 29), QTime(15, 30), Qt::UTC);
    SearchFilters f;
    FilterBarText::setModified(f, true, now);
    // Both ends are dereferenced below, so the test has to stop here if either is missing.
    ASSERT_TRUE(f.dateFrom && f.dateTo);
    EXPECT_EQ(QDateTime::fromSecsSinceEpoch(qint64(*f.dateFrom), Qt::UTC), QDateTime(QDate(2023, 2, 28), QTime(15, 30), Qt::UTC));
    // The bounds are stored as seconds since the epoch in a double, hence the conversion before
    // comparing.
    EXPECT_EQ(*f.dateTo, double(now.toSecsSinceEpoch()));
    EXPECT_TRUE(FilterBarText::modifiedChecked(f));
    FilterBarText::setModified(f, false, now);
    EXPECT_FALSE(f.dateFrom || f.dateTo);
    // A picked day keeps the bound's time of day, so picking today keeps today in range.
    EXPECT_EQ(FilterBarText::pickedDate(QDate(2024, 1, 5), double(now.toSecsSinceEpoch()), now),
              double(QDateTime(QDate(2024, 1, 5), QTime(15, 30), Qt::UTC).toSecsSinceEpoch()));
}

TEST_F(FilterBarTest, DefaultsThenKindsSizesAndReset)
{
    FilterBar bar(app());
    EXPECT_EQ(bar.kindMenu()->text(), "Kind");
    EXPECT_EQ(bar.deviceMenu()->text(), "Device");
    EXPECT_EQ(bar.sizeMenu()->text(), "Size");
    // Segment ids are the numeric Availability values; the click test further down finds its
    // button in the same way.
    EXPECT_EQ(bar.availability()->checkedId(), int(Availability::all));
    EXPECT_FALSE(bar.modified()->isChecked());
    EXPECT_FALSE(bar.includeRemoved()->isChecked());
    EXPECT_TRUE(bar.fromPicker()->isHidden());
    EXPECT_FALSE(bar.resetButton()->isEnabled());

    for (const char* kind : {"Image", "Video", "Audio"})
        menuItem(bar.kindMenu(), QString::fromLatin1(kind))->trigger();
    EXPECT_EQ(bar.kindMenu()->text(), "Kind (3)");
    QAction* video = menuItem(bar.kindMenu(), QStringLiteral("Video"));
    EXPECT_TRUE(video->isChecked());
    // Triggering a checked kind removes it, so the count drops from 3 to 2.
    video->trigger();
    EXPECT_EQ(bar.kindMenu()->text(), "Kind (2)");

    menuItem(bar.sizeMenu(), QStringLiteral("At least 1 GB"))->trigger();
    menuItem(bar.sizeMenu(), QStringLiteral("At most 1 MB"))->trigger();
    // The two bounds are set independently: a maximum below the minimum does not push the other
    // one aside.
    EXPECT_EQ(app().filters().minSize, 1'000'000'000);
    EXPECT_EQ(app().filters().maxSize, 1'000'000);
    EXPECT_EQ(bar.sizeMenu()->text(), "1 GB - 1 MB");
    // menuItem() returns the first "Any size", which clears the minimum only; the maximum of 1 MB
    // stays.
    menuItem(bar.sizeMenu(), QStringLiteral("Any size"))->trigger();
    EXPECT_FALSE(app().filters().minSize);
    EXPECT_EQ(app().filters().maxSize, 1'000'000);
    // The display setting's binary units reach the label.
    app().display().setBinaryUnits(true);
    menuItem(bar.sizeMenu(), QStringLiteral("At least 100 MB"))->trigger();
    // 1,000,000 bytes divided by 1,024 is 976.6, shown as 977 KB, next to 95.4 MB for the new
    // minimum.
    EXPECT_EQ(bar.sizeMenu()->text(), "95.4 MB - 977 KB");
    app().display().setBinaryUnits(false);

    EXPECT_TRUE(bar.resetButton()->isEnabled());
    bar.resetButton()->click();
    // Comparing the whole value also catches a filter that reset forgot and that has no control of
    // its own.
    EXPECT_EQ(app().filters(), SearchFilters{});
}

TEST_F(FilterBarTest, StaleDeviceCountsAndClearDevicesRemovesIt)
{
    FilterBar bar(app());
    app().mutateFilters([](SearchFilters& f) { f.deviceIDs = {QStringLiteral("00000000-0000-0000-0000-00000000DEAD")}; });
    // The title counts the ids in the filter, not the known devices, so a stale id remains visible
    // to the user.
    EXPECT_EQ(bar.deviceMenu()->text(), "Device (1)");
    // No devices: only the divider and "Clear Devices".
    emit bar.deviceMenu()->menu()->aboutToShow();
    // The fixed size of 2 holds because this test adds no device of its own.
    ASSERT_EQ(bar.deviceMenu()->menu()->actions().size(), 2);
    EXPECT_TRUE(bar.deviceMenu()->menu()->actions()[0]->isSeparator());
    menuItem(bar.deviceMenu(), QStringLiteral("Clear Devices"))->trigger();
    EXPECT_TRUE(app().filters().deviceIDs.empty());
}

TEST_F(FilterBarTest, OneDateEndShowsBothPickersWithTodayForTheEmptyOne)
{
    FilterBar bar(app());
    const QDateTime then(QDate(2023, 6, 1), QTime(9, 0), Qt::UTC);
    app().mutateFilters([&](SearchFilters& f) { f.dateFrom = double(then.toSecsSinceEpoch()); });
    // One end is enough to check the box and show both pickers.
    EXPECT_TRUE(bar.modified()->isChecked());
    EXPECT_FALSE(bar.fromPicker()->isHidden());
    EXPECT_FALSE(bar.toPicker()->isHidden());
    EXPECT_EQ(bar.fromPicker()->date(), QDate(2023, 6, 1));
    // Today comes from the fixture's scheduler, not the system clock, and is converted to local
    // time because the picker shows a local day.
    EXPECT_EQ(bar.toPicker()->date(), scheduler->now().toLocalTime().date());
    // Showing today in the empty picker must not write it into the filter, or an open end would be
    // closed just by being displayed.
    EXPECT_FALSE(app().filters().dateTo.has_value());

    bar.modified()->click();
    EXPECT_FALSE(app().filters().dateFrom || app().filters().dateTo);
    EXPECT_TRUE(bar.fromPicker()->isHidden());
    // Checking the box again sets a fresh range ending at the scheduler's current time, which is
    // why an exact comparison works below.
    bar.modified()->click();
    ASSERT_TRUE(app().filters().dateTo.has_value());
    EXPECT_EQ(*app().filters().dateTo, double(scheduler->now().toSecsSinceEpoch()));
}

TEST_F(FilterBarTest, AnExclusionAloneEnablesResetWhichRemovesIt)
{
    FilterBar bar(app());
    app().mutateFilters([](SearchFilters& f) { f.excludedDeviceIDs = {QStringLiteral("X")}; });
    // Neither title mentions the exclusion, so the enabled reset button is the only sign of it
    // checked here.
    EXPECT_EQ(bar.kindMenu()->text(), "Kind");
    EXPECT_EQ(bar.deviceMenu()->text(), "Device");
    EXPECT_TRUE(bar.resetButton()->isEnabled());
    bar.resetButton()->click();
    EXPECT_TRUE(app().filters().excludedDeviceIDs.empty());
    EXPECT_FALSE(bar.resetButton()->isEnabled());
}

TEST_F(FilterBarTest, AvailabilitySegmentsAndIncludeRemoved)
{
    FilterBar bar(app());
    bar.availability()->button(int(Availability::offlineOnly))->click();
    EXPECT_EQ(app().filters().availability, Availability::offlineOnly);
    bar.includeRemoved()->click();
    EXPECT_TRUE(app().filters().includeRemoved);
    // Here the change comes from outside the bar: the controls have to follow the filters as well
    // as write them.
    app().setFilters(SearchFilters{});
    EXPECT_EQ(bar.availability()->checkedId(), int(Availability::all));
    EXPECT_FALSE(bar.includeRemoved()->isChecked());
}
