#include "PreviewWindow.h"

#include <QFileInfo>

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
const QSize pictureBox(900, 700);

} // namespace

PreviewWindow::PreviewWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("Preview"));
    resize(960, 760);
    title_ = new QLabel(this);
    title_->setAlignment(Qt::AlignCenter);
    stack_ = new QStackedWidget(this);
    picture_ = new QLabel(stack_);
    picture_->setAlignment(Qt::AlignCenter);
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
    showCurrent();
    if (!isVisible()) {
        show();
        raise();
        activateWindow();
    }
}

void PreviewWindow::closePreview()
{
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
    const int next = std::clamp(index_ + delta, 0, std::max(0, int(paths_.size()) - 1));
    if (next == index_ || paths_.isEmpty())
        return;
    index_ = next;
    showCurrent();
}

void PreviewWindow::keyPressEvent(QKeyEvent* event)
{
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
    case PreviewContent::Kind::pdfPage: {
        QPixmap pixmap = QPixmap::fromImage(content_.image);
        if (pixmap.width() > pictureBox.width() || pixmap.height() > pictureBox.height())
            pixmap = pixmap.scaled(pictureBox, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        picture_->setPixmap(pixmap);
        stack_->setCurrentIndex(0);
        break;
    }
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

} // namespace qm
