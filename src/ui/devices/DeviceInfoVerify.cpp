// The integrity check section of the device information sheet.
#include "DeviceInfoSheet.h"

#include <QVBoxLayout>

namespace qm {

QWidget* DeviceInfoSheet::verifySection()
{
    verify_ = new QWidget;
    new QVBoxLayout(verify_);
    return verify_;
}

void DeviceInfoSheet::refreshVerify()
{
}

void DeviceInfoSheet::runVerify()
{
}

} // namespace qm
