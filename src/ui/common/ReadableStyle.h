#pragma once
// The application's style: the platform's (Fusion on most desktops) with
// the outline of check boxes and radio buttons drawn as the faint floor of
// ThemeTints asks. Fusion derives that outline from the window colour, so
// on a dark palette an unticked box all but vanished into the window.
// A ticked menu item that has a symbol shows the tick in the symbol's
// place: Fusion draws the symbol alone, only a little sunken, so a chosen
// item could not be told from the others. The chosen segment of a picker
// (a checked button of an exclusive group) is drawn in ThemeTints::chosen.
#include <QProxyStyle>

namespace qm {

class ReadableStyle : public QProxyStyle {
public:
    // Takes ownership of `base` (the application's style when null).
    explicit ReadableStyle(QStyle* base = nullptr);

    // The outline colour of an indicator on this palette.
    static QColor outline(const QPalette& palette);

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
};

} // namespace qm
