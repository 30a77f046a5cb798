#pragma once
// The plain characters of an RTF document, as a word processor would show
// them: paragraph and line breaks become line feeds, tabs stay tabs, and the
// header tables (fonts, colours, styles, document info), pictures, embedded
// objects, field instructions and every "\*" destination we do not know are
// left out. \uN characters skip their fallback text as \ucN says; \'hh bytes
// are decoded in the document's ANSI code page.
//
// The input is hostile: the parser keeps its group stack on the heap (no
// recursion), stops tracking group state past a fixed depth, skips \binN
// data within the bytes given, and never reads past the end, so a nesting
// bomb or a truncated file cannot crash it or make it allocate without bound.
#include <QByteArray>
#include <QString>

#include <optional>

namespace qm::RtfParser {

// The document's plain characters, or nothing when the bytes are not RTF
// (they must open with "{\rtf").
std::optional<QString> plainText(const QByteArray& rtf);

} // namespace qm::RtfParser
