/*
 * Grabs a window once, counts the colours in the box of each text, and takes the commonest as the
 * ground and the strongest contrast against it as the ink. textContrastFaults walks the child
 * widgets and hands their boxes to one lambda, which clips them, maps them into the grabbed
 * picture and compares the result with the floor. textContrastFaultsAfterSwitches repeats that
 * walk under each palette, which it sets for the whole application.
 */
#include "RenderedContrast.h"

#include "ThemeTints.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QHash>
#include <QItemSelectionModel>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>

namespace qm::GuiTest {

namespace {

// How often each colour occurs in `r` of `image`.
QHash<QRgb, int> colourCounts(const QImage& picture, const QRect& r)
{
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> counts;
    // QRect's right and bottom are its last pixels, hence <=. Bounds are not checked here: `r` has
    // to lie inside the picture, so the callers intersect it first.
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = r.left(); x <= r.right(); ++x)
            ++counts[line[x]];
    }
    return counts;
}

QRgb commonest(const QHash<QRgb, int>& counts)
{
    QRgb ground = 0;
    // With no counts at all the result stays 0, which QColor reads as black. On a tie the colour
    // met first in the hash's order wins.
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            ground = it.key();
        }
    return ground;
}

} // namespace

double inkContrast(const QImage& picture, const QRect& area)
{
    const QRect r = area.intersected(picture.rect());
    // An area outside the picture has no ink to judge; 21 is well over the default floor, so it is
    // not reported as a fault.
    if (r.isEmpty())
        return 21;
    const QHash<QRgb, int> counts = colourCounts(picture, r);
    const QColor ground(commonest(counts));
    double best = 1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        best = std::max(best, ThemeTints::contrast(QColor(it.key()), ground));
    return best;
}

QColor groundColour(const QImage& picture, const QRect& area)
{
    return QColor(commonest(colourCounts(picture, area.intersected(picture.rect()))));
}

double pixelContrast(const QImage& image, const QPoint& a, const QPoint& b)
{
    return ThemeTints::contrast(image.pixelColor(a), image.pixelColor(b));
}

namespace {

QString shortText(QString t)
{
    t.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // A text of 41 characters becomes 39 and an ellipsis, 40 in all.
    return t.size() > 40 ? t.left(39) + QChar(0x2026) : t;
}

} // namespace

QStringList textContrastFaults(QWidget* window, double floor)
{
    QStringList faults;
    const QImage image = window->grab().toImage();
    const qreal scale = image.devicePixelRatio();
    // `local` is in the coordinates of `w`. At a scale of 2, a box at (10, 5) of 100 x 20 in the
    // window is read at (20, 10) as 200 x 40 in the picture.
    auto measure = [&](QWidget* w, QRect local, const QString& what) {
        // The stems of small glyphs cover no pixel whole, so their ink
        // never quite reaches the text colour: a little allowance below 12 px.
        const QFontInfo info(w->font());
        const double wanted = info.pixelSize() < 12 ? floor - 0.3 : floor;
        // Only what shows on screen is measured, otherwise the pixels of whatever covers the text
        // would be counted.
        local &= w->visibleRegion().boundingRect();
        if (local.isEmpty())
            return;
        const QRect inWindow(w->mapTo(window, local.topLeft()), local.size());
        const QRect r(QPoint(int(inWindow.left() * scale), int(inWindow.top() * scale)),
                      QSize(int(inWindow.width() * scale), int(inWindow.height() * scale)));
        const double c = inkContrast(image, r);
        // The unrounded ratio is compared, so 4.496 fails a floor of 4.5 though it is printed as
        // 4.50.
        if (c < wanted)
            faults << QStringLiteral("%1 %2:1").arg(what).arg(c, 0, 'f', 2);
    };
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisible() || !w->isEnabled() || w->visibleRegion().isEmpty())
            continue;
        if (auto* l = qobject_cast<QLabel*>(w)) {
            if (!l->text().trimmed().isEmpty() && l->pixmap().isNull())
                measure(l, l->contentsRect(), QStringLiteral("label '%1'").arg(shortText(l->text())));
        } else if (auto* b = qobject_cast<QPushButton*>(w)) {
            // An icon would be counted as ink and could hide a faint text, so only buttons without
            // one are measured.
            if (b->isFlat() && !b->text().isEmpty() && b->icon().isNull())
                measure(b, b->rect(), QStringLiteral("link '%1'").arg(shortText(b->text())));
        } else if (auto* v = qobject_cast<QAbstractItemView*>(w)) {
            if (!v->selectionModel())
                continue;
            for (const QModelIndex& i : v->selectionModel()->selectedIndexes()) {
                // visualRect answers in viewport coordinates, which is why the viewport and not
                // the view goes to measure(). Cells scrolled out of sight come out empty.
                const QRect cell = v->visualRect(i).intersected(v->viewport()->rect());
                if (!cell.isEmpty() && !i.data(Qt::DisplayRole).toString().isEmpty())
                    measure(v->viewport(), cell.adjusted(2, 1, -2, -1),
                            QStringLiteral("selected cell '%1'").arg(shortText(i.data(Qt::DisplayRole).toString())));
            }
        }
    }
    return faults;
}

}  // namespace qm::GuiTest

#include "Screenshots.h"

#include <QApplication>
#include <QTest>

namespace qm::GuiTest {

QStringList textContrastFaultsAfterSwitches(QWidget* window, double floor)
{
    QStringList faults;
    // Light comes last, so the application is left in the light palette.
    const std::pair<const char*, QPalette> looks[] = {{"dark", darkPalette()}, {"light", lightPalette()}};
    for (const auto& [name, palette] : looks) {
        usePalette(palette);
        window->update();
        QTest::qWait(50);
        for (const QString& f : textContrastFaults(window, floor))
            faults << QString::fromLatin1(name) + QStringLiteral(": ") + f;
    }
    return faults;
}

}  // namespace qm::GuiTest
