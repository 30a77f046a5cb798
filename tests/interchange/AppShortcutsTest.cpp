// The five actions offered without set-up: their order, titles, symbols and
// where each phrase names the application.
#include "AppShortcuts.h"

#include <gtest/gtest.h>

namespace qm::test {
namespace {

// Compares each shortcut with a table row, after "@" in the expected phrase has been replaced by
// the application name token. A phrase with the token missing, doubled or moved therefore fails,
// as does a shortcut out of order.
TEST(AppShortcuts, FiveInOrderEachPhraseNamingTheApplicationOnceInItsPlace)
{
    const QString token = QString::fromLatin1(QuillmarshShortcuts::applicationNameToken);
    struct Expected {
        const char* command;
        const char* title;
        const char* symbol;
        QStringList phrases; // with "@" where the application's name goes
    } expected[] = {
        {"where-is", "Where Is File", "magnifyingglass.circle",
         {"Where is a file in @", "Find where a file is stored in @", "Ask @ where my file is"}},
        {"search", "Search Catalog", "externaldrive.badge.magnifyingglass", {"Search @", "Search my drives in @"}},
        {"list-drives", "List Drives", "externaldrive", {"List drives in @", "Which drives need attention in @"}},
        {"checklist", "Pull Checklist", "checklist", {"Get shelf pull checklist from @", "Copy pull checklist in @"}},
        {"scan", "Scan Connected Drives", "arrow.clockwise.circle",
         {"Scan connected drives in @", "Update drive catalog in @"}},
    };
    const QList<AppShortcut> shortcuts = QuillmarshShortcuts::appShortcuts();
    // The loop below indexes both lists up to 5, so a wrong size has to end the test here.
    ASSERT_EQ(shortcuts.size(), 5);
    for (int i = 0; i < 5; ++i) {
        const AppShortcut& s = shortcuts[i];
        EXPECT_EQ(s.commandName, QString::fromLatin1(expected[i].command));
        EXPECT_EQ(s.shortTitle, QString::fromLatin1(expected[i].title));
        EXPECT_EQ(s.systemSymbol, QString::fromLatin1(expected[i].symbol));
        // The inner loop uses one index for both phrase lists, which is valid just when their
        // sizes agree.
        ASSERT_EQ(s.phrases.size(), expected[i].phrases.size()) << expected[i].command;
        for (qsizetype k = 0; k < s.phrases.size(); ++k) {
            EXPECT_EQ(s.phrases[k].count(token), 1) << s.phrases[k].toStdString();
            // QString::replace() changes the string it is called on, so it works on a copy.
            QString placed = expected[i].phrases[k];
            EXPECT_EQ(s.phrases[k], placed.replace(u'@', token));
        }
    }
    // These commands must not be offered as shortcuts.
    for (const char* without : {"eject", "verify", "risk", "add-wanted", "summary"})
        for (const AppShortcut& s : shortcuts)
            EXPECT_NE(s.commandName, QString::fromLatin1(without));
    // Asking a second time must give an equal list.
    EXPECT_EQ(QuillmarshShortcuts::appShortcuts(), shortcuts);
}

} // namespace
} // namespace qm::test
