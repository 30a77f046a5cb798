// The desktop entry's actions are the App Shortcuts: one group each, in
// their order, named by the short title, with the icon the window's table
// gives the symbol, started with "--desktop"; and the dialog that asks for
// a missing parameter.
#include "AppShortcuts.h"
#include "SymbolIcons.h"
#include "WindowDesktop.h"

#include <QFile>
#include <QHash>
#include <QInputDialog>

#include <gtest/gtest.h>

namespace qm::test {
namespace {

// Group name to its keys and values.
QHash<QString, QHash<QString, QString>> readEntry(const QString& path)
{
    QHash<QString, QHash<QString, QString>> groups;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return groups;
    QString group;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        if (line.startsWith(u'[') && line.endsWith(u']'))
            group = line.mid(1, line.size() - 2);
        else if (const qsizetype eq = line.indexOf(u'='); eq > 0)
            groups[group].insert(line.left(eq), line.mid(eq + 1));
    }
    return groups;
}

TEST(DesktopEntryActions, EveryAppShortcutIsAnActionOfTheEntry)
{
    const auto groups = readEntry(QStringLiteral(QM_DESKTOP_ENTRY));
    ASSERT_TRUE(groups.contains(QStringLiteral("Desktop Entry")));
    const QList<AppShortcut> shortcuts = QuillmarshShortcuts::appShortcuts();
    QStringList commands;
    for (const AppShortcut& s : shortcuts)
        commands << s.commandName;
    EXPECT_EQ(groups.value(QStringLiteral("Desktop Entry")).value(QStringLiteral("Actions")),
              commands.join(u';') + u';');
    for (const AppShortcut& s : shortcuts) {
        SCOPED_TRACE(s.commandName.toStdString());
        const auto action = groups.value(QStringLiteral("Desktop Action ") + s.commandName);
        EXPECT_EQ(action.value(QStringLiteral("Name")), s.shortTitle);
        EXPECT_FALSE(SymbolIcons::themeName(s.systemSymbol).isEmpty());
        EXPECT_EQ(action.value(QStringLiteral("Icon")), SymbolIcons::themeName(s.systemSymbol));
        EXPECT_EQ(action.value(QStringLiteral("Exec")),
                  QStringLiteral("quillmarsh ") + s.commandName + QStringLiteral(" --desktop"));
    }
    EXPECT_EQ(groups.size(), shortcuts.size() + 1);
}

TEST(DesktopEntryActions, AMissingParameterIsAskedForInALineDialog)
{
    TextQuestion q;
    q.title = QStringLiteral("Where Is File in Catalog");
    q.label = QStringLiteral("File or Topic");
    const auto dialog = WindowDesktop::dialogFor(q);
    EXPECT_EQ(dialog->inputMode(), QInputDialog::TextInput);
    EXPECT_EQ(dialog->windowTitle(), q.title);
    EXPECT_EQ(dialog->labelText(), q.label);
    EXPECT_TRUE(dialog->textValue().isEmpty());
}

} // namespace
} // namespace qm::test
