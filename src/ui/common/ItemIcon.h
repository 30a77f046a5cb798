#pragma once
// The picture in front of a catalogued item: its stored thumbnail (when
// thumbnails are on and the item has one), else the folder symbol for a
// folder, else its kind's symbol, always in a square of the given side so
// rows line up. No cache of its own: the thumbnail store keeps one, and a
// row without a thumbnail never touches it. `pixmap` is the same picture for
// list delegates.
#include "CatalogRow.h"

#include <QWidget>

namespace qm {

class AppState;

class ItemIcon : public QWidget {
    Q_OBJECT
public:
    ItemIcon(AppState& app, const CatalogRow& row, int size, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {size_, size_}; }

    // Which symbol stands for the row when no thumbnail is shown.
    static QString symbolFor(const CatalogRow& row);
    // The thumbnail when it is shown, else nothing.
    static std::optional<QImage> thumbnail(AppState& app, const CatalogRow& row);
    // The square picture, `size` pixels on a side.
    static QPixmap pixmap(AppState& app, const CatalogRow& row, int size, const QPalette& palette);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    AppState& app_;
    CatalogRow row_;
    int size_;
};

} // namespace qm
