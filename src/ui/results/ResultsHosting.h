#pragma once
// The search widgets the results pane hosts (options menu, syntax help,
// scope chips, query chips, filter bar) and the highlighted drawing of names
// live in the search views' library, which sits above this one: the search
// views embed results, not the other way round. So the window hands them in
// through this table of makers when it registers the screens; an empty maker
// leaves its place empty, and names are then drawn without highlights (as
// in tests of the results pane alone).
#include "SearchHighlighter.h"
#include "SearchQuery.h"

#include <QFont>
#include <QList>
#include <QString>
#include <QTextLayout>

#include <functional>
#include <optional>

class QColor;
class QPainter;
class QRect;
class QWidget;

namespace qm {

class AppState;

struct ResultsHosting {
    using Maker = std::function<QWidget*(AppState& app, QWidget* parent)>;
    struct ChipStrip {
        QWidget* widget = nullptr;
        std::function<void(const std::optional<SearchQuery>&)> setQuery;
    };

    Maker optionsMenu;
    Maker scopeChips;
    Maker filterBar;
    // The syntax card; `dismiss` closes the popup that holds it (empty when
    // the card is embedded).
    std::function<QWidget*(AppState& app, std::function<void()> dismiss, std::optional<int> width,
                           std::optional<int> height, QWidget* parent)>
        syntaxView;
    std::function<ChipStrip(AppState& app, QWidget* parent)> queryChips;
    std::function<QList<QTextLayout::FormatRange>(const QString& text, const QList<SearchHighlighter::Pattern>& patterns,
                                                  bool matchCase)>
        highlightFormats;
    std::function<void(QPainter* painter, const QRect& rect, const QString& text,
                       const QList<QTextLayout::FormatRange>& formats, const QFont& font, const QColor& colour)>
        paintHighlighted;

    static void install(ResultsHosting hosting);
    static const ResultsHosting& current();
};

} // namespace qm
