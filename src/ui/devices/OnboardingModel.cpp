/*
 * Offers the volumes not yet catalogued as a flat list with tick boxes, keyed by mount path.
 * AppState's change signal drives follow, which reloads the rows and applies the default ticks
 * until the user changes one. From then on touched_ protects the selection, and only preselect
 * clears that flag. Changes to the selection are announced through selectionChanged.
 */
#include "OnboardingModel.h"

#include "AppState.h"
#include "ByteCountFormat.h"
#include "DeviceKind.h"

namespace qm {

OnboardingModel::OnboardingModel(AppState& app, QObject* parent)
    : QAbstractListModel(parent), app_(app), volumes_(app.unknownVolumes())
{
    connect(&app_, &AppState::unknownVolumesChanged, this, &OnboardingModel::follow);
}

QString OnboardingModel::rowText(const DetectedVolume& v)
{
    return v.name + QStringLiteral(" (") + ByteCountFormat::format(v.capacity) + QStringLiteral(", ") +
           DeviceKinds::displayName(v.kind) + QLatin1Char(')');
}

bool OnboardingModel::startsTicked(const DetectedVolume& v)
{
    // Both conditions must hold to start unticked: an internal volume of another kind, such as a
    // disc in a built-in drive, still starts ticked.
    return !(v.isInternal && v.kind == DeviceKind::internalDrive);
}

void OnboardingModel::preselect()
{
    // Built from an empty set, so ticks of volumes no longer listed are dropped here, unlike in
    // follow.
    QSet<QString> ticked;
    for (const DetectedVolume& v : volumes_)
        if (startsTicked(v))
            ticked.insert(v.mountPath);
    selected_ = ticked;
    touched_ = false;
    // An empty list has no last row to name in the range.
    if (!volumes_.isEmpty())
        emit dataChanged(index(0), index(int(volumes_.size()) - 1), {Qt::CheckStateRole});
    emit selectionChanged();
}

void OnboardingModel::setTicked(const QString& mountPath, bool ticked)
{
    // Setting the present state again changes nothing and does not count as a user's choice, so
    // touched_ stays as it was.
    if (ticked == selected_.contains(mountPath))
        return;
    touched_ = true;
    if (ticked)
        selected_.insert(mountPath);
    else
        selected_.remove(mountPath);
    for (int i = 0; i < volumes_.size(); ++i)
        if (volumes_[i].mountPath == mountPath)
            emit dataChanged(index(i), index(i), {Qt::CheckStateRole});
    emit selectionChanged();
}

void OnboardingModel::follow()
{
    beginResetModel();
    volumes_ = app_.unknownVolumes();
    endResetModel();
    // After a user's choice the set stays as it is, so a volume that appears later starts unticked
    // even if the default would tick it.
    if (touched_)
        return;
    // The listed volumes take the first-view rule; ticks of volumes gone
    // from the list stay for their return.
    QSet<QString> ticked = selected_;
    for (const DetectedVolume& v : volumes_) {
        if (startsTicked(v))
            ticked.insert(v.mountPath);
        else
            ticked.remove(v.mountPath);
    }
    if (ticked == selected_)
        return;
    selected_ = ticked;
    emit selectionChanged();
}

int OnboardingModel::rowCount(const QModelIndex& parent) const
{
    // Rows have no children; a valid parent must give 0 for the list to stay flat.
    return parent.isValid() ? 0 : int(volumes_.size());
}

QVariant OnboardingModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const DetectedVolume& v = volumes_[index.row()];
    switch (role) {
    case Qt::DisplayRole: return rowText(v);
    case Qt::CheckStateRole: return selected_.contains(v.mountPath) ? Qt::Checked : Qt::Unchecked;
    case MountPathRole: return v.mountPath;
    // An invalid value means the volume has no access issue.
    case IssueRole: return v.accessIssue ? QVariant(int(*v.accessIssue)) : QVariant();
    default: return {};
    }
}

bool OnboardingModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::CheckStateRole ||
        !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return false;
    // Only a full tick counts; a partial state unticks the row. setTicked sends the change
    // signals.
    setTicked(volumes_[index.row()].mountPath, value.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags OnboardingModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Rows can be ticked but not selected.
    return Qt::ItemIsEnabled | Qt::ItemIsUserCheckable;
}

} // namespace qm
