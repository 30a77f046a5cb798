#include "JSONCoding.h"

#include "TextUtil.h"

#include <QStringList>

#include <algorithm>

namespace qm::JSONCoding {

namespace {

// QMap orders its keys by UTF-16 units; the search text wants code points.
template <class Map>
QStringList keysInCodePointOrder(const Map& map)
{
    QStringList keys = map.keys();
    std::stable_sort(keys.begin(), keys.end(), codePointLess);
    return keys;
}

bool isTooLong(const QString& text)
{
    // Every character takes at least one UTF-16 unit, so short texts need no count.
    if (text.size() <= maxSearchTextCharacters)
        return false;
    return TextUtil::characterCount(text) > maxSearchTextCharacters;
}

} // namespace

QString searchText(const AttributeGroups& groups)
{
    QStringList taken;
    for (const QString& group : keysInCodePointOrder(groups)) {
        const auto& entries = groups.constFind(group).value();
        for (const QString& label : keysInCodePointOrder(entries)) {
            if (label.startsWith(u'_'))
                continue;
            const QString& text = entries.constFind(label).value();
            if (isTooLong(text))
                continue;
            taken << text;
        }
    }
    return taken.join(u' ');
}

} // namespace qm::JSONCoding
