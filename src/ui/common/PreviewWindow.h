#pragma once
// The non-modal preview window: one file of the controller's list at a time,
// Left and Right step through the list, Space and Escape close it. It opens
// centred on the screen of its window, no larger than fits there, and
// scales a picture down to its own size. It keeps no file open between
// showings (content is read whole when a file is shown), and closing it
// drops what it shows, so an eject finds nothing of ours on the volume.
#include "PreviewContent.h"
#include "PreviewPresenter.h"

#include <QStringList>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QStackedWidget;

namespace qm {

class PreviewWindow : public QWidget, public PreviewPresenter {
    Q_OBJECT
public:
    explicit PreviewWindow(QWidget* parent = nullptr);

    void showFiles(const QStringList& paths) override;
    void closePreview() override;
    bool isPreviewVisible() const override { return isVisible(); }

    // Moves through the list by `delta`, stopping at either end.
    void step(int delta);
    int currentIndex() const { return index_; }
    QString currentPath() const { return paths_.value(index_); }
    const PreviewContent& content() const { return content_; }
    // The picture as shown (scaled to fit the window).
    QSize shownPictureSize() const;
    // Where the window opens on a screen with this free area.
    static QRect placement(const QRect& available);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void showCurrent();
    void fitPicture();

    QStringList paths_;
    int index_ = 0;
    PreviewContent content_;
    QLabel* title_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QLabel* picture_ = nullptr;
    QPlainTextEdit* text_ = nullptr;
    QLabel* icon_ = nullptr;
    QLabel* facts_ = nullptr;
};

} // namespace qm
