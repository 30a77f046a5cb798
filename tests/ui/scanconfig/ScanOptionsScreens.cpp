// The scan options sheet under X, opened by the window's presenter for a
// scan asked for with options: QTest clicks "Deep" and presses Return, and
// the scan coordinator is handed deep options for the device's volume; the
// request is written back when the sheet closes; Escape and the window's
// frame cancel. Writes the scan-options screenshots.
#include "VolumeToolsFixture.h"

#include "CaptureViews.h"
#include "FutureWait.h"
#include "ScanOptionsForm.h"
#include "AccessibleTree.h"
#include "Screenshots.h"
#include "ScreenRegistry.h"
#include "SheetPresenter.h"
#include "SymbolIcons.h"
#include "TestItems.h"

#include <QAbstractButton>
#include <QApplication>
#include <QScrollArea>
#include <QTest>

namespace qm::test {
namespace {

class ScanOptionsScreens : public VolumeToolsFixture {
protected:
    void SetUp() override
    {
        if (!GuiTest::hasRealDisplay())
            GTEST_SKIP() << "no X server";
        VolumeToolsFixture::SetUp();
        registerScreens();
        SymbolIcons::useInstalledTheme();
        CaptureCustomSections::setSpeechAvailability([] { return true; });
    }
    void TearDown() override { CaptureCustomSections::setSpeechAvailability({}); }
};

TEST_F(ScanOptionsScreens, DeepAndReturnStartADeepScan)
{
    ASSERT_TRUE(SheetPresenter::hasSheet(SheetPresenter::Trigger::scanOptions));
    const QString mountPath = dir.file("Photo Archive");
    QDir().mkpath(mountPath + "/2024");
    writeFile(mountPath + "/2024/IMG_0001.jpg", QByteArray("jpeg"));
    auto [d, v] = catalogued("Photo Archive", {"uuid:PA"});
    mount({mounted("Photo Archive", mountPath, "PA")});
    app().refreshOnlineState();
    // A catalogued past, so the cost line speaks of this drive's own items.
    QList<ItemRecord> batch;
    for (int i = 0; i < 40; ++i)
        batch << itemRecord(d->idText(), v->idText(), QString("2023/IMG_%1.jpg").arg(i), ItemKind::image, 2'000'000);
    app().store().writeBatch(batch, {}, {}, app().store().newScanNo(d->idText()), QDateTime::currentDateTimeUtc());

    QWidget window;
    window.resize(900, 800);
    SheetPresenter presenter(app(), &window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    app().requestScan(*d, nullptr, "2024", true);
    ASSERT_EQ(presenter.shownTrigger(), SheetPresenter::Trigger::scanOptions);
    QDialog* dialog = presenter.shownDialog();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    EXPECT_EQ(dialog->size(), QSize(540, 720));
    auto* sheet = dialog->findChild<ScanOptionsSheet*>();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(turnUntil([&] { return sheet->mix().has_value(); }));

    GuiTest::writeScreenshots(dialog, "scan-options");
    const QStringList faults = GuiTest::accessibilityFaults(dialog);
    EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
    // The exclude patterns are named as such, not after their section.
    EXPECT_FALSE(GuiTest::accessibleNames(dialog).contains("Traversal"));
    // Scrolled down to the capture profile, as the user would.
    sheet->findChild<QScrollArea*>("scanSheetScroll")->ensureWidgetVisible(sheet->form()->picker(), 0, 60);
    QAbstractButton* deep = sheet->form()->picker()->segment(ScanProfile::deep);
    QTest::mouseClick(deep, Qt::LeftButton);
    EXPECT_EQ(sheet->options().profile, ScanProfile::deep);
    GuiTest::writeScreenshots(dialog, "scan-options-capture");

    // Return where the focus is: on the segment just chosen.
    deep->setFocus();
    QTest::keyClick(deep, Qt::Key_Return);
    ASSERT_EQ(app().scans().scans().size(), 1);
    const ActiveScan* scan = app().scans().scans().first();
    EXPECT_EQ(scan->options().profile, ScanProfile::deep);
    EXPECT_TRUE(scan->options().indexContent);
    EXPECT_TRUE(scan->options().perceptualHashes);
    EXPECT_EQ(scan->subpath(), "2024");
    EXPECT_EQ(scan->mountPath(), mountPath);
    QApplication::processEvents();
    EXPECT_FALSE(app().scanOptionsRequest()) << "closing the sheet clears the request";
    EXPECT_FALSE(presenter.shownTrigger());
    EXPECT_TRUE(turnUntil([&] { return scansEnded(); }));
}

TEST_F(ScanOptionsScreens, EscapeAndTheWindowFrameCancelWithOneCleanUpEach)
{
    auto [d, v] = catalogued("Card", {"uuid:C"});
    QWidget window;
    SheetPresenter presenter(app(), &window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    int cleanups = 0;
    for (bool escape : {true, false}) {
        ScanRequest r;
        r.deviceID = d->id();
        r.volumeID = v->id();
        r.cleanup = std::make_shared<std::function<void()>>([&cleanups] { ++cleanups; });
        app().setScanOptionsRequest(r);
        QDialog* dialog = presenter.shownDialog();
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        if (escape)
            QTest::keyClick(dialog->findChild<ScanOptionsSheet*>()->form(), Qt::Key_Escape);
        else
            dialog->close();
        QApplication::processEvents();
        EXPECT_FALSE(app().scanOptionsRequest()) << escape;
    }
    EXPECT_EQ(cleanups, 2);
    EXPECT_TRUE(app().scans().scans().isEmpty());
}

} // namespace
} // namespace qm::test
