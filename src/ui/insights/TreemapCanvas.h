#pragma once
// One level of a device's folder tree as a treemap: a tile per folder, its
// area in proportion to the folder's bytes, laid out as squarified rows in
// the order the folders come, coloured by a hash of the name so a folder
// keeps its colour on every device and level. The canvas keeps no state of
// its own: its host owns the folders, the selected and the hovered id, and
// what opening a tile means; the canvas only reports pointer actions.
#include "FolderAggregate.h"

#include <QColor>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <optional>

namespace qm {

class TreemapCanvas : public QWidget {
    Q_OBJECT
public:
    // Strictly wider and higher than these (layout rectangle) gets a label.
    static constexpr double labelMinWidth = 56;
    static constexpr double labelMinHeight = 28;

    // One rectangle per folder, at its position; doubles, never rounded.
    static QList<QRectF> layout(const QList<FolderAggregate>& folders, const QSizeF& size);
    // hash = hash * 31 + byte over the UTF-8 bytes, wrapping at 64 bits.
    static int64_t nameHash(const QString& name);
    static int colorIndex(const QString& name);
    static QColor color(const QString& name);
    static bool hasLabel(const QRectF& rect);
    // Name; bytes, " · ", count, " files"; "Double-click to open".
    static QString tooltip(const FolderAggregate& folder);

    explicit TreemapCanvas(QWidget* parent = nullptr);

    void setFolders(const QList<FolderAggregate>& folders);
    const QList<FolderAggregate>& folders() const { return folders_; }
    // What the host holds; the canvas only reads them to highlight.
    void setSelected(const std::optional<QString>& id);
    void setHover(const std::optional<QString>& id);
    // The tile under a point of the canvas, if any.
    std::optional<qsizetype> tileAt(const QPointF& point) const;
    QList<QRectF> currentLayout() const;

    QSize minimumSizeHint() const override { return {120, 280}; }
    QSize sizeHint() const override { return {600, 320}; }

signals:
    // The pointer entered a tile, or left the tile with this id; the host
    // decides what its hover becomes (see SpaceMapModel::leaveTile).
    void tileEntered(const QString& id);
    void tileLeft(const QString& id);
    void selectRequested(const QString& id);
    void openRequested(const qm::FolderAggregate& folder);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void pointerAt(const std::optional<qsizetype>& tile);

    QList<FolderAggregate> folders_;
    std::optional<QString> selected_;
    std::optional<QString> hover_;
    std::optional<qsizetype> under_; // the tile the pointer is over now
};

} // namespace qm
