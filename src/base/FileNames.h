#pragma once
// File names as the kernel hands them over are bytes; the catalog keeps text.
// Almost every name is valid UTF-8 and becomes that text unchanged. A name
// that is not (written by an old system in Latin-1, a damaged FAT entry)
// must still be catalogued, matched again by the next scan and opened again
// later, so every byte that is not part of a valid UTF-8 sequence becomes
// one character of a small private-use block, U+10FF80 + (byte - 0x80).
//
// The rule is a bijection: a valid name that really contains characters of
// that block has their bytes escaped the same way, so decoding never meets
// an ambiguous text and toNative(fromNative(b)) == b for every byte string.
// The escape characters are valid Unicode, so the text survives SQLite,
// normalisation and case folding untouched.
#include <QByteArray>
#include <QString>

#include <cstddef>

namespace qm::FileNames {

inline constexpr char32_t escapeBase = 0x10FF00; // + byte value (0x80..0xFF)

// The text of a native name (or path).
QString fromNative(const char* bytes, std::size_t length);
inline QString fromNative(const QByteArray& bytes)
{
    return fromNative(bytes.constData(), std::size_t(bytes.size()));
}

// The native bytes of a text made by fromNative (any other text gives its
// UTF-8 form, escape characters aside).
QByteArray toNative(const QString& text);

// The text as a message shows it: each escaped byte written "\xHH" (lower-case
// hex), as a shell quotes a name that is not UTF-8; everything else as it is.
// For reading only: the bytes of the name are what toNative gives.
QString shown(const QString& text);

// True when the text holds an escaped byte, so QFile::encodeName would not
// give the name's real bytes.
bool hasEscapes(const QString& text);

// The absolute path without links, "." or ".." of a folder given as text
// made by fromNative (such as a command-line argument); empty when it names
// no folder. Unlike QFileInfo it keeps bytes that are not UTF-8.
QString canonicalFolder(const QString& path);

} // namespace qm::FileNames
