#pragma once
// The orderings of a result list. The raw values are what views and saved
// searches store; an unknown raw value gives no ordering.
#include <QList>
#include <QString>

#include <optional>

namespace qm {

enum class ResultSort { relevance, name, kind, size, modified, device, path, online, added };

namespace ResultSorts {
QList<ResultSort> allCases();
QString toRaw(ResultSort s);
std::optional<ResultSort> fromRaw(const QString& raw);
} // namespace ResultSorts

} // namespace qm
