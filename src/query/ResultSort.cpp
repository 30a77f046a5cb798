/*
 * Lists the result orderings and converts them to and from raw text, all from one name table.
 */
#include "ResultSort.h"

namespace qm::ResultSorts {

namespace {
// Must keep the order of ResultSort, because the position is the enum value: "size" at index 3 is
// ResultSort::size.
const char* const kNames[] = {"relevance", "name", "kind", "size", "modified", "device", "path", "online", "added"};
}

QList<ResultSort> allCases()
{
    QList<ResultSort> out;
    for (int i = 0; i < int(std::size(kNames)); ++i)
        out.append(ResultSort(i));
    return out;
}

QString toRaw(ResultSort s)
{
    return QLatin1String(kNames[int(s)]);
}

std::optional<ResultSort> fromRaw(const QString& raw)
{
    for (int i = 0; i < int(std::size(kNames)); ++i)
        if (raw == QLatin1String(kNames[i]))
            return ResultSort(i);
    return std::nullopt;
}

} // namespace qm::ResultSorts
