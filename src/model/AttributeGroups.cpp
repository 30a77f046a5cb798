#include "AttributeGroups.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>

namespace qm {
namespace {

bool hasUnpairedSurrogate(const QString& s)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c.isHighSurrogate()) {
            if (i + 1 >= s.size() || !s.at(i + 1).isLowSurrogate())
                return true;
            ++i;
        } else if (c.isLowSurrogate()) {
            return true;
        }
    }
    return false;
}

bool appendString(QString& out, const QString& s)
{
    if (hasUnpairedSurrogate(s))
        return false;
    out += QLatin1Char('"');
    for (QChar c : s) {
        switch (c.unicode()) {
        case '"': out += QLatin1String("\\\""); break;
        case '\\': out += QLatin1String("\\\\"); break;
        case '/': out += QLatin1String("\\/"); break;
        case '\b': out += QLatin1String("\\b"); break;
        case '\f': out += QLatin1String("\\f"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\t': out += QLatin1String("\\t"); break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(int(c.unicode()), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += QLatin1Char('"');
    return true;
}

template <class Map>
QStringList sortedKeys(const Map& map)
{
    QStringList keys = map.keys();
    std::sort(keys.begin(), keys.end(), codePointLess);
    return keys;
}

} // namespace

bool codePointLess(const QString& a, const QString& b)
{
    // At the first differing unit, a surrogate stands for a character above
    // U+FFFF, so it ranks above every unit that is not one.
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        if (a.at(i) == b.at(i))
            continue;
        const char32_t ca = a.at(i).isSurrogate() ? 0x10000 + a.at(i).unicode() : a.at(i).unicode();
        const char32_t cb = b.at(i).isSurrogate() ? 0x10000 + b.at(i).unicode() : b.at(i).unicode();
        return ca < cb;
    }
    return a.size() < b.size();
}

namespace AttributeGroupsJSON {

std::optional<QString> encode(const AttributeGroups& groups)
{
    if (groups.isEmpty())
        return std::nullopt;
    QString out;
    out += QLatin1Char('{');
    bool firstGroup = true;
    for (const QString& group : sortedKeys(groups)) {
        if (!firstGroup)
            out += QLatin1Char(',');
        firstGroup = false;
        if (!appendString(out, group))
            return std::nullopt;
        out += QLatin1String(":{");
        const QMap<QString, QString>& entries = groups.value(group);
        bool firstEntry = true;
        for (const QString& label : sortedKeys(entries)) {
            if (!firstEntry)
                out += QLatin1Char(',');
            firstEntry = false;
            if (!appendString(out, label))
                return std::nullopt;
            out += QLatin1Char(':');
            if (!appendString(out, entries.value(label)))
                return std::nullopt;
        }
        out += QLatin1Char('}');
    }
    out += QLatin1Char('}');
    return out;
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
