#pragma once
// The text an item is judged by in meaning search, and the passages a long
// document is cut into. Pure functions on text. Every count and offset is in
// user-perceived characters (grapheme clusters), so an emoji or a letter
// with combining marks counts once, and offsets stay meaningful whatever
// the text's encoding.
#include <QList>
#include <QString>

#include <optional>

namespace qm {

namespace SemanticText {

// A file or folder name as words: the extension goes (the last "." and what
// follows, unless that dot starts the name), "_", "-", "." and "+" become
// spaces, and an upper-case letter after a lower-case one starts a word.
// Not trimmed; runs of spaces stay.
QString words(const QString& name);

// Name words, the last three folders of the path, the kind, at most 240
// characters of metadata and 300 of content, joined with ". ", at most 700
// characters in all.
QString compose(const QString& name, const QString& path, const QString& kind, const QString& meta,
                const std::optional<QString>& content);

// At least 4 letters or combining marks: worth embedding.
bool isMeaningful(const QString& text);

// Characters (grapheme clusters) in the text.
int characterCount(const QString& text);
// The first `count` characters.
QString leftCharacters(const QString& text, int count);

} // namespace SemanticText

namespace SemanticChunker {

struct Passage {
    int offset = 0; // characters before the piece in the whole text
    QString text;   // the trimmed piece
    bool operator==(const Passage&) const = default;
};

inline constexpr int kSize = 900;
inline constexpr int kMaxChunks = 12;

// Nothing for a text of at most `size` characters; otherwise pieces of at
// most `size` characters, cut after a sentence end or a space found in the
// last fifth of the window, keeping at most `maxChunks` meaningful ones.
QList<Passage> chunks(const QString& text, int size = kSize, int maxChunks = kMaxChunks);

} // namespace SemanticChunker

} // namespace qm
