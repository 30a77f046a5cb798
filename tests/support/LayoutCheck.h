#pragma once
// Geometry checks of a real widget tree as it is laid out: the visible
// controls (buttons, fields, pickers, texts) of a screen must not overlap,
// and none may be cut by a parent. A control inside a scroll area may lie
// beyond the viewport's top or bottom (the user scrolls to it), never beyond
// its left or right edge, where a scroll bar or the column's edge hides it.

#include <QRect>
#include <QString>
#include <QStringList>

class QWidget;

namespace qm::GuiTest {

// The visible controls under `root`, each with its rectangle in root's
// coordinates.
struct PlacedControl {
    QWidget* widget = nullptr;
    QRect rect;
    QString name; // class, object name and text, for messages
};
QList<PlacedControl> visibleControls(QWidget* root);

// One line per fault found: two controls that overlap, a control cut by an
// ancestor, a control narrower than it needs. Empty when the screen is sound.
QStringList layoutFaults(QWidget* root);

// Renders `root` as it is and returns every text that was drawn beyond the
// area it may paint in (its widget, its cell, its clip): text the user sees
// cut off, mid-glyph, instead of ending in an ellipsis. Each entry reads
// "<text> (<how much is cut>)".
QStringList cutTexts(QWidget* root);

}  // namespace qm::GuiTest
