/*
 * Builds an item's index text by appending its derived signal text to the base text behind a fixed
 * separator.
 */
#include "ItemSignals.h"

#include "TextUtil.h"

#include <QStringList>

namespace qm {

const QString ItemSignals::separator = QStringLiteral(" \u00A6 ");

QString ItemSignals::searchText() const
{
    QStringList parts;
    if (place && !place->isEmpty())
        parts << *place;
    if (labels && !labels->isEmpty())
        parts << *labels;
    // The cut applies to ocr alone; place and labels go in at full length.
    if (ocr && !ocr->isEmpty())
        parts << TextUtil::prefixCharacters(*ocr, ocrSearchCharacters);
    return parts.join(QLatin1Char(' '));
}

QString ItemSignals::combine(const QString& base, const ItemSignals& derived)
{
    const QString text = derived.searchText();
    if (text.isEmpty())
        return base;
    return base + separator + text;
}

} // namespace qm
