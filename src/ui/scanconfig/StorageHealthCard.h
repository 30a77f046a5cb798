#pragma once
// "Catalog storage": how much disk space the catalog takes (database,
// thumbnails, meaning vectors) and what is left on the volume that holds
// it. The footprint is measured on a worker when the card is made and after
// every catalog revision; the figures of the last measurement stay until
// the next one lands. The low-space warning is decided again at every paint,
// since other programs fill and free the disk without telling us.
#include "CatalogFootprint.h"

#include <QGroupBox>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QProgressBar;
class QWidget;

namespace qm {

class AppState;
class Defaults;

namespace StorageFigures {
// The five figures, label and value, in the order shown.
QList<QPair<QString, QString>> figures(const CatalogFootprint& footprint);
// The warning under them when the volume is short of the reserve.
std::optional<QString> warning(std::optional<int64_t> free, const Defaults& defaults);
} // namespace StorageFigures

class StorageHealthCard : public QGroupBox {
    Q_OBJECT
public:
    // The free bytes of the volume holding a folder; absent when unreadable.
    using FreeSpace = std::function<std::optional<int64_t>(const QString& folder)>;

    explicit StorageHealthCard(AppState& app, QWidget* parent = nullptr);
    StorageHealthCard(AppState& app, FreeSpace freeSpace, QWidget* parent = nullptr);

    const std::optional<CatalogFootprint>& footprint() const { return footprint_; }
    // Measures again now (the catalog revision does this by itself).
    void measure();

signals:
    void measured();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void display(const CatalogFootprint& footprint);
    void updateWarning();
    void applyColours();

    AppState& app_;
    FreeSpace freeSpace_;
    std::optional<CatalogFootprint> footprint_;
    QProgressBar* spinner_;
    QWidget* figuresRow_;
    QList<QLabel*> values_;
    QWidget* warningRow_;
    QLabel* warningIcon_;
    QLabel* warningText_;
};

} // namespace qm
