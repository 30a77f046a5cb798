#pragma once
// The optimal-string-alignment distance (insertions, deletions,
// substitutions and swaps of two neighbours cost one each; no stretch is
// edited twice), capped: typo tolerance only needs to know whether two words
// are within one or two edits, so the computation stops as soon as the cap
// cannot be met any more.
//
// Words are compared character by character, a character being what the
// reader sees as one (a letter with its combining marks, an emoji
// sequence). `CharacterKeys` turns a text into one number per character so
// that canonically equivalent characters get the same number.
#include <QHash>
#include <QString>

#include <cstdint>
#include <vector>

namespace qm {

namespace EditDistance {

// The distance when it is at most `max`, else `max` + 1.
int osa(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int max);

} // namespace EditDistance

// Character numbering for one batch of comparisons: a character that is one
// code point (after canonical composition) is its code point; a longer one
// gets a number above the code-point range, the same for every occurrence
// seen by this object.
class CharacterKeys {
public:
    std::vector<uint32_t> keys(const QString& text);

private:
    QHash<QString, uint32_t> clusters_;
};

} // namespace qm
