#pragma once
// The device sheets over an application core on a catalog folder of the
// test's own (time, desktop and drives faked), each in a dialog of its own
// as the window's presenter gives it.
#include "AppCoreFixture.h"

#include <QApplication>
#include <QDialog>

#include <memory>

namespace qm::test {

class DeviceSheetFixture : public AppCoreFixture {
protected:
    QDialog& dialog()
    {
        if (!sheet) {
            sheet = std::make_unique<QDialog>();
            sheet->setAttribute(Qt::WA_DeleteOnClose, false);
        }
        return *sheet;
    }
    void TearDown() override
    {
        sheet.reset();
        QApplication::processEvents();
    }
    // A volume the registry does not know, mounted now.
    DetectedVolume stranger(const QString& name, const QString& mountPath, DeviceKind kind = DeviceKind::externalHDD)
    {
        DetectedVolume v = mounted(name, mountPath, QStringLiteral("uuid-") + name, 500'000'000'000, 100'000'000'000);
        v.kind = kind;
        return v;
    }

    std::unique_ptr<QDialog> sheet;
};

} // namespace qm::test
