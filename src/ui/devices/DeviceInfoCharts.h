#pragma once
// The two charts of the device information sheet, drawn with QPainter: the
// used and free space as a ring, and the largest kinds of catalogued
// content as horizontal bars, each annotated with its byte count. They
// repaint in the colours of their palette, so a switch to a dark theme
// needs nothing else.
#include <QList>
#include <QString>
#include <QWidget>

#include <cstdint>

namespace qm {

class CapacityRing : public QWidget {
    Q_OBJECT
public:
    static constexpr int side = 140;
    static constexpr double innerRatio = 0.62;

    explicit CapacityRing(QWidget* parent = nullptr);
    void setValues(int64_t used, int64_t free);
    int64_t used() const { return used_; }
    int64_t free() const { return free_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int64_t used_ = 0;
    int64_t free_ = 0;
};

class KindBarChart : public QWidget {
    Q_OBJECT
public:
    static constexpr int minimumChartHeight = 140;

    struct Bar {
        QString kind;       // the display name
        int64_t bytes = 0;
        QString annotation; // the byte count as shown
    };
    explicit KindBarChart(QWidget* parent = nullptr);
    void setBars(const QList<Bar>& bars);
    const QList<Bar>& bars() const { return bars_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QList<Bar> bars_;
};

} // namespace qm
