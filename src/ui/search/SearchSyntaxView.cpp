/*
 * Builds a scrollable reference card for the query language and turns its examples into clickable
 * searches. The constructor lays out the static primer and example lists, then walks the operator
 * table section by section. Clicks on a sample query meet in run(), which writes the query into
 * the shared AppState, selects the search page and then calls the host's dismiss callback if one
 * was given. That callback also decides whether a Done button exists. makeSheet() wraps the card
 * in a dialog whose callback clears the app's flag before closing it.
 */
#include "SearchSyntaxView.h"

#include "AppState.h"
#include "SymbolIcons.h"
#include "ThemeTints.h"

#include <QDialog>
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm {

const QStringList& SearchSyntaxView::primer()
{
    static const QStringList lines{
        QStringLiteral("Words can be in any order and anywhere in the name, path or metadata."),
        QStringLiteral("AND, OR and NOT must be capitalized. A space means AND. Use - or ! for NOT, | for OR, ( ) to group."),
        QStringLiteral("Quotes match an exact phrase. * and ? are wildcards. Escape them with a backslash."),
        QStringLiteral("Sizes: 10MB, 1.5GiB. Ranges: 10MB..2GB, >1GB, <=500KB."),
        QStringLiteral("Dates: 2019, 2019-06, 2019-06-15, ranges 2019-01-01..2019-12-31, today, yesterday, this-week, "
                       "last-week, this-month, last-month, this-year, last-year, last-30-days, 7d (within 7 days), "
                       "<30d (older than 30 days)."),
        QStringLiteral("Text matching ignores case and accents unless you turn on Match Case or Accents Matter."),
    };
    return lines;
}

// Queries go to run() exactly as written here, so the escaped quotes are part of the search text.
// List order sets both the row order and the index into tryButtons().
const QList<SearchSyntaxView::Example>& SearchSyntaxView::examples()
{
    static const QList<Example> list{
        {QStringLiteral("Big videos not on a connected drive"), QStringLiteral("kind:video size:>1GB online:no")},
        {QStringLiteral("Photos from summer 2019 in landscape"),
         QStringLiteral("kind:image taken:2019-06..2019-08 orientation:landscape")},
        {QStringLiteral("Either of two words, but not drafts"), QStringLiteral("(invoice OR receipt) -draft")},
        {QStringLiteral("Exact phrase in documents"), QStringLiteral("\"first dance\" kind:document")},
        {QStringLiteral("Wildcards"), QStringLiteral("IMG_20??*.jpg")},
        {QStringLiteral("Typos allowed"), QStringLiteral("fuzzy:photgraphy")},
        {QStringLiteral("Files that exist on one device only"), QStringLiteral("singlecopy:yes size:>100MB")},
        {QStringLiteral("Weekend work files"), QStringLiteral("weekday:sat,sun modifiedtime:08:00..18:00 kind:document")},
        {QStringLiteral("Inside text files"), QStringLiteral("content:\"quarterly results\" ext:(txt md)")},
        {QStringLiteral("Find by meaning"), QStringLiteral("meaning:\"dog playing on a beach\"")},
    };
    return list;
}

// Compares by exact text, so a difference in case makes a separate section. Operators in
// categories A, B, A give A, B, and an empty table gives no sections.
QStringList SearchSyntaxView::categories(const QList<SyntaxOperator>& operators)
{
    QStringList list;
    for (const SyntaxOperator& op : operators)
        if (!list.contains(op.category))
            list.append(op.category);
    return list;
}

namespace {

// The size comes from base even when the fixed font replaces the family. A font set in points
// reports pixelSize() as -1, so 13 is used instead. Adding 0.5 rounds to nearest: 13 at factor
// 1.45 is 18.85 and becomes 19, at 0.85 it is 11.05 and becomes 11.
QFont scaled(const QFont& base, qreal factor, bool monospaced = false, QFont::Weight weight = QFont::Normal)
{
    QFont f = monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : base;
    const int px = base.pixelSize() > 0 ? base.pixelSize() : 13;
    f.setPixelSize(int(px * factor + 0.5));
    f.setWeight(weight);
    return f;
}

QFrame* divider()
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

// app is kept by reference and must outlive the view. dismiss has been moved from by the time the
// body runs, so the code below tests dismiss_ instead.
SearchSyntaxView::SearchSyntaxView(AppState& app, std::function<void()> dismiss, std::optional<int> width,
                                   std::optional<int> height, QWidget* parent)
    : QScrollArea(parent), app_(app), dismiss_(std::move(dismiss))
{
    // The content follows the viewport's width, which lets the wrapped labels reflow without a
    // horizontal bar. A permanent vertical bar keeps that width from changing when the content
    // outgrows the height.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (width)
        setFixedWidth(*width);
    if (height)
        setFixedHeight(*height);

    const QColor accent = ThemeTints::color(Tint::Accent, palette());
    auto* content = new QWidget;
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(20, 20, 20, 20);
    stack->setSpacing(16);

    auto* header = new QHBoxLayout;
    auto* icon = new QLabel;
    icon->setPixmap(SymbolIcons::icon(QStringLiteral("text.magnifyingglass")).pixmap(20, 20));
    icon->setVisible(!icon->pixmap().isNull());
    header->addWidget(icon);
    auto* title = new QLabel(QStringLiteral("Search Syntax"));
    title->setFont(scaled(font(), 1.45, false, QFont::DemiBold));
    header->addWidget(title);
    header->addStretch(1);
    if (dismiss_) {
        done_ = new QPushButton(QStringLiteral("Done"));
        // Enter in a dialog presses Done; the Try and example buttons turn off autoDefault so that
        // focus on one of them does not take this role over.
        done_->setDefault(true);
        connect(done_, &QPushButton::clicked, this, [this] { dismiss_(); });
        header->addWidget(done_);
    }
    stack->addLayout(header);

    auto* primerBox = new QVBoxLayout;
    primerBox->setSpacing(6);
    for (const QString& line : primer()) {
        auto* row = new QHBoxLayout;
        auto* dot = new QLabel(QStringLiteral("\u2022"));
        dot->setForegroundRole(QPalette::PlaceholderText);
        dot->setAlignment(Qt::AlignTop);
        row->addWidget(dot, 0, Qt::AlignTop);
        auto* text = new QLabel(line);
        // Some lines hold < and >, as in "<30d"; plain text keeps QLabel from guessing that they
        // are markup.
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        text->setForegroundRole(QPalette::PlaceholderText);
        row->addWidget(text, 1);
        primerBox->addLayout(row);
    }
    stack->addLayout(primerBox);
    stack->addWidget(divider());

    auto* examplesHeading = new QLabel(QStringLiteral("Examples"));
    examplesHeading->setFont(scaled(font(), 1.0, false, QFont::DemiBold));
    stack->addWidget(examplesHeading);
    for (const Example& e : examples()) {
        auto* row = new QHBoxLayout;
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* t = new QLabel(e.title);
        t->setTextFormat(Qt::PlainText);
        texts->addWidget(t);
        auto* q = new QLabel(e.query);
        q->setTextFormat(Qt::PlainText);
        q->setFont(scaled(font(), 1.0, true));
        q->setStyleSheet(QStringLiteral("color: %1;").arg(accent.name()));
        q->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        texts->addWidget(q);
        row->addLayout(texts, 1);
        auto* tryButton = new QPushButton(QStringLiteral("Try"));
        tryButton->setAutoDefault(false);
        connect(tryButton, &QPushButton::clicked, this, [this, query = e.query] { run(query); });
        row->addWidget(tryButton, 0, Qt::AlignVCenter);
        tries_.append(tryButton);
        stack->addLayout(row);
    }

    const QList<SyntaxOperator>& table = SearchSyntax::operators();
    sections_ = categories(table);
    // Every section's grid lines its columns up with the others': the
    // names and the examples take the widest of the whole table.
    QList<QGridLayout*> grids;
    int nameWidth = 0, exampleWidth = 0;
    for (const QString& category : sections_) {
        stack->addWidget(divider());
        auto* heading = new QLabel(category);
        heading->setFont(scaled(font(), 1.0, false, QFont::DemiBold));
        stack->addWidget(heading);
        auto* grid = new QGridLayout;
        grid->setHorizontalSpacing(14);
        grid->setVerticalSpacing(6);
        grid->setColumnStretch(1, 1);
        int r = 0;
        // Scanning the whole table once per section keeps the table's order within a section and
        // lets operators of one category be scattered through it.
        for (const SyntaxOperator& op : table) {
            if (op.category != category)
                continue;
            auto* name = new QLabel(op.name + QLatin1Char(':'));
            name->setObjectName(QStringLiteral("operatorName"));
            name->setTextFormat(Qt::PlainText);
            name->setFont(scaled(font(), 1.0, true));
            name->setStyleSheet(QStringLiteral("color: %1;").arg(accent.name()));
            auto* summary = new QLabel(op.summary);
            summary->setObjectName(QStringLiteral("operatorSummary"));
            summary->setTextFormat(Qt::PlainText);
            summary->setWordWrap(true);
            summary->setForegroundRole(QPalette::PlaceholderText);
            auto* example = new QPushButton(op.example);
            example->setObjectName(QStringLiteral("operatorExample"));
            example->setFlat(true);
            example->setAutoDefault(false);
            example->setCursor(Qt::PointingHandCursor);
            example->setFont(scaled(font(), 0.85, true));
            example->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; text-align: left; padding: 0; }")
                                       .arg(accent.name()));
            connect(example, &QPushButton::clicked, this, [this, query = op.example] { run(query); });
            grid->addWidget(name, r, 0, Qt::AlignTop | Qt::AlignLeft);
            grid->addWidget(summary, r, 1, Qt::AlignTop);
            grid->addWidget(example, r, 2, Qt::AlignTop | Qt::AlignLeft);
            // Measured after the font and style sheet are set, since both affect the size hint.
            nameWidth = std::max(nameWidth, name->sizeHint().width());
            exampleWidth = std::max(exampleWidth, example->sizeHint().width());
            ++r;
        }
        stack->addLayout(grid);
        grids.append(grid);
    }
    // The maxima are final only once the last section is built, hence a second pass. If the widest
    // name is 90 pixels in one section and 140 in another, column 0 gets at least 140 in both.
    for (QGridLayout* grid : grids) {
        grid->setColumnMinimumWidth(0, nameWidth);
        grid->setColumnMinimumWidth(2, exampleWidth);
    }
    stack->addStretch(1);
    setWidget(content);
}

// The text is set before the search page is selected, so the new query is in place when the
// selection changes. dismiss_ comes last because it may close the host, and nothing here touches
// the view after it.
void SearchSyntaxView::run(const QString& query)
{
    app_.setSearchText(query);
    app_.setSidebarSelection(SidebarItem::of(SidebarItem::Kind::search));
    if (dismiss_)
        dismiss_();
}

// Returns the dialog without showing it. With a null parent the caller owns it. app is captured by
// reference and must outlive the sheet.
QDialog* SearchSyntaxView::makeSheet(AppState& app, QWidget* parent)
{
    auto* sheet = new QDialog(parent);
    sheet->setWindowTitle(QStringLiteral("Search Syntax"));
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    // Clearing the flag may lead the host to delete the dialog; the guarded pointer then reads
    // null and accept() is skipped. A raw pointer would dangle.
    QPointer<QDialog> guard(sheet);
    auto* view = new SearchSyntaxView(app, [guard, &app] {
        app.setShowSearchSyntax(false);
        if (guard)
            guard->accept();
    });
    layout->addWidget(view);
    sheet->resize(620, 560);
    return sheet;
}

} // namespace qm
