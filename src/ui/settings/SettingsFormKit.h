#pragma once
// The pieces every settings pane is built from, so the nine tabs read as one
// window: a scroll area holding a column of sections (titled or not), rows
// of a title with its value or control at the right, captions in the
// secondary colour, and a stepper whose value is written into its title.
//
// Coloured text keeps its tint rather than a colour: when the desktop
// switches between a light and a dark theme while the window is open, the
// caption takes the tint's colour of the new palette.
#include "ThemeTints.h"

#include <QGroupBox>
#include <QLabel>
#include <QScrollArea>
#include <QString>
#include <QWidget>

#include <functional>
#include <initializer_list>
#include <optional>

class QCheckBox;
class QHBoxLayout;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace qm {

class TintedCaption;

// A stepper of whole numbers whose value is shown in its title: two small
// buttons, "-" and "+", that move the value by one step within the range.
// A value stored outside the range is shown as it is; the first step brings
// it inside. The buttons are disabled at the ends.
class SettingsStepper : public QWidget {
    Q_OBJECT
public:
    using TitleFor = std::function<QString(int64_t value)>;
    SettingsStepper(int64_t minimum, int64_t maximum, int64_t step, TitleFor title, QWidget* parent = nullptr);

    int64_t value() const { return value_; }
    // Shows the value; emits nothing.
    void setValue(int64_t value);
    void stepUp();
    void stepDown();
    QString title() const;
    QToolButton* upButton() const { return up_; }
    QToolButton* downButton() const { return down_; }

signals:
    // A step moved the value (never for setValue, never for a step at an end).
    void stepped(qint64 value);

private:
    void moveTo(int64_t value);
    void refresh();

    int64_t minimum_, maximum_, step_;
    TitleFor titleFor_;
    int64_t value_ = 0;
    QLabel* label_;
    QToolButton* down_;
    QToolButton* up_;
};

namespace SettingsForm {

// Makes the pane a frameless, vertically scrolling area and returns the
// column its sections go into (a stretch below keeps them at the top).
QVBoxLayout* column(QScrollArea& pane);

// A section of the form, titled or not; its rows go into the returned
// box's vertical layout.
QGroupBox* section(QVBoxLayout* column, const QString& title = {});
QVBoxLayout* rows(QGroupBox* section);

// Caption-size text in a tint, wrapping and selectable: the scan
// configuration's TintedCaption, so captions read alike in every pane.
TintedCaption* caption(const QString& text, Tint tint = Tint::Secondary);
// A title at the left and the widget at the right (or taking the rest of
// the row when `stretchControl`).
QWidget* titled(const QString& title, QWidget* control, bool stretchControl = false);
// Widgets side by side at the left of the row (or right after a stretch
// when `trailing`).
QWidget* sideBySide(std::initializer_list<QWidget*> widgets, bool trailing = false);
QCheckBox* toggle(const QString& text);
QPushButton* button(const QString& text);

} // namespace SettingsForm

} // namespace qm
