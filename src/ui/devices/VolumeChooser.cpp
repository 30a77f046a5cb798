/*
 * Shows the volumes of one device as clickable rows and passes the picked record to a callback.
 * setDevice() throws away whatever was shown and builds either the rows or the empty state, so it
 * has to be called again when the device's volumes change.
 */
#include "VolumeChooser.h"

#include "ByteCountFormat.h"
#include "Device.h"
#include "EmptyStateView.h"
#include "RegistryStore.h"
#include "ScaledFont.h"
#include "SymbolIcons.h"
#include "VolumeRecord.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qm {

// The detail text is put together a second time in setDevice(); a change of its format has to be
// made in both places.
QList<VolumeChooser::Row> VolumeChooser::rows(const Device& device)
{
    QList<Row> out;
    for (const VolumeRecord* v : device.volumes())
        out.append({v->idText(), v->name(), v->fsType() + QStringLiteral(" - ") + ByteCountFormat::format(v->capacity())});
    return out;
}

VolumeChooser::VolumeChooser(std::function<void(VolumeRecord&)> choose, QWidget* parent)
    : QWidget(parent), choose_(std::move(choose)), layout_(new QVBoxLayout(this))
{
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
}

void VolumeChooser::setDevice(Device& device)
{
    // A pick may lead here while its row is still emitting: old rows go at
    // the next turn of the event loop.
    while (QLayoutItem* item = layout_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Taken out of the layout, the old widget would still be painted until its deferred
            // deletion, so it is hidden at once.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // These pointers do not own the widgets; they are reset so that rowButtons() and
    // showsEmptyState() never refer to widgets about to be deleted.
    buttons_.clear();
    empty_ = nullptr;
    if (device.volumes().isEmpty()) {
        empty_ = new EmptyStateView(QStringLiteral("tray"), QStringLiteral("No volumes"),
                                    QStringLiteral("This device has no cataloged volumes yet."), this);
        layout_->addWidget(empty_);
        return;
    }
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(2);
    const int iconSide = QFontMetrics(font()).height() * 2;
    for (VolumeRecord* v : device.volumes()) {
        // A plain-styled row: the whole row is the button, without a frame.
        auto* b = new QPushButton(list);
        b->setFlat(true);
        b->setCursor(Qt::PointingHandCursor);
        // The button has no text of its own, only labels on top, so a screen reader needs the name
        // set here.
        b->setAccessibleName(v->name());
        auto* inside = new QHBoxLayout(b);
        inside->setContentsMargins(8, 4, 8, 4);
        inside->setSpacing(8);
        auto* icon = new QLabel(b);
        icon->setPixmap(SymbolIcons::icon(QStringLiteral("internaldrive")).pixmap(iconSide, iconSide));
        inside->addWidget(icon);
        auto* lines = new QVBoxLayout;
        lines->setSpacing(1);
        auto* name = new QLabel(v->name(), b);
        name->setFont(scaledFont(font(), 1.0, QFont::Medium));
        auto* detail = new QLabel(v->fsType() + QStringLiteral(" - ") + ByteCountFormat::format(v->capacity()), b);
        detail->setFont(scaledFont(font(), 0.85));
        detail->setForegroundRole(QPalette::PlaceholderText);
        lines->addWidget(name);
        lines->addWidget(detail);
        inside->addLayout(lines, 1);
        // The mouse passes through the labels to the button, so hovering and clicking work over
        // the whole row.
        for (QLabel* l : {icon, name, detail})
            l->setAttribute(Qt::WA_TransparentForMouseEvents);
        // A push button computes its height from its own text and icon, not from a layout inside
        // it; without this minimum the two lines could be cut off.
        b->setMinimumHeight(inside->sizeHint().height());
        // Becomes null when the record is destroyed, so a click on a row that outlived its volume
        // does nothing.
        QPointer<VolumeRecord> picked(v);
        connect(b, &QPushButton::clicked, this, [this, picked] {
            if (picked)
                choose_(*picked);
        });
        column->addWidget(b);
        buttons_.append(b);
    }
    column->addStretch(1);
    scroll->setWidget(list);
    layout_->addWidget(scroll);
}

} // namespace qm
