#pragma once
// The small pieces the Backup and Search panes are built of (the General
// pane shares the elided label for its catalog folder): a titled
// section, the caption under a control (smaller, in the secondary colour), a
// stepper whose value lives in its label, and a label that shortens a long
// path in the middle. Colours that are not palette roles are kept by a
// PaneTints and applied again whenever the palette changes, so a pane reads
// the same in light and dark themes.
#include "ThemeTints.h"

#include <QGroupBox>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QBoxLayout;
class QToolButton;

namespace qm {

namespace PaneFormKit {

// A titled group of rows, its rows in a vertical layout.
QGroupBox* section(const QString& title, const QString& objectName);
QBoxLayout* rows(QGroupBox* section);
// Word-wrapped caption text in the caption size.
QLabel* caption(const QString& text, const QFont& base, double scale = 0.85);
// A row: the label at the leading edge, the value after it.
inline constexpr int labelWidth = 140;
// A value of several lines has its label at the top.
QWidget* labelledRow(const QString& label, QWidget* value, Qt::Alignment labelAlignment = Qt::AlignVCenter);

// Asks, window-modally, before something that cannot be undone: a warning
// with the destructive button and Cancel (the default, also on Escape).
// `confirmed` runs, in `context`, only when the destructive button closed it.
struct Confirmation {
    QString objectName;
    QString text;
    QString informativeText;
    QString buttonText;
    QString buttonObjectName;
};
void askToConfirm(QWidget* parent, const Confirmation& ask, QObject* context, std::function<void()> confirmed);

} // namespace PaneFormKit

// Widgets whose text takes one of the theme tints (a widget added again
// takes its new tint); apply() after every palette change of the pane.
class PaneTints {
public:
    void add(QWidget* widget, Tint tint);
    // Tint::Secondary gives the caption colour (ThemeTints::caption).
    void apply(const QPalette& palette);

private:
    struct Entry {
        QPointer<QWidget> widget;
        Tint tint;
    };
    QList<Entry> entries_;
};

// A value shown in its label ("Keep the newest 5 backups") with a pair of
// step buttons. A stored value outside the range is shown as it is; a step
// brings it into the range.
class PaneStepper : public QWidget {
    Q_OBJECT
public:
    PaneStepper(int minimum, int maximum, int step, std::function<QString(int)> text, QWidget* parent = nullptr);

    int value() const { return value_; }
    // Shows the value; emits nothing.
    void setValue(int value);
    QString text() const;
    QToolButton* upButton() const { return up_; }
    QToolButton* downButton() const { return down_; }
    // One step as a click gives it.
    void stepBy(int steps);

signals:
    // Only for the user's steps.
    void valueChanged(int value);

private:
    void showValue();

    int minimum_, maximum_, step_;
    int value_ = 0;
    std::function<QString(int)> text_;
    QLabel* label_;
    QToolButton* up_;
    QToolButton* down_;
};

// Selectable text that fits `lines` lines, shortened in the middle when it
// does not; the whole text is its tool tip.
class PaneElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit PaneElidedLabel(int lines, QWidget* parent = nullptr);
    void setFullText(const QString& text);
    const QString& fullText() const { return full_; }
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();
    int lines_;
    QString full_;
};

} // namespace qm
