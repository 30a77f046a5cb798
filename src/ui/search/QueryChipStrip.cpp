/*
 * Turns the last parsed query into a row of chips, with a plain reading above and diagnostics
 * below. The QueryChips functions do the thinking without widgets: they map tokens to elements,
 * decide visibility, and work out how a token is cut from the field text. QueryChipStrip::rebuild
 * draws what they return. It runs after setQuery, after a palette change and whenever the search
 * text, reading or interpreted query changes. Edits go the other way, from a button into
 * AppState's search text, whose change signal leads back to rebuild.
 */
#include "QueryChipStrip.h"

#include "AppState.h"
#include "SymbolIcons.h"
#include "ThemeTints.h"

#include <QEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace qm {

namespace QueryChips {

using K = QueryToken::Kind;

// Stands in when a token brings no hint of its own. A filter or text operator without a field name
// leaves just the prefix, such as "Filter: ".
QString fallbackHint(const QueryToken& token)
{
    switch (token.kind) {
    case K::phrase:
        return QStringLiteral("Exact phrase");
    case K::filter:
        return QStringLiteral("Filter: ") + token.field.value_or(QString());
    case K::textOperator:
        return QStringLiteral("Text operator: ") + token.field.value_or(QString());
    case K::regex:
        return QStringLiteral("Regular expression");
    default:
        return QStringLiteral("Word");
    }
}

// Keeps the order of the tokens, so the chips read like the query. Parentheses are dropped, and
// keywords become bare connectives with no tooltip and the default grey.
QList<Element> elements(const SearchQuery& query)
{
    QList<Element> list;
    for (const QueryToken& t : query.tokens) {
        if (t.kind == K::paren)
            continue;
        Element e;
        e.token = t;
        if (t.kind == K::keyword) {
            e.connective = true;
            e.display = t.text;
            list.append(e);
            continue;
        }
        // The leading minus is cut here because the strip draws its own sign for a negated token:
        // "-draft" shows as the sign and "draft". A negated token that does not start with a minus
        // keeps its whole text.
        e.display = t.negated && t.text.startsWith(u'-') ? t.text.mid(1) : t.text;
        e.tooltip = t.hint.value_or(fallbackHint(t));
        e.monospaced = t.kind != K::word;
        // Being invalid outranks the kind: a broken filter is orange with a border, not blue.
        if (!t.valid) {
            e.colour = Colour::orange;
            e.bordered = true;
        } else {
            switch (t.kind) {
            case K::phrase: e.colour = Colour::teal; break;
            case K::filter: e.colour = Colour::blue; break;
            case K::textOperator: e.colour = Colour::purple; break;
            case K::regex: e.colour = Colour::pink; break;
            default: e.colour = Colour::grey; break;
            }
        }
        list.append(e);
    }
    return list;
}

// A query made of parentheses alone has no chip to show, so without a reading it leaves the strip
// hidden.
bool isShown(const SearchQuery& query, const QStringList& reading)
{
    if (!reading.isEmpty())
        return true;
    return std::any_of(query.tokens.cbegin(), query.tokens.cend(),
                       [](const QueryToken& t) { return t.kind != K::paren; });
}

QString readingText(const QStringList& reading)
{
    return QStringLiteral("Understood as: ") + reading.join(QStringLiteral(" \u00B7 "));
}

// For the field text "  cat dog" and a query whose source is "cat dog" the result is 2, so a token
// at 0 to 3 lies at 2 to 5 in the field. The first match is the right one, since the trimmed text
// starts with a non-blank and everything before it is blank.
std::optional<int> removalShift(const SearchQuery& query, const QString& fieldText)
{
    const QString trimmed = fieldText.trimmed();
    if (trimmed.isEmpty() || query.source != trimmed)
        return std::nullopt;
    // Leading blanks are all single code units, so this is a scalar count.
    return int(fieldText.indexOf(trimmed));
}

// Works on UCS-4 because token positions count scalars, while a QString counts UTF-16 units: an
// emoji before the token may take two units but is one scalar. With "  cat dog", a token at 0 to 3
// and a shift of 2, scalars 2 to 4 go and "dog" is left. The token's end is exclusive.
QString removeToken(const QString& fieldText, const QueryToken& token, int shift)
{
    QList<uint> scalars = fieldText.toUcs4();
    const int start = token.start + shift, end = token.end + shift;
    // Checked before the cut, so an empty, reversed or outlying range returns the field text as it
    // was, blanks included.
    if (start < 0 || start >= end || end > scalars.size())
        return fieldText;
    scalars.remove(start, end - start);
    const QString rest = QString::fromUcs4(reinterpret_cast<const char32_t*>(scalars.constData()), scalars.size());
    return rest.split(u' ', Qt::SkipEmptyParts).join(u' ');
}

// Grey leaves the switch and shares the final return, which also gives the function a result for a
// value outside the enum.
QColor fill(Colour colour)
{
    switch (colour) {
    case Colour::teal: return QColor(48, 176, 199);
    case Colour::blue: return QColor(0, 122, 255);
    case Colour::purple: return QColor(175, 82, 222);
    case Colour::pink: return QColor(255, 45, 85);
    case Colour::orange: return QColor(255, 149, 0);
    case Colour::grey: break;
    }
    return QColor(142, 142, 147);
}

} // namespace QueryChips

namespace {

// Writes a colour for a style sheet with its alpha as a whole number from 0 to 255, rounded down:
// 0.18 gives 45. QColor::name() by default would drop the alpha.
QString rgba(QColor c, qreal alpha)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(int(alpha * 255));
}

QFont caption(const QFont& base, bool monospaced = false)
{
    QFont f = monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : base;
    // Two pixels below the base font but at least 9: a base of 13 gives 11, one of 10 gives 9. A
    // font sized in points reports a pixel size of -1 and gets 11.
    f.setPixelSize(std::max(9, base.pixelSize() > 0 ? base.pixelSize() - 2 : 11));
    return f;
}

} // namespace

QueryChipStrip::QueryChipStrip(AppState& app, QWidget* parent) : QWidget(parent), app_(app)
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 5, 0, 5);
    stack->setSpacing(4);

    readingRow_ = new QWidget;
    auto* readingLayout = new QHBoxLayout(readingRow_);
    readingLayout->setContentsMargins(12, 0, 12, 0);
    readingLayout->setSpacing(6);
    auto* bubble = new QLabel;
    bubble->setPixmap(SymbolIcons::icon(QStringLiteral("text.bubble")).pixmap(12, 12));
    bubble->setVisible(!bubble->pixmap().isNull());
    readingLayout->addWidget(bubble);
    reading_ = new QLabel;
    reading_->setWordWrap(true);
    reading_->setForegroundRole(QPalette::PlaceholderText);
    reading_->setFont(caption(font()));
    // The reading can repeat what the user typed, so text that looks like markup must be shown as
    // it is. The chip and diagnostic labels do the same.
    reading_->setTextFormat(Qt::PlainText);
    readingLayout->addWidget(reading_, 1);
    auto* use = new QPushButton(QStringLiteral("Use operators"));
    use->setFlat(true);
    use->setCursor(Qt::PointingHandCursor);
    use->setFont(caption(font()));
    use->setStyleSheet(QStringLiteral("QPushButton { color: palette(link); border: none; padding: 0; }"));
    useOperators_ = use;
    readingLayout->addWidget(use);
    stack->addWidget(readingRow_);
    // Puts the rewritten query into the field, then clears the reading, which hides the reading
    // row at the next rebuild.
    connect(use, &QPushButton::clicked, this, [this] {
        app_.setSearchText(app_.searchInterpretedQuery());
        app_.setSearchReading({});
    });

    // The chips sit in a scroll area of fixed height with both bars off, so a long query neither
    // widens the pane nor makes the strip taller.
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    chipRow_ = new QWidget;
    chipRow_->setAutoFillBackground(false);
    chipLayout_ = new QHBoxLayout(chipRow_);
    chipLayout_->setContentsMargins(12, 0, 12, 0);
    chipLayout_->setSpacing(6);
    scroll->setWidget(chipRow_);
    scroll->setFixedHeight(28);
    stack->addWidget(scroll);

    diagnosticLayout_ = new QVBoxLayout;
    diagnosticLayout_->setContentsMargins(12, 0, 12, 0);
    diagnosticLayout_->setSpacing(2);
    stack->addLayout(diagnosticLayout_);

    connect(&app_, &AppState::searchReadingChanged, this, &QueryChipStrip::rebuild);
    connect(&app_, &AppState::searchInterpretedQueryChanged, this, &QueryChipStrip::rebuild);
    // Typing matters here too: once the field text differs from the parsed source, the remove
    // buttons have to go.
    connect(&app_, &AppState::searchTextChanged, this, &QueryChipStrip::rebuild);
    rebuild();
}

void QueryChipStrip::changeEvent(QEvent* event)
{
    // The chips' colours are written for one palette; a new one redraws them.
    if (event->type() == QEvent::PaletteChange)
        rebuild();
    QWidget::changeEvent(event);
}

void QueryChipStrip::setQuery(const std::optional<SearchQuery>& query)
{
    query_ = query;
    rebuild();
}

// Builds the chips and diagnostics anew each time and updates the reading row in place. Before the
// first query it works on an empty one, so just a reading can make the strip visible.
void QueryChipStrip::rebuild()
{
    // A named local, because the reference below may refer to it until the end of the function.
    const SearchQuery empty;
    const SearchQuery& query = query_ ? *query_ : empty;
    const QStringList& reading = app_.searchReading();
    setVisible(QueryChips::isShown(query, reading));

    readingRow_->setVisible(!reading.isEmpty());
    reading_->setText(QueryChips::readingText(reading));
    useOperators_->setVisible(!app_.searchInterpretedQuery().isEmpty());

    // Also takes out the stretch added at the end of the last run, which has no widget. Widgets go
    // through deleteLater because a click on a remove button can lead here while that button is
    // still emitting its signal.
    while (QLayoutItem* item = chipLayout_->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    chips_.clear();
    // One shift serves all chips of this run. Without a value no chip gets a remove button.
    const std::optional<int> shift = QueryChips::removalShift(query, app_.searchText());
    const QColor secondary = ThemeTints::color(Tint::Secondary, palette());
    for (const QueryChips::Element& e : QueryChips::elements(query)) {
        if (e.connective) {
            auto* word = new QLabel(e.display);
            word->setTextFormat(Qt::PlainText);
            QFont f = caption(font());
            f.setWeight(QFont::DemiBold);
            word->setFont(f);
            word->setForegroundRole(QPalette::PlaceholderText);
            chipLayout_->addWidget(word);
            continue;
        }
        auto* chip = new QFrame;
        chip->setObjectName(QStringLiteral("chip"));
        chip->setToolTip(e.tooltip);
        const QColor c = QueryChips::fill(e.colour);
        // The selector names the chip because QLabel is itself a QFrame: a plain QFrame rule would
        // also give the labels inside a background and border.
        chip->setStyleSheet(QStringLiteral("QFrame#chip { background: %1; border-radius: 10px; border: %2; }")
                                .arg(rgba(c, 0.18), e.bordered ? QStringLiteral("1px solid ") + rgba(c, 0.8)
                                                               : QStringLiteral("none")));
        auto* row = new QHBoxLayout(chip);
        row->setContentsMargins(7, 3, 7, 3);
        row->setSpacing(4);
        if (e.token.negated) {
            auto* minus = new QLabel(QStringLiteral("\u2296"));
            minus->setObjectName(QStringLiteral("negation"));
            minus->setStyleSheet(QStringLiteral("color: %1;").arg(ThemeTints::color(Tint::Red, palette()).name()));
            row->addWidget(minus);
        }
        auto* text = new QLabel(e.display);
        text->setObjectName(QStringLiteral("display"));
        text->setTextFormat(Qt::PlainText);
        text->setFont(caption(font(), e.monospaced));
        row->addWidget(text);
        if (shift) {
            auto* remove = new QToolButton;
            remove->setObjectName(QStringLiteral("remove"));
            remove->setAutoRaise(true);
            remove->setText(QStringLiteral("\u2715"));
            remove->setStyleSheet(QStringLiteral("QToolButton { border: none; color: %1; padding: 0; }").arg(secondary.name()));
            remove->setAccessibleName(QStringLiteral("Remove ") + e.token.text);
            // Copied for the click, which comes after this loop and its list of elements are gone.
            // The field text is read at the click instead.
            const QueryToken token = e.token;
            const int by = *shift;
            connect(remove, &QToolButton::clicked, this, [this, token, by] {
                app_.setSearchText(QueryChips::removeToken(app_.searchText(), token, by));
            });
            row->addWidget(remove);
        }
        chipLayout_->addWidget(chip);
        chips_.append(chip);
    }
    // Keeps the chips packed to the left.
    chipLayout_->addStretch(1);

    for (QLabel* l : diagnostics_)
        l->deleteLater();
    diagnostics_.clear();
    for (const QueryDiagnostic& d : query.diagnostics) {
        // Any severity other than warning gets the information sign and the muted colour.
        const bool warning = d.severity == QueryDiagnostic::Severity::warning;
        auto* line = new QLabel((warning ? QStringLiteral("\u26A0 ") : QStringLiteral("\u2139 ")) + d.message);
        line->setTextFormat(Qt::PlainText);
        line->setFont(caption(font()));
        if (warning)
            line->setStyleSheet(QStringLiteral("color: %1;").arg(ThemeTints::color(Tint::Orange, palette()).name()));
        else
            line->setForegroundRole(QPalette::PlaceholderText);
        diagnosticLayout_->addWidget(line);
        diagnostics_.append(line);
    }
}

} // namespace qm
