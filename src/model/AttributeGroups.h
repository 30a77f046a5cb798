#pragma once
// An item's attribute groups: group name -> (display label -> display text),
// as content capture reads them and as the catalog stores them in the
// `attrs` column. The stored form is compact JSON with the keys of both
// levels in code-point order and every "/" escaped, so the same groups
// always give the same bytes, whichever writer stored them.
#include <QMap>
#include <QString>

#include <optional>

namespace qm {

using AttributeGroups = QMap<QString, QMap<QString, QString>>;

namespace AttributeGroupsJSON {

// The stored form as UTF-8 text; absent when there is no group, or when a
// text holds something UTF-8 cannot carry (an unpaired surrogate).
std::optional<QString> encode(const AttributeGroups& groups);

// The stored form read back; anything not of exactly that shape reads as no
// groups at all.
AttributeGroups decode(const QString& text);

} // namespace AttributeGroupsJSON

} // namespace qm
