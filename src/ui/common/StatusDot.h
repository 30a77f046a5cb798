#pragma once
// Whether a device is connected: a filled 8-pixel circle, green when online,
// the secondary text colour at 45 % opacity when not. The same painting
// serves list delegates through `paint`.
#include <QWidget>

class QPainter;

namespace qm {

class StatusDot : public QWidget {
    Q_OBJECT
public:
    static constexpr int side = 8;

    explicit StatusDot(bool online, QWidget* parent = nullptr);
    bool online() const { return online_; }
    void setOnline(bool online);
    QSize sizeHint() const override { return {side, side}; }

    static QColor color(bool online, const QPalette& palette);
    // A dot centred in `rect`.
    static void paint(QPainter& painter, const QRect& rect, bool online, const QPalette& palette);
    // "Online" or "Offline".
    static QString label(bool online);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool online_;
};

} // namespace qm
