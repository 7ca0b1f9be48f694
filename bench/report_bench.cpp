// The receipt list (Lagereingang.fr3) through the report engine next to a hand-written
// QPainter loop that draws the same cells on the same kind of pages, both to PDF in the
// same run; the first preview page of that list as an image; and the layout of a very long
// list, with short and with long texts, for time and memory. Runs offscreen.
//
//   report_bench [--rows N] [--big N] [--runs K] [--out DIR]

#include "base/Amount.h"
#include "base/AppPaths.h"
#include "reports/ReportLayout.h"
#include "reports/ReportPdf.h"
#include "reports/TemplateFiles.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>

using namespace tessarel;
using namespace tessarel::report;

namespace {

// The key's length is where the number starts, so the same reader serves VmRSS (current) and VmHWM
// (peak). Returns 0 when the key is absent.
long RssKiB(const char* key = "VmRSS:") {
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t n = std::char_traits<char>::length(key);
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(n));
    return 0;
}

// CPU time of this thread: the machine is shared, and others' work must not count.
double CpuMs() {
    // Absolute thread CPU time in ms; callers subtract two readings.
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Receipt rows made up on request, so that a million rows cost no memory of their own.
class ReceiptRows : public RowSource {
public:
    // Nothing is stored per row; every value is computed from the row number on each call.
    ReceiptRows(qsizetype rows, int articleLength) : rows_(rows), article_(articleLength) {}
    qsizetype rowCount() const override { return rows_; }
    // Each field is derived from the row number by remainders, and any other field name gives an
    // empty QVariant. In EINGANG, the month is 1 + row % 12, the day is 1 + row % 28 (so every day
    // exists in every month), the hour is row % 24 and the minute is row % 60, each padded to two
    // digits.
    QVariant value(qsizetype row, const QString& field) const override {
        const QString f = field;
        if (f == "EINGANG")
            return QString("2024-%1-%2 %3:%4:00")
                .arg(1 + row % 12, 2, 10, QChar('0'))
                .arg(1 + row % 28, 2, 10, QChar('0'))
                .arg(row % 24, 2, 10, QChar('0'))
                .arg(row % 60, 2, 10, QChar('0'));
        if (f == "PRODUKTCODE")
            return QString("DE0338000196207%1").arg(row, 6, 10, QChar('0'));
        if (f == "KATEGORIE")
            return QString("1.1D");
        if (f == "HERSTELLERCODE")
            return QString("GEL-%1").arg(100 + row % 50);
        // The text is repeated 1 + article_ / 26 times and cut to at most article_ characters.
        // With 24 that is one copy; with 400 it is 16 copies.
        if (f == "ARTIKEL")
            return QString("Sprengstoff gelatinös %1 ")
                .arg(row % 50)
                .repeated(1 + article_ / 26)
                .left(article_);
        if (f == "LAGER_MENGE")
            return 25.0 + double(row % 7);
        if (f == "EINHEIT")
            return QString("Stk");
        // Cycles through 2.5, 2.625 and 2.75.
        if (f == "LAGER_NEM")
            return 2.5 + double(row % 3) / 8;
        if (f == "LIEFERANT")
            return QString("Sprengmittelwerk Süd %1").arg(row % 20);
        if (f == "LAGERVERWALTER")
            return QString("Lagerverwalter %1").arg(row % 20);
        return {};
    }

private:
    qsizetype rows_;
    int article_;
};

class Variables : public VariableSource {
public:
    // Names are compared in upper case, so any spelling of a known name matches. An unknown name
    // returns false and leaves value untouched.
    bool variable(const QString& name, QVariant& value) const override {
        const QString n = name.toUpper();
        if (n == "NUMBER")
            value = "LL20240305-140709";
        else if (n == "LAGERZUSATZINFO")
            value = "Alle";
        else if (n == "EINHEITNEM")
            value = "kg";
        else if (n == "BETREIBERADRESSBLOCK")
            value = "Sprengstoff-Lager Müller GmbH\rIndustriestraße 7\r94032 Passau\rDeutschland";
        else if (n == "PROGINFO")
            value = "Tessarel V4.26\rLagerbuch";
        else
            return false;
        return true;
    }
};

// The painter draws in points, scaled by dpi / 72, so the point size is divided by that factor in
// advance. At 1200 dpi, 8 becomes 0.48, and the scale brings it back to 8 points on the page.
QFont Font(double size, bool bold, int dpi) {
    QFont f("Liberation Sans");
    f.setPointSizeF(size * 72.0 / dpi);
    f.setBold(bold);
    f.setStyleStrategy(QFont::PreferNoShaping);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// The list as one would write it by hand: landscape A4, the template's columns, one line per
// row, the same header and footer texts; no template, no layout pass. Returns pages.
int HandLoop(const RowSource& rows, QIODevice& out) {
    // A 1200 dpi writer on landscape A4 with no margins. Each page is drawn under a scale of 1200
    // / 72, so all coordinates below are in points, and mm converts millimetres to points.
    QPdfWriter writer(&out);
    writer.setResolution(1200);
    writer.setPageLayout(
        QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF()));
    QPainter p(&writer);
    const double mm = 72 / 25.4;
    const int dpi = writer.logicalDpiY();
    const QFont cell = Font(8, false, dpi), head = Font(7.5, true, dpi),
                title = Font(17, true, dpi), small = Font(6.5, false, dpi);
    const double widths[] = {25, 46, 14, 24, 48, 21, 21, 40, 34};
    const char* titles[] = {"Eingang", "Produktcode", "Kat.",      "Herstellercode", "Artikel",
                            "Menge",   "NEM",         "Lieferant", "Lagerverwalter"};
    const double left = 15 * mm, top = 10 * mm, bodyTop = top + 37 * mm + 10 * mm;
    const double bodyBottom = (210 - 10 - 25) * mm, rowHeight = 5.6 * mm;
    const qsizetype n = rows.rowCount();
    // bodyTop is 10 + 37 + 10 = 57 mm and bodyBottom is 175 mm, so there are 118 mm for rows of
    // 5.6 mm, giving int(21.07) = 21 rows per page.
    const int perPage = int((bodyBottom - bodyTop) / rowHeight);
    // Rounds up: 10000 rows at 21 per page give 477 pages. Zero rows give zero pages, so nothing
    // is drawn and no sum is printed. The count is needed before drawing for the page footer.
    const int pages = int((n + perPage - 1) / perPage);
    Amount sum = 0;
    qsizetype row = 0;
    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            writer.newPage();
        // The scale is set inside save/restore for each page; without the restore it would
        // multiply from page to page.
        p.save();
        p.scale(1200 / 72.0, 1200 / 72.0);
        p.setFont(title);
        p.drawText(QRectF(left + 48 * mm, top, 160 * mm, 8.5 * mm), Qt::AlignLeft, "Lagereingänge");
        p.setFont(small);
        p.drawText(QRectF(left + 48 * mm, top + 15 * mm, 160 * mm, 18 * mm), Qt::AlignLeft,
                   "Sprengstoff-Lager Müller GmbH\nIndustriestraße 7\n94032 Passau\nDeutschland");
        p.drawText(QRectF(left + 230 * mm, top + 5 * mm, 41 * mm, 5 * mm), Qt::AlignLeft,
                   "LL20240305-140709");
        p.drawLine(QPointF(left, top + 35 * mm), QPointF(left + 273 * mm, top + 35 * mm));
        p.fillRect(QRectF(left, top + 40.5 * mm, 273 * mm, 6.5 * mm), QColor("#E4E4E4"));
        p.setFont(head);
        double x = left;
        // The widths add up to 273 mm, the length of the header and row rules. Columns 5 and 6,
        // the two amounts, are right-aligned.
        for (int c = 0; c < 9; ++c) {
            p.drawText(QRectF(x + 1, top + 41.6 * mm, widths[c] * mm - 2, 4.5 * mm),
                       c == 5 || c == 6 ? Qt::AlignRight : Qt::AlignLeft, titles[c]);
            x += widths[c] * mm;
        }
        p.setFont(cell);
        double y = bodyTop;
        for (int i = 0; i < perPage && row < n; ++i, ++row) {
            // The stored text is parsed back to a date-time so it can be drawn in the list's own
            // format.
            const QDateTime at =
                QDateTime::fromString(rows.value(row, "EINGANG").toString(), "yyyy-MM-dd HH:mm:ss");
            // Converted once and used both for the running total and for the cell text.
            const Amount nem = ToAmount(rows.value(row, "LAGER_NEM").toDouble());
            sum += nem;
            const QString texts[] = {
                at.toString("dd.MM.yyyy HH:mm"),
                rows.value(row, "PRODUKTCODE").toString(),
                rows.value(row, "KATEGORIE").toString(),
                rows.value(row, "HERSTELLERCODE").toString(),
                rows.value(row, "ARTIKEL").toString(),
                FormatAmountRounded(ToAmount(rows.value(row, "LAGER_MENGE").toDouble()), 3) + " " +
                    rows.value(row, "EINHEIT").toString(),
                FormatAmountRounded(nem, 3) + " kg",
                rows.value(row, "LIEFERANT").toString(),
                rows.value(row, "LAGERVERWALTER").toString()};
            x = left;
            for (int c = 0; c < 9; ++c) {
                p.drawText(QRectF(x + 1, y + 1 * mm, widths[c] * mm - 2, 3.6 * mm),
                           c == 5 || c == 6 ? Qt::AlignRight : Qt::AlignLeft, texts[c]);
                x += widths[c] * mm;
            }
            // A thin grey rule under each row, then the pen goes back to black for the next row's
            // text.
            p.setPen(QPen(QColor(150, 150, 150), 0.4));
            p.drawLine(QPointF(left, y + rowHeight), QPointF(left + 273 * mm, y + rowHeight));
            p.setPen(Qt::black);
            y += rowHeight;
        }
        p.setFont(small);
        p.drawText(QRectF(left, bodyBottom + 20.5 * mm, 273 * mm, 3.5 * mm), Qt::AlignRight,
                   QString("Seite %1 von %2").arg(page + 1).arg(pages));
        p.restore();
    }
    if (n > 0)
        std::printf("  (hand loop sum %s kg)\n", qPrintable(FormatAmountRounded(sum, 3)));
    // Ending the painter finishes the PDF in the buffer.
    p.end();
    return pages;
}

struct Args {
    qsizetype rows = 10000;
    qsizetype big = 1000000;
    int runs = 3;
    QString out;
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    Args a;
    const QStringList args = app.arguments();
    // Options are read in pairs from index 1; an unknown option's pair is skipped.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--rows")
            a.rows = args[i + 1].toLongLong();
        else if (args[i] == "--big")
            a.big = args[i + 1].toLongLong();
        else if (args[i] == "--runs")
            a.runs = args[i + 1].toInt();
        else if (args[i] == "--out")
            a.out = args[i + 1];
    }
    TemplateProblem problem;
    const ReportTemplate list = ParseReportTemplate(DefaultTemplate("Lagereingang.fr3"), problem);
    Variables variables;
    // 24 characters keep each article cell to one line.
    const ReceiptRows rows(a.rows, 24); // one line per cell, as the hand loop draws it
    ReportInputs inputs;
    inputs.variables = &variables;
    inputs.rows = &rows;

    // Warm the font caches once so neither side pays for the first use.
    {
        // The output goes to a buffer that is dropped; only the first use of the fonts matters.
        QBuffer warm;
        warm.open(QIODevice::WriteOnly);
        ReceiptRows few(50, 24);
        HandLoop(few, warm);
    }

    double bestHand = 1e18, bestEngine = 1e18, bestLayout = 1e18, bestFirst = 1e18;
    qint64 handBytes = 0, engineBytes = 0;
    int handPages = 0, enginePages = 0;
    for (int run = 0; run < a.runs; ++run) {
        QBuffer hand;
        hand.open(QIODevice::WriteOnly);
        // Both outputs go to memory buffers, so disk writes fall outside the timed spans.
        double t0 = CpuMs();
        handPages = HandLoop(rows, hand);
        bestHand = std::min(bestHand, CpuMs() - t0);
        handBytes = hand.size();

        QBuffer engine;
        engine.open(QIODevice::WriteOnly);
        t0 = CpuMs();
        const auto pages = PrepareReport(list, inputs);
        // Layout time is taken before the PDF is written; the engine figure runs from the same t0
        // and includes both.
        const double layout = CpuMs() - t0;
        WriteReportPdf(*pages, engine, {"LL20240305-140709"});
        bestEngine = std::min(bestEngine, CpuMs() - t0);
        bestLayout = std::min(bestLayout, layout);
        engineBytes = engine.size();
        enginePages = pages->pageCount();
        // The PDFs and the preview image are written only on the first run, outside the timed
        // spans.
        if (run == 0 && !a.out.isEmpty()) {
            QDir().mkpath(a.out);
            QFile f(a.out + "/engine.pdf");
            if (f.open(QIODevice::WriteOnly))
                f.write(engine.data());
            QFile g(a.out + "/hand.pdf");
            if (g.open(QIODevice::WriteOnly))
                g.write(hand.data());
        }

        // First preview page: from the parsed template to an image of page 1 at 100 %.
        t0 = CpuMs();
        const auto preview = PrepareReport(list, inputs);
        // The 96 / 72 factor turns a size in points into pixels at 96 dpi (720 points become 960
        // pixels), and the painter gets the same scale so the page is drawn at 100 %.
        QImage image((preview->pageSize() * 96 / 72).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.scale(96 / 72.0, 96 / 72.0);
        preview->paintPage(0, painter);
        painter.end();
        bestFirst = std::min(bestFirst, CpuMs() - t0);
        if (run == 0 && !a.out.isEmpty())
            image.save(a.out + "/first-page.png");
    }
    std::printf("list of %lld receipts (Lagereingang.fr3, landscape), best of %d, CPU time\n",
                (long long)a.rows, a.runs);
    std::printf("  hand-written QPainter loop -> PDF: %8.0f ms, %d pages, %lld bytes\n", bestHand,
                handPages, (long long)handBytes);
    std::printf("  engine (layout + paint) -> PDF:    %8.0f ms, %d pages, %lld bytes\n", bestEngine,
                enginePages, (long long)engineBytes);
    std::printf("    of which layout:                 %8.0f ms\n", bestLayout);
    std::printf("  ratio engine / hand:               %8.2f (goal <= 1.3)\n",
                bestEngine / bestHand);
    std::printf("  first preview page (layout + paint to image): %.0f ms (goal < 1000)\n",
                bestFirst);

    for (const int article : {24, 400}) {
        // Each pass uses a million rows by default, first with one-line article texts and then
        // with 400-character ones.
        const ReceiptRows big(a.big, article);
        ReportInputs bigInputs = inputs;
        bigInputs.rows = &big;
        // The report is still alive when RSS is read again, so the growth includes its layout.
        const long before = RssKiB();
        const double t0 = CpuMs();
        const auto pages = PrepareReport(list, bigInputs);
        const double ms = CpuMs() - t0;
        // Read through PreparedReport to reach layoutBytes, which the printout needs.
        const auto* prepared = static_cast<const PreparedReport*>(pages.get());
        std::printf("layout of %lld rows, article text of %d characters: %.1f s, %d pages, "
                    "layout %.1f MiB, RSS +%.1f MiB\n",
                    (long long)a.big, article, ms / 1000, pages->pageCount(),
                    prepared->layoutBytes() / 1048576.0, (RssKiB() - before) / 1024.0);
    }
    // VmHWM is the highest RSS the process ever reached, including both long layouts.
    std::printf("peak RSS of the process: %.1f MiB\n", RssKiB("VmHWM:") / 1024.0);
    return 0;
}
