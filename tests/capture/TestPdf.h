/*
 * Builds a whole PDF in memory and returns its bytes. makeTextPdf appends numbered objects in a
 * fixed order and notes where each begins, then writes the cross-reference table and trailer from
 * those offsets. With a password it first derives the file key and both password entries using the
 * helpers in pdfdetail, then encrypts each page's content under a key of its own. Object numbers
 * are worked out ahead in several places, so adding or moving an object means adjusting them all.
 */
#pragma once
// Writes small PDF files by hand for the document-text tests: Helvetica text
// lines on any number of pages, optionally encrypted with the standard 40-bit
// security handler. The standard font needs no embedding; poppler
// substitutes an installed face.
#include <QByteArray>
#include <QCryptographicHash>
#include <QList>
#include <QStringList>

#include <optional>

namespace qm::test {

namespace pdfdetail {

// RC4 stream cipher: the key shuffles the 256-byte state, whose output is XORed onto a copy of the
// data. The length stays the same, and a second run with the same key restores the input. The key
// must not be empty, as its size is used as a divisor.
inline QByteArray rc4(const QByteArray& key, const QByteArray& data)
{
    unsigned char state[256];
    for (int i = 0; i < 256; ++i)
        state[i] = static_cast<unsigned char>(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + state[i] + static_cast<unsigned char>(key[i % key.size()])) & 0xFF;
        std::swap(state[i], state[j]);
    }
    QByteArray out = data;
    for (int n = 0, i = 0, j = 0; n < out.size(); ++n) {
        i = (i + 1) & 0xFF;
        j = (j + state[i]) & 0xFF;
        std::swap(state[i], state[j]);
        out[n] = char(static_cast<unsigned char>(out[n]) ^ state[(state[i] + state[j]) & 0xFF]);
    }
    return out;
}

inline QByteArray md5(const QByteArray& data) { return QCryptographicHash::hash(data, QCryptographicHash::Md5); }

inline QByteArray padded(const QByteArray& password)
{
    static const QByteArray pad = QByteArray::fromHex("28BF4E5E4E758A4164004E56FFFA01082E2E00B6D0683E802F0CA9FE6453697A");
    // Always 32 bytes: "owner" is followed by the first 27 bytes of the pad, an empty password
    // gives the pad itself, and a longer one is cut.
    return (password + pad).left(32);
}

} // namespace pdfdetail

// With `userPassword` the file is encrypted; an empty password opens it
// without asking, any other locks it.
inline QByteArray makeTextPdf(const QList<QStringList>& pages, int fontSize = 24,
                              std::optional<QByteArray> userPassword = std::nullopt)
{
    using namespace pdfdetail;
    // A constant id makes equal arguments give equal files. It also goes into the key, so the
    // trailer must carry the same value.
    const QByteArray fileId = md5("quillmarsh text pdf");
    const int32_t permissions = -4;
    QByteArray key, ownerEntry, userEntry;
    if (userPassword) {
        // Five bytes of the hash make the 40-bit key.
        ownerEntry = rc4(md5(padded("owner")).left(5), padded(*userPassword));
        QByteArray input = padded(*userPassword) + ownerEntry;
        // Adds the permissions low byte first: -4 is 0xFFFFFFFC, so FC FF FF FF. The same number
        // must appear as /P, or a reader would derive another key.
        for (int i = 0; i < 4; ++i)
            input.append(char((uint32_t(permissions) >> (8 * i)) & 0xFF));
        key = md5(input + fileId).left(5);
        userEntry = rc4(key, padded(""));
    }
    auto encrypt = [&](int object, const QByteArray& bytes) {
        if (!userPassword)
            return bytes;
        // Five key bytes, three of object number and two of generation, low bytes first; the
        // generation is always 0. That makes ten, the length to which the hash is cut below.
        const QByteArray objectKey = key + char(object & 0xFF) + char((object >> 8) & 0xFF) + char(0) + char(0) + char(0);
        return rc4(md5(objectKey).left(10), bytes);
    };
    QByteArray out = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    auto object = [&](const QByteArray& body) {
        // The offset is noted before anything is appended, and the new list size is the object's
        // number, so the order of calls alone decides the numbering.
        offsets.append(out.size());
        out += QByteArray::number(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    const int pageCount = int(pages.size());
    // Objects: 1 catalog, 2 page tree, 3 font, then a page and its content per page.
    QByteArray kids;
    // Pages take the even numbers from 4 on and their contents the odd number after each: the
    // second page is 6 and its content 7.
    for (int i = 0; i < pageCount; ++i)
        kids += QByteArray::number(4 + 2 * i) + " 0 R ";
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pageCount) + " >>");
    object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    for (int i = 0; i < pageCount; ++i) {
        QByteArray content = "BT /F1 " + QByteArray::number(fontSize) + " Tf " + QByteArray::number(fontSize + 6)
            + " TL 40 740 Td\n";
        for (const QString& line : pages[i]) {
            QByteArray escaped = line.toLatin1();
            // Backslashes go first; otherwise those added in front of the parentheses would be
            // doubled too.
            escaped.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)");
            content += "(" + escaped + ") Tj T*\n";
        }
        content += "ET";
        object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
               "/Contents "
               + QByteArray::number(5 + 2 * i) + " 0 R >>");
        // The plain length is right for encrypted content too, since RC4 keeps it. The number
        // given to encrypt must be the one this object is about to receive.
        object("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + encrypt(5 + 2 * i, content)
               + "\nendstream");
    }
    // Added last, so that its number equals the count of objects, which the trailer relies on. Its
    // strings stay unencrypted, as a reader needs them to find the key.
    if (userPassword)
        object("<< /Filter /Standard /V 1 /R 2 /O <" + ownerEntry.toHex() + "> /U <" + userEntry.toHex() + "> /P "
               + QByteArray::number(permissions) + " >>");
    const qsizetype xref = out.size();
    // The extra entry is the free object 0 that heads the table. Each entry must be exactly 20
    // bytes: ten digits of offset and ten more up to the line break.
    out += "xref\n0 " + QByteArray::number(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(offsets.size() + 1) + " /Root 1 0 R";
    if (userPassword)
        out += " /Encrypt " + QByteArray::number(offsets.size()) + " 0 R";
    out += " /ID [<" + fileId.toHex() + "> <" + fileId.toHex() + ">] >>\nstartxref\n" + QByteArray::number(xref)
        + "\n%%EOF\n";
    return out;
}

} // namespace qm::test
