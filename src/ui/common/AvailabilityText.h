#pragma once
// Whether an item can be opened now, and if not which medium to insert:
// "Available now" in green when its device is connected, else
// "Offline - insert "Label" (location)" in orange when the device is known,
// else "Unknown device" in the secondary colour. Reads only what AppState
// holds in memory (the online set and the device briefs). `describe` gives
// the same line to list delegates.
#include "ThemeTints.h"

#include "CatalogRow.h"

#include <QWidget>

class QLabel;
class QPainter;

namespace qm {

class AppState;

class AvailabilityText : public QWidget {
    Q_OBJECT
public:
    struct Line {
        QString text;
        QString symbol; // empty: text only
        Tint tint = Tint::Secondary;
        bool operator==(const Line&) const = default;
    };
    static Line describe(const AppState& app, const CatalogRow& row);
    // The line in one row of a list: its symbol, then the text cut to fit.
    // On a selected row the line takes the selection's text colour: the
    // state tints do not read on the selection colour.
    static void paint(QPainter& painter, const QRect& rect, const Line& line, const QPalette& palette,
                      bool selected = false);

    AvailabilityText(AppState& app, const CatalogRow& row, QWidget* parent = nullptr);
    QString text() const;

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();

    AppState& app_;
    CatalogRow row_;
    QLabel* icon_;
    QLabel* text_;
    QString full_;
};

} // namespace qm
