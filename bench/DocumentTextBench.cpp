// Costs of the document-text and archive-listing hot paths: whitespace
// collapse and markup stripping at the plain-text budget, the three listing
// parsers on 20,000 members, a ZIP member read, RTF parsing and place lookups.
#include "../tests/capture/TestZip.h"
#include "ArchiveLister.h"
#include "ContentExtractor.h"
#include "MiniZip.h"
#include "PlaceNamer.h"
#include "RtfParser.h"

#include <benchmark/benchmark.h>

#include <QDir>

namespace {

// Appends whole pieces until the length is reached, then cuts to exactly that many UTF-16 units.
// The piece mixes tabs, double spaces, CR LF, no-break spaces and accented letters, so the
// collapse meets several kinds of whitespace and not just plain blanks.
QString mixedText(int units)
{
    QString text;
    while (text.size() < units)
        text += QStringLiteral("Lorem ipsum\t dolor  sit\r\namet, caf\u00E9 \u00A0 na\u00EFve\n\n");
    return text.left(units);
}

void BM_CollapseWhitespace100K(benchmark::State& state)
{
    const QString text = mixedText(100'000);
    for (auto _ : state)
        benchmark::DoNotOptimize(qm::ContentExtractor::collapseWhitespace(text));
    // A QString holds two bytes per unit, so 100,000 units count as 200,000 bytes an iteration.
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size() * 2);
}
BENCHMARK(BM_CollapseWhitespace100K);

void BM_StripMarkup400K(benchmark::State& state)
{
    QString html;
    // The last fragment may carry the text a little past 400,000 units; the byte rate uses the
    // real length. Each fragment holds an attribute, an entity, a comment and a script element
    // besides plain tags.
    while (html.size() < 400'000)
        html += QStringLiteral("<p class=\"x\">Some <b>bold</b> &amp; <i>text</i><!-- note --></p>\n<script>var a=1;</script>");
    for (auto _ : state)
        benchmark::DoNotOptimize(qm::ContentExtractor::stripMarkup(html));
    state.SetBytesProcessed(int64_t(state.iterations()) * html.size() * 2);
}
BENCHMARK(BM_StripMarkup400K);

void BM_ParseListings20K(benchmark::State& state)
{
    QString unzip, tar, sevenZip;
    // All three listings are built whichever one is parsed. This happens before the state loop and
    // so is not timed.
    for (int i = 0; i < 20'000; ++i) {
        unzip += QStringLiteral("     1234  2023-07-15 10:20   folder/sub/file%1.txt\n").arg(i);
        tar += QStringLiteral("-rw-r--r--  0 user   group     1234 Jul 15  2023 ./folder/sub/file%1.txt\n").arg(i);
        sevenZip += QStringLiteral("Path = folder/sub/file%1.txt\nSize = 1234\nModified = 2023-07-15 10:20:30.1234567\n"
                                   "Attributes = A -rw-r--r--\n\n")
                        .arg(i);
    }
    // The argument picks the parser: 0 for unzip, 1 for tar, 2 for 7z. Each is reported as a
    // benchmark of its own.
    const int which = int(state.range(0));
    for (auto _ : state) {
        if (which == 0)
            benchmark::DoNotOptimize(qm::ArchiveLister::parseUnzipList(unzip));
        else if (which == 1)
            benchmark::DoNotOptimize(qm::ArchiveLister::parseTarList(tar));
        else
            benchmark::DoNotOptimize(qm::ArchiveLister::parse7zList(sevenZip));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 20'000);
}
BENCHMARK(BM_ParseListings20K)->Arg(0)->Arg(1)->Arg(2);

void BM_ZipMemberRead(benchmark::State& state)
{
    const QString path = QDir::tempPath() + QStringLiteral("/qm-bench-document.zip");
    QByteArray xml;
    while (xml.size() < 2'000'000)
        xml += "<w:p><w:r><w:t>The quick brown fox jumps over the lazy dog.</w:t></w:r></w:p>";
    // The archive is written and opened once, ahead of the loop, so an iteration covers only the
    // member read.
    qm::test::TestZip().add("word/document.xml", xml).write(path);
    const auto zip = qm::MiniZip::open(path);
    for (auto _ : state)
        benchmark::DoNotOptimize(zip->read(QStringLiteral("word/document.xml"), 8'000'000));
    // Counts the uncompressed XML, not the size of the archive on disk.
    state.SetBytesProcessed(int64_t(state.iterations()) * xml.size());
    QFile::remove(path);
}
BENCHMARK(BM_ZipMemberRead);

void BM_RtfParse1M(benchmark::State& state)
{
    // Opens the outer group, which stays open while the body grows and is closed by the single
    // brace appended after the loop. The body repeats a hex escape, a nested bold group and a
    // Unicode escape with its fallback character.
    QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Times;}}";
    while (rtf.size() < 1'000'000)
        rtf += "\\f0\\fs24 Caf\\'e9 {\\b bold} text \\u8364? more\\par ";
    rtf += "}";
    for (auto _ : state)
        benchmark::DoNotOptimize(qm::RtfParser::plainText(rtf));
    state.SetBytesProcessed(int64_t(state.iterations()) * rtf.size());
}
BENCHMARK(BM_RtfParse1M);

void BM_PlaceLookup(benchmark::State& state)
{
    const auto path = qm::PlaceNamer::bundledDataPath();
    // Without the place table the benchmark is marked as skipped and returns before its loop; the
    // others still run.
    if (!path) {
        state.SkipWithError("no Places.tsv was built");
        return;
    }
    qm::PlaceNamer namer(*path);
    (void)namer.name(0, 0, 120); // loads the table
    // Moves the point on every call so that successive lookups differ. Latitude climbs from 35 in
    // steps of 0.37 and restarts once past 60, after 69 values. Longitude first runs from 135 past
    // 150, then cycles from -10 through 125 values. As 69 and 125 share no factor, a pair recurs
    // only after 8,625 lookups.
    double lat = 35.0, lon = 135.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(namer.name(lat, lon, 120));
        lat = lat > 60 ? 35.0 : lat + 0.37;
        lon = lon > 150 ? -10.0 : lon + 1.3;
    }
}
BENCHMARK(BM_PlaceLookup);

} // namespace
