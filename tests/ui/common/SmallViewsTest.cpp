// The shared small views: every symbol the interface names resolves to an
// icon, the availability line, the item icon's choice and the column record
// on a real header.
#include "AppCoreFixture.h"

#include "AvailabilityText.h"
#include "CatalogStore.h"
#include "ThumbnailStore.h"
#include "ColumnHeaderLayout.h"
#include "DisplayPrefs.h"
#include "EmptyStateView.h"
#include "ItemIcon.h"
#include "ItemKind.h"
#include "DeviceKind.h"
#include "StatusDot.h"
#include "SymbolIcons.h"

#include <QBuffer>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTreeView>

#include <gtest/gtest.h>

namespace qm::test {
namespace {

// Exercises the small shared pieces of the interface: symbol lookup, the availability line, item
// icons and the column record. The symbol test needs no application core and ends with a theme
// name that matches nothing, so that the bundled drawings have to answer. The other tests share a
// fixture whose core holds the online set, device briefs, thumbnails and display settings; they
// change that state and then compare what the views say or paint. The column test sends a layout
// through a real header and back into the settings.
TEST(SymbolIcons, EverySymbolInUseResolvesToAnIcon)
{
    SymbolIcons::useInstalledTheme();
    QStringList used = SymbolIcons::symbols();
    for (ItemKind k : ItemKinds::allCases())
        used << ItemKinds::symbolName(k);
    for (DeviceKind k : DeviceKinds::allCases())
        used << DeviceKinds::symbolName(k);
    for (const QString& symbol : used) {
        EXPECT_FALSE(SymbolIcons::themeName(symbol).isEmpty()) << symbol.toStdString();
        EXPECT_FALSE(SymbolIcons::icon(symbol).pixmap(16, 16).isNull()) << symbol.toStdString();
    }
    // Without a theme, every bundled drawing still draws.
    QIcon::setThemeName("no-such-theme");
    for (const QString& symbol : SymbolIcons::symbols())
        EXPECT_FALSE(SymbolIcons::icon(symbol).pixmap(16, 16).isNull()) << symbol.toStdString();
}

class SmallViewsTest : public AppCoreFixture {};

TEST_F(SmallViewsTest, AvailabilityFollowsTheOnlineSetThenTheDeviceCache)
{
    const QUuid online = QUuid::createUuid(), known = QUuid::createUuid(), bare = QUuid::createUuid();
    app().setOnlineDeviceIDs({online});
    // The keys are written without braces, the same form the rows below use for deviceID. The
    // third key is no UUID at all and its brief has a null id, so its expected line can only come
    // from a lookup by text.
    app().setDeviceBriefs({{known.toString(QUuid::WithoutBraces), DeviceBrief{known, "Archive", "Shelf 2", DeviceKind::opticalDVD}},
                           {bare.toString(QUuid::WithoutBraces), DeviceBrief{bare, "Share", "", DeviceKind::networkSMB}},
                           {"not-a-uuid", DeviceBrief{{}, "Odd", "", DeviceKind::other}}});
    // The online device has no brief and still reads as available, so the online set alone decides
    // that case. An empty shelf drops the parentheses, and a fresh UUID found in neither place
    // gives "Unknown device".
    struct Case {
        QString device;
        AvailabilityText::Line line;
    } cases[] = {
        {online.toString(QUuid::WithoutBraces), {"Available now", "checkmark.circle.fill", Tint::Green}},
        {known.toString(QUuid::WithoutBraces), {"Offline - insert \"Archive\" (Shelf 2)", "", Tint::Orange}},
        {bare.toString(QUuid::WithoutBraces), {"Offline - insert \"Share\"", "", Tint::Orange}},
        {"not-a-uuid", {"Offline - insert \"Odd\"", "", Tint::Orange}},
        {QUuid::createUuid().toString(QUuid::WithoutBraces), {"Unknown device", "", Tint::Secondary}},
    };
    for (const Case& c : cases) {
        CatalogRow row;
        row.deviceID = c.device;
        EXPECT_EQ(AvailabilityText::describe(app(), row), c.line) << c.device.toStdString();
    }
    CatalogRow row;
    row.deviceID = known.toString(QUuid::WithoutBraces);
    AvailabilityText view(app(), row);
    EXPECT_EQ(view.text(), QString("Offline - insert \"Archive\" (Shelf 2)"));
    // The view was built while the device was offline. Its text must change with the online set
    // alone, without a new row or a new view.
    app().setOnlineDeviceIDs({known});
    EXPECT_EQ(view.text(), QString("Available now"));
}

TEST_F(SmallViewsTest, ItemIconsFallBackToTheirSymbols)
{
    CatalogRow folder;
    folder.isDir = true;
    folder.kind = ItemKind::folder;
    folder.hasThumb = true;
    folder.id = 4242; // no thumbnail file exists
    EXPECT_EQ(ItemIcon::symbolFor(folder), QString("folder.fill"));
    EXPECT_FALSE(ItemIcon::thumbnail(app(), folder)); // gone: falls through, no failure
    CatalogRow photo;
    photo.kind = ItemKind::image;
    EXPECT_EQ(ItemIcon::symbolFor(photo), QString("photo"));
    const QPixmap pixmap = ItemIcon::pixmap(app(), photo, 20, QPalette());
    EXPECT_EQ(pixmap.size(), QSize(20, 20));
    EmptyStateView empty("folder", "Smart Folder not found", "It may have been deleted.");
    EXPECT_EQ(empty.title(), QString("Smart Folder not found"));
    EXPECT_EQ(StatusDot::label(true), QString("Online"));
    EXPECT_EQ(StatusDot(false).accessibleName(), QString("Offline"));
}

TEST_F(SmallViewsTest, AStoredThumbnailShowsWhileThumbnailsAreOn)
{
    // Twice as wide as high, so the two ways of fitting it into a 20 pixel square differ:
    // letterboxed it would be 20x10 and leave row 1 uncovered, while cut to fill it covers that
    // row too.
    QImage red(40, 20, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(red.save(&buffer, "JPEG"));
    // Stored under id 77, which the row below repeats; the id links the row to its picture.
    app().store().thumbnails().write(jpeg, 77);
    CatalogRow folder;
    folder.id = 77;
    folder.isDir = true;
    folder.hasThumb = true;
    ASSERT_TRUE(ItemIcon::thumbnail(app(), folder));
    const QImage shown = ItemIcon::pixmap(app(), folder, 20, QPalette()).toImage();
    // Filled edge to edge across the middle (the wide picture is cut, not letterboxed).
    EXPECT_GT(shown.pixelColor(10, 10).red(), 200);
    EXPECT_GT(shown.pixelColor(10, 1).red(), 200);
    app().display().setShowThumbnails(false);
    EXPECT_FALSE(ItemIcon::thumbnail(app(), folder));
    EXPECT_EQ(ItemIcon::symbolFor(folder), QString("folder.fill"));
    const QImage symbol = ItemIcon::pixmap(app(), folder, 20, QPalette()).toImage();
    // The stored picture would give a difference near 255 here, since it is pure red. A grey or
    // transparent pixel gives about 0, so staying below 100 shows that the symbol replaced the
    // picture.
    EXPECT_LT(symbol.pixelColor(10, 10).red() - symbol.pixelColor(10, 10).blue(), 100);
}

TEST_F(SmallViewsTest, TheColumnRecordRoundTripsThroughAHeader)
{
    // No rows are needed, but the header must have one section per table column before a layout
    // can be applied to it.
    QStandardItemModel model(0, int(DisplayPrefs::tableColumnIDs().size()));
    QTreeView view;
    view.setModel(&model);
    QHeaderView& header = *view.header();
    ColumnLayout layout;
    // The record names three columns, in an order that differs from the model's: size is logical
    // column 2 but comes first, and path, logical column 5, is hidden.
    layout.columns = {{"size", 90, false}, {"name", 240, false}, {"path", 200, true}};
    ColumnHeaderLayout::apply(app().display().loadColumns({"path"}, layout), header);
    EXPECT_EQ(header.logicalIndex(0), 2); // size first
    EXPECT_EQ(header.sectionSize(2), 90);
    EXPECT_TRUE(header.isSectionHidden(5));
    header.setSectionHidden(1, true); // the user hides the kind column
    // Reading the header back has to pick up the section hidden directly on it as well as the one
    // the layout had hidden, which is why both kind and path are expected next.
    app().display().columnsChanged(ColumnHeaderLayout::read(header));
    EXPECT_EQ(app().display().hiddenColumns(), (QSet<QString>{"kind", "path"}));
    // Loaded without the layout passed earlier, so size can come first only if the order read from
    // the header was kept.
    EXPECT_EQ(app().display().loadColumns(app().display().hiddenColumns()).columns.first().id, QString("size"));
}

} // namespace
} // namespace qm::test
