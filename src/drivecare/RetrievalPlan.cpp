/*
 * Turns a finished plan into checklist text, and puts alternate drive labels into a repeatable
 * order without repeats. The rendering keeps the order of `steps` as it finds it, so sorting has
 * to happen before. Neither function touches the catalog: item names come in as a hash, and an id
 * missing from it simply prints no line.
 */
#include "RetrievalPlan.h"

#include "ByteCountFormat.h"

#include <algorithm>

namespace qm {

namespace {

// Only exactly 1 stays singular: "0 items", "1 item", "2 items".
QString counted(int64_t n, const char* noun)
{
    return QString::number(n) + QLatin1Char(' ') + QLatin1String(noun) + (n == 1 ? QString() : QStringLiteral("s"));
}

} // namespace

QStringList sortedAlternates(const QStringList& labels)
{
    struct Keyed {
        QList<uint> key;
        QString label;
    };
    QList<Keyed> keyed;
    for (const QString& label : labels) {
        // Composing first makes "é" typed as one character equal to "e" plus a combining accent,
        // so the pair yields one entry, spelled as the first was.
        QList<uint> key = label.normalized(QString::NormalizationForm_C).toUcs4();
        const bool seen = std::any_of(keyed.begin(), keyed.end(), [&](const Keyed& k) { return k.key == key; });
        if (!seen)
            keyed.append({std::move(key), label});
    }
    // Comparing UTF-16 units would put U+1F600, stored as D83D DE00, before U+FF5E; by code point
    // it comes after.
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        return std::lexicographical_compare(a.key.begin(), a.key.end(), b.key.begin(), b.key.end());
    });
    QStringList out;
    for (const Keyed& k : keyed)
        out.append(k.label);
    return out;
}

QString RetrievalPlan::renderChecklist(const QHash<int64_t, QString>& itemNames) const
{
    const QString indent = QStringLiteral("       ");
    QStringList lines;
    lines.append(QStringLiteral("Quillmarsh Retrieval Checklist (") + counted(totalItems, "item")
                 + QStringLiteral(", ") + ByteCountFormat::file(totalBytes) + QLatin1Char(')'));
    for (qsizetype n = 0; n < steps.size(); ++n) {
        const RetrievalStep& s = steps[n];
        lines.append(QString::number(n + 1) + QStringLiteral(". [ ] ") + s.label + QStringLiteral(" [")
                     + (s.online ? QStringLiteral("ONLINE") : QStringLiteral("OFFLINE")) + QStringLiteral("] - ")
                     + (s.location.isEmpty() ? QStringLiteral("location not set") : s.location)
                     + QStringLiteral(" (") + counted(s.itemCount, "item") + QStringLiteral(", ")
                     + ByteCountFormat::file(s.totalBytes) + QLatin1Char(')'));
        if (!s.alternates.isEmpty())
            lines.append(indent + QStringLiteral("Alternate drives with copies: ")
                         + s.alternates.join(QStringLiteral(", ")));
        // The cap counts ids, not printed lines: of 25 ids the first 20 are looked up, and if two
        // of those have no name, 18 lines appear.
        const qsizetype listed = std::min<qsizetype>(s.itemIDs.size(), listedItemsPerStep);
        for (qsizetype k = 0; k < listed; ++k) {
            const auto name = itemNames.constFind(s.itemIDs[k]);
            if (name != itemNames.constEnd())
                lines.append(indent + QStringLiteral("- ") + *name);
        }
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace qm
