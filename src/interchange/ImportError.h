#pragma once
// The import's one error. `invalidFormat` is a file that is not a catalog
// export at all; `refused` a file that is one but holds something that must
// not enter the catalog (the message names the device, the item and why);
// `unreadable` a file that cannot be read or is not valid JSON; `notSaved`
// a registry that would not take the new devices (nothing was kept);
// `cancelled` an import stopped by its caller before anything was kept.
#include <QString>

#include <stdexcept>

namespace qm {

class ImportError : public std::runtime_error {
public:
    enum class Kind { invalidFormat, refused, unreadable, notSaved, cancelled };

    ImportError(Kind kind, const QString& message)
        : std::runtime_error(message.toStdString()), kind_(kind), message_(message) {}

    static ImportError invalidFormat()
    {
        return ImportError(Kind::invalidFormat, QStringLiteral("This file is not a Quillmarsh JSON export."));
    }

    static ImportError cancelled()
    {
        return ImportError(Kind::cancelled, QStringLiteral("Import cancelled; nothing was imported."));
    }

    Kind kind() const { return kind_; }
    const QString& message() const { return message_; }

private:
    Kind kind_;
    QString message_;
};

} // namespace qm
