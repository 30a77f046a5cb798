#pragma once
// The one error of the device registry: opening "Catalog.store" failed, or a
// copy of it could not be made. Saves never throw; they report through the
// store's saveFailed signal.
#include <QString>

#include <stdexcept>

namespace qm {

class RegistryError : public std::runtime_error {
public:
    explicit RegistryError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}

    const QString& message() const { return message_; }

private:
    QString message_;
};

} // namespace qm
