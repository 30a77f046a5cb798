#pragma once
// What the space map shows and does, without widgets: the device picked, the
// folder level loaded from the catalog's folder totals, the path the user
// opened, the tile selected and hovered, and the read-only packing advice.
// The view renders it and forwards the user's actions; every change is one
// `changed` signal.
#include "DrivePacking.h"
#include "FolderAggregate.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

namespace qm {

class AppState;
class Device;

class SpaceMapModel : public QObject {
    Q_OBJECT
public:
    static constexpr int levelLimit = 80;
    static constexpr int leftoverListed = 12;

    // The folder totals of one level of a device (its uppercase id) below
    // `under` ("" for the top level).
    using Loader = std::function<QFuture<QList<FolderAggregate>>(const QString& device, const QString& under)>;

    // Without a loader the catalog's folder totals over all volumes.
    explicit SpaceMapModel(AppState& app, Loader loader = {}, QObject* parent = nullptr);

    // ---- pure rules ----
    // The other drives with room, in the order given: not the shown one, a
    // capacity above 0, and capacity less the larger of used space and
    // catalogued bytes above 0.
    static QList<PackDestination> destinations(const QList<Device*>& devices, const QUuid& shown);
    // "<name> - <size> in <count> files".
    static QString folderLineText(const FolderAggregate& folder);
    // The last non-empty piece of a path, or the path itself.
    static QString lastComponent(const QString& path);
    // "Did not fit (<total of all>):"
    static QString leftoverTitle(const PackPlan& plan);
    // "<name> (<size>)" for at most the first leftoverListed.
    static QStringList leftoverLines(const PackPlan& plan);
    // What hover becomes when the pointer leaves the tile `left`.
    static std::optional<QString> hoverAfterLeaving(const std::optional<QString>& hover, const QString& left);

    // ---- state ----
    // Every device, by label.
    QList<Device*> devices() const;
    const std::optional<QUuid>& deviceID() const { return deviceID_; }
    // The chosen device, else the first; null when there is none.
    Device* device() const;
    const QList<FolderAggregate>& folders() const { return folders_; }
    const QStringList& pathStack() const { return pathStack_; }
    QString currentPath() const { return pathStack_.isEmpty() ? QString() : pathStack_.last(); }
    bool loading() const { return loading_; }
    const std::optional<PackPlan>& packPlan() const { return packPlan_; }
    const std::optional<QString>& selected() const { return selected_; }
    const std::optional<QString>& hover() const { return hover_; }

    bool packEnabled() const;
    // The device button's title, then one per opened folder.
    QStringList breadcrumb() const;
    // The hovered, else the selected folder of the level; nothing without one.
    std::optional<QString> folderLine() const;
    int loadsStarted() const { return loadsStarted_; }

    // ---- actions ----
    // The screen came into view: the first device when none is chosen, then a load.
    void show();
    void chooseDevice(const QUuid& id);
    void up();
    // The breadcrumb: -1 is the device button, i keeps the first i + 1 folders.
    void goTo(int position);
    // A double-clicked tile: "(root files)" stays, a folder is entered.
    void open(const FolderAggregate& folder);
    void select(const QString& id);
    void enterTile(const QString& id);
    void leaveTile(const QString& id);
    void pack();
    // Loads the level shown; an answer overtaken by a later load is dropped.
    void reload();

signals:
    void changed();

private:
    AppState& app_;
    Loader loader_;
    std::optional<QUuid> deviceID_;
    QList<FolderAggregate> folders_;
    QStringList pathStack_;
    bool loading_ = false;
    std::optional<PackPlan> packPlan_;
    std::optional<QString> selected_;
    std::optional<QString> hover_;
    quint64 generation_ = 0;
    int loadsStarted_ = 0;
    bool shown_ = false;
};

} // namespace qm
