#pragma once
// The first-run window's volume list: the uncatalogued volumes of the core,
// live, each with a check state. The ticked set is kept by mount path, so a
// volume that leaves the list keeps its tick and a returning one finds it
// again; preselect() replaces the set (each time the window comes into
// view), leaving out the computer's own internal drives. Until the user
// ticks or unticks a box, every change of the list applies the same rule
// to the volumes listed: at the first start the volumes and their facts
// arrive after the window is shown.
#include "DetectedVolume.h"

#include <QAbstractListModel>
#include <QSet>

namespace qm {

class AppState;

class OnboardingModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { MountPathRole = Qt::UserRole + 1, IssueRole };

    explicit OnboardingModel(AppState& app, QObject* parent = nullptr);

    // The row's text: "Backup (500 GB, External HDD)".
    static QString rowText(const DetectedVolume& volume);
    // Ticked when the window comes into view.
    static bool startsTicked(const DetectedVolume& volume);

    void preselect();
    const QSet<QString>& selected() const { return selected_; }
    void setTicked(const QString& mountPath, bool ticked);
    const QList<DetectedVolume>& volumes() const { return volumes_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    void selectionChanged();

private:
    void follow();

    AppState& app_;
    QList<DetectedVolume> volumes_;
    QSet<QString> selected_;
    bool touched_ = false; // the user changed a tick since the last preselect()
};

} // namespace qm
