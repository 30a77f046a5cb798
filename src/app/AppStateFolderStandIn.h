#pragma once
// Stand-ins for the scan requests and the folder cataloguing that arrive on
// their own branch; they only record what they were asked, so the callers
// can be tested meanwhile. This file and its source go when that work lands.
#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

namespace qm {

struct ScanRequestStandIn {
    QUuid deviceID;
    bool wholeDevice = true; // no volume given
    QString subpath;
    bool askOptions = false;
    bool operator==(const ScanRequestStandIn&) const = default;
};

struct ScanStandInCalls {
    QList<ScanRequestStandIn> requestScan;
    int scanConnectedDrives = 0;
    QList<QUrl> catalogFolder;
};

// Every call of the process so far; tests empty it.
ScanStandInCalls& scanStandInCalls();

} // namespace qm
