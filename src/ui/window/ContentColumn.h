#pragma once
// The content column of the main window: the router's view, the drop target
// for file URLs with its overlay (transparent to the mouse), and the banner
// at the top edge, over the view, which stays where it is.
#include <QList>
#include <QRect>
#include <QStringList>
#include <QWidget>

#include <functional>

class QMimeData;

namespace qm {

class AppState;
class BannerView;
class ContentRouter;

// The dashed frame and label shown while an accepted drag hovers.
class DropOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* text = "Drop a folder or disk image to catalog it";
    explicit DropOverlay(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

class ContentColumn : public QWidget {
    Q_OBJECT
public:
    ContentColumn(AppState& app, QWidget* parent = nullptr);

    ContentRouter* router() const { return router_; }
    BannerView* banner() const { return banner_; }
    DropOverlay* overlay() const { return overlay_; }
    bool dropTargeted() const { return targeted_; }
    // Each dropped path is handed over on its own, in a later turn of the
    // event loop, in the order of the drop.
    void setDropHandler(std::function<void(const QStringList&)> handler) { handler_ = std::move(handler); }

    // File URLs only.
    static bool accepts(const QMimeData* mime);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setTargeted(bool on);
    void placeOverlays();
    // The visible controls and texts of the screen's header, in this
    // column's coordinates.
    QList<QRect> headerControls() const;

    ContentRouter* router_;
    BannerView* banner_;
    DropOverlay* overlay_;
    bool targeted_ = false;
    std::function<void(const QStringList&)> handler_;
};

} // namespace qm
