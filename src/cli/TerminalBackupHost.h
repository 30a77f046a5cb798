#pragma once
// The backup manager's surroundings on the command line: the stores this
// command opened, alerts and revealed folders as lines, and the restore's
// question asked on the terminal (or answered in advance with --yes).
#include "BackupHost.h"
#include "Desktop.h"
#include "OpenStores.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace qm::cli {

class TerminalBackupHost final : public BackupHost {
public:
    TerminalBackupHost(OpenStores& stores, QString catalogFolder, std::optional<QString>& alert)
        : stores_(stores), catalogFolder_(std::move(catalogFolder)), alert_(alert) {}
    CatalogStore& store() override { return *stores_.store; }
    // A restore opens neither store: there is nothing of this process to save.
    void saveRegistry() override
    {
        if (stores_.registry)
            stores_.registry->save();
    }
    bool hasAnyDevice() override;
    void showAlert(const QString& title, const QString& message) override { alert_ = title + QStringLiteral(": ") + message; }
    bool isTesting() const override { return false; }
    QString catalogFolder() const override { return catalogFolder_; }

private:
    OpenStores& stores_;
    QString catalogFolder_;
    std::optional<QString>& alert_;
};

class TerminalDesktop final : public Desktop {
public:
    explicit TerminalDesktop(bool yes) : yes_(yes) {}
    bool open(const QUrl&) override { return false; }
    void reveal(const QStringList& paths) override { revealed << paths; }
    void copyText(const QString&) override {}
    std::optional<QStringList> choose(const FileChooser&) override { return std::nullopt; }
    std::optional<int> confirm(const Confirmation& question) override;
    bool isApplicationActive() const override { return false; }

    QStringList revealed;

private:
    bool yes_;
};

} // namespace qm::cli
