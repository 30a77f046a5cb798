// Search benchmark: a synthetic catalog of 1,000,000 items written through
// the real writer (4 devices, names from a Zipf-distributed vocabulary,
// camera-style names, 8% accented names, attribute groups, tags,
// fingerprints with copies across devices, 20,000 items with document
// text), then the first page and total of a set of typical searches, 20
// warm runs each, at p50 and p95. Word searches are compared in the same
// run with the bare full-text query they drive (MATCH with bm25 and LIMIT
// 1000) and, when plocate is installed, with `plocate -i` over the same
// paths written as empty files and indexed into a private database.
//
// Each search runs twice: through SQL alone and through the in-memory
// accelerator (built once, timed, its memory reported), side by side, with
// a check that both gave the same ids, order, total and fallback flag.
// Beside the query language's shapes stand the window's: a one-letter
// word, a name of "_" and digits, a glob, the filter bar, Load More (a
// second page) and smart-folder badges (the match count alone). Every row
// is set against plocate in the same run: its own pattern where it has
// one, else plocate's time for the common word.
//
// Above 2,000,000 items (or with --fast-write) the catalog is written by
// the fast writer of FastCatalogWriter.h instead of the writer's batches
// (which would take hours at 10,000,000): the same rows, the search indexes
// built at the end. Paths are not kept above 2,000,000, so plocate is not
// compared there. --index-only instead builds the accelerator's index
// straight from the generated records, cut into terms as the writer's
// full-text row holds them, and times the index part of each search alone.
//
// Usage: qm_search_bench [item count, default 1000000] [--keep DIR]
// With --keep the written catalog and plocate's database stay in DIR and a
// later run with the same count reuses them instead of writing again.
// --accelerator-only runs each SQL search once (for the comparison of
// results) instead of timing it, and skips the other references.
// --one-thread keeps every accelerator query on the calling thread.
// --only TEXT runs the searches whose label holds TEXT (or is TEXT, when
// one is; whole labels may be joined by '|'); --no-sql never runs
// the SQL path (for profiling the accelerated one; nothing is compared).
// --runs N times each search N times (default 20; 5 with --command-line).
// With --command-line, --only TEXT keeps the lines whose label holds TEXT
// (and the start-up line).
//
// --command-line times the searches as the user runs them from a shell:
// `quillmarsh search TEXT` as one whole process each time (a fresh home
// and settings, a private session bus, this catalog as its catalog folder,
// its devices in the registry under their labels), against `plocate -i`
// on the same paths, alternating, median of the runs; and the start-up
// alone (`--help`) and `info`. --quillmarsh PATH names the program (the
// one built beside this benchmark unless told); given twice, both are
// timed in turn, so two builds compare in one run.
#include "BenchTiming.h"
#include "CatalogGenerator.h"
#include "FastCatalogWriter.h"

#include "AttributeGroups.h"
#include "CatalogSearch.h"
#include "CatalogStore.h"
#include "Defaults.h"
#include "FullTextTokenizer.h"
#include "ItemSignals.h"
#include "SQLiteConnection.h"
#include "JSONCoding.h"
#include "QueryParser.h"
#include "SearchAccelerator.h"
#include "AcceleratorIndexFile.h"
#include "SearchQueryBuilder.h"

#include "Device.h"
#include "RegistryStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimeZone>

#include <cmath>
#include <functional>
#include <cstdio>
#include <random>
#include <set>

using namespace qm;
using namespace qm::bench;

namespace {

// Timed runs of each search after two warm ones; --runs changes it.
int kRuns = 20;

struct Timing {
    double p50 = 0;
    double p95 = 0;
};

template <class F>
Timing timeRuns(F&& f)
{
    f(); // warm
    f();
    std::vector<double> ms;
    for (int k = 0; k < kRuns; ++k) {
        const auto t0 = Clock::now();
        f();
        ms.push_back(msSince(t0));
    }
    return {percentile(ms, 0.5), percentile(ms, 0.95)};
}

struct Query {
    const char* label;
    QString text;
    bool fuzzy = false;
    ResultSort sort = ResultSort::relevance;
    bool word = false; // compared with the bare full-text query
    QString plocate;   // the pattern plocate is given, when compared ("re:" for a regular expression)
    bool sqlShape = false; // a shape the accelerator leaves to SQL
    SearchFilters filters;
    int offset = 0;        // a later page (the window's Load More)
    bool count = false;    // the match count alone (a smart folder's badge)
    SearchContext context; // the devices the window knows, when they matter
};

Query query(const char* label, const QString& text, bool fuzzy = false, ResultSort sort = ResultSort::relevance,
            bool word = false, const QString& plocate = QString())
{
    return Query{label, text, fuzzy, sort, word, plocate, false};
}

SearchRequest makeRequest(const Query& q)
{
    SearchRequest r;
    r.text = q.text;
    r.options.fuzzy = q.fuzzy;
    r.sort = q.sort;
    r.filters = q.filters;
    r.context = q.context;
    r.ascending = true;
    r.calendar.timeZoneID = QStringLiteral("UTC");
    r.now = 1'760'000'000;
    return r;
}

// The page of the bare full-text query that a word search compiles to:
// the same MATCH text, bm25 with the same weights, 1000 rows.
double rawFTS(CatalogStore& store, const SearchRequest& request)
{
    const SearchQuery query = QueryParser::parse(request.text, request.options, request.now, request.calendar);
    const BuiltQuery built =
        SearchQueryBuilder::build(query, request.filters, request.context, request.sort, true, CompileEnvironment{});
    if (!built.usesFTS || built.params.isEmpty())
        return -1;
    const SQLValue match = built.params.front();
    return timeRuns([&] {
        store.searchQ().sync([&](SQLiteConnection& c) {
            int n = 0;
            c.query(QStringLiteral("SELECT rowid FROM items_fts WHERE items_fts MATCH ? "
                                   "ORDER BY bm25(items_fts, 10, 2, 1, 1, 2, 3) LIMIT 1000"),
                    {match}, [&](SQLiteConnection::Statement&) { ++n; }, false);
            return n;
        });
    }).p50;
}

// Every path as an empty file below `root`, indexed by plocate's updatedb
// into a private database. Empty when plocate is not installed.
QString buildPlocateDatabase(const QStringList& paths, const QString& root)
{
    const QString plocate = QStandardPaths::findExecutable(QStringLiteral("plocate"));
    QString updatedb = QStandardPaths::findExecutable(QStringLiteral("updatedb.plocate"));
    if (updatedb.isEmpty())
        updatedb = QStandardPaths::findExecutable(QStringLiteral("updatedb"));
    if (plocate.isEmpty() || updatedb.isEmpty())
        return {};
    const QString tree = root + QStringLiteral("/tree");
    // Every path that holds another is a folder, made before anything in
    // it: a folder path written as an empty file (folders come first in
    // the list) would leave everything below it out of the tree.
    QSet<QString> folders;
    for (const QString& p : paths)
        for (qsizetype slash = p.lastIndexOf(QLatin1Char('/')); slash > 0;
             slash = p.lastIndexOf(QLatin1Char('/'), slash - 1)) {
            const QString dir = p.left(slash);
            if (folders.contains(dir))
                break;
            folders.insert(dir);
        }
    for (const QString& dir : folders)
        QDir().mkpath(tree + QLatin1Char('/') + dir);
    qsizetype files = 0;
    for (const QString& p : paths) {
        if (folders.contains(p))
            continue;
        QFile f(tree + QLatin1Char('/') + p);
        if (f.open(QIODevice::WriteOnly))
            ++files;
    }
    std::printf("plocate tree: %lld folders, %lld files\n", (long long)folders.size(), (long long)files);
    const QString db = root + QStringLiteral("/plocate.db");
    QProcess p;
    // The system's prune lists (which usually name /tmp) are replaced by
    // empty ones, so the whole tree is indexed.
    p.start(updatedb, {QStringLiteral("-l"), QStringLiteral("0"), QStringLiteral("-U"), tree, QStringLiteral("-o"), db,
                       QStringLiteral("--prune-bind-mounts"), QStringLiteral("no"), QStringLiteral("--prunenames"),
                       QString(), QStringLiteral("--prunepaths"), QString(), QStringLiteral("--prunefs"), QString()});
    if (!p.waitForFinished(600'000) || p.exitCode() != 0) {
        std::printf("plocate: updatedb failed: %s\n", p.readAllStandardError().constData());
        return {};
    }
    return db;
}

// Resident memory of this process, from /proc.
long residentKiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toLong();
    return 0;
}

double plocateP50(const QString& db, const QString& pattern)
{
    const QString plocate = QStandardPaths::findExecutable(QStringLiteral("plocate"));
    QStringList args = {QStringLiteral("-i"), QStringLiteral("-l"), QStringLiteral("1000"), QStringLiteral("-d"), db};
    if (pattern.startsWith(QStringLiteral("re:")))
        args << QStringLiteral("--regex") << pattern.mid(3);
    else
        args << pattern;
    return timeRuns([&] {
        QProcess p;
        p.start(plocate, args);
        p.waitForFinished(60'000);
        p.readAllStandardOutput();
    }).p50;
}

// The index part of the benchmark's searches on an index built from the
// generated records alone.
int indexOnly(int total)
{
    const Vocabulary vocab;
    Generator gen(vocab, total);
    gen.keepPaths = false;
    SQLiteConnection memory(QStringLiteral(":memory:"));
    const FullTextTokenizer tokenizer(memory);
    const long rssBefore = residentKiB();
    AcceleratorIndex::Builder builder;
    int64_t id = 0;
    const auto b0 = Clock::now();
    gen.generate([&](const QList<ItemRecord>& batch) {
        for (const ItemRecord& r : batch) {
            AcceleratorIndex::Document d;
            d.id = ++id;
            d.hasItem = true;
            d.name = r.name;
            d.path = r.path;
            d.hasText = true;
            const QByteArray columns[6] = {r.name.toUtf8(), r.path.toUtf8(), r.ext.toUtf8(),
                                           ItemKinds::displayName(r.kind).toUtf8(),
                                           ItemSignals::combine(r.metaText, r.derived).toUtf8(),
                                           r.tags.join(QLatin1Char(' ')).toUtf8()};
            AcceleratorIndex::tokenize(tokenizer, columns, d);
            builder.add(d);
        }
    });
    const std::unique_ptr<AcceleratorIndex> index = builder.finish();
    const double buildMs = msSince(b0);
    std::printf("index built from the generated records (generation and cutting into terms included) in %.1f s: "
                "%zu items, %zu terms, %.1f MB held (%.1f bytes per item), resident memory +%.1f MB\n",
                buildMs / 1000, index->documents(), index->terms(), index->memoryBytes() / 1e6,
                double(index->memoryBytes()) / double(std::max<size_t>(1, index->documents())),
                (residentKiB() - rssBefore) / 1024.0);
    using Order = AcceleratorIndex::Order;
    auto word = [&](const QString& w) { return AcceleratorIndex::Phrase{AcceleratorIndex::lowerASCII(w), false}; };
    const QString common = vocab.words[0];
    const QString second = vocab.words[3];
    const QString rare = vocab.words[20'000];
    struct IndexQuery {
        const char* label;
        std::function<AcceleratorIndex::Hits()> run;
    };
    const IndexQuery queries[] = {
        {"a common word", [&] { return index->words({word(common)}, true, Order::relevanceWithTerm, common, 1000); }},
        {"a rare word", [&] { return index->words({word(rare)}, true, Order::relevanceWithTerm, rare, 1000); }},
        {"two words",
         [&] { return index->words({word(common), word(second)}, true, Order::relevanceWithTerm, common, 1000); }},
        {"a 2-character prefix",
         [&] { return index->words({{std::string("ho"), true}}, true, Order::relevance, QString(), 1000); }},
        {"*2024*", [&] { return index->names({"2024"}, true, true, false, 1000); }},
        {"fallback names of olida", [&] { return index->names({"olida"}, false, true, false, 300); }},
        {"a rare word's fallback names",
         [&] { return index->names({AcceleratorIndex::lowerASCII(rare)}, false, true, false, 300); }},
        {"empty query by name", [&] { return index->names({}, false, true, false, 1000); }},
    };
    std::printf("\n%-30s %8s %8s | %8s %8s\n", "index part of", "rows", "count", "p50", "p95");
    for (const IndexQuery& q : queries) {
        AcceleratorIndex::Hits last;
        const Timing t = timeRuns([&] { last = q.run(); });
        std::printf("%-30s %8zu %8lld | %8.1f %8.1f\n", q.label, last.ids.size(), (long long)last.count, t.p50, t.p95);
    }
    std::printf("(the index alone: reading the page's rows back from the catalog comes on top)\n");
    return 0;
}

// The devices of the generated catalog in its registry, under labels a
// user types (the first is "Computer"): the registry makes its own ids, so
// each is moved onto the id the catalog's rows carry.
const char* const kDeviceLabels[] = {"Computer", "Photo Archive", "Backup Disk", "Travel Drive"};

void registerDevices(const QString& folder, const QStringList& ids)
{
    if (QFileInfo::exists(folder + QStringLiteral("/Catalog.store")))
        return;
    QStringList made;
    {
        RegistryStore registry(folder);
        for (qsizetype d = 0; d < ids.size(); ++d) {
            auto* dev = new Device(QString::fromLatin1(kDeviceLabels[d % std::size(kDeviceLabels)]),
                                   DeviceKind::externalHDD);
            registry.insert(dev);
            made.append(dev->idText());
        }
        registry.save();
    }
    SQLiteConnection c(folder + QStringLiteral("/Catalog.store"));
    for (qsizetype d = 0; d < ids.size(); ++d)
        c.run(QStringLiteral("UPDATE \"Device\" SET id=? WHERE id=?"), {ids[d], made[d]});
}

struct ProcessRun {
    double ms = 0;
    QByteArray out;
    int code = -1;
};

ProcessRun runProcess(const QString& program, const QStringList& args, const QProcessEnvironment& env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    const auto t0 = Clock::now();
    p.start(program, args);
    p.waitForFinished(600'000);
    ProcessRun r;
    r.ms = msSince(t0);
    r.out = p.readAllStandardOutput();
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

// `quillmarsh search` and plocate, whole processes, on the same paths.
int commandLineRun(const QString& catalogFolder, const QStringList& devices, const QString& plocateDB,
                   const QStringList& programs, const Vocabulary& vocab, int runs, const QString& indexFile,
                   const QString& only)
{
    registerDevices(catalogFolder, devices);
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/qmclihome-XXXXXX"));
    QDir().mkpath(home.path() + QStringLiteral("/data"));
    // The default catalog folder of the fresh home is this catalog.
    QFile::link(catalogFolder, home.path() + QStringLiteral("/data/Quillmarsh"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.path() + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path() + QStringLiteral("/run"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
    QDir().mkpath(home.path() + QStringLiteral("/run"));
    // A session bus of its own, as a desktop session has one.
    QProcess bus;
    bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--fork"),
                                             QStringLiteral("--print-address=1"), QStringLiteral("--print-pid=1")});
    bus.waitForFinished(10'000);
    const QList<QByteArray> busLines = bus.readAllStandardOutput().trimmed().split('\n');
    qint64 busPID = 0;
    if (busLines.size() == 2) {
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(busLines[0]));
        busPID = busLines[1].toLongLong();
    } else {
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        std::printf("no private session bus (dbus-daemon failed): the command runs without one\n");
    }
    const QString plocate = QStandardPaths::findExecutable(QStringLiteral("plocate"));

    const QString common = vocab.words[0];
    const QString second = vocab.words[3];
    const QString rare = vocab.words[20'000];
    const QString typo = common.left(3) + common.mid(4);
    const QString device = QString::fromLatin1(kDeviceLabels[0]);
    struct Line {
        const char* label;
        QStringList args;   // after the program's name
        QString plocate;    // the pattern plocate is given, when compared
    };
    auto search = [](const QString& text) { return QStringList{QStringLiteral("search"), text}; };
    const QList<Line> lines = {
        {"start-up (--help)", {QStringLiteral("--help")}, {}},
        {"info", {QStringLiteral("info")}, {}},
        {"a rare word", search(rare), rare},
        {"a common word", search(common), common},
        {"two words", search(common + QLatin1Char(' ') + second), {}},
        {"two words, device: filter", search(common + QLatin1Char(' ') + second + QStringLiteral(" device:") + device), {}},
        {"a rare word, device: filter", search(rare + QStringLiteral(" device:") + device), {}},
        {"a phrase", search(QLatin1Char('"') + common + QLatin1Char(' ') + vocab.words[1] + QLatin1Char('"')), {}},
        {"a phrase and a word",
         search(QLatin1Char('"') + common + QLatin1Char(' ') + vocab.words[1] + QStringLiteral("\" ") + second), {}},
        {"a prefix phrase", search(common + QLatin1Char('-') + vocab.words[1].left(3)), {}},
        {"a 2-character prefix", search(QStringLiteral("ho*")), QStringLiteral("ho")},
        {"*olida*", search(QStringLiteral("*olida*")), QStringLiteral("olida")},
        {"*2024*", search(QStringLiteral("*2024*")), QStringLiteral("2024")},
        {"*2024*, device: filter", search(QStringLiteral("*2024* device:") + device), {}},
        {"kind:image", search(QStringLiteral("kind:image")), {}},
        {"ext:pdf", search(QStringLiteral("ext:pdf")), {}},
        {"kind:image modified:2023", search(QStringLiteral("kind:image modified:2023")), {}},
        {"ext:jpg size:>10mb", search(QStringLiteral("ext:jpg size:>10mb")), {}},
        {"singlecopy:yes kind:video", search(QStringLiteral("singlecopy:yes kind:video")), {}},
        {"duplicate:yes", search(QStringLiteral("duplicate:yes")), {}},
        {"a typo, tolerance on", search(QStringLiteral("fuzzy:yes ") + typo), {}},
        {"a regular expression", search(QStringLiteral("re:^IMG_\\d{4}")), {}},
    };
    // Each program runs every command twice: with the search index file
    // beside the catalog, and with it moved aside (the SQL path).
    const QString aside = indexFile + QStringLiteral(".aside");
    auto withFile = [&](bool present) {
        if (present && QFileInfo::exists(aside))
            QFile::rename(aside, indexFile);
        else if (!present && QFileInfo::exists(indexFile))
            QFile::rename(indexFile, aside);
    };
    std::printf("\ncommand line, whole processes, median of %d (ms); plocate -i -l 100 on the same paths; "
                "file: with the search index file, sql: without it; -start: less the start-up (--help)\n",
                runs);
    std::printf("%-28s", "command");
    for (qsizetype k = 0; k < programs.size(); ++k) {
        const QByteArray qm = QByteArray("qm").append(QByteArray::number(k + 1));
        std::printf(" %9s %9s %9s %9s", (qm + " file").constData(), "-start", (qm + " sql").constData(), "total");
    }
    std::printf(" %9s %9s %9s\n", "plocate", "file/plc", "sql/plc");
    std::vector<double> startUp(size_t(programs.size()), 0.0);
    for (const Line& line : lines) {
        // --only keeps the start-up line, which the "-start" column needs.
        if (!only.isEmpty() && !QString::fromLatin1(line.label).contains(only)
            && line.args != QStringList{QStringLiteral("--help")})
            continue;
        QList<std::vector<double>> times(programs.size()), sqlTimes(programs.size());
        QList<QByteArray> lastOut(programs.size()), lastSQLOut(programs.size());
        std::vector<double> plocateTimes;
        for (int r = 0; r < runs + 1; ++r) {
            // Alternating, so load from elsewhere falls on every column alike;
            // the first round only warms the caches.
            for (qsizetype k = 0; k < programs.size(); ++k) {
                withFile(true);
                const ProcessRun run = runProcess(programs[k], line.args, env);
                withFile(false);
                const ProcessRun sql = runProcess(programs[k], line.args, env);
                withFile(true);
                if (r > 0) {
                    times[k].push_back(run.ms);
                    sqlTimes[k].push_back(sql.ms);
                }
                lastOut[k] = run.out;
                lastSQLOut[k] = sql.out;
            }
            if (!plocate.isEmpty() && !plocateDB.isEmpty() && !line.plocate.isEmpty()) {
                const ProcessRun run = runProcess(plocate, {QStringLiteral("-i"), QStringLiteral("-l"),
                                                            QStringLiteral("100"), QStringLiteral("-d"), plocateDB,
                                                            line.plocate}, env);
                if (r > 0)
                    plocateTimes.push_back(run.ms);
            }
        }
        std::printf("%-28s", line.label);
        for (qsizetype k = 0; k < programs.size(); ++k) {
            const QList<QByteArray> out = lastOut[k].trimmed().split('\n');
            QByteArray total = out.isEmpty() || !out.back().startsWith("Total: ") ? QByteArray("-") : out.back().mid(7);
            total = total.left(total.indexOf(' ') < 0 ? total.size() : total.indexOf(' '));
            const double t = percentile(times[k], 0.5);
            if (line.args == QStringList{QStringLiteral("--help")})
                startUp[size_t(k)] = t;
            // Both ways must print the same lines.
            const bool same = lastOut[k] == lastSQLOut[k];
            std::printf(" %9.1f %9.1f %9.1f %8s%s", t, t - startUp[size_t(k)], percentile(sqlTimes[k], 0.5),
                        total.constData(), same ? " " : "!");
        }
        if (!plocateTimes.empty()) {
            const double pl = std::max(0.001, percentile(plocateTimes, 0.5));
            std::printf(" %9.1f %9.2f %9.2f\n", pl, percentile(times[0], 0.5) / pl, percentile(sqlTimes[0], 0.5) / pl);
        } else {
            std::printf(" %9s %9s %9s\n", "-", "-", "-");
        }
    }
    std::printf("(a total marked ! printed other lines with the file than without it)\n");
    for (qsizetype k = 0; k < programs.size(); ++k)
        std::printf("qm%lld: %s\n", (long long)k + 1, programs[k].toUtf8().constData());
    if (busPID > 0)
        QProcess::execute(QStringLiteral("kill"), {QString::number(busPID)});
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Each figure shows as soon as it is known, also through a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    int total = 1'000'000;
    QString keep;
    bool acceleratorOnly = false;
    bool noSQL = false;
    bool fastWrite = false;
    bool indexOnlyRun = false;
    bool commandLine = false;
    bool runsGiven = false;
    QStringList programs;
    QString only;
    for (int k = 1; k < argc; ++k) {
        if (QByteArray(argv[k]) == "--command-line")
            commandLine = true;
        else if (QByteArray(argv[k]) == "--quillmarsh" && k + 1 < argc)
            programs.append(QString::fromLocal8Bit(argv[++k]));
        else if (QByteArray(argv[k]) == "--no-sql")
            noSQL = acceleratorOnly = true;
        else if (QByteArray(argv[k]) == "--only" && k + 1 < argc)
            only = QString::fromLocal8Bit(argv[++k]);
        else if (QByteArray(argv[k]) == "--one-thread")
            AcceleratorIndex::threadingFloor = SIZE_MAX;
        else if (QByteArray(argv[k]) == "--runs" && k + 1 < argc)
            kRuns = std::max(1, atoi(argv[++k])), runsGiven = true;
        else if (QByteArray(argv[k]) == "--fast-write")
            fastWrite = true;
        else if (QByteArray(argv[k]) == "--index-only")
            indexOnlyRun = true;
        else if (QByteArray(argv[k]) == "--accelerator-only")
            acceleratorOnly = true;
        else if (QByteArray(argv[k]) == "--keep" && k + 1 < argc)
            keep = QString::fromLocal8Bit(argv[++k]);
        else
            total = std::max(50'000, atoi(argv[k]));
    }
    if (indexOnlyRun)
        return indexOnly(total);
    fastWrite = fastWrite || total > 2'000'000;
    // The accelerator is compared whatever the user's settings say.
    QTemporaryDir settingsDir;
    Defaults settings(settingsDir.path() + QStringLiteral("/bench.conf"));
    QTemporaryDir tmp(QDir::tempPath() + QStringLiteral("/qmsearchbench-XXXXXX"));
    std::printf("search benchmark: %d items on %d devices (Zipf names from %d words, camera names, 8%% accented, "
                "40%% attributes, 5%% tagged, 50%% fingerprinted with copies, 20,000 with text)\n",
                total, kDevices, kVocabulary);

    const Vocabulary vocab;
    Generator gen(vocab, total);
    gen.keepPaths = total <= 2'000'000;
    const QString home = keep.isEmpty() ? tmp.path() : keep + QStringLiteral("/") + QString::number(total);
    QDir().mkpath(home);
    const QString writtenMark = home + QStringLiteral("/written");
    const bool reuse = !keep.isEmpty() && QFileInfo::exists(writtenMark);
    auto opened = std::make_unique<CatalogStore>(home + QStringLiteral("/catalog"));
    CatalogStore& store = *opened;
    if (reuse) {
        if (gen.keepPaths)
            gen.generate([](const QList<ItemRecord>&) {}); // the paths, for plocate
        std::printf("reusing the catalog written earlier in %s\n", home.toUtf8().constData());
    } else {
        const int64_t scanNo = store.newScanNo(gen.devices().front());
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const auto w0 = Clock::now();
        if (fastWrite) {
            writeCatalogFast(store, gen, scanNo, now);
            std::printf("written by the fast writer (search indexes built at the end) in %.1f s\n",
                        msSince(w0) / 1000);
        } else {
            gen.generate([&](const QList<ItemRecord>& batch) { store.writeBatch(batch, {}, {}, scanNo, now); });
            std::printf("written through the item writer in %.1f s\n", msSince(w0) / 1000);
        }
        store.writer().sync([](SQLiteConnection& c) { c.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")); });
        if (!keep.isEmpty())
            QFile(writtenMark).open(QIODevice::WriteOnly);
    }

    if (commandLine) {
        if (programs.isEmpty())
            programs.append(QStringLiteral(QM_QUILLMARSH));
        QString db;
        if (gen.keepPaths && !QStandardPaths::findExecutable(QStringLiteral("plocate")).isEmpty()) {
            const QString kept = home + QStringLiteral("/plocate/plocate.db");
            db = reuse && QFileInfo::exists(kept) ? kept : buildPlocateDatabase(gen.allPaths, home + QStringLiteral("/plocate"));
        }
        // The search index file, as the application writes it after its build.
        const QString indexFile = AcceleratorIndexFile::pathBeside(store.url());
        {
            const auto i0 = Clock::now();
            SearchAccelerator writer(store, &settings);
            writer.startBuilding();
            writer.waitForBuild(3'600'000);
            const SearchAccelerator::Status st = writer.status();
            std::printf("search index file built and written in %.1f s: %.1f MB on disk (%.1f bytes per item), "
                        "%lld items%s%s\n",
                        msSince(i0) / 1000, QFileInfo(indexFile).size() / 1e6,
                        double(QFileInfo(indexFile).size()) / std::max<int64_t>(1, st.items), (long long)st.items,
                        st.error.isEmpty() ? "" : ", error: ", st.error.toUtf8().constData());
            const auto l0 = Clock::now();
            const bool loaded = AcceleratorIndexFile::load(indexFile).has_value();
            std::printf("loading it (mapped and checked): %.1f ms%s\n", msSince(l0), loaded ? "" : " (FAILED)");
        }
        // The catalog closes first: the commands open it themselves, and a
        // log left beside it would have each of them check the whole file.
        opened.reset();
        return commandLineRun(home + QStringLiteral("/catalog"), gen.devices(), db, programs, vocab,
                              runsGiven ? kRuns : 5, indexFile, only);
    }

    CatalogSearch search(store);
    auto accelerator = std::make_shared<SearchAccelerator>(store, &settings);
    const long rssBefore = residentKiB();
    const auto b0 = Clock::now();
    accelerator->startBuilding();
    accelerator->waitForBuild(3'600'000);
    const double buildMs = msSince(b0);
    const SearchAccelerator::Status st = accelerator->status();
    std::printf("accelerator built in %.1f s: %lld items, %lld terms, %.1f MB held (%.1f bytes per item), "
                "resident memory +%.1f MB%s%s\n",
                buildMs / 1000, (long long)st.items, (long long)st.terms, st.memoryBytes / 1e6,
                double(st.memoryBytes) / std::max<int64_t>(1, st.items), (residentKiB() - rssBefore) / 1024.0,
                st.error.isEmpty() ? "" : ", error: ", st.error.toUtf8().constData());
    CatalogSearch fast(store);
    fast.setAccelerator(accelerator);
    const QString common = vocab.words[0];
    const QString second = vocab.words[3];
    const QString rare = vocab.words[20'000];
    const QString typo = common.left(3) + common.mid(4); // one letter dropped
    QList<Query> queries = {
        query("a common word", common, false, ResultSort::relevance, true, common),
        query("a rare word", rare, false, ResultSort::relevance, true, rare),
        query("two words", common + QLatin1Char(' ') + second, false, ResultSort::relevance, true),
        query("a phrase", QLatin1Char('"') + common + QLatin1Char(' ') + vocab.words[1] + QLatin1Char('"'), false,
              ResultSort::relevance, true),
        query("a phrase and a word",
              QLatin1Char('"') + common + QLatin1Char(' ') + vocab.words[1] + QStringLiteral("\" ") + second, false,
              ResultSort::relevance, true),
        query("a prefix phrase", common + QLatin1Char('-') + vocab.words[1].left(3), false, ResultSort::relevance,
              true),
        query("a phrase by name", QLatin1Char('"') + common + QLatin1Char(' ') + vocab.words[1] + QLatin1Char('"'),
              false, ResultSort::name, true),
        query("a 2-character prefix", QStringLiteral("ho*"), false, ResultSort::relevance, true),
        query("ext:jpg size:>10mb", QStringLiteral("ext:jpg size:>10mb")),
        query("kind:image modified:2023", QStringLiteral("kind:image modified:2023")),
        query("a typo, tolerance on", typo, true),
        query("a regular expression", QStringLiteral("re:^IMG_\\d{4}"), false, ResultSort::relevance, false,
              QStringLiteral("re:/IMG_[0-9]{4}[^/]*$")),
        query("*2024*", QStringLiteral("*2024*"), false, ResultSort::relevance, false, QStringLiteral("2024")),
        query("singlecopy:yes kind:video", QStringLiteral("singlecopy:yes kind:video")),
        query("duplicate:yes", QStringLiteral("duplicate:yes")),
        query("no full-text hit (fallback)", QStringLiteral("olida"), false, ResultSort::relevance, false,
              QStringLiteral("olida")),
        query("empty query by name", QString(), false, ResultSort::name),
    };
    {
        // The filter bar: its conditions run in SQL over the candidates the
        // accelerator finds, when they are few enough.
        const std::set<QString> oneDevice = {gen.devices().front()};
        Query q = query("rare word, one device", rare);
        q.filters.deviceIDs = oneDevice;
        queries.append(q);
        q = query("*2024*, one device", QStringLiteral("*2024*"));
        q.filters.deviceIDs = oneDevice;
        queries.append(q);
        q = query("fallback, images only", QStringLiteral("olida"));
        q.filters.kinds = {ItemKind::image};
        queries.append(q);
        q = query("a phrase, one device", QLatin1Char('"') + common + QLatin1Char(' ') + vocab.words[1] + QLatin1Char('"'));
        q.filters.deviceIDs = oneDevice;
        queries.append(q);
        q = query("two words, one device", common + QLatin1Char(' ') + second);
        q.filters.deviceIDs = oneDevice;
        queries.append(q);
        q = query("common word, images only", common);
        q.filters.kinds = {ItemKind::image};
        queries.append(q);
        // Filters alone and with words, written in the query.
        queries.append(query("kind:image", QStringLiteral("kind:image")));
        queries.append(query("ext:pdf", QStringLiteral("ext:pdf")));
        queries.append(query("common word ext:jpg", common + QStringLiteral(" ext:jpg")));
        queries.append(query("*2024* kind:image", QStringLiteral("*2024* kind:image")));
        q = query("two words device:, filter", common + QLatin1Char(' ') + second + QStringLiteral(" size:>1mb"));
        q.filters.deviceIDs = oneDevice;
        queries.append(q);
        // What the window meets as the user types.
        queries.append(query("one letter (a)", QStringLiteral("a"), false, ResultSort::relevance, true,
                             QStringLiteral("a")));
        queries.append(query("three letters (lib)", QStringLiteral("lib"), false, ResultSort::relevance, true,
                             QStringLiteral("lib")));
        queries.append(query("one-letter words (e s r)", QStringLiteral("e s r"), false, ResultSort::relevance, true));
        queries.append(query("_ and digits (IMG_2019)", QStringLiteral("IMG_2019"), false, ResultSort::relevance, true,
                             QStringLiteral("IMG_2019")));
        queries.append(query("glob (IMG_20??*.jpg)", QStringLiteral("IMG_20??*.jpg"), false, ResultSort::relevance,
                             false, QStringLiteral("*IMG_20??*.jpg")));
        queries.append(query("ext:py", QStringLiteral("ext:py")));
        q = query("filter bar: images, >1 MB", QString());
        q.filters.kinds = {ItemKind::image};
        q.filters.minSize = 1'000'000;
        queries.append(q);
        // The window knows the devices under their labels: a word inside a
        // label also finds that device's items.
        auto inLabels = [&](const char* label, const QString& text) {
            Query out = query(label, text);
            for (qsizetype d = 0; d < gen.devices().size(); ++d) {
                const QString name = QString::fromLatin1(kDeviceLabels[d % std::size(kDeviceLabels)]);
                out.context.devices.push_back(DeviceSearchInfo{gen.devices()[d], name, name.toLower(), {}, {}});
            }
            return out;
        };
        queries.append(inLabels("a, inside device labels", QStringLiteral("a")));
        // A word with one-letter words, one of which starts a word of a
        // label ("a" of Archive), and one-letter words that all do.
        queries.append(inLabels("word a e, inside labels", common + QStringLiteral(" a e")));
        queries.append(inLabels("a d t, inside labels", QStringLiteral("a d t")));
        q = query("Load More on a (offset 1000)", QStringLiteral("a"));
        q.offset = 1000;
        queries.append(q);
        q = query("typo page by name", typo, true, ResultSort::name);
        queries.append(q);
        q = query("badge: common word count", common);
        q.count = true;
        queries.append(q);
        q = query("badge: kind:image count", QStringLiteral("kind:image"));
        q.count = true;
        queries.append(q);
        q = query("badge: typo count", typo, true);
        q.count = true;
        queries.append(q);
    }

    QString plocateDB;
    if (!gen.keepPaths) {
        std::printf("paths not kept at this size: no comparison with plocate\n");
    } else if (!QStandardPaths::findExecutable(QStringLiteral("plocate")).isEmpty()) {
        const auto p0 = Clock::now();
        const QString kept = home + QStringLiteral("/plocate/plocate.db");
        plocateDB = reuse && QFileInfo::exists(kept) ? kept
                                                    : buildPlocateDatabase(gen.allPaths, home + QStringLiteral("/plocate"));
        if (!plocateDB.isEmpty())
            std::printf("plocate database of the same paths built in %.1f s\n", msSince(p0) / 1000);
    } else {
        std::printf("plocate is not installed: no comparison with it\n");
    }

    std::printf("\n%-28s %-22s %5s %7s | %8s %8s | %8s %8s %7s %4s | %7s %7s %7s | %7s %7s %7s\n", "query", "text",
                "rows", "total", "sql p50", "sql p95", "acc p50", "acc p95", "acc/sql", "same", "fts", "sql/fts",
                "acc/fts", "plocate", "sql/plc", "acc/plc");
    QStringList breakdown;
    double plocateReference = -1;
    // A label given whole runs that search alone; several go with '|' between them.
    const QStringList wanted = only.split(QLatin1Char('|'));
    auto selected = [&](const Query& q) {
        const QString label = QString::fromLatin1(q.label);
        if (wanted.contains(label))
            return true;
        return wanted.size() == 1
            && std::none_of(queries.begin(), queries.end(),
                            [&](const Query& o) { return QString::fromLatin1(o.label) == only; })
            && label.contains(only);
    };
    for (const Query& q : queries) {
        if ((acceleratorOnly && q.sqlShape) || !selected(q))
            continue;
        const SearchRequest r = makeRequest(q);
        SearchOutcome last, lastFast;
        // A badge is the count alone: it stands in the total, without rows.
        auto run = [&](CatalogSearch& s) {
            if (!q.count)
                return s.search(r, 1000, q.offset);
            SearchOutcome o;
            o.total = s.countMatches(r);
            return o;
        };
        Timing t;
        if (noSQL)
            last = run(fast);
        else if (acceleratorOnly)
            last = run(search);
        else
            t = timeRuns([&] { last = run(search); });
        const Timing a = timeRuns([&] { lastFast = run(fast); });
        bool same = last.total == lastFast.total && last.usedSubstringFallback == lastFast.usedSubstringFallback
            && last.rows.size() == lastFast.rows.size();
        for (qsizetype k = 0; same && k < last.rows.size(); ++k)
            same = last.rows[k].id == lastFast.rows[k].id;
        const QString total = QString::number(last.total) + (last.usedSubstringFallback ? QStringLiteral("+") : QString());
        std::printf("%-28s %-22s %5lld %7s | %8.1f %8.1f | %8.1f %8.1f %7s %4s |", q.label,
                    q.text.left(22).toUtf8().constData(), (long long)last.rows.size(), total.toUtf8().constData(),
                    t.p50, t.p95, a.p50, a.p95,
                    acceleratorOnly ? "-" : QByteArray::number(a.p50 / std::max(t.p50, 0.001), 'f', 3).constData(),
                    same ? "yes" : "NO");
        if (!q.sqlShape && !q.filters.isActive() && !q.count && q.offset == 0 && q.context.devices.empty()) {
            // Where an accelerated page's time goes: the index's answer, and
            // reading its rows back.
            const SearchQuery parsed = QueryParser::parse(r.text, r.options, r.now, r.calendar);
            const BuiltQuery built = SearchQueryBuilder::build(parsed, r.filters, r.context, r.sort, r.ascending,
                                                               CompileEnvironment{});
            QList<int64_t> ids;
            for (const CatalogRow& row : lastFast.rows)
                ids.append(row.id);
            const Timing index = timeRuns([&] { accelerator->page(built, 1000, 0); });
            const Timing back = timeRuns([&] { accelerator->rows(ids); });
            breakdown.append(QString::asprintf("%-28s index p50 %5.1f ms, %4lld rows read back p50 %5.1f ms, "
                                               "whole search p50 %5.1f ms",
                                               q.label, index.p50, (long long)ids.size(), back.p50, a.p50));
        }
        if (q.word && !acceleratorOnly) {
            const double raw = rawFTS(store, r);
            if (raw >= 0)
                std::printf(" %7.1f %7.2f %7.2f |", raw, t.p50 / std::max(raw, 0.001), a.p50 / std::max(raw, 0.001));
            else
                std::printf(" %7s %7s %7s |", "-", "-", "-");
        } else {
            std::printf(" %7s %7s %7s |", "-", "-", "-");
        }
        if (!plocateDB.isEmpty() && !acceleratorOnly) {
            // A shape plocate has no form of is set against its time for
            // the common word (marked ~), measured once in this run.
            const bool own = !q.plocate.isEmpty();
            if (!own && plocateReference < 0)
                plocateReference = plocateP50(plocateDB, common);
            const double pl = own ? plocateP50(plocateDB, q.plocate) : plocateReference;
            std::printf(" %6.1f%s %7.2f %7.2f", pl, own ? " " : "~", t.p50 / std::max(pl, 0.001),
                        a.p50 / std::max(pl, 0.001));
        }
        std::printf("\n");
    }
    std::printf("(sql: the SQL path alone; acc: with the accelerator; same: identical ids, order, total and "
                "fallback flag; a shape the accelerator does not know runs as SQL in both columns; a badge row "
                "times the match count alone; plocate ~: its time for the common word, for shapes it has no "
                "form of)\n");
    std::printf("\n");
    for (const QString& line : breakdown)
        std::printf("%s\n", line.toUtf8().constData());

    {
        // What every accelerated page pays on top of the index: its rows
        // read back by id.
        QList<int64_t> ids;
        for (int64_t id = 1; ids.size() < 1000; id += 997)
            ids.append(id);
        QString list;
        for (int64_t id : ids)
            list += (list.isEmpty() ? QStringLiteral("[") : QStringLiteral(",")) + QString::number(id);
        list += QLatin1Char(']');
        const QString sql = QStringLiteral("SELECT ") + CatalogRow::selectColumns
            + QStringLiteral(" FROM items i WHERE i.id IN (SELECT value FROM json_each(?))");
        QList<CatalogRow> rows;
        const Timing back = timeRuns([&] {
            rows.clear();
            store.searchQ().sync([&](SQLiteConnection& c) {
                c.query(sql, {list}, [&](SQLiteConnection::Statement& r) { rows.append(CatalogRow(r)); });
            });
        });
        const Timing sliced = timeRuns([&] { rows = accelerator->rows(ids).value_or(QList<CatalogRow>()); });
        std::printf("\nreading %lld page rows back by id: p50 %.1f ms, p95 %.1f ms on the search connection; "
                    "p50 %.1f ms, p95 %.1f ms in the accelerator's slices\n",
                    (long long)rows.size(), back.p50, back.p95, sliced.p50, sliced.p95);
    }
    if (acceleratorOnly)
        return 0;
    const Timing vocabScan = timeRuns([&] { search.fuzzyExpansions({typo}); });
    std::printf("(a total marked + includes rows of the substring fallback; x fts and x plc are our p50 over "
                "theirs)\n");
    const Timing vocabIndex = timeRuns([&] { fast.fuzzyExpansions({typo}); });
    std::printf("\ntypo tolerance's alternatives alone: the vocabulary scan p50 %.1f ms, p95 %.1f ms; "
                "the accelerator's terms p50 %.1f ms, p95 %.1f ms (same: %s)\n",
                vocabScan.p50, vocabScan.p95, vocabIndex.p50, vocabIndex.p95,
                search.fuzzyExpansions({typo}) == fast.fuzzyExpansions({typo}) ? "yes" : "NO");
    const Timing count = timeRuns([&] { search.countMatches(makeRequest(query("", common))); });
    const Timing fastCount = timeRuns([&] { fast.countMatches(makeRequest(query("", common))); });
    std::printf("match count of a common word: SQL p50 %.1f ms, p95 %.1f ms; accelerator p50 %.1f ms, p95 %.1f ms\n",
                count.p50, count.p95, fastCount.p50, fastCount.p95);
    return 0;
}
