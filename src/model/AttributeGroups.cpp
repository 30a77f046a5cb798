/*
 * Turns two-level string maps into compact JSON text and reads that text back. The writer builds
 * the punctuation itself and sends each string through the shared escaper, so key order and
 * escaping do not depend on Qt's own JSON output. Both directions are all or nothing: one string
 * that cannot be written, or one value of the wrong type, drops the whole result.
 */
#include "AttributeGroups.h"

#include "TextUtil.h"

#include "JsonText.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>

namespace qm {
namespace {

// One escaping for every JSON text this program writes, so the stored
// groups and an export of them agree byte for byte.
bool appendString(QByteArray& out, const QString& s)
{
    return JsonText::appendString(out, s);
}

// QMap orders keys by UTF-16 units, which puts U+1F600 (first unit D83D) before U+FF01. The stored
// form needs code-point order, so the keys are sorted again.
template <class Map>
QStringList sortedKeys(const Map& map)
{
    QStringList keys = map.keys();
    std::sort(keys.begin(), keys.end(), codePointLess);
    return keys;
}

} // namespace

namespace AttributeGroupsJSON {

std::optional<QString> encode(const AttributeGroups& groups)
{
    // Only an empty outer map is absent; a group without labels is still written, as {"g":{}}.
    if (groups.isEmpty())
        return std::nullopt;
    QByteArray out;
    out += '{';
    bool firstGroup = true;
    for (const QString& group : sortedKeys(groups)) {
        if (!firstGroup)
            out += ',';
        firstGroup = false;
        if (!appendString(out, group))
            return std::nullopt;
        out += ":{";
        const QMap<QString, QString>& entries = groups.value(group);
        bool firstEntry = true;
        for (const QString& label : sortedKeys(entries)) {
            if (!firstEntry)
                out += ',';
            firstEntry = false;
            if (!appendString(out, label))
                return std::nullopt;
            out += ':';
            if (!appendString(out, entries.value(label)))
                return std::nullopt;
        }
        out += '}';
    }
    out += '}';
    return QString::fromUtf8(out);
}

AttributeGroups decode(const QString& text)
{
    AttributeGroups groups;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return {};
    const QJsonObject root = doc.object();
    for (auto g = root.begin(); g != root.end(); ++g) {
        if (!g.value().isObject())
            return {};
        const QJsonObject labels = g.value().toObject();
        // Indexing creates the group before its labels are read, so {"g":{}} comes back as one
        // empty group.
        auto& group = groups[g.key()];
        for (auto l = labels.begin(); l != labels.end(); ++l) {
            if (!l.value().isString())
                return {};
            group[l.key()] = l.value().toString();
        }
    }
    return groups;
}

} // namespace AttributeGroupsJSON

} // namespace qm
