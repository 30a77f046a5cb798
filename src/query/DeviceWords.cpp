/*
 * Finds a word where it begins a word of the text, searching on past hits inside longer words
 * because a later one may still qualify.
 */
#include "DeviceWords.h"

namespace qm::DeviceWords {

namespace {

bool isWordCharacter(QChar c)
{
    // Combining marks count, so text after a decomposed accent does not start a word.
    return c.isLetterOrNumber() || c.isMark();
}

} // namespace

bool startsAWord(const QString& foldedHaystack, const QString& foldedWord)
{
    if (foldedWord.isEmpty())
        return false;
    for (qsizetype at = foldedHaystack.indexOf(foldedWord); at >= 0;
         at = foldedHaystack.indexOf(foldedWord, at + 1)) {
        if (at == 0 || !isWordCharacter(foldedHaystack.at(at - 1)))
            return true;
    }
    return false;
}

} // namespace qm::DeviceWords
