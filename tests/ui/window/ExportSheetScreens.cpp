// The export sheet under X as the presenter gives it, over a registry of
// drives of several kinds with large item counts, one of them unchecked;
// writes the export-sheet screenshots.
#include "AppCoreFixture.h"

#include "DeviceKind.h"
#include "ExportSheet.h"
#include "Screenshots.h"
#include "SymbolIcons.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace qm::test {
namespace {

class ExportSheetScreens : public AppCoreFixture {
protected:
    void SetUp() override
    {
        if (!GuiTest::hasRealDisplay())
            GTEST_SKIP() << "no X server";
        SymbolIcons::useInstalledTheme();
    }
    void TearDown() override
    {
        dialog.reset();
        QApplication::processEvents();
    }
    void addDevice(const QString& label, DeviceKind kind, int64_t items)
    {
        auto* d = new Device(label, kind);
        d->setItemCount(items);
        app().container().insert(d);
        ASSERT_TRUE(app().container().save());
    }

    std::unique_ptr<QDialog> dialog;
};

TEST_F(ExportSheetScreens, DrivesOfSeveralKindsWithOneLeftOut)
{
    addDevice("Photo Archive 2019", DeviceKind::externalHDD, 184'233);
    addDevice("Wedding DVD", DeviceKind::opticalDVD, 1'234);
    addDevice("Camera Card", DeviceKind::sdCard, 612);
    addDevice("NAS Media", DeviceKind::networkSMB, 2'541'907);
    addDevice("MacBook Time Machine", DeviceKind::timeMachine, 98'004);
    addDevice("Old Stick", DeviceKind::usbStick, 0);
    dialog = std::make_unique<QDialog>();
    auto* sheet = new ExportSheet(app(), *dialog);
    auto* list = sheet->findChild<QListWidget*>("exportDevices");
    ASSERT_EQ(list->count(), 6);
    list->item(4)->setCheckState(Qt::Unchecked);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));

    // The rows are wide enough for the longest label, and the buttons sit
    // at the trailing edge of the sheet, Export last.
    auto* start = sheet->findChild<QPushButton*>("exportStart");
    auto* cancel = sheet->findChild<QPushButton*>("exportCancel");
    EXPECT_EQ(sheet->width(), 440);
    EXPECT_LT(cancel->geometry().right(), start->geometry().left());
    EXPECT_LE(sheet->width() - start->geometry().right(), 24);
    const QFontMetrics metrics(list->font());
    EXPECT_LT(metrics.horizontalAdvance(list->item(3)->text()) + 40, list->viewport()->width());
    EXPECT_LE(start->geometry().bottom(), sheet->height() - 12);
    GuiTest::writeScreenshots(dialog.get(), "export-sheet");
}

} // namespace
} // namespace qm::test
