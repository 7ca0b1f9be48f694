/*
 * Writes ReportPages as a PDF through QPdfWriter. The writer's page layout is built from the
 * report's page size in points, with no margins. Each page is painted under a scale from points to
 * the writer's resolution, so paintPage keeps working in points. Title, subject and creator also
 * go into an XMP packet built by Xmp. SaveReportPdf renders the whole document into memory first
 * and passes the bytes to SafeFileWriter only when rendering succeeded.
 */
#include "reports/ReportPdf.h"

#include "base/Error.h"
#include "base/SafeFile.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>

namespace tessarel::report {

namespace {

QString XmlEscaped(const QString& text) {
    // Escapes markup characters such as & and < so that a title containing them cannot break the
    // XMP's XML.
    return text.toHtmlEscaped();
}

// Qt has no setter for the subject; it goes into the document's XMP metadata.
QByteArray Xmp(const PdfOptions& options) {
    const QString xmp =
        QStringLiteral(
            "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
            "<x:xmpmeta xmlns:x='adobe:ns:meta/'>\n"
            "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>\n"
            "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/' "
            "xmlns:xmp='http://ns.adobe.com/xap/1.0/'>\n"
            "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>%1</rdf:li></rdf:Alt></dc:title>\n"
            "<dc:description><rdf:Alt><rdf:li xml:lang='x-default'>%2</rdf:li></rdf:Alt>"
            "</dc:description>\n"
            "<xmp:CreatorTool>%3</xmp:CreatorTool>\n"
            "</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end='w'?>")
            .arg(XmlEscaped(options.title), XmlEscaped(options.subject),
                 XmlEscaped(options.creator));
    return xmp.toUtf8();
}

} // namespace

bool WriteReportPdf(const ReportPages& pages, QIODevice& out, const PdfOptions& options) {
    QPdfWriter writer(&out);
    writer.setResolution(options.resolution);
    writer.setTitle(options.title);
    writer.setCreator(options.creator);
    writer.setDocumentXmpMetadata(Xmp(options));
    const QSizeF size = pages.pageSize();
    // QPageSize is always given the portrait form, and the orientation is set separately, so an
    // 842x595 page becomes a 595x842 size in landscape. FuzzyMatch lets a size close to a standard
    // one be matched to it.
    const bool landscape = size.width() > size.height();
    const QPageSize pageSize(landscape ? size.transposed() : size, QPageSize::Point, QString(),
                             QPageSize::FuzzyMatch);
    writer.setPageLayout(QPageLayout(
        pageSize, landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF()));
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    // The painter works in device units at the writer's resolution; at 1200 dpi one point is
    // 1200/72 ≈ 16.67 units.
    const double scale = options.resolution / 72.0;
    for (int i = 0; i < pages.pageCount(); ++i) {
        // A new page is started only between pages, so the document has neither an empty first
        // page nor an empty last one.
        if (i > 0)
            writer.newPage();
        painter.save();
        painter.scale(scale, scale);
        pages.paintPage(i, painter);
        painter.restore();
    }
    // The result of end() is returned so that the caller learns whether the writer could finish
    // the document on the device.
    return painter.end();
}

void SaveReportPdf(const ReportPages& pages, const QString& path, const PdfOptions& options) {
    SafeFileWriter file(path);
    // Rendering into a buffer means a failed rendering throws before anything is written to
    // `file`.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (!WriteReportPdf(pages, buffer, options))
        throw TessarelError(QString("Die PDF-Datei %1 konnte nicht erstellt werden.").arg(path));
    file.write(buffer.data());
    file.commit();
}

} // namespace tessarel::report
