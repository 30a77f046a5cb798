#pragma once
// One process that keeps files open on a volume.
#include <QString>
#include <QStringList>

#include <cstdint>

namespace qm {

struct OpenFileHolder {
    int32_t pid = 0;        // 0 when the tool's text for it is not a number
    QString command;        // empty when the tool reported none
    QStringList files;      // the first distinct names seen, at most the parse limit
    int fileCount = 0;      // every name line seen, repeats and names past the limit included
    bool isSelf = false;    // this application's own process

    bool operator==(const OpenFileHolder&) const = default;
};

} // namespace qm
