#pragma once
// The Backup and Search panes over an application core on a catalog folder
// of the test's own (time, desktop and drives faked), with the real backup
// manager, so the pane's buttons make, list and fail real backups.
#include "AppCoreFixture.h"
#include "FutureWait.h"

#include "BackupManager.h"

#include <QApplication>
#include <QDir>
#include <QSignalSpy>

#include <memory>

namespace qm::test {

class SearchPanesFixture : public AppCoreFixture {
protected:
    void SetUp() override
    {
        AppState::Options o = options();
        o.neighbours.makeBackups = makeBackupManager;
        state = std::make_unique<AppState>(o);
    }
    void TearDown() override
    {
        QApplication::processEvents();
        state.reset();
    }
    FakeDesktop& fakeDesktop() { return static_cast<FakeDesktop&>(*desktop); }
    BackupManager& manager() { return dynamic_cast<BackupManager&>(app().backups()); }
    QString defaultBackups() const { return QDir(folder).filePath(QStringLiteral("Backups")); }
    // A folder the backup listing counts, in `where`.
    static void addBackupFolder(const QString& where, const QString& stamp)
    {
        ASSERT_TRUE(QDir().mkpath(where + QStringLiteral("/Quillmarsh-Backup-") + stamp));
    }
};

} // namespace qm::test
