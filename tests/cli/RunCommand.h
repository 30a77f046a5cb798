#pragma once
// Runs the quillmarsh program as a user would, with a private home folder so
// its settings and catalog never touch the real ones.
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace qm::test {

struct CommandResult {
    int code = -1;
    QString out;
    QString err;
};

inline CommandResult runQuillmarsh(const QString& home, const QStringList& args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    env.insert("XDG_DATA_HOME", home + "/.local/share");
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(QM_APP_BINARY), args);
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

} // namespace qm::test
