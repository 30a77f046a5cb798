#pragma once
// The inputs of one compilation that are not part of the query: the calendar
// and instant filters are read against, the typo expansions found for the
// query's words and the items meaning search returned. Lives for one search
// or one match count.
#include "CalendarSettings.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace qm {

struct CompileEnvironment {
    CalendarSettings calendar;
    // Seconds since 1970, fixed for the whole search.
    double now = 0;
    // Lower-cased word -> vocabulary words typo tolerance found for it.
    QHash<QString, QStringList> fuzzy;
    // Absent: no meaning-search result applies; present: the ids it found.
    std::optional<QList<qint64>> semanticIDs;
};

} // namespace qm
