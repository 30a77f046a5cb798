#pragma once
// The folder a search is limited to: one folder of one device, with the
// folder's own row and everything below it.
#include <QString>

namespace qm {

struct SearchFolderScope {
    // As stored in items.device_id.
    QString deviceID;
    // For display only.
    QString deviceLabel;
    // Relative to the volume root, as stored in items.path.
    QString path;

    bool operator==(const SearchFolderScope&) const = default;
};

} // namespace qm
