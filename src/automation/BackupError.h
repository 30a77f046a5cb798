#pragma once
// The one error of the backup code. Its text is what the user is shown, as
// it stands; failures of the file system and the database reach the user
// with their own errors instead.
#include <QString>

#include <stdexcept>

namespace qm {

class BackupError : public std::runtime_error {
public:
    explicit BackupError(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}

    const QString& text() const { return text_; }

private:
    QString text_;
};

// A backup given up because it was asked to stop (the program quits) before
// it was complete: no backup was made, and none failed. Its text is for
// whoever shows it as an error all the same.
class BackupStopped : public BackupError {
public:
    BackupStopped() : BackupError(QStringLiteral("The backup was stopped before it was complete; no backup was made.")) {}
};

} // namespace qm
