#pragma once
// A wrapping line of small explanatory text in one of the theme tints
// (secondary grey under a control, orange for a warning). The tint is taken
// again whenever the palette changes, so the text stays readable when the
// desktop switches between light and dark.
#include "ThemeTints.h"

#include <QLabel>

namespace qm {

class TintedCaption : public QLabel {
    Q_OBJECT
public:
    // `scale` is the font size relative to the body font.
    TintedCaption(const QString& text, Tint tint = Tint::Secondary, double scale = 0.85, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyTint();

    Tint tint_;
};

// A one-colour symbol in a theme tint, drawn again when the palette changes.
class TintedSymbol : public QLabel {
    Q_OBJECT
public:
    TintedSymbol(const QString& symbol, int size, Tint tint = Tint::Secondary, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void draw();

    QString symbol_;
    int size_;
    Tint tint_;
};

} // namespace qm
