/*
 * Builds and paints a card that tells the user how to reconnect an offline device, with one button
 * for the connection notice and one for the hand-off to Mountwell. The constructor copies the
 * device's fields, creates the labels and buttons, and then arranges them in a compact or a full
 * layout. The watch itself is held by AppState: refreshWatching() reads it into watching_ and sets
 * the notify button's text and icon to match, after construction, on each show and after each
 * press.
 */
#include "OfflineGuidanceCard.h"

#include "AppState.h"
#include "Defaults.h"
#include "Device.h"
#include "DeviceKind.h"
#include "DisplayPrefs.h"
#include "FlowLayout.h"
#include "MountwellHandoff.h"
#include "ScaledFont.h"
#include "SymbolIcons.h"
#include "ThemeTints.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm {

namespace OfflineGuidance {

// The kind only selects the opening words; the quoted label follows in each case. An optical DVD
// labelled Archive1 gives: Offline - insert disc "Archive1".
QString guidance(const QString& kindRaw, const QString& label)
{
    QString lead = QStringLiteral("Offline - connect ");
    // Kind text that is not recognised counts as other, which keeps the general "connect" wording
    // set above.
    switch (DeviceKinds::fromRaw(kindRaw).value_or(DeviceKind::other)) {
    case DeviceKind::opticalCD:
    case DeviceKind::opticalDVD:
    case DeviceKind::opticalBD:
        lead = QStringLiteral("Offline - insert disc ");
        break;
    case DeviceKind::networkSMB:
    case DeviceKind::networkAFP:
    case DeviceKind::networkNFS:
        lead = QStringLiteral("Offline - connect to ");
        break;
    case DeviceKind::diskImage:
        lead = QStringLiteral("Offline - mount disk image ");
        break;
    default:
        break;
    }
    return lead + QLatin1Char('"') + label + QLatin1Char('"');
}

QString lastSeenLine(const std::optional<QDateTime>& lastSeen)
{
    return QStringLiteral("Last seen ") +
           (lastSeen ? DisplayPrefs::absoluteDateText(*lastSeen) : QStringLiteral("-"));
}

QString mountwellToolTip(const QString& label)
{
    return QStringLiteral("Mount or wake \"") + label + QStringLiteral("\" with Tarrowfen Mountwell");
}

} // namespace OfflineGuidance

namespace {

// The medium's photo filling a rounded square, else its kind's symbol on a
// faint rounded square.
class CardIcon : public QWidget {
public:
    CardIcon(int size, std::optional<QImage> photo, QIcon symbol, QWidget* parent)
        : QWidget(parent), size_(size), photo_(std::move(photo)), symbol_(std::move(symbol))
    {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(0, 0, size_, size_), 8, 8);
        if (photo_) {
            p.setClipPath(shape);
            const QImage filled =
                photo_->scaled(size_, size_, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            // The scaled photo covers the square and may overflow in one direction. The offset is
            // then negative, which centres it, and the clip path cuts the overflow and rounds the
            // corners.
            p.drawImage(QPoint((size_ - filled.width()) / 2, (size_ - filled.height()) / 2), filled);
            return;
        }
        QColor fill = palette().color(QPalette::WindowText);
        fill.setAlphaF(0.08);
        p.fillPath(shape, fill);
        // The symbol takes half the side and is centred: in a 64 pixel icon it is 32 pixels wide
        // and starts at (16, 16).
        const int side = size_ / 2;
        symbol_.paint(&p, QRect((size_ - side) / 2, (size_ - side) / 2, side, side));
    }

private:
    int size_;
    std::optional<QImage> photo_;
    QIcon symbol_;
};

QLabel* secondaryLabel(const QString& text, bool caption, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, ThemeTints::color(Tint::Secondary, parent->palette()));
    l->setPalette(pal);
    if (caption) {
        l->setFont(scaledFont(l->font(), 0.85));
    }
    return l;
}

} // namespace

// The card keeps a reference to the AppState, which must therefore outlive it. The device is read
// only during construction and is later found again by its id.
OfflineGuidanceCard::OfflineGuidanceCard(AppState& app, const Device& device, std::optional<CatalogRow> item,
                                         bool compact, QWidget* parent)
    : QFrame(parent),
      app_(app),
      deviceID_(device.id()),
      label_(device.label()),
      kindRaw_(device.kindRaw()),
      photo_(device.photoData()),
      lastSeen_(device.lastSeen()),
      location_(device.locationDescription()),
      item_(std::move(item)),
      compact_(compact)
{
    setObjectName(QStringLiteral("OfflineGuidanceCard"));
    auto* guidance = new QLabel(guidanceText(), this);
    guidance->setObjectName(QStringLiteral("guidance"));
    guidance->setWordWrap(true);
    guidance->setFont(scaledFont(guidance->font(), compact ? 1.0 : 1.1, QFont::DemiBold));

    QLabel* location = nullptr;
    if (locationText()) {
        // The label starts empty so that the plain text format is in force before the stored
        // location goes in; otherwise a location that looks like markup could be rendered as rich
        // text.
        location = secondaryLabel(QString(), compact, this);
        location->setObjectName(QStringLiteral("location"));
        // The pin is as tall as a line of the location's text, so it keeps in step with the
        // label's scaled font.
        const int px = QFontMetrics(location->font()).height();
        location->setTextFormat(Qt::PlainText);
        location->setText(location_);
        location->setWordWrap(true);
        auto* pin = new QLabel(this);
        pin->setPixmap(SymbolIcons::icon(QStringLiteral("mappin.and.ellipse")).pixmap(px, px));
        auto* row = new QWidget(this);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(4);
        h->addWidget(pin);
        h->addWidget(location, 1);
        // Stores the row on the label, so that the layout code below can find the pin and text as
        // one widget.
        location->setProperty("row", QVariant::fromValue<QWidget*>(row));
    }

    // Created without text or icon; refreshWatching() fills in both at the end of the constructor.
    notify_ = new QPushButton(this);
    notify_->setObjectName(QStringLiteral("notify"));
    connect(notify_, &QPushButton::clicked, this, &OfflineGuidanceCard::pressNotify);
    mountwell_ = new QPushButton(SymbolIcons::icon(QStringLiteral("externaldrive.connected.to.line.below")),
                                 QStringLiteral("Mountwell"), this);
    mountwell_->setObjectName(QStringLiteral("mountwell"));
    mountwell_->setToolTip(OfflineGuidance::mountwellToolTip(label_));
    // The product page setting is read at the moment of the click, so a changed setting applies to
    // a card that is already open.
    connect(mountwell_, &QPushButton::clicked, this, [this] {
        Mountwell::handOff(app_.desktop(), label_,
                           app_.defaults().string(QString::fromLatin1(Mountwell::productPageKey), QString()));
    });
    if (compact) {
        for (QPushButton* b : {notify_, mountwell_}) {
            b->setFont(scaledFont(b->font(), 0.9));
        }
    }

    // Null when the device has no location; both layouts then leave the row out.
    QWidget* locationRow = location ? location->property("row").value<QWidget*>() : nullptr;
    if (compact) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(12, 12, 12, 12);
        column->setSpacing(8);
        auto* top = new QHBoxLayout;
        top->setSpacing(10);
        top->addWidget(makeIcon(40), 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(guidance);
        if (locationRow)
            texts->addWidget(locationRow);
        // The stretch takes up spare height, so the texts stay at the top beside the icon.
        texts->addStretch();
        top->addLayout(texts, 1);
        column->addLayout(top);
        // The two buttons share a line while the column is wide enough and
        // wrap in a narrow one rather than push the card past its edge.
        auto* buttons = new QWidget(this);
        auto* flow = new FlowLayout(8, buttons);
        flow->addWidget(notify_);
        flow->addWidget(mountwell_);
        column->addWidget(buttons);
    } else {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 12, 12, 12);
        row->setSpacing(14);
        row->addWidget(makeIcon(64), 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(3);
        texts->addWidget(guidance);
        if (locationRow)
            texts->addWidget(locationRow);
        // lastSeenText() is empty for a compact card, so it may be dereferenced only in this
        // branch.
        auto* seen = secondaryLabel(*lastSeenText(), true, this);
        seen->setObjectName(QStringLiteral("lastSeen"));
        texts->addWidget(seen);
        row->addLayout(texts, 1);
        row->addWidget(notify_, 0, Qt::AlignVCenter);
        row->addWidget(mountwell_, 0, Qt::AlignVCenter);
    }
    setAccessibleName(guidanceText());
    // Needs notify_ to exist, so it comes after the buttons are made.
    refreshWatching();
}

QString OfflineGuidanceCard::guidanceText() const
{
    return OfflineGuidance::guidance(kindRaw_, label_);
}

std::optional<QString> OfflineGuidanceCard::locationText() const
{
    if (location_.isEmpty())
        return std::nullopt;
    return location_;
}

std::optional<QString> OfflineGuidanceCard::lastSeenText() const
{
    if (compact_)
        return std::nullopt;
    return OfflineGuidance::lastSeenLine(lastSeen_);
}

QWidget* OfflineGuidanceCard::makeIcon(int size)
{
    std::optional<QImage> photo;
    if (photo_) {
        QImage decoded = QImage::fromData(*photo_);
        // Photo data that cannot be decoded leaves the optional empty, and CardIcon then draws the
        // symbol for the kind.
        if (!decoded.isNull())
            photo = decoded;
    }
    const DeviceKind kind = DeviceKinds::fromRaw(kindRaw_).value_or(DeviceKind::other);
    return new CardIcon(size, photo, SymbolIcons::icon(DeviceKinds::symbolName(kind)), this);
}

void OfflineGuidanceCard::refreshWatching()
{
    // The answer is taken from the application each time, since a watch can also start or end
    // outside this card.
    watching_ = app_.isWatching(deviceID_);
    notify_->setText(watching_ ? QStringLiteral("Stop Notifying") : QStringLiteral("Notify Me When Connected"));
    notify_->setIcon(SymbolIcons::icon(watching_ ? QStringLiteral("bell.slash") : QStringLiteral("bell")));
}

// Acts on the state the button currently shows, then reads the real state back instead of assuming
// that the change took effect.
void OfflineGuidanceCard::pressNotify()
{
    if (watching_) {
        app_.stopWatching(deviceID_);
    } else if (Device* device = app_.device(deviceID_)) {
        // The item is optional; without one, a null pointer is passed and the watch is for the
        // device alone.
        app_.watchDevice(*device, item_ ? &*item_ : nullptr);
    }
    refreshWatching();
}

void OfflineGuidanceCard::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    refreshWatching();
}

void OfflineGuidanceCard::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor orange = ThemeTints::color(Tint::Orange, palette());
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    QColor fill = orange;
    fill.setAlphaF(0.12);
    p.fillPath(shape, fill);
    QColor edge = orange;
    edge.setAlphaF(0.4);
    p.setPen(QPen(edge, 1));
    p.drawPath(shape);
    // The frame's own painting comes last, so that the tinted background lies beneath it.
    QFrame::paintEvent(event);
}

} // namespace qm
