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

} // namespace qm
