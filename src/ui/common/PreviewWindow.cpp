/*
 * Shows one file of a list at a time on one of three stacked pages: picture, text or details.
 * showFiles and step set the index and leave the rest to showCurrent, which loads the content anew
 * and fills the matching page. A picture is fitted again on each resize and on showing, from the
 * full image kept in content_.
 */
#include "PreviewWindow.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPixmap>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace qm {

namespace {

constexpr int iconSide = 128;
const QSize preferredSize(960, 760);

} // namespace

PreviewWindow::PreviewWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("Preview"));
    // The window is still hidden, so Qt holds the resize event back until it is shown. That
    // matters because resizeEvent uses stack_, which does not exist yet.
    resize(960, 760);
    title_ = new QLabel(this);
    title_->setAlignment(Qt::AlignCenter);
    stack_ = new QStackedWidget(this);
    picture_ = new QLabel(stack_);
    picture_->setAlignment(Qt::AlignCenter);
    // The picture is scaled to the window, never the window to the picture.
    picture_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    picture_->setMinimumSize(1, 1);
    text_ = new QPlainTextEdit(stack_);
    text_->setReadOnly(true);
    text_->setFocusPolicy(Qt::NoFocus); // Left and Right belong to the window
    auto* details = new QWidget(stack_);
    icon_ = new QLabel(details);
    icon_->setAlignment(Qt::AlignCenter);
    facts_ = new QLabel(details);
    facts_->setAlignment(Qt::AlignCenter);
    auto* detailsLayout = new QVBoxLayout(details);
    detailsLayout->addStretch();
    detailsLayout->addWidget(icon_);
    detailsLayout->addWidget(facts_);
    detailsLayout->addStretch();
    // The order fixes the page numbers 0, 1 and 2, which showCurrent, resizeEvent and showEvent
    // rely on.
    stack_->addWidget(picture_);
    stack_->addWidget(text_);
    stack_->addWidget(details);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title_);
    layout->addWidget(stack_, 1);
}

void PreviewWindow::showFiles(const QStringList& paths)
{
    paths_ = paths;
    index_ = 0;
    // Only a hidden window is placed and raised; a visible one stays where it is and changes its
    // content. Loading comes before show, so the first frame painted already has the file.
    if (!isVisible()) {
        const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
        const QScreen* screen = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
        if (screen)
            setGeometry(placement(screen->availableGeometry()));
        showCurrent();
        show();
        raise();
        activateWindow();
        return;
    }
    showCurrent();
}

QRect PreviewWindow::placement(const QRect& available)
{
    // Room for the window manager's frame around it.
    const QSize room(available.width() * 9 / 10, available.height() * 85 / 100);
    // A free area of 1000 x 800 leaves room for 900 x 680, which the window then takes; 1920 x
    // 1080 leaves 1728 x 918, and the preferred size stands.
    const QSize size = preferredSize.boundedTo(room);
    QRect r(QPoint(0, 0), size);
    r.moveCenter(available.center());
    return r;
}

void PreviewWindow::closePreview()
{
    // With paths_ empty, resizeEvent and showEvent fit no picture until showFiles brings a new
    // list.
    paths_.clear();
    index_ = 0;
    content_ = PreviewContent();
    picture_->clear();
    text_->clear();
    icon_->clear();
    facts_->clear();
    hide();
}

void PreviewWindow::step(int delta)
{
    // The inner max keeps the upper bound at 0 for an empty list, since std::clamp needs its
    // bounds in order. With three files, a step of 1 from index 2 is clamped from 3 back to 2, and
    // nothing is reloaded.
    const int next = std::clamp(index_ + delta, 0, std::max(0, int(paths_.size()) - 1));
    if (next == index_ || paths_.isEmpty())
        return;
    index_ = next;
    showCurrent();
}

void PreviewWindow::keyPressEvent(QKeyEvent* event)
{
    // Space opened it, so Space closes it, as Escape does.
    if ((event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) || event->key() == Qt::Key_Escape) {
        closePreview();
        return;
    }
    if (event->key() == Qt::Key_Left) {
        step(-1);
        return;
    }
    if (event->key() == Qt::Key_Right) {
        step(1);
        return;
    }
    QWidget::keyPressEvent(event);
}

void PreviewWindow::showCurrent()
{
    const QString path = currentPath();
    content_ = PreviewContent::load(path);
    title_->setText(paths_.size() > 1 ? QStringLiteral("%1 (%2 of %3)")
                                            .arg(QFileInfo(path).fileName())
                                            .arg(index_ + 1)
                                            .arg(paths_.size())
                                      : QFileInfo(path).fileName());
    switch (content_.kind) {
    case PreviewContent::Kind::image:
    case PreviewContent::Kind::pdfPage:
        stack_->setCurrentIndex(0);
        fitPicture();
        break;
    case PreviewContent::Kind::text:
        text_->setPlainText(content_.text);
        stack_->setCurrentIndex(1);
        break;
    case PreviewContent::Kind::details:
        icon_->setPixmap(content_.icon.pixmap(iconSide, iconSide));
        facts_->setText(content_.text);
        stack_->setCurrentIndex(2);
        break;
    }
}

void PreviewWindow::fitPicture()
{
    if (content_.image.isNull()) {
        picture_->clear();
        return;
    }
    // Applies a pending layout first, or the label's size read below could be out of date.
    if (layout())
        layout()->activate();
    const QSize box = picture_->contentsRect().size();
    QPixmap pixmap = QPixmap::fromImage(content_.image);
    // Only shrinks: 3000 x 2000 in a box of 900 x 700 becomes 900 x 600, while a small picture
    // keeps its size. Scaling from content_.image, not from the pixmap on show, brings detail back
    // when the window grows.
    if (box.isValid() && (pixmap.width() > box.width() || pixmap.height() > box.height()))
        pixmap = pixmap.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    picture_->setPixmap(pixmap);
}

void PreviewWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (stack_->currentIndex() == 0 && !paths_.isEmpty())
        fitPicture();
}

void PreviewWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Laid out only now: the picture is fitted to the room it really has.
    if (stack_->currentIndex() == 0 && !paths_.isEmpty())
        fitPicture();
}

QSize PreviewWindow::shownPictureSize() const
{
    return picture_->pixmap().size();
}

} // namespace qm
