#pragma once
// The painting delegates of the results presentations: the table's name,
// device and availability cells and its plain secondary-style cells, the
// grouped list's name cell, and the grid and gallery cell. They draw from
// the row the model hands them (ResultRowSource) and from the application's
// in-memory state (device briefs, online set, thumbnails); none touches the
// catalog, so scrolling paints only what is on screen.
#include "CatalogRow.h"

#include <QHash>
#include <QPixmap>
#include <QStyledItemDelegate>

namespace qm {

class AppState;
class ResultsModel;

class SecondaryTextDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

class NameCellDelegate : public QStyledItemDelegate {
public:
    // `decorated`: the hint line and the three badges (the table); the
    // grouped list draws the icon and name only.
    NameCellDelegate(AppState& app, const ResultsModel& model, bool decorated, QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Rows carry a hint line: every row is as tall as one that has one.
    void setTwoLines(bool on) { twoLines_ = on; }

private:
    AppState& app_;
    const ResultsModel& model_;
    bool decorated_;
    bool twoLines_ = false;
    // Symbol pictures by symbol, side and palette: a theme lookup per painted
    // row would cost more than the rest of the row. Main thread only.
    mutable QHash<QString, QPixmap> symbols_;
};

class DeviceCellDelegate : public QStyledItemDelegate {
public:
    DeviceCellDelegate(AppState& app, QString missingLabel, QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    AppState& app_;
    QString missing_;
};

class AvailabilityCellDelegate : public QStyledItemDelegate {
public:
    explicit AvailabilityCellDelegate(AppState& app, QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    AppState& app_;
};

// One tile of the icon grid and the gallery: the picture (thumbnail or the
// kind's symbol) on a rounded tile, the name on at most two lines, and the
// device line; the accent-tinted background when selected.
class GridCellDelegate : public QStyledItemDelegate {
public:
    GridCellDelegate(AppState& app, double side, QObject* parent = nullptr);
    double side() const { return side_; }
    void setColumnWidth(double width) { columnWidth_ = width; }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The cell's height for its side: margins, tile, two name lines, device line.
    static int cellHeight(double side, const QFont& font);

private:
    AppState& app_;
    double side_;
    double columnWidth_;
    mutable QHash<QString, QPixmap> symbols_; // as NameCellDelegate's
};

// Draws text with the current query's matches marked (through the hosted
// painter when there is one), cut to the rectangle's width.
void paintHighlightedName(QPainter* painter, const QRect& rect, const QString& text, const ResultsModel& model,
                          const QFont& font, const QColor& colour);

} // namespace qm
