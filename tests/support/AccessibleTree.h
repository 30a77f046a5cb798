#pragma once

// The interface as assistive technology reads it: a walk of the accessible
// tree from a window, listing every visible control that has no name, and
// every segment of a one-of-many picker that announces itself as a check
// box. Each finding reads "<role> <class> '<object name>' in <parents>", so
// a failure says where to look.

#include <QStringList>

class QWidget;

namespace qm::GuiTest {

QStringList accessibilityFaults(QWidget* root);

// The accessible names of the controls under `root`, in tree order.
QStringList accessibleNames(QWidget* root);

}  // namespace qm::GuiTest
