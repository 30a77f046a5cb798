#pragma once
// Where the device browser stands, as one row of clickable crumbs: the
// device (its kind's symbol and label), the volume when the device has
// several and the browsed one is among them, then one crumb per folder of
// the path. A click is reported through the host's three callbacks; the bar
// keeps no state of its own and is redrawn from its inputs by setState().
// `crumbs` is the same row as data.
#include <QScrollArea>
#include <QString>

#include <functional>
#include <optional>

class QHBoxLayout;

namespace qm {

class Device;

class BreadcrumbBar : public QScrollArea {
    Q_OBJECT
public:
    struct Crumb {
        enum class Kind { device, volume, folder };
        Kind kind = Kind::device;
        QString text;
        QString symbol; // the device crumb's only
        QString path;   // a folder crumb's: the pieces up to it joined by "/"
        bool operator==(const Crumb&) const = default;
    };
    static QList<Crumb> crumbs(const Device& device, const std::optional<QString>& volumeID, const QString& path);

    BreadcrumbBar(std::function<void()> goToRoot, std::function<void()> goToVolume,
                  std::function<void(const QString&)> goTo, QWidget* parent = nullptr);
    void setState(const Device& device, const std::optional<QString>& volumeID, const QString& path);

    // The crumb buttons in order (tests click them).
    QList<QWidget*> crumbButtons() const { return buttons_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void colourCrumbs();

    std::function<void()> goToRoot_;
    std::function<void()> goToVolume_;
    std::function<void(const QString&)> goTo_;
    QWidget* strip_;
    QHBoxLayout* row_;
    QList<QWidget*> buttons_;
    QList<Crumb> shown_;
};

} // namespace qm
