#pragma once
// What the toolbar search field offers under it as the text changes: with
// something besides spaces and tabs typed, at most 10 completions of the
// query language (title and detail side by side); with a blank field, the 8
// newest recent searches, each behind the history symbol. Choosing a row
// only puts its text into the field.
#include "SearchSyntax.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QStringList>

namespace qm {

struct SuggestionRow {
    QString title;
    QString detail;      // empty for history rows
    QString replacement; // the field text once chosen
    QString symbol;      // "clock.arrow.circlepath" for history rows
    bool operator==(const SuggestionRow&) const = default;
};

namespace SearchSuggestions {

constexpr int completionLimit = 10;
constexpr int historyLimit = 8;

QList<SuggestionRow> rows(const QString& text, const SearchSyntax::SuggestionContext& context,
                          const QStringList& history);
// Whether a change of the field text to `text` moves the selection to the
// search results: any character at all, spaces included.
bool selectsSearch(const QString& text);

} // namespace SearchSuggestions

// The rows for the field's completer. DisplayRole is the title, EditRole the
// replacement (what the completer writes into the field), detailRole the
// detail, DecorationRole the history symbol's icon.
class SuggestionModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int detailRole = Qt::UserRole + 1;

    using QAbstractListModel::QAbstractListModel;
    void setRows(const QList<SuggestionRow>& rows);
    const QList<SuggestionRow>& rows() const { return rows_; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<SuggestionRow> rows_;
};

} // namespace qm
