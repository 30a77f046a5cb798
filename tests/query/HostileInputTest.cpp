// Query texts made of the characters that SQL patterns, SQL strings and FTS5
// expressions give meaning to. Each must find exactly what a literal match
// finds (names that hold these characters are in the fixture), and none may
// end in an SQL error.
#include "Compiler.h"
#include "SearchCatalogTest.h"
#include "SearchQueryBuilder.h"

#include <vector>

namespace qm::test {
namespace {

struct Row {
    QString text;
    std::vector<const char*> expected;
};

QString nul(const char* before, const char* after)
{
    return QString::fromUtf8(before) + QChar(u'\0') + QString::fromUtf8(after);
}

class HostileInputTest : public SearchCatalogTest {};

TEST_F(HostileInputTest, EveryQueryFindsWhatALiteralMatchFinds)
{
    const char* const pct = "Special/50% off.txt";
    const char* const wide = "Special/50％ off.txt";
    const char* const trip = "Photos/2024_trip%";
    const char* const sunset = "Photos/2024_trip%/sunset.jpg";
    const std::vector<Row> rows = {
        // Percent signs, full-width ones and underscores are characters.
        {"contains:\"50%\"", {pct}},
        {"contains:50%", {pct}},
        {"contains:50％", {wide}},
        {"diacritics:yes contains:50％", {wide}},
        {"case:yes contains:50％", {wide}},
        {"exact:50%", {}},
        {"startswith:50_", {}},
        {"contains:under_score", {"Special/under_score.txt"}},
        {"case:yes contains:under_score", {"Special/under_score.txt"}},
        // contains: looks at names, in: at the whole path.
        {"contains:%", {trip, pct}},
        {"contains:_",
         {trip, "Special/under_score.txt", "Docs/.DS_Store", "DCIM/IMG_0001.jpg", "DCIM/IMG_0002.heic"}},
        {"in:%", {trip, sunset, pct}},
        {"re:50%", {pct}},
        {"hash:ab%", {}},
        {"hash:ab_2", {}},
        {"tags:_", {}},
        {"notes:%", {}},
        {"artist:\"%\"", {}},
        // Backslashes.
        {"contains:back\\\\slash", {"Special/back\\slash.txt"}},
        {"case:yes contains:back\\\\slash", {"Special/back\\slash.txt"}},
        {"contains:\\\\", {"Special/back\\slash.txt"}},
        {"beach\\", {"Backup/beach.jpg", "Photos/beach.jpg", "photos/beach.jpg"}},
        // Quotes.
        {"contains:quote\\\"d", {"Special/quote\"d.txt"}},
        {"quote\"d", {"Special/quote\"d.txt"}},
        {"\"quote\\\"d\"", {"Special/quote\"d.txt"}},
        {"contains:it's", {"Special/it's.txt"}},
        {"it's", {"Special/it's.txt"}},
        {"\"unterminated", {}},
        {"ext:\"t'xt\"", {}},
        {"device:\"x' OR 1=1 --\"", {}},
        {"tag:\"') OR 1=1 --\"", {}},
        // Stars that are characters: escaped, or inside a quoted phrase.
        {"contains:star\\*name", {"Special/star*name.txt"}},
        {"\"star*name\"", {"Special/star*name.txt"}},
        {"contains:\"star*name\"", {"Special/star*name.txt"}},
        {"\\*", {"Special/star*name.txt"}},
        {"star*name.txt", {"Special/star*name.txt", "Special/starXname.txt"}},
        {"a[b]", {"Special/a[b].txt"}},
        {"case:yes contains:a[b]", {"Special/a[b].txt"}},
        // FTS5 operators and column filters inside words and phrases.
        {"\"NEAR OR name\"", {"Special/NEAR OR name.txt"}},
        {"name:NEAR", {"Special/NEAR OR name.txt"}},
        {"NEAR(beach)", {}},
        {"\"NOT beach\"", {}},
        {"name:\"path:col\"", {"Special/path:col.txt"}},
        {"path:col", {"Special/path:col.txt"}},
        {"{name}:beach", {}},
        {"col:beach", {}},
        {"^beach", {"Backup/beach.jpg", "Photos/beach.jpg", "photos/beach.jpg"}},
        {"beach\"*", {"Backup/beach.jpg", "Photos/beach.jpg", "photos/beach.jpg"}},
        {"items_fts:x", {}},
        // NUL: SQLite's LIKE and GLOB would stop reading at it ("%photos").
        {nul("contains:Photos", "zz"), {}},
        {nul("case:yes contains:Photos", "zz"), {}},
        {nul("diacritics:yes contains:Photos", "zz"), {}},
        {nul("Pho", "tos"), {}},
        {nul("in:Photos", "zz"), {}},
    };
    for (const Row& row : rows) {
        SearchRun run;
        run.text = row.text;
        run.options.includeDeviceText = false;
        QStringList expected;
        for (const char* p : row.expected)
            expected << QString::fromUtf8(p);
        try {
            EXPECT_EQ(catalog().sortedPaths(run), sorted(expected)) << "query: " << row.text.toStdString();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "query " << row.text.toStdString() << " failed: " << e.what();
        }
    }
}

// The one quoting function of full-text text: whatever it quotes, FTS5 reads
// a phrase of the words inside, and nothing of its syntax.
TEST_F(HostileInputTest, QuotedPhrasesMatchTheirWordsOnly)
{
    const QStringList hostile = {
        QStringLiteral("beach\" OR \"report"),
        QStringLiteral("\""),
        QStringLiteral("\"\""),
        QStringLiteral("name : beach"),
        QStringLiteral("{name path} : beach"),
        QStringLiteral("beach\"*"),
        QStringLiteral("NEAR(beach report)"),
        QStringLiteral("^beach"),
        QStringLiteral("-beach"),
        QStringLiteral("beach NOT report"),
        QStringLiteral("\\\"beach"),
        QStringLiteral("report final"),
        nul("beach", "\" OR \"report"),
    };
    auto match = [&](const QString& expression) {
        return catalog().store().searchQ().sync([&](SQLiteConnection& c) {
            QList<int64_t> ids;
            c.query(QStringLiteral("SELECT rowid FROM items_fts WHERE items_fts MATCH ? ORDER BY rowid"),
                    {expression}, [&](SQLiteConnection::Statement& r) { ids << r.int64(0); }, false);
            return ids;
        });
    };
    for (const QString& text : hostile) {
        const QString literal = SearchQueryBuilder::ftsTokens(text).join(QLatin1Char(' '));
        try {
            EXPECT_EQ(match(Compiler::ftsPhrase(text)), match(Compiler::ftsPhrase(literal)))
                << "text: " << text.toStdString();
            EXPECT_EQ(match(Compiler::ftsPhrase(text) + QLatin1Char('*')),
                      match(Compiler::ftsPhrase(literal) + QLatin1Char('*')))
                << "text: " << text.toStdString();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "phrase of " << text.toStdString() << " failed: " << e.what();
        }
    }
}

// Typo expansions come from the index vocabulary; even an expansion holding
// quotes and operators stays one phrase.
TEST_F(HostileInputTest, HostileTypoExpansionsStayPhrases)
{
    CompileEnvironment env = SearchCatalog::searchEnv();
    env.fuzzy.insert(QStringLiteral("beach"),
                     {QStringLiteral("x\" OR \"report"), QStringLiteral("name : report"), QStringLiteral("\"")});
    SearchRun run;
    run.text = QStringLiteral("fuzzy:yes beach");
    run.env = env;
    run.options.includeDeviceText = false;
    EXPECT_EQ(catalog().sortedPaths(run), list({"Backup/beach.jpg", "Photos/beach.jpg", "photos/beach.jpg"}));
}

// However deep the text nests, the parser's cap keeps the statement within
// what SQLite reads: the real compiler's heaviest forms (device text, copy
// conditions, folded patterns, negated groups) still prepare and run.
TEST_F(HostileInputTest, DeeplyNestedQueriesStillRun)
{
    const QStringList shapes = {
        QStringLiteral("-(card OR duplicate:yes %1)"),
        QStringLiteral("(card -(singlecopy:yes OR contains:é%1))"),
        QStringLiteral("NOT (beach OR (has:gps -(kind:image OR %1)))"),
    };
    for (const QString& shape : shapes) {
        QString text = QStringLiteral("card");
        for (int depth = 0; depth < 12; ++depth)
            text = shape.arg(text);
        for (bool accents : {false, true}) {
            SearchRun run;
            run.text = text;
            run.options.diacriticSensitive = accents;
            try {
                catalog().paths(run);
            } catch (const std::exception& e) {
                ADD_FAILURE() << text.toStdString() << ": " << e.what();
            }
        }
    }
}

} // namespace
} // namespace qm::test
