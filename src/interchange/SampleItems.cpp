/*
 * Builds the in-memory records of one sample device. The builder must carry its device and volume
 * ids beforehand, since each record copies them. fill picks a recipe by index; the recipe
 * describes each file as a FileSpec and hands it to addFile, which has Builder::folder record the
 * missing folders and then appends the file's own record. Loop counters and draws from the
 * generator supply the values, so the number and order of draws are part of the result.
 */
#include "SampleItems.h"

#include "AttributeGroups.h"
#include "JSONCoding.h"
#include "MetadataExtractor.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <array>
#include <optional>

namespace qm::SampleData {

namespace {

// The recipes index these tables with literal bounds, such as docWords[h % 12] or a draw from 0 to
// 4, so a table and the bound used with it must change together; a shortened table would be read
// past its end.
const std::array<const char*, 12> docWords = {"Invoice", "Contract", "Budget",     "Report", "Notes",   "Proposal",
                                              "Tax Return", "Resume", "Manual", "Receipt", "Meeting", "Plan"};
const std::array<const char*, 10> artists = {"Orrin Talbeck", "Pell Ardwyn", "Glasswren", "Corra Vale",
                                             "Ember Lattice", "Halvard",     "Ivo Stenmark", "Rafe Ondo",
                                             "Saelin",        "Velvet Marrow"};
// Paired with artists by index: entry 2 puts "OK Computer" under "Glasswren".
const std::array<const char*, 10> albums = {"Kind of Blue", "Blue",       "OK Computer", "Pastel Blues",
                                            "Discovery",    "Black Sands", "Ambient 1",  "Zombie",
                                            "Homogenic",    "Con Todo El Mundo"};
const std::array<const char*, 8> places = {"Lisbon", "Kyoto", "Yosemite", "Iceland",
                                           "Berlin", "Marrakech", "Lake Como", "Chicago"};
// Make and model; only the model goes into records.
const std::array<std::pair<const char*, const char*>, 5> cameras = {{{"Canon", "Canon EOS R5"},
                                                                      {"Sony", "Sony ILCE-7M4"},
                                                                      {"Apple", "iPhone 13 Pro"},
                                                                      {"Nikon", "NIKON Z 6II"},
                                                                      {"Fujifilm", "X-T4"}}};
// Paired with cameras by index, so a draw of 2 gives the iPhone model together with its own back
// camera.
const std::array<const char*, 5> lenses = {"RF24-70mm F2.8 L IS USM", "FE 35mm F1.8",
                                           "iPhone 13 Pro back camera 5.7mm f/1.5", "NIKKOR Z 24-70mm f/4 S",
                                           "XF 18-55mm F2.8-4"};
const std::array<const char*, 4> documentExts = {"pdf", "docx", "xlsx", "jpg"};
const std::array<const char*, 6> backupExts = {"pdf", "docx", "txt", "jpg", "numbers", "swift"};
const std::array<const char*, 5> backupFolders = {"Users/sample/Documents", "Users/sample/Desktop",
                                                  "Users/sample/Pictures", "Applications",
                                                  "Users/sample/Library/Application Support"};
const std::array<const char*, 4> genres = {"Jazz", "Folk", "Rock", "Electronic"};
const std::array<const char*, 5> isoValues = {"100", "200", "400", "800", "1600"};
const std::array<const char*, 4> apertures = {"1.8", "2.8", "4.0", "5.6"};

QString s(const char* text)
{
    return QString::fromUtf8(text);
}

QString n(int64_t value)
{
    return QString::number(value);
}

// Pads to two digits, 7 becoming "07"; a longer number is kept whole.
QString two(int64_t value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// A date that does not exist, such as 30 February, becomes the current moment. The recipes stay at
// day 28 or below, which every month has, so their file dates do not depend on the clock.
QDateTime itemDate(int year, int month, int day)
{
    const QDate date(year, month, day);
    if (!date.isValid())
        return QDateTime::currentDateTime();
    return QDateTime(date, QTime(12, 0, 0));
}

// An empty result stands for the volume's root: "Wedding Highlights.mov" and "./a" both give it,
// while "Music/Halvard/x.mp3" gives "Music/Halvard".
QString parentOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString parent = slash < 0 ? QString() : path.left(slash);
    return parent == QLatin1String(".") ? QString() : parent;
}

// Without a slash lastIndexOf gives -1, so the cut starts at 0 and the whole path is the name.
QString lastComponent(const QString& path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

// What a recipe states about one file; addFile derives name, extension, kind and parent from the
// path.
struct FileSpec {
    QString path;
    int64_t size = 0;
    QDateTime date;
    std::optional<QString> hash;
    AttributeGroups attributes;
    QStringList tags;
    // Stays zero, with both dates unset, except in the backup recipe.
    int64_t snapCount = 0;
    std::optional<QDateTime> snapFirst;
    std::optional<QDateTime> snapLast;
};

void addFile(Builder& b, FileSpec f)
{
    const QString parent = parentOf(f.path);
    // Comes before the file's own record, so that in creation order a folder precedes what it
    // holds.
    b.folder(parent);
    ItemRecord r;
    r.deviceID = b.deviceID;
    r.volumeID = b.volumeID;
    r.parent = parent;
    r.path = f.path;
    r.name = lastComponent(f.path);
    // The last dot decides, and the extension is lower-cased before it is classified:
    // "VIDEO_TS.IFO" gives "ifo".
    const qsizetype dot = r.name.lastIndexOf(u'.');
    r.ext = dot < 0 ? QString() : r.name.mid(dot + 1).toLower();
    r.size = f.size;
    r.created = f.date;
    r.modified = f.date;
    r.kind = ItemKinds::classify(r.ext, false, false);
    r.hash = f.hash;
    // A file without attributes, such as the disc's .IFO, gets no JSON at all rather than an
    // encoded empty set.
    r.attrsJSON = f.attributes.isEmpty() ? std::nullopt : AttributeGroupsJSON::encode(f.attributes);
    r.metaText = JSONCoding::searchText(f.attributes);
    r.tags = f.tags;
    r.snapCount = f.snapCount;
    r.snapFirst = f.snapFirst;
    r.snapLast = f.snapLast;
    b.records.append(std::move(r));
}

void photoArchive(Builder& b, SplitMix64& rng)
{
    for (int i = 0; i < 7000; ++i) {
        // Camera, size and day are drawn in this order for each photo; adding, dropping or
        // swapping a draw changes the values of the photos after it.
        const int c = int(rng.draw(0, 4));
        const int64_t size = rng.draw(2000000, 28000000);
        const int day = int(rng.draw(1, 28));
        // Counts 600 photos to a month: 0 to 599 give 1 and the last, 6999, gives 12. A loop
        // running past 7200 photos would reach month 13, which itemDate cannot represent.
        const int month = i / 600 + 1;
        const QString ext = c == 0 ? s("cr3") : c == 2 ? s("heic") : s("jpg");
        FileSpec f;
        f.date = itemDate(2019, month, day);
        // The place changes every 150 photos, so a full month spans four folders. Photo 750 falls
        // in month 750 / 600 + 1 = 2 with place 750 / 150 = 5, giving "2019/2019-02
        // Marrakech/IMG_0750".
        f.path = s("2019/2019-") + two(month) + u' ' + s(places[(i / 150) % 8]) + s("/IMG_")
                 + QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0')) + u'.' + ext;
        f.size = size;
        if (i % 7 == 0)
            f.hash = s("p256:photo") + n(i);
        f.attributes[s("Image")] = {{s("Camera"), s(cameras[c].second)},
                                    {s("Lens"), s(lenses[c])},
                                    {s("Dimensions"), s("6000 x 4000")},
                                    {s("ISO"), s(isoValues[i % 5])},
                                    {s("Date Taken"), MetadataExtractor::displayDate(f.date)},
                                    {s("Aperture"), s("f/") + s(apertures[i % 4])}};
        if (i % 250 == 0)
            f.tags = {s("favorite")};
        addFile(b, std::move(f));
    }
}

void musicLibrary(Builder& b, SplitMix64& rng)
{
    for (int i = 0; i < 5000; ++i) {
        // One index picks artist, album, genre and format, so an artist keeps a single album and a
        // single format; 0, 3, 6 and 9 are flac.
        const int k = i % 10;
        const QString artist = s(artists[k]);
        const QString album = s(albums[k]);
        const int track = i % 14 + 1;
        const QString ext = k % 3 == 0 ? s("flac") : s("mp3");
        FileSpec f;
        f.size = rng.draw(3000000, 40000000);
        f.date = itemDate(2015 + i % 8, i % 12 + 1, i % 27 + 1);
        f.path = s("Music/") + artist + u'/' + album + u'/' + two(track) + u' ' + album + u' ' + n(i / 140) + u'.' + ext;
        if (i % 5 == 0)
            f.hash = s("p256:music") + n(i);
        // The duration is made from the counter: i = 20 is track 7, so 7 % 5 + 2 = 4 minutes and
        // 140 % 60 = 20 seconds, "4:20".
        f.attributes[s("Audio")] = {{s("Artist"), artist},
                                    {s("Album"), album},
                                    {s("Title"), s("Track ") + n(track) + s(" - ") + album},
                                    {s("Duration"), n(track % 5 + 2) + u':' + two((7 * i) % 60)},
                                    {s("Bitrate"), ext == QLatin1String("flac") ? s("960 kbps") : s("320 kbps")},
                                    {s("Genre"), s(genres[k % 4])}};
        addFile(b, std::move(f));
    }
}

void backupVolume(Builder& b, SplitMix64& rng)
{
    const QDateTime first = itemDate(2023, 1, 1);
    // Read once before the loop, so all rows of a run share the same last snapshot time.
    const QDateTime last = QDateTime::currentDateTime();
    for (int w = 0; w < 6000; ++w) {
        FileSpec f;
        f.snapCount = rng.draw(1, 200);
        f.size = rng.draw(2000, 9000000);
        f.path = s("Backups.backupdb/Sample MacBook Pro/Macintosh HD - Data/") + s(backupFolders[w % 5])
                 + s("/Folder ") + n(w / 400) + u'/' + s(docWords[w % 12]) + u' ' + n(w) + u'.' + s(backupExts[w % 6]);
        f.date = itemDate(2022 + w % 3, w % 12 + 1, w % 27 + 1);
        // Numbers repeat every 1500 rows: rows 4, 1504, 3004 and 4504 all carry doc4. The media
        // share and the work documents build the same text, so doc4 occurs there too, whereas doc6
        // comes from the work documents alone. Changing the prefix or the modulus in one recipe
        // breaks these matches.
        if (w % 4 == 0)
            f.hash = s("p256:doc") + n(w % 1500);
        f.attributes[s("File")] = {{s("Owner"), s("sample")}};
        f.snapFirst = first;
        f.snapLast = last;
        addFile(b, std::move(f));
    }
}

void videoDisc(Builder& b, SplitMix64& rng)
{
    const QDateTime shot = itemDate(2012, 6, 17);
    for (int c = 0; c < 120; ++c) {
        FileSpec f;
        f.size = rng.draw(100000000, 1073741824);
        f.path = s("VIDEO_TS/VTS_01_") + n(c) + s(".VOB");
        f.date = shot;
        f.attributes[s("Video")] = {
            {s("Video Codec"), s("mp2v")}, {s("Resolution"), s("720 x 480")}, {s("Duration"), s("0:45:12")}};
        addFile(b, std::move(f));
    }
    FileSpec ifo;
    ifo.path = s("VIDEO_TS/VIDEO_TS.IFO");
    ifo.size = 14000;
    ifo.date = shot;
    addFile(b, std::move(ifo));
    FileSpec highlights;
    // No slash in the path, so the file lies at the volume's root and adds no folder record.
    highlights.path = s("Wedding Highlights.mov");
    highlights.size = 1900000000;
    highlights.date = itemDate(2012, 6, 20);
    highlights.attributes[s("Video")] = {
        {s("Video Codec"), s("avc1")}, {s("Resolution"), s("1920 x 1080")}, {s("Duration"), s("0:12:30")}};
    highlights.tags = {s("wedding")};
    addFile(b, std::move(highlights));
}

void mediaShare(Builder& b, SplitMix64& rng)
{
    for (int bi = 0; bi < 4500; ++bi) {
        FileSpec f;
        QString folder;
        QString name;
        // Two rows of three are documents and the third is a movie: row 3 becomes "Movies/Library
        // 3/Movie 1 (1983).mkv". Either branch takes exactly one draw.
        if (bi % 3 != 0) {
            name = s(docWords[bi % 12]) + u' ' + n(bi % 1500) + u'.' + s(documentExts[bi % 4]);
            f.size = rng.draw(20000, 6000000);
            folder = s("Documents/Archive ") + n(bi % 12);
            if (bi % 2 == 0)
                f.hash = s("p256:doc") + n(bi % 1500);
        } else {
            name = s("Movie ") + n(bi / 3) + s(" (") + n(1980 + bi % 45) + s(").mkv");
            f.size = rng.draw(700000000, 9000000000LL);
            // Minutes kept below 60, so the text reads as hours, minutes and seconds.
            f.attributes[s("Video")] = {{s("Video Codec"), s("hvc1")},
                                        {s("Resolution"), s("3840 x 2160")},
                                        {s("Duration"), s("1:") + two((30 + bi % 60) % 60) + s(":00")}};
            folder = s("Movies/Library ") + n(bi % 6);
        }
        f.path = folder + u'/' + name;
        f.date = itemDate(2010 + bi % 14, bi % 12 + 1, bi % 27 + 1);
        addFile(b, std::move(f));
    }
}

void workDocuments(Builder& b, SplitMix64& rng)
{
    for (int h = 0; h < 1500; ++h) {
        const QString word = s(docWords[h % 12]);
        const QString ext = s(documentExts[h % 4]);
        FileSpec f;
        f.path = s("Work/Project ") + n(h % 25) + u'/' + word + u' ' + n(h) + u'.' + ext;
        f.size = rng.draw(20000, 6000000);
        f.date = itemDate(2018 + h % 6, h % 12 + 1, h % 27 + 1);
        // The extension cycles with h, so every fourth document is a pdf; h = 44 gives 44 % 40 + 1
        // = 5 pages.
        if (ext == QLatin1String("pdf"))
            f.attributes[s("PDF")] = {
                {s("Author"), s("Sample User")}, {s("Pages"), n(h % 40 + 1)}, {s("Title"), word + u' ' + n(h)}};
        // h stays below 1500, so a fingerprint occurs once at most on this device, and its copies
        // are on the others.
        if (h % 2 == 0)
            f.hash = s("p256:doc") + n(h);
        addFile(b, std::move(f));
    }
}

} // namespace

// The set alone tells whether a path already has a record, so asking again for a folder adds
// nothing. The recursion shortens the path at each step and ends at the root or at the first known
// ancestor.
void Builder::folder(const QString& path)
{
    if (path.isEmpty() || folders.contains(path))
        return;
    folders.insert(path);
    const QString parent = parentOf(path);
    // Must stay ahead of the append below: for "2019/2019-01 Lisbon" the record of "2019" comes
    // first.
    folder(parent);
    ItemRecord r;
    r.deviceID = deviceID;
    r.volumeID = volumeID;
    r.parent = parent;
    r.path = path;
    r.name = lastComponent(path);
    r.isDir = true;
    r.kind = ItemKind::folder;
    r.uti = QStringLiteral("public.folder");
    records.append(std::move(r));
}

// Appends to what the builder already holds and advances rng, so repeating a device's records
// takes an empty builder and a generator seeded the same way.
void fill(Builder& builder, int index, SplitMix64& rng)
{
    switch (index) {
    case 0: return photoArchive(builder, rng);
    case 1: return musicLibrary(builder, rng);
    case 2: return backupVolume(builder, rng);
    case 3: return videoDisc(builder, rng);
    case 4: return mediaShare(builder, rng);
    default: return workDocuments(builder, rng);
    }
}

} // namespace qm::SampleData
