#pragma once
// How the last search read its query: one chip per word, phrase, filter,
// text operator or regular expression, the connectives between them as grey
// text, the plain-English reading with "Use operators" when the rules
// rewrote the request, and the parser's diagnostics. A chip's remove button
// cuts that piece out of the search field.
//
// Token positions count Unicode scalars of the text the search parsed, which
// is the field text trimmed, or a rewrite of it, or a smart folder's stored
// query. A remove button is offered only in the first case, with the
// positions moved past the trimmed leading blanks; otherwise it would cut
// other characters than the chip shows, so the chip has none.
//
// Hosting: the results pane makes one over AppState and hands it the query
// of each completed search with setQuery (nothing before the first).
#include "SearchQuery.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace qm {

class AppState;

namespace QueryChips {

enum class Colour { grey, teal, blue, purple, pink, orange };

struct Element {
    QueryToken token;
    // A connective (AND, OR, NOT) is plain text, not a chip.
    bool connective = false;
    QString display;
    QString tooltip;
    bool monospaced = false;
    Colour colour = Colour::grey;
    // Draw the capsule's orange border.
    bool bordered = false;
};

// One element per token, parentheses left out.
QList<Element> elements(const SearchQuery& query);
QString fallbackHint(const QueryToken& token);
// Whether the strip shows at all.
bool isShown(const SearchQuery& query, const QStringList& reading);
QString readingText(const QStringList& reading);
// How far the parsed text's positions lie from the field text's: the
// scalars of the leading blanks when the query read exactly the trimmed
// field text; nothing when the chips cannot be cut out of the field.
std::optional<int> removalShift(const SearchQuery& query, const QString& fieldText);
// The field text without the token (positions moved by `shift`), blanks
// collapsed; the text unchanged when the token does not lie inside it.
QString removeToken(const QString& fieldText, const QueryToken& token, int shift);
QColor fill(Colour colour);

} // namespace QueryChips

class QueryChipStrip : public QWidget {
    Q_OBJECT
public:
    explicit QueryChipStrip(AppState& app, QWidget* parent = nullptr);
    void setQuery(const std::optional<SearchQuery>& query);

    // What shows now, for tests and the host's layout.
    QLabel* readingLabel() const { return reading_; }
    QWidget* useOperatorsButton() const { return useOperators_; }
    QList<QWidget*> chips() const { return chips_; }
    QList<QLabel*> diagnosticLabels() const { return diagnostics_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void rebuild();

    AppState& app_;
    std::optional<SearchQuery> query_;
    QWidget* readingRow_;
    QLabel* reading_;
    QWidget* useOperators_;
    QWidget* chipRow_;
    QHBoxLayout* chipLayout_;
    QVBoxLayout* diagnosticLayout_;
    QList<QWidget*> chips_;
    QList<QLabel*> diagnostics_;
};

} // namespace qm
