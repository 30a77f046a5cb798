/*
 * Looks for layout trouble in a widget on show, in two independent ways. layoutFaults works from
 * geometry: it takes the controls found by visibleControls and checks them for clipping by an
 * ancestor, for buttons too narrow for their content and for overlapping pairs. cutTexts renders
 * the widget into a paint device that draws nothing and compares the extent of the texts with the
 * clip in force. Both return lines of text, and an empty list means nothing was found.
 */
#include "LayoutCheck.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTabBar>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QTextItem>
#include <QWidget>

namespace qm::GuiTest {
namespace {

bool isControl(QWidget* w)
{
    // Has to come first: a scroll bar is a QAbstractSlider and would pass the last test.
    if (qobject_cast<QScrollBar*>(w))
        return false;
    // A label with neither text nor picture shows nothing that could be cut, so it is left out.
    if (auto* label = qobject_cast<QLabel*>(w))
        return !label->text().isEmpty() || label->pixmap().isNull() == false;
    return qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w)
           || qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QAbstractSlider*>(w) || qobject_cast<QTabBar*>(w);
}

// Parts of a composite control (a spin box's field, a combo box's field)
// belong to it.
bool insideControl(QWidget* w, QWidget* root)
{
    // Labels are passed over as parents, so a control placed inside a label is still checked on
    // its own.
    for (QWidget* p = w->parentWidget(); p && p != root; p = p->parentWidget())
        if (isControl(p) && !qobject_cast<QLabel*>(p))
            return true;
    return false;
}

bool shown(QWidget* w, QWidget* root)
{
    // isVisible() also needs the parents to be shown, so nothing counts as visible while the
    // root's window is hidden.
    for (QWidget* p = w; p && p != root; p = p->parentWidget())
        if (!p->isVisible())
            return false;
    return w->width() > 0 && w->height() > 0;
}

QString describe(QWidget* w)
{
    QString text;
    // A button with an icon alone is named by its tool tip; label texts are shortened to 40
    // characters to keep the fault lines readable.
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        text = b->text().isEmpty() ? b->toolTip() : b->text();
    else if (auto* l = qobject_cast<QLabel*>(w))
        text = l->text().left(40);
    else
        text = w->accessibleName();
    return QStringLiteral("%1%2 \"%3\"")
        .arg(QString::fromLatin1(w->metaObject()->className()),
             w->objectName().isEmpty() ? QString() : QLatin1Char('#') + w->objectName(), text);
}

// The ancestor that clips `w` horizontally first: the viewport of a scroll
// area clips only sideways.
QString clipFault(QWidget* w, QWidget* root)
{
    // Holds the rectangle of the widget and is moved into the coordinates of each ancestor in
    // turn. A control 30 wide at x 10, in a box at x 90, spans 100 to 129 in the box's parent; if
    // that parent is 120 wide, the control is cut there.
    QRect r(QPoint(0, 0), w->size());
    QWidget* child = w;
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        r.translate(child->pos());
        const QRect bounds(QPoint(0, 0), p->size());
        auto* area = p->parentWidget() ? qobject_cast<QAbstractScrollArea*>(p->parentWidget()) : nullptr;
        // The parent being a scroll area is not enough, since its scroll bars are children too;
        // just the widget that shows the content counts.
        const bool viewport = area && area->viewport() == p;
        // One pixel beyond the edge is tolerated in both cases.
        const bool cut = viewport ? (r.left() < bounds.left() - 1 || r.right() > bounds.right() + 1)
                                  : !bounds.adjusted(-1, -1, 1, 1).contains(r);
        if (cut)
            return QStringLiteral("%1 at (%2,%3 %4x%5) is cut by %6 (%7x%8)")
                .arg(describe(w))
                .arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())
                .arg(describe(p))
                .arg(p->width()).arg(p->height());
        if (viewport) {
            // Inside a scrolled content, what is above or below is reached
            // by scrolling; sideways is checked against the viewport only.
            r.setTop(std::max(r.top(), 0));
            // From here on just the part in view is followed. If none is left the control is
            // scrolled away, and the ancestors further out cannot cut it.
            r.setBottom(std::min(r.bottom(), bounds.bottom()));
            if (r.height() <= 0)
                return {};
        }
        // Comes after the check, so the root's own edges count as well.
        if (p == root)
            break;
        child = p;
    }
    return {};
}

} // namespace

QList<PlacedControl> visibleControls(QWidget* root)
{
    QList<PlacedControl> out;
    // findChildren goes through all levels but leaves out the root. The rectangles are then mapped
    // to the root, so controls with different parents can be compared.
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!isControl(w) || insideControl(w, root) || !shown(w, root))
            continue;
        // Item views draw their own rows; index widgets are checked as any control.
        out.push_back({w, QRect(w->mapTo(root, QPoint(0, 0)), w->size()), describe(w)});
    }
    return out;
}

QStringList layoutFaults(QWidget* root)
{
    QStringList faults;
    const QList<PlacedControl> controls = visibleControls(root);
    for (const PlacedControl& c : controls) {
        const QString clip = clipFault(c.widget, root);
        if (!clip.isEmpty())
            faults << clip;
        // A button narrower than its text and icon need shows them cut.
        if (auto* b = qobject_cast<QAbstractButton*>(c.widget)) {
            // A hint that is not positive gives nothing to compare with. With a need of 80, a
            // width of 79 passes and 78 is reported.
            const int need = b->minimumSizeHint().width();
            if (need > 0 && b->width() < need - 1)
                faults << QStringLiteral("%1 is %2 wide and needs %3").arg(c.name).arg(b->width()).arg(need);
        }
    }
    for (int i = 0; i < controls.size(); ++i) {
        // Starting after i takes each pair once and does not compare a control with itself.
        for (int j = i + 1; j < controls.size(); ++j) {
            const PlacedControl& a = controls.at(i);
            const PlacedControl& b = controls.at(j);
            // A control lies within the area of its own ancestor by nature, so such a pair is no
            // fault.
            if (a.widget->isAncestorOf(b.widget) || b.widget->isAncestorOf(a.widget))
                continue;
            // One pixel of touching frames is no overlap.
            const QRect common = a.rect.adjusted(1, 1, -1, -1).intersected(b.rect.adjusted(1, 1, -1, -1));
            // Both frames are shrunk by a pixel on every side, so two shared pixels pass: with one
            // control ending at 49, another starting at 48 is accepted, and one starting at 47 is
            // reported.
            if (!common.isEmpty())
                faults << QStringLiteral("%1 overlaps %2").arg(a.name, b.name);
        }
    }
    return faults;
}

namespace {

// A paint device that draws nothing and notes each text with the area it
// could show in: the painter's clip, within the widget being painted.
class TextEngine : public QPaintEngine {
public:
    // Claiming every feature keeps the painter from replacing operations that the engine says it
    // lacks.
    TextEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    // Must return true, or the painter would not start and no text would arrive.
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    // Nothing is kept here because drawTextItem asks the painter for its transform and clip at
    // each text.
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPath(const QPainterPath&) override {}
    void drawRects(const QRectF*, int) override {}
    void drawLines(const QLineF*, int) override {}
    void drawEllipse(const QRectF&) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
    void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}
    void drawTextItem(const QPointF& p, const QTextItem& item) override
    {
        const QString text = item.text().trimmed();
        // A text that ends in an ellipsis was shortened to its room; what
        // a scrolled view's edge hides of it is reached by scrolling.
        if (text.isEmpty() || !painter() || text.contains(QChar(0x2026)))
            return;
        // Brings the text into device coordinates, the ones the system clip uses. The point given
        // is on the baseline, so the top lies one ascent above it.
        const QTransform t = painter()->deviceTransform();
        const QRectF logical(p.x(), p.y() - item.ascent(), item.width(), item.ascent() + item.descent());
        // A glyph's last pixel column is the visible part that counts.
        const QRectF drawn = t.mapRect(logical).adjusted(0.5, 2, -1.5, -2);
        QRegion allowed = systemClip();
        if (painter()->hasClipping()) {
            const QRegion clip = t.map(painter()->clipRegion());
            // An empty region at this point means that no system clip is set, so the painter's
            // clip is taken alone; intersecting would leave nothing.
            allowed = allowed.isEmpty() ? clip : allowed.intersected(clip);
        }
        // Covers a text with no clip to measure against and one whose clips do not meet; neither
        // is reported.
        if (allowed.isEmpty())
            return;
        const QRectF bounds = allowed.boundingRect();
        // Measured sideways only, and more than 8 pixels must be missing. A text drawn from 10 to
        // 120 in a room from 0 to 100 lacks 120 - 100 - 1 = 19 on the right and is reported; one
        // ending at 109 lacks 8 and passes.
        const double cutRight = drawn.right() - bounds.right() - 1;
        const double cutLeft = bounds.left() - drawn.left();
        if ((cutRight > 8 || cutLeft > 8) && drawn.width() > 4)
            cuts << QStringLiteral("%1 (%2 px cut; drawn %3..%4, room %5..%6)")
                        .arg(text)
                        .arg(int(std::max(cutRight, cutLeft)))
                        .arg(int(drawn.left())).arg(int(drawn.right()))
                        .arg(int(bounds.left())).arg(int(bounds.right()));
    }
    Type type() const override { return QPaintEngine::User; }
    QStringList cuts;
};

class TextDevice : public QPaintDevice {
public:
    explicit TextDevice(QSize size) : size_(size) {}
    QPaintEngine* paintEngine() const override { return &engine_; }
    QStringList cuts() const { return engine_.cuts; }

protected:
    // The answers must agree with each other: at 96 dots per inch, 960 pixels are 10 inches or 254
    // mm, which is the factor used for the sizes in millimetres. The pixel ratio of 1 makes device
    // pixels equal to widget pixels.
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return size_.width();
        case PdmHeight: return size_.height();
        case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 96;
        case PdmDepth: return 32;
        case PdmNumColors: return INT_MAX;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        case PdmWidthMM: return size_.width() * 254 / 960;
        case PdmHeightMM: return size_.height() * 254 / 960;
        default: return 0;
        }
    }

private:
    QSize size_;
    // The engine lives inside the device and is mutable because paintEngine() is const yet has to
    // return a pointer through which the engine is changed.
    mutable TextEngine engine_;
};

} // namespace

QStringList cutTexts(QWidget* root)
{
    TextDevice device(root->size());
    // render paints the whole tree before it returns, so the list is complete on the next line.
    // Passing DrawChildren alone brings in the child widgets and leaves out the window background.
    root->render(&device, QPoint(), QRegion(), QWidget::DrawChildren);
    return device.cuts();
}

}  // namespace qm::GuiTest
