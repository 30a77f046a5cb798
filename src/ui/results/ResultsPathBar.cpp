/*
 * Draws the selected row's place as a line of labels in one horizontal layout. There is no partial
 * update: a different row, new device briefs or a palette change each lead to rebuild, which
 * empties the layout and fills it again from row_ and the current briefs. The labels are thus the
 * only record of what is shown, and texts reads it back from them.
 */
#include "ResultsPathBar.h"

#include "AppState.h"
#include "ResultsRules.h"
#include "ScaledFont.h"
#include "SymbolIcons.h"
#include "ThemeTints.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace qm {

ResultsPathBar::ResultsPathBar(AppState& app, QWidget* parent) : QWidget(parent), app_(app)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    outer->addWidget(line);
    auto* strip = new QWidget(this);
    crumbs_ = new QHBoxLayout(strip);
    crumbs_->setContentsMargins(12, 5, 12, 5);
    crumbs_->setSpacing(4);
    outer->addWidget(strip);
    setAccessibleName(QStringLiteral("Path bar"));
    connect(&app_, &AppState::deviceBriefsChanged, this, &ResultsPathBar::rebuild);
    rebuild();
}

void ResultsPathBar::setRow(const std::optional<CatalogRow>& row)
{
    // An equal row returns early, which spares the labels a needless rebuild.
    if (row == row_)
        return;
    row_ = row;
    rebuild();
}

QStringList ResultsPathBar::texts() const
{
    QStringList out;
    // Symbol labels have no text and the closing stretch has no widget, so both drop out here.
    for (int i = 0; i < crumbs_->count(); ++i)
        if (auto* l = qobject_cast<QLabel*>(crumbs_->itemAt(i)->widget()); l && !l->text().isEmpty())
            out << l->text();
    return out;
}

void ResultsPathBar::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The dim colour is written into each label's style sheet as a fixed name, so labels made
    // under the old palette would keep the old colour.
    if (event->type() == QEvent::PaletteChange)
        rebuild();
}

void ResultsPathBar::rebuild()
{
    // takeAt only detaches the layout item; its widget would stay a visible child of the strip, so
    // both are deleted. For the stretch the widget is null, and deleting null does nothing.
    while (QLayoutItem* item = crumbs_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QFont caption = scaledFont(font(), 0.9);
    const QString secondary = ThemeTints::color(Tint::Secondary, palette()).name();
    auto text = [&](const QString& t, bool dim, bool medium = false) {
        auto* l = new QLabel(t);
        l->setTextFormat(Qt::PlainText);
        QFont f = caption;
        if (medium)
            f.setWeight(QFont::Medium);
        l->setFont(f);
        if (dim)
            l->setStyleSheet(QStringLiteral("color: %1").arg(secondary));
        crumbs_->addWidget(l);
        return l;
    };
    auto symbol = [&](const QString& name, int side) {
        auto* l = new QLabel;
        l->setPixmap(SymbolIcons::icon(name).pixmap(side, side));
        crumbs_->addWidget(l);
    };
    if (!row_) {
        text(QStringLiteral("Select an item to see where it is"), true);
    } else {
        const auto it = app_.deviceBriefs().constFind(row_->deviceID);
        // A device without a brief still gets its path, under the generic symbol and "Unknown
        // device"; the iterator must not be read in that case.
        const bool brief = it != app_.deviceBriefs().constEnd();
        symbol(DeviceKinds::symbolName(brief ? it->kind : DeviceKind::other), 14);
        text(brief ? it->label : QStringLiteral("Unknown device"), false, true);
        for (const QString& piece : ResultsRules::pathComponents(row_->path)) {
            symbol(QStringLiteral("chevron.right"), 10);
            text(piece, false);
        }
        if (brief && !it->location.isEmpty())
            text(QLatin1Char('(') + it->location + QLatin1Char(')'), true);
    }
    crumbs_->addStretch(1);
}

} // namespace qm
