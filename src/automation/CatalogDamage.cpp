/*
 * Recognises a damaged database by its message and composes the text that tells the user how to
 * recover. The message is trimmed, the file is named by its kind, and the newest backup is looked
 * up; when there is one, the shell-quoted restore command follows it. The settings are loaded
 * afresh for each lookup.
 */
#include "CatalogDamage.h"

#include "BackupEngine.h"
#include "BackupSettings.h"
#include "CatalogLocation.h"

#include <QDir>
#include <QRegularExpression>

namespace qm::CatalogDamage {

namespace {

// A word as a POSIX shell reads it back unchanged.
QString shellWord(const QString& word)
{
    // The plus sign needs at least one character, so an empty word is quoted as ''.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_@%+=:,./-]+$"));
    if (plain.match(word).hasMatch())
        return word;
    QString quoted = word;
    // Nothing can be escaped inside single quotes, so each one closes the quoting, adds an escaped
    // quote and opens it again: it's becomes 'it'\''s'.
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

} // namespace

bool isDamage(const QString& message)
{
    return message.contains(QLatin1String("malformed")) || message.contains(QLatin1String("not a database"));
}

std::optional<QString> newestBackup(const QString& catalogFolder, const Defaults& defaults)
{
    const BackupSettings settings = BackupSettings::load(defaults);
    const QString destination = settings.destinationPath.isEmpty()
                                    ? QDir(catalogFolder).filePath(QStringLiteral("Backups"))
                                    : settings.destinationPath;
    const QStringList backups = BackupEngine::listBackups(destination);
    if (backups.isEmpty())
        return std::nullopt;
    // Taking the front relies on listBackups giving the newest folder first.
    return backups.front();
}

QString restoreCommand(const QString& backup, const Defaults& defaults)
{
    QString line = QStringLiteral("quillmarsh ");
    const QString location = defaults.string(CatalogLocation::key).value_or(QString());
    if (!location.isEmpty())
        line += QStringLiteral("-catalogLocation ") + shellWord(location) + u' ';
    return line + QStringLiteral("restore ") + shellWord(backup);
}

QString text(const QString& catalogFolder, File file, const QString& detail, const Defaults& defaults)
{
    QString reason = detail;
    for (const char* sqlFollows : {" in: ", " preparing: "}) {
        // Cuts from the marker on: "disk image is malformed in: SELECT 1" keeps "disk image is
        // malformed".
        const qsizetype at = reason.indexOf(QLatin1String(sqlFollows));
        if (at >= 0)
            reason.truncate(at);
    }
    const QDir folder(catalogFolder);
    // Both values go into one arg call, so a percent sign and digit in the path are not taken for
    // a placeholder.
    QString out = file == File::catalog
                      ? QStringLiteral("The catalog %1 is damaged (%2).")
                            .arg(folder.filePath(QStringLiteral("catalog.sqlite")), reason)
                      : QStringLiteral("The registry store %1 is damaged (%2).")
                            .arg(folder.filePath(QStringLiteral("Catalog.store")), reason);
    if (const std::optional<QString> backup = newestBackup(catalogFolder, defaults))
        out += QStringLiteral(" The newest backup is %1. To put it in place of the damaged files, run: %2")
                   .arg(*backup, restoreCommand(*backup, defaults));
    else
        out += QStringLiteral(" There is no backup of it to restore; a backup kept elsewhere can be put in place "
                              "with: quillmarsh restore PATH");
    return out;
}

} // namespace qm::CatalogDamage
