// The retirement advice section of the device information sheet.
#include "DeviceInfoSheet.h"

#include <QVBoxLayout>

namespace qm {

QWidget* DeviceInfoSheet::retirementSection()
{
    retirementBody_ = new QWidget;
    new QVBoxLayout(retirementBody_);
    return retirementBody_;
}

void DeviceInfoSheet::refreshRetirement()
{
}

void DeviceInfoSheet::runRetirementCheck()
{
}

} // namespace qm
