#pragma once
// Writes small PDF files by hand for the document-text and text-recognition
// tests: one Helvetica text line or more per page, any number of pages. The
// standard font needs no embedding; poppler substitutes an installed face.
#include <QByteArray>
#include <QList>
#include <QStringList>

namespace qm::test {

inline QByteArray makePdf(const QList<QStringList>& pages, int fontSize = 24)
{
    QByteArray out = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    auto object = [&](const QByteArray& body) {
        offsets.append(out.size());
        out += QByteArray::number(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    const int pageCount = int(pages.size());
    // Objects: 1 catalog, 2 page tree, 3 font, then a page and its content per page.
    QByteArray kids;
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
            escaped.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)");
            content += "(" + escaped + ") Tj T*\n";
        }
        content += "ET";
        object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
               "/Contents "
               + QByteArray::number(5 + 2 * i) + " 0 R >>");
        object("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream");
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

} // namespace qm::test
