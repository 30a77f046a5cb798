#pragma once
// The kind of one catalogued file or folder. The raw value is what the
// catalog stores in items.kind; the display name is also the kind text of the
// item's full-text row, so a word search finds items by it. Raw values never
// change.
#include <QList>
#include <QString>

#include <optional>

namespace qm {

enum class ItemKind {
    folder,
    image,
    video,
    audio,
    document,
    pdf,
    spreadsheet,
    presentation,
    archive,
    diskImage,
    application,
    code,
    text,
    font,
    other,
};

namespace ItemKinds {
// Every case in declaration order, the order choice lists show them in.
QList<ItemKind> allCases();
QString toRaw(ItemKind kind);
// Exact, case-sensitive match of a raw value; anything else gives no value.
std::optional<ItemKind> fromRaw(const QString& raw);
QString displayName(ItemKind kind);
// Identifier of the kind's icon; the views map it to an icon of the theme.
QString symbolName(ItemKind kind);

// The kind of a walked entry. `ext` is the file-name extension without the
// dot, in any case. A package or an "app" entry is decided first, then
// directories, then our own extension table, and only then the system's
// MIME database, so the table always wins over it.
ItemKind classify(const QString& ext, bool isDirectory, bool isPackage);

// The kinds a word typed by the user names, in order; empty for any other
// word. The word is lower-cased but not trimmed: "pictures " names nothing.
QList<ItemKind> fromSearchTerm(const QString& word);
} // namespace ItemKinds

} // namespace qm
