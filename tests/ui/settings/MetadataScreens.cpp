// The Metadata pane under X at the settings window's width, over a catalog
// whose thumbnail folder holds a few files: writes the settings-metadata
// screenshot of the whole pane.
#include "AppCoreFixture.h"

#include "CaptureViews.h"
#include "CatalogStore.h"
#include "MetadataSettings.h"
#include "Screenshots.h"
#include "SymbolIcons.h"
#include "ThumbnailStore.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

namespace qm::test {
namespace {

TEST_F(AppCoreFixture, MetadataPaneScreenshot)
{
    if (!GuiTest::hasRealDisplay())
        GTEST_SKIP() << "no X server";
    SymbolIcons::useInstalledTheme();
    CaptureCustomSections::setSpeechAvailability([] { return true; });
    const QString thumbs = app().store().thumbnails().directory();
    QDir().mkpath(thumbs);
    for (int i = 0; i < 12; ++i)
        writeFile(thumbs + QString("/%1.jpg").arg(i), qsizetype(180'000));

    MetadataSettings pane(app());
    pane.resize(880, 680);
    QSignalSpy measured(&pane, &MetadataSettings::measured);
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    ASSERT_TRUE(measured.count() > 0 || measured.wait(10000));
    EXPECT_EQ(pane.findChild<QLabel*>("thumbnailCacheSize")->text(), "2.2 MB");

    // Content indexing on, so the whole section shows.
    auto* index = pane.findChild<QCheckBox*>("indexContent");
    pane.ensureWidgetVisible(index);
    QTest::mouseClick(index, Qt::LeftButton, {}, QPoint(8, index->height() / 2)); // on the box itself
    EXPECT_TRUE(pane.options().indexContent);
    EXPECT_EQ(pane.options().profile, ScanProfile::custom);
    GuiTest::writeScreenshots(pane.widget(), "settings-metadata");
    CaptureCustomSections::setSpeechAvailability({});
}

} // namespace
} // namespace qm::test
