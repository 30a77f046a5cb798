/*
 * Draws the search panel and joins its field to a PaletteModel, which holds the rows and runs
 * them. Typed text goes to the model, then fitList sets the list's height to the new row count;
 * Return and clicks ask the model to run a row. The keyboard focus stays in the field, as the list
 * takes none. The close callback is held by both the panel, for Escape, and the model.
 */
#include "CommandPalette.h"

#include "PaletteModel.h"
#include "ScaledFont.h"
#include "SymbolIcons.h"
#include "ThemeTints.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

namespace qm {

namespace {

// Shared by the delegate's size hint and fitList, which must agree or rows are cut off.
constexpr int rowHeight = 36;

// Icon, title and the subtitle under it in the caption size and secondary tint.
class PaletteRowDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {CommandPalette::panelWidth, rowHeight}; }
    void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& index) const override
    {
        p->save();
        if (opt.state & QStyle::State_MouseOver) {
            QColor hover = opt.palette.color(QPalette::Highlight);
            hover.setAlpha(40);
            p->fillRect(opt.rect, hover);
        }
        const QRect r = opt.rect.adjusted(14, 0, -14, 0);
        const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
        // In a row 36 high at y 0, center().y() is 17, so the 18-pixel icon covers 8 to 25. The
        // text starts 30 after the icon's left edge, which leaves a gap of 12.
        icon.paint(p, QRect(r.left(), r.center().y() - 9, 18, 18));
        const QRect text = r.adjusted(30, 3, 0, -3);
        const QFont titleFont = opt.font;
        const QFont subFont = scaledFont(opt.font, 0.85);
        const QFontMetrics tm(titleFont), sm(subFont);
        // Centres the title, a 1-pixel gap and the subtitle as one block. With a text area 30 high
        // and line heights of 14 and 11, the block starts (30 - 14 - 11 - 1) / 2 = 2 pixels down.
        const int top = text.top() + (text.height() - tm.height() - sm.height() - 1) / 2;
        p->setFont(titleFont);
        p->setPen(opt.palette.color(QPalette::Text));
        p->drawText(QRect(text.left(), top, text.width(), tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    tm.elidedText(index.data().toString(), Qt::ElideRight, text.width()));
        p->setFont(subFont);
        p->setPen(ThemeTints::color(Tint::Secondary, opt.palette));
        p->drawText(QRect(text.left(), top + tm.height() + 1, text.width(), sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    sm.elidedText(index.data(PaletteModel::SubtitleRole).toString(), Qt::ElideRight, text.width()));
        p->restore();
    }
};

} // namespace

CommandPalette::CommandPalette(AppState& app, std::function<void()> onClose, QWidget* parent)
    : QFrame(parent), onClose_(std::move(onClose))
{
    setObjectName(QStringLiteral("commandPalette"));
    setFixedWidth(panelWidth);
    setAttribute(Qt::WA_StyledBackground, false);
    // The member is passed, as the onClose parameter has been moved from.
    model_ = new PaletteModel(app, onClose_, this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 6);
    layout->setSpacing(0);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(10);
    auto* glass = new QLabel;
    glass->setPixmap(SymbolIcons::icon(QStringLiteral("magnifyingglass")).pixmap(20, 20));
    row->addWidget(glass);
    field_ = new QLineEdit;
    field_->setObjectName(QStringLiteral("paletteField"));
    field_->setFrame(false);
    field_->setPlaceholderText(QStringLiteral("Search or jump\u2026"));
    field_->setFont(scaledFont(font(), 1.3));
    QPalette fp = field_->palette();
    fp.setColor(QPalette::Base, Qt::transparent);
    field_->setPalette(fp);
    row->addWidget(field_, 1);
    layout->addLayout(row);

    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);

    list_ = new QListView;
    list_->setObjectName(QStringLiteral("paletteList"));
    list_->setModel(model_);
    list_->setItemDelegate(new PaletteRowDelegate(list_));
    // Without selection or focus in the list, typing stays with the field, while a click still
    // reports its row.
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setMouseTracking(true);
    list_->setUniformItemSizes(true);
    // The list's own background stays unpainted, so the panel's fill shows through.
    list_->viewport()->setAutoFillBackground(false);
    list_->setAttribute(Qt::WA_TranslucentBackground);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(list_);

    connect(field_, &QLineEdit::textChanged, this, [this](const QString& text) {
        model_->setText(text);
        fitList();
    });
    connect(field_, &QLineEdit::returnPressed, model_, &PaletteModel::runFirst);
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) { model_->runRow(index.row()); });

    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(24);
    shadow->setOffset(0, 8);
    shadow->setColor(QColor(0, 0, 0, 84)); // black at 33 %
    setGraphicsEffect(shadow);
    fitList();
}

void CommandPalette::fitList()
{
    // No rows still give the height of one, 36. Four rows give 144; fourteen would need 504 and
    // stop at 360, which is ten rows, with the rest reached by scrolling.
    list_->setFixedHeight(std::min(listMaxHeight, std::max(1, model_->rowCount()) * rowHeight));
    adjustSize();
}

void CommandPalette::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    field_->setFocus(Qt::PopupFocusReason);
}

void CommandPalette::keyPressEvent(QKeyEvent* event)
{
    // The line edit leaves Escape unhandled, so it travels up to the panel. Accepting it keeps it
    // from the widgets behind.
    if (event->key() == Qt::Key_Escape) {
        if (onClose_)
            onClose_();
        event->accept();
        return;
    }
    QFrame::keyPressEvent(event);
}

void CommandPalette::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The inset keeps the outline within the widget. WA_StyledBackground is off, so this fill is
    // the panel's whole background.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p.fillPath(path, palette().color(QPalette::Window));
    QColor edge = palette().color(QPalette::WindowText);
    edge.setAlpha(40);
    p.setPen(edge);
    p.drawPath(path);
}

} // namespace qm
