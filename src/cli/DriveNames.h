#pragma once
// A drive named on the command line: a typed name that matches no
// catalogued drive is an error that names it and the drives it is closest
// to, so a typo never gets an answer about a drive that does not exist.
#include <QString>
#include <QStringList>

#include <optional>

namespace qm {
class Device;
}

namespace qm::cli {

// Whether a name typed on the command line stands for this drive: its
// identifier or its label, letter case ignored as the actions ignore it.
// Every command that takes a drive matches through this, so a name that one
// command accepts no other refuses.
bool namesDrive(const QString& name, const Device& drive);

// What a command says of a drive name that matches no catalogued drive
// (namesDrive): the text of unknownDriveText. Nothing when it matches, or when the registry
// cannot be read (the command then meets that failure itself). The registry
// is read without taking the catalog.
std::optional<QString> unknownDrive(const QString& name);

// The labels closest to a name that matched none of them, nearest first, at
// most three: those that differ by a few edits or hold the name (or are
// held in it), letter case ignored.
QStringList closestDriveNames(const QString& name, const QStringList& labels);

// "; closest: "A", "B"" when there are close ones, else nothing.
QString closestDrivesText(const QString& name, const QStringList& labels);

// "no drive "NAME" in the catalog" and the closest ones.
QString unknownDriveText(const QString& name, const QStringList& labels);

} // namespace qm::cli
