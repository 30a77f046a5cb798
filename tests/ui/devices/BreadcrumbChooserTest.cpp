// The breadcrumb bar and the volume chooser: the crumbs a device, volume and
// path give, what a click reports, and the chooser's rows and empty state.
#include "BrowserFixture.h"

#include "BreadcrumbBar.h"
#include "ByteCountFormat.h"
#include "VolumeChooser.h"

#include <QAbstractButton>

#include <gtest/gtest.h>

namespace qm::test {
namespace {

using Crumb = BreadcrumbBar::Crumb;

// Checks how the breadcrumb bar turns a device, volume and path into crumbs, and how the volume
// chooser lists volumes and reports a choice. Crumbs are flattened to one string, so a table of
// cases can compare their kind, text, symbol and path together. Clicks are observed through
// callbacks that append to a local list, which also records their order. The size unit is a global
// setting, so it is put back after each test.
class BreadcrumbChooserTest : public BrowserFixture {
protected:
    void TearDown() override { ByteCountFormat::setUseBinary(false); }
};

// Each kind gets its own brackets, so a volume cannot pass for a folder of the same name: device
// Duo, volume "Duo 2" and path "a" give "[Duo externaldrive] > <Duo 2> > a=a".
QString describe(const QList<Crumb>& crumbs)
{
    QStringList out;
    for (const Crumb& c : crumbs) {
        switch (c.kind) {
        case Crumb::Kind::device: out << "[" + c.text + " " + c.symbol + "]"; break;
        case Crumb::Kind::volume: out << "<" + c.text + ">"; break;
        case Crumb::Kind::folder: out << c.text + "=" + c.path; break;
        }
    }
    return out.join(" > ");
}

TEST_F(BreadcrumbChooserTest, CrumbsFollowTheDeviceTheVolumeAndThePath)
{
    Device* one = device(QStringLiteral("Solo"));
    Device* two = device(QStringLiteral("Duo"), 2);
    Device* odd = device(QStringLiteral("Odd"));
    odd->setKindRaw(QStringLiteral("tapeDrive"));
    const QString second = volumeOf(two, 1);
    // The volume crumb appears for Duo, which has two volumes, and not for Solo, which has one. An
    // unknown volume id drops that crumb but keeps the folders. Empty path segments vanish:
    // "/a//b/" gives a and a/b. The unrecognised raw kind falls back to the question mark symbol.
    struct Case {
        const Device* device;
        std::optional<QString> volume;
        QString path;
        QString crumbs;
    } cases[] = {
        {one, volumeOf(one), "", "[Solo externaldrive]"},
        {two, second, "", "[Duo externaldrive] > <Duo 2>"},
        {two, std::nullopt, "", "[Duo externaldrive]"},
        {two, QStringLiteral("not-a-volume"), "a", "[Duo externaldrive] > a=a"},
        {one, volumeOf(one), "Photos/2021/Trip", "[Solo externaldrive] > Photos=Photos > 2021=Photos/2021 > Trip=Photos/2021/Trip"},
        {two, second, "/a//b/", "[Duo externaldrive] > <Duo 2> > a=a > b=a/b"},
        {one, volumeOf(one), "My Files/v1.2 final", "[Solo externaldrive] > My Files=My Files > v1.2 final=My Files/v1.2 final"},
        {odd, std::nullopt, "", "[Odd questionmark.folder]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(describe(BreadcrumbBar::crumbs(*c.device, c.volume, c.path)), c.crumbs) << c.crumbs.toStdString();
}

TEST_F(BreadcrumbChooserTest, ClickingACrumbReportsItsTarget)
{
    Device* two = device(QStringLiteral("Duo"), 2);
    QStringList calls;
    BreadcrumbBar bar([&] { calls << "root"; }, [&] { calls << "volume"; }, [&](const QString& p) { calls << "go " + p; });
    bar.setState(*two, volumeOf(two), QStringLiteral("Photos/2021/Trip"));
    const QList<QWidget*> buttons = bar.crumbButtons();
    // One button for the device, one for the volume because Duo has two, and three for the folders
    // of the path.
    ASSERT_EQ(buttons.size(), 5);
    for (QWidget* b : buttons)
        qobject_cast<QAbstractButton*>(b)->click();
    EXPECT_EQ(calls, (QStringList{"root", "volume", "go Photos", "go Photos/2021", "go Photos/2021/Trip"}));
}

TEST_F(BreadcrumbChooserTest, TheChooserListsVolumesInRegistryOrderOrSaysThereAreNone)
{
    Device* two = device(QStringLiteral("Duo"), 2);
    // With no file system type the detail keeps its separator, hence the leading " - " expected
    // below.
    two->volumes().at(0)->setFsType(QString());
    // Exactly 2^30 bytes, chosen because the units disagree on it: divided by 10^9 it reads 1.07
    // GB, divided by 2^30 it reads 1 GB.
    two->volumes().at(1)->setCapacity(1'073'741'824);
    QList<VolumeChooser::Row> rows = VolumeChooser::rows(*two);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].name, "Duo 1");
    EXPECT_EQ(rows[0].detail, " - 500 GB");
    EXPECT_EQ(rows[1].detail, "ext4 - 1.07 GB");
    ByteCountFormat::setUseBinary(true);
    EXPECT_EQ(VolumeChooser::rows(*two)[1].detail, "ext4 - 1 GB");

    QStringList picked;
    VolumeChooser chooser([&](VolumeRecord& v) { picked << v.name(); });
    chooser.setDevice(*two);
    ASSERT_EQ(chooser.rowButtons().size(), 2);
    qobject_cast<QAbstractButton*>(chooser.rowButtons().at(1))->click();
    EXPECT_EQ(picked, QStringList{"Duo 2"});

    Device* bare = addDevice(QStringLiteral("Bare"));
    // The same chooser showed two rows a moment ago, so this also checks that the old buttons go
    // when the device changes.
    chooser.setDevice(*bare);
    EXPECT_TRUE(chooser.showsEmptyState());
    EXPECT_TRUE(chooser.rowButtons().isEmpty());
}

} // namespace
} // namespace qm::test
