#pragma once
// The Debian tools the command-line tests make real files with (ffmpeg,
// heif-enc, exiftool, bsdtar), run with fixed arguments, and the names a
// search of what was scanned prints.
#include "RunCommand.h"

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace qm::test {

// Runs a tool; false when it is missing or fails. `folder` is its working
// folder when given.
inline bool tool(const QString& program, const QStringList& args, const QString& folder = {})
{
    const QString found = QStandardPaths::findExecutable(program);
    if (found.isEmpty())
        return false;
    QProcess p;
    if (!folder.isEmpty())
        p.setWorkingDirectory(folder);
    p.start(found, args);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return false;
    }
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

inline bool ffmpeg(const QStringList& args)
{
    return tool("ffmpeg", QStringList{"-nostdin", "-loglevel", "error", "-y"} + args);
}

// The names `quillmarsh search` prints for a literal query in the catalog
// of `home`, sorted, without the total line.
inline QStringList searchNames(const QString& home, const QString& query)
{
    const CommandResult r = runQuillmarsh(home, {"search", "--literal", "--", query});
    EXPECT_EQ(r.code, 0) << query.toStdString() << ": " << r.err.toStdString();
    QStringList names;
    for (const QString& line : r.out.split('\n', Qt::SkipEmptyParts)) {
        if (!line.startsWith("Total:"))
            names << line.section('\t', 0, 0);
    }
    names.sort();
    return names;
}

} // namespace qm::test
