/*
 * Turns the search field's text into the rows offered under it and serves them to Qt through a
 * flat list model. rows() draws on either the completions or the history, never both.
 * SuggestionModel::setRows() swaps in a whole list, from which data() answers by role.
 */
#include "SearchSuggestions.h"

#include "SymbolIcons.h"

namespace qm {

namespace SearchSuggestions {

namespace {

// Spaces and tabs go from both ends; line breaks stay.
QString trimBlanks(const QString& text)
{
    qsizetype start = 0, end = text.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && blank(text[start]))
        ++start;
    while (end > start && blank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

} // namespace

QList<SuggestionRow> rows(const QString& text, const SearchSyntax::SuggestionContext& context,
                          const QStringList& history)
{
    QList<SuggestionRow> out;
    // The trimmed text serves only this test; the completions get the text as typed, trailing
    // blanks included.
    if (!trimBlanks(text).isEmpty()) {
        for (const SearchSyntax::Suggestion& s : SearchSyntax::suggestions(text, context, completionLimit)) {
            if (out.size() == completionLimit)
                break;
            out.append({s.title, s.detail, s.replacement, QString()});
        }
        return out;
    }
    // mid() stops at the list's end, so a short history gives fewer rows. The order is the
    // caller's.
    for (const QString& entry : history.mid(0, historyLimit))
        out.append({entry, QString(), entry, QStringLiteral("clock.arrow.circlepath")});
    return out;
}

bool selectsSearch(const QString& text)
{
    return !text.isEmpty();
}

} // namespace SearchSuggestions

void SuggestionModel::setRows(const QList<SuggestionRow>& rows)
{
    // A reset invalidates the view's indexes, so equal rows leave the model alone.
    if (rows == rows_)
        return;
    beginResetModel();
    rows_ = rows;
    endResetModel();
}

int SuggestionModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant SuggestionModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    const SuggestionRow& r = rows_[index.row()];
    switch (role) {
    case Qt::DisplayRole: return r.title;
    case Qt::EditRole: return r.replacement;
    case detailRole: return r.detail;
    case Qt::DecorationRole: return r.symbol.isEmpty() ? QVariant() : QVariant(SymbolIcons::icon(r.symbol));
    case Qt::ToolTipRole: return r.detail.isEmpty() ? QVariant() : QVariant(r.detail);
    default: return {};
    }
}

} // namespace qm
