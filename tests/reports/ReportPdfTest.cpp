// The five shipped templates rendered to PDF and read back as text: what a reader of the
// archived copy finds (words as typed, whole product codes, embedded fonts).

#include "reports/ReportPdf.h"
#include "reports/ReportFixture.h"
#include "reports/ReportLayout.h"
#include "reports/TemplateFiles.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace tessarel;
using namespace tessarel::report;
using namespace tessarel::test;

namespace {

// A 22-character code prefix followed by five letter runs and ten digits, with no blank anywhere.
// A reader can only find it whole if the cell wraps it inside the word and keeps every character.
const QString kCode80 = "DE0338000196207000001X" + QString("ABCDEFGHIJ").repeated(5) + "0123456789";

// Three issues to one recipient, the columns of the issue and receipt queries; values with
// brackets, letters beyond Latin-1 and a long product code.
class SlipRows : public TableRows {
public:
    // `exempt` becomes ERLAUBNIS_SPRENGG of every row, and `count` is the number of rows. The
    // values passed to add must follow the field list position by position.
    explicit SlipRows(int exempt = 0, int count = 3) {
        fields = {"AUSGANG",
                  "AUSGANG_MENGE",
                  "AUSGANG_NEM",
                  "AUSGABEGRUND",
                  "GEBUCHT",
                  "EINGANG",
                  "PRODUKTCODE",
                  "HERSTELLERCODE",
                  "ARTIKEL",
                  "UNNUMMER",
                  "KATEGORIE",
                  "EINHEIT",
                  "LAGER_MENGE",
                  "LAGER_NEM",
                  "BESTAND",
                  "LOSE",
                  "LAGER",
                  "LAGERVERWALTER",
                  "LIEFERANT",
                  "AUSGEBER",
                  "AUSGEBER_STRASSE",
                  "AUSGEBER_PLZ",
                  "AUSGEBER_ORT",
                  "AUSGEBER_LAND",
                  "EMPFAENGER",
                  "EMPFAENGER_STRASSE",
                  "EMPFAENGER_PLZ",
                  "EMPFAENGER_ORT",
                  "EMPFAENGER_LAND",
                  "ERLAUBNIS",
                  "ERLAUBNIS_AUSGESTELLT_AM",
                  "ERLAUBNIS_AUSSTELLER",
                  "ERLAUBNIS_GUELTIG_BIS",
                  "ERLAUBNIS_SPRENGG",
                  "AUSWEIS_NUMMER",
                  "AUSWEIS_AUSGESTELLT_AM",
                  "AUSWEIS_AUSSTELLER",
                  "AUSWEIS_GUELTIG_BIS",
                  "AUSWEIS_GEBURTSDATUM"};
        // Codes cycle by i % 3, so the long code falls on rows 1, 4, 7 and so on.
        const QString codes[] = {"DE0338000196207000001", kCode80, "DE0338000196207000003"};
        for (int i = 0; i < count; ++i) {
            // Minutes repeat after ten rows (i % 10). GEBUCHT alternates 0/1, so lists hold booked
            // and open rows. Quantities are 25 + i, and every issue has 2.5 NEM: three rows sum to
            // 7,500, a hundred to 250,000. Row 2 has a null unit, which is why "27,00" must appear
            // without a unit. LAGER_NEM 1.25 over five rows gives the 6,250 the receipt and stock
            // lists expect.
            add({QString("2024-03-05 14:0%1:09").arg(i % 10),
                 25.0 + i,
                 2.5,
                 "Steinbruch Nord",
                 i % 2,
                 "2024-02-01 08:00:00",
                 codes[i % 3],
                 "GEL-125",
                 "Sprengstoff gelatinös [Number] 125 g",
                 "0081",
                 "1.1D",
                 i == 2 ? QVariant() : QVariant("Stk"),
                 10.0,
                 1.25,
                 4,
                 1,
                 "Lager1",
                 QString::fromUtf8("Paweł Dvořák"),
                 QString::fromUtf8("Пётр Иванов GmbH"),
                 "Sprengmeister Huber",
                 "Bergstraße 4",
                 "83022",
                 "Rosenheim",
                 "DE",
                 QString::fromUtf8("Bohrtechnik Łódź [BetreiberName]"),
                 "Am Hang 12",
                 "94032",
                 "Passau",
                 "DE",
                 "E-2023/117",
                 "2023-01-10",
                 "Landratsamt Passau",
                 "2028-01-09",
                 exempt,
                 "L01X00T47",
                 "2019-05-02",
                 "Stadt Passau",
                 "2029-05-01",
                 "1971-07-30"});
        }
    }
};

// A slip issued by Carla in store 3: one unit received in her own store, two received by
// Anna (store 1) and Bernd (store 2); the recipient holds a permit but no identity papers;
// detonators of 0,0008 kg NEM each.
class TwoStoreRows : public TableRows {
public:
    // Unlike SlipRows, this column set adds the issuer's store and each unit's origin store and
    // storekeeper.
    TwoStoreRows() {
        fields = {"AUSGANG",
                  "AUSGANG_MENGE",
                  "AUSGANG_NEM",
                  "AUSGABEGRUND",
                  "PRODUKTCODE",
                  "ARTIKEL",
                  "UNNUMMER",
                  "KATEGORIE",
                  "EINHEIT",
                  "LAGER",
                  "LAGERVERWALTER",
                  "AUSGEBER",
                  "AUSGEBER_LAGER",
                  "HERKUNFT_LAGER",
                  "HERKUNFT_LAGERVERWALTER",
                  "EMPFAENGER",
                  "EMPFAENGER_ORT",
                  "ERLAUBNIS",
                  "ERLAUBNIS_GUELTIG_BIS",
                  "ERLAUBNIS_AUSGESTELLT_AM",
                  "ERLAUBNIS_AUSSTELLER",
                  "ERLAUBNIS_SPRENGG",
                  "AUSWEIS_NUMMER",
                  "AUSWEIS_AUSGESTELLT_AM",
                  "AUSWEIS_AUSSTELLER",
                  "AUSWEIS_GUELTIG_BIS",
                  "AUSWEIS_GEBURTSDATUM"};
        // Each unit carries its code, the store and storekeeper of its row, and where it came
        // from. The last unit has no origin, so its row prints no "aus Lager" note.
        const struct {
            const char* code;
            QVariant lager;
            QVariant name;
            QVariant fromLager;
            QVariant fromName;
        } units[] = {{"DE0338000196207000011", 1, "Anna", 1, "Anna"},
                     {"DE0338000196207000012", 2, "Bernd", 2, "Bernd"},
                     {"DE0338000196207000013", 3, "Carla", QVariant(), QVariant()}};
        // All three rows share the issuer fields, store 3 and 0.0008 NEM, and the identity paper
        // columns are null, so those lines must drop out.
        for (const auto& u : units)
            add({"2026-12-10 09:00:00",
                 1.0,
                 0.0008,
                 "Steinbruch",
                 u.code,
                 "Zünder 1",
                 "0456",
                 "1.4B",
                 "Stk",
                 u.lager,
                 u.name,
                 "Carla",
                 3,
                 u.fromLager,
                 u.fromName,
                 "Bohrtechnik Süd",
                 "Passau",
                 "E-77",
                 "2028-01-09",
                 "2023-01-10",
                 "Landratsamt",
                 0,
                 QVariant(),
                 QVariant(),
                 QVariant(),
                 QVariant(),
                 QVariant()});
    }
};

class ReportPdfTest : public ::testing::Test {
protected:
    // Variable keys are upper case. Multi-line blocks separate their lines with \r.
    // FOOTERRIGHTBLOCK holds a literal [Number] that must print as typed, not be replaced by the
    // document number.
    ReportPdfTest() {
        v.values = {{"NUMBER", "AS20240305-140709"},
                    {"BETREIBERNAME", "Sprengstoff-Lager Müller GmbH"},
                    {"BETREIBERERLAUBNISBLOCK",
                     "Sprengstoff-Lager Müller GmbH\rIndustriestraße 7\r94032 Passau\rErlaubnis "
                     "SP-4711\rAussteller: Gewerbeaufsichtsamt Landshut"},
                    {"BETREIBERADRESSBLOCK",
                     "Sprengstoff-Lager Müller GmbH\rIndustriestraße 7\r94032 Passau\rDeutschland"},
                    {"PROGINFO", "Tessarel V4.26\rLagerbuch für explosionsgefährliche Stoffe"},
                    {"FOOTERMIDDLEHEADER", "Bankverbindung"},
                    {"FOOTERMIDDLEBLOCK", "Sparkasse Passau\rIBAN DE12 7405 0000 0000 1234 56"},
                    {"FOOTERRIGHTHEADER", "Information"},
                    {"FOOTERRIGHTBLOCK", "Tel. 0851 12345\r[Number] bleibt wörtlich"},
                    {"EINHEITNEM", "kg"},
                    {"LAGERZUSATZINFO", "Offen"},
                    {"LAGERINFO", "Alle Lager"}};
        // A logo is drawn in memory on a transparent background and registered under ImgIcon, the
        // picture name the templates use.
        QImage logo(400, 200, QImage::Format_ARGB32);
        logo.fill(Qt::transparent);
        QPainter painter(&logo);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor("#2C5F8A"));
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(QRectF(0, 20, 160, 160), 24, 24);
        painter.setPen(Qt::white);
        painter.setFont(QFont("Liberation Sans", 60, QFont::Bold));
        painter.drawText(QRectF(0, 20, 160, 160), Qt::AlignCenter, "SM");
        painter.setPen(QColor("#2C5F8A"));
        painter.setFont(QFont("Liberation Sans", 26, QFont::Bold));
        painter.drawText(QRectF(175, 40, 225, 120), Qt::AlignVCenter | Qt::AlignLeft,
                         "Sprengstoff-\nLager Müller");
        // end() finishes painting before the image is copied into `pictures`.
        painter.end();
        pictures.images["ImgIcon"] = logo;
    }

    // The shipped template rendered over `rows`; the PDF's path.
    QString render(const QString& name, const RowSource& rows) {
        // Loads the named template from the temporary folder. The inputs point at the fixture's
        // variables, pictures and the caller's rows, so `rows` must outlive the layout call.
        LoadedTemplate t = LoadTemplateForPrinting(QDir(dir.path()).filePath(name));
        ReportInputs inputs;
        inputs.variables = &v;
        inputs.rows = &rows;
        inputs.pictures = &pictures;
        // Quantities print with two decimals ("25,00 Stk") and NEM with three ("7,500 kg").
        inputs.quantityDecimals = 2;
        inputs.nemDecimals = 3;
        const auto pages = PrepareReport(t.report, inputs);
        // chopped(4) drops ".fr3", so "Ausgabeschein.fr3" becomes "Ausgabeschein.pdf" next to it.
        const QString pdf = QDir(dir.path()).filePath(name.chopped(4) + ".pdf");
        // The document number goes in as the PDF title, which FontsAreEmbeddedAndInfoSet reads
        // back from pdfinfo.
        SaveReportPdf(*pages, pdf, {"AS20240305-140709"});
        // When this environment variable names a folder, each rendered PDF is also copied there
        // for inspection. Otherwise nothing extra is written.
        if (const QString keep = qEnvironmentVariable("TESSAREL_KEEP_PDF_DIR"); !keep.isEmpty())
            QFile::copy(pdf, QDir(keep).filePath(QFileInfo(pdf).fileName()));
        return pdf;
    }

    MapVariables v;
    NamedPictures pictures;
    QTemporaryDir dir;
};

// Text without line breaks and runs of blanks, so wrapped cells read as one.
QString Joined(const QString& text) {
    // Removes every run of whitespace, line breaks included, so text wrapped across lines compares
    // as one word.
    QString t = text;
    t.remove(QRegularExpression("\\s+"));
    return t;
}

// The words of a PDF's first page that start between two distances from the left edge (mm),
// in reading order, joined without blanks.
QString WordsBetween(const QString& pdf, double fromMm, double toMm) {
    // pdftotext with -bbox lists each word of page 1 with its box in points.
    const QString xml = PopplerOutput("pdftotext", {"-bbox", "-f", "1", "-l", "1", pdf, "-"});
    // Captures the word's left edge (xMin) and its text. Words come in reading order.
    static const QRegularExpression word("<word xMin=\"([\\d.]+)\"[^>]*>([^<]*)</word>");
    QString joined;
    for (const QRegularExpressionMatch& m : word.globalMatch(xml)) {
        // Converts points to mm: a word at 144 pt starts at 50.8 mm. The range is half-open, so a
        // word at exactly toMm is left out.
        const double mm = m.captured(1).toDouble() * 25.4 / 72;
        if (mm >= fromMm && mm < toMm)
            joined += m.captured(2);
    }
    return Joined(joined);
}

TEST_F(ReportPdfTest, SlipReadsAsTyped) {
    const QString pdf = render("Ausgabeschein.fr3", SlipRows());
    const QString text = PdfText(pdf);
    for (const char* expected :
         {"Ausgabeschein", "AS20240305-140709", "Sprengstoff gelatinös [Number]",
          "Lagerverwalter: Sprengmeister Huber", "Bohrtechnik Łódź [BetreiberName]",
          "Erlaubnis-Nr. E-2023/117", "09.01.2028", "Ausweis-Nr. L01X00T47", "30.07.1971",
          "05.03.2024 14:00", "Anzahl Einheiten: 3", "Summe NEM: 7,500 kg", "25,00 Stk", "27,00",
          "[Number] bleibt "
          "wörtlich",
          "Übergeben (Ausgeber)", "Empfangen (Empfänger)", "Seite 1 von 1", "Erlaubnis SP-4711"}) {
        // The message names the missing string when an expectation fails.
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
    }
    EXPECT_FALSE(text.contains("27,00 kg")) << "no invented unit for a row without one";
    EXPECT_FALSE(text.contains(QChar(0xFB00))) << "no ligature";
    // With ERLAUBNIS_SPRENGG 0 the exempt line must not be shown.
    EXPECT_FALSE(text.contains("nicht erforderlich"));
    // The words inside the product-code column (51 to 92 mm from the left edge), top down: a
    // long code wraps within its column and reads whole.
    EXPECT_TRUE(WordsBetween(pdf, 51, 92).contains(kCode80)) << "the long product code is whole";
}

TEST_F(ReportPdfTest, ExemptRecipientGetsTheSprengGLine) {
    // Every row is exempt here. The permit number line gives way to the SprengG line, and the
    // recipient's name and street print on one line.
    const QString text = PdfText(render("Ausgabeschein.fr3", SlipRows(1)));
    EXPECT_TRUE(text.contains(QString::fromUtf8("Bohrtechnik Łódź [BetreiberName], Am Hang 12")));
    EXPECT_TRUE(text.contains("Erlaubnis nicht erforderlich (SprengG)"));
    EXPECT_FALSE(text.contains("Erlaubnis-Nr."));
}

TEST_F(ReportPdfTest, FontsAreEmbeddedAndInfoSet) {
    const QString pdf = render("Verbrauch.fr3", SlipRows());
    // The first two lines of pdffonts output are the column heading and its rule, so mid(2) keeps
    // only the font lines.
    const QStringList fonts =
        PopplerOutput("pdffonts", {pdf}).split('\n', Qt::SkipEmptyParts).mid(2);
    ASSERT_FALSE(fonts.isEmpty());
    for (const QString& line : fonts) {
        // Font names and types can contain blanks, so columns are counted from the end. The "emb"
        // column comes fifth from the end, ahead of "sub", "uni" and the two-part object ID.
        const QStringList cols = line.split(' ', Qt::SkipEmptyParts);
        ASSERT_GE(cols.size(), 5);
        EXPECT_EQ(cols[cols.size() - 5], "yes") << line.toStdString();
    }
    const QString info = PopplerOutput("pdfinfo", {pdf});
    EXPECT_TRUE(info.contains(QRegularExpression("Title:\\s+AS20240305-140709")));
    EXPECT_TRUE(info.contains(QRegularExpression("Creator:\\s+Tessarel")));
    EXPECT_TRUE(PdfText(pdf).contains("Verbrauchsnachweis"));
}

TEST_F(ReportPdfTest, ListsPageAndSum) {
    // A hundred rows must spread over at least three pages.
    const QString pdf = render("Lagerausgang.fr3", SlipRows(0, 100));
    const QString info = PopplerOutput("pdfinfo", {pdf});
    const QRegularExpressionMatch pages = QRegularExpression("Pages:\\s+(\\d+)").match(info);
    ASSERT_TRUE(pages.hasMatch());
    const int n = pages.captured(1).toInt();
    EXPECT_GE(n, 3);
    const QString text = PdfText(pdf);
    // arg(n) fills both %1 places, so the last page number must equal the total page count.
    EXPECT_TRUE(text.contains(QString("Seite %1 von %1").arg(n)));
    // The sum is 100 × 2.5, and the count is 100 issues.
    EXPECT_TRUE(text.contains("Summe NEM: 250,000 kg"));
    EXPECT_TRUE(text.contains("Anzahl Lagerausgänge: 100"));
    // Half the rows have GEBUCHT 1, so their status text appears.
    EXPECT_TRUE(text.contains("gebucht"));
    EXPECT_TRUE(text.contains(QString::fromUtf8("Lagerausgänge")));
    EXPECT_TRUE(text.contains("Offen"));
    // The receipt list sums what is left in its own column.
    for (const auto& [name, sum] : {std::pair{"Lagereingang.fr3", "Rest-NEM im Lager: 6,250 kg"},
                                    std::pair{"Lagerbestand.fr3", "Summe NEM: 6,250 kg"}}) {
        const QString list = PdfText(render(name, SlipRows(0, 5)));
        EXPECT_TRUE(list.contains(sum)) << name;
        EXPECT_TRUE(list.contains("Seite 1 von 1")) << name;
    }
}

TEST_F(ReportPdfTest, EmptyListStillPrintsItsFrame) {
    // With zero rows the stock list still prints its title, a count of 0 and the store text from
    // LAGERINFO.
    const QString text = PdfText(render("Lagerbestand.fr3", SlipRows(0, 0)));
    EXPECT_TRUE(text.contains("Lagerbestand"));
    EXPECT_TRUE(text.contains("Anzahl Artikel: 0"));
    EXPECT_TRUE(text.contains("Alle Lager"));
}

TEST_F(ReportPdfTest, BrokenOrMissingLogoIsSkipped) {
    // An empty image must leave the logo out without stopping the rest of the printout.
    pictures.images["ImgIcon"] = QImage();
    EXPECT_TRUE(PdfText(render("Lagereingang.fr3", SlipRows())).contains("Lagereingänge"));
    // An 8000 × 8000 picture must not blow up the file. The size bound shows it is stored scaled
    // to its box, once.
    pictures.images["ImgIcon"] = QImage(8000, 8000, QImage::Format_RGB32);
    pictures.images["ImgIcon"].fill(Qt::gray);
    const QString pdf = render("Lagereingang.fr3", SlipRows());
    EXPECT_LT(QFileInfo(pdf).size(), 2'000'000) << "a huge logo is scaled to its box once";
}

TEST_F(ReportPdfTest, SlipAndRecordNameTheIssuerThePapersHeHasAndTheExactNem) {
    for (const char* name : {"Ausgabeschein.fr3", "Verbrauch.fr3"}) {
        // Both templates are checked against the same three rows. SCOPED_TRACE tags each failure
        // with the template's name.
        const QString text = PdfText(render(name, TwoStoreRows()));
        const QString joined = Joined(text);
        SCOPED_TRACE(name);
        // The box names the issuer and his store, never the receiving storekeeper of row 1.
        EXPECT_TRUE(text.contains("Lager: 3")) << text.toStdString();
        EXPECT_TRUE(text.contains("Lagerverwalter: Carla"));
        EXPECT_FALSE(text.contains("Lager: 1"));
        EXPECT_FALSE(text.contains("Lagerverwalter: Anna"));
        // A unit from another store says so in its row; one from the issuer's store does not.
        EXPECT_TRUE(joined.contains("ausLager1,Anna"));
        EXPECT_TRUE(joined.contains("ausLager2,Bernd"));
        EXPECT_FALSE(joined.contains("ausLager3"));
        // Only the lines that have a value: no papers, no empty identity lines.
        EXPECT_TRUE(text.contains("Erlaubnis-Nr. E-77"));
        EXPECT_FALSE(text.contains("Ausweis-Nr."));
        EXPECT_FALSE(text.contains("geboren am"));
        EXPECT_FALSE(joined.contains("ausgestelltam,")) << "no line of empty values";
        // 0,0008 kg stays 0,0008 kg and three of them sum to 0,0024 kg.
        EXPECT_EQ(text.count("0,0008 kg"), 3);
        EXPECT_TRUE(text.contains("Summe NEM: 0,0024 kg"));
        // Rounding to the three NEM decimals would show 0,001. These amounts must keep their four
        // decimals.
        EXPECT_FALSE(text.contains("0,001 kg"));
    }
    // The consumption record is confirmed by the issuer.
    const QString record = PdfText(render("Verbrauch.fr3", TwoStoreRows()));
    // indexOf returns -1 when the heading is missing, which the ASSERT catches before mid() is
    // used.
    const qsizetype confirmed = record.indexOf("Bestätigt (Lagerverwalter)");
    ASSERT_GE(confirmed, 0);
    // Only the text after the confirmation heading is searched, so names printed earlier on the
    // page do not count.
    EXPECT_TRUE(record.mid(confirmed).contains("Carla"));
    EXPECT_FALSE(record.mid(confirmed).contains("Anna"));
}

} // namespace
