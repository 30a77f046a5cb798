#pragma once
// One headline figure of the dashboard: the title with its symbol, the value
// already formatted by the caller, and a line of detail. The card formats
// nothing and keeps no state. A value too long for the card's width is drawn
// smaller, down to 60 % of its size, before it is cut with an ellipsis; the
// detail takes at most two lines.
#include <QFrame>
#include <QString>

class QLabel;

namespace qm {

class StatCard : public QFrame {
    Q_OBJECT
public:
    static constexpr int valuePointSize = 28;
    static constexpr double leastValueScale = 0.6;

    StatCard(const QString& title, const QString& value, const QString& symbol, const QString& detail,
             QWidget* parent = nullptr);

    QString title() const { return title_; }
    QString value() const { return value_; }
    QString detail() const { return detail_; }
    // The pixel size the value is drawn at for the current width.
    int valuePixelSize() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void fitValue();
    void fitDetail();

    QString title_, value_, symbol_, detail_;
    QLabel* titleLabel_ = nullptr;
    QLabel* valueLabel_ = nullptr;
    QLabel* detailLabel_ = nullptr;
};

} // namespace qm
