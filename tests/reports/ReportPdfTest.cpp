// The five shipped templates rendered to PDF and read back as text: what a reader of the
// archived copy finds (words as typed, whole product codes, embedded fonts).

#include "reports/ReportPdf.h"
#include "reports/ReportFixture.h"
#include "reports/ReportLayout.h"
#include "reports/TemplateFiles.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace tessarel;
using namespace tessarel::report;
using namespace tessarel::test;

namespace {

const QString kCode80 = "DE0338000196207000001X" + QString("ABCDEFGHIJ").repeated(5) + "0123456789";

// Three issues to one recipient, the columns of the issue and receipt queries; values with
// brackets, letters beyond Latin-1 and a long product code.
class SlipRows : public TableRows {
public:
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
        const QString codes[] = {"DE0338000196207000001", kCode80, "DE0338000196207000003"};
        for (int i = 0; i < count; ++i) {
            add({QString("2024-03-05 14:0%1:09").arg(i % 10),
                 25.0 + i,
                 2.5,
                 "Steinbruch Nord",
                 i % 2,
                 "2024-02-01 08:00:00",
                 codes[i % 3],
                 "GEL-125",
                 "Sprengstoff gelatinös [Number]",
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

class ReportPdfTest : public ::testing::Test {
protected:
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
        QImage logo(400, 200, QImage::Format_ARGB32);
        logo.fill(QColor("#2C5F8A"));
        pictures.images["ImgIcon"] = logo;
    }

    // The shipped template rendered over `rows`; the PDF's path.
    QString render(const QString& name, const RowSource& rows) {
        LoadedTemplate t = LoadTemplateForPrinting(QDir(dir.path()).filePath(name));
        ReportInputs inputs;
        inputs.variables = &v;
        inputs.rows = &rows;
        inputs.pictures = &pictures;
        inputs.quantityDecimals = 2;
        inputs.nemDecimals = 3;
        const auto pages = PrepareReport(t.report, inputs);
        const QString pdf = QDir(dir.path()).filePath(name.chopped(4) + ".pdf");
        SaveReportPdf(*pages, pdf, {"AS20240305-140709"});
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
    QString t = text;
    t.remove(QRegularExpression("\\s+"));
    return t;
}

// The words of a PDF's first page that start between two distances from the left edge (mm),
// in reading order, joined without blanks.
QString WordsBetween(const QString& pdf, double fromMm, double toMm) {
    const QString xml = PopplerOutput("pdftotext", {"-bbox", "-f", "1", "-l", "1", pdf, "-"});
    static const QRegularExpression word("<word xMin=\"([\\d.]+)\"[^>]*>([^<]*)</word>");
    QString joined;
    for (const QRegularExpressionMatch& m : word.globalMatch(xml)) {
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
         {"Ausgabeschein", "AS20240305-140709", "Sprengstoff gelatinös [Number]", "Paweł Dvořák",
          "Bohrtechnik Łódź [BetreiberName]", "Erlaubnis-Nr. E-2023/117", "09.01.2028",
          "Ausweis-Nr. L01X00T47", "30.07.1971", "05.03.2024 14:00", "Anzahl Einheiten: 3",
          "Summe NEM: 7,500 kg", "25,00 Stk", "27,00",
          "[Number] bleibt "
          "wörtlich",
          "Übergeben (Ausgeber)", "Empfangen (Empfänger)", "Seite 1 von 1", "Erlaubnis SP-4711"}) {
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
    }
    EXPECT_FALSE(text.contains("27,00 kg")) << "no invented unit for a row without one";
    EXPECT_FALSE(text.contains(QChar(0xFB00))) << "no ligature";
    EXPECT_FALSE(text.contains("nicht erforderlich"));
    // The words inside the product-code column (51 to 95 mm from the left edge), top down.
    EXPECT_TRUE(WordsBetween(pdf, 51, 95).contains(kCode80)) << "the long product code is whole";
}

TEST_F(ReportPdfTest, ExemptRecipientGetsTheSprengGLine) {
    const QString text = PdfText(render("Ausgabeschein.fr3", SlipRows(1)));
    EXPECT_TRUE(text.contains(QString::fromUtf8("Bohrtechnik Łódź [BetreiberName], Am Hang 12")));
    EXPECT_TRUE(text.contains("Erlaubnis nicht erforderlich (SprengG)"));
    EXPECT_FALSE(text.contains("Erlaubnis-Nr."));
}

TEST_F(ReportPdfTest, FontsAreEmbeddedAndInfoSet) {
    const QString pdf = render("Verbrauch.fr3", SlipRows());
    const QStringList fonts =
        PopplerOutput("pdffonts", {pdf}).split('\n', Qt::SkipEmptyParts).mid(2);
    ASSERT_FALSE(fonts.isEmpty());
    for (const QString& line : fonts) {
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
    const QString pdf = render("Lagerausgang.fr3", SlipRows(0, 100));
    const QString info = PopplerOutput("pdfinfo", {pdf});
    const QRegularExpressionMatch pages = QRegularExpression("Pages:\\s+(\\d+)").match(info);
    ASSERT_TRUE(pages.hasMatch());
    const int n = pages.captured(1).toInt();
    EXPECT_GE(n, 3);
    const QString text = PdfText(pdf);
    EXPECT_TRUE(text.contains(QString("Seite %1 von %1").arg(n)));
    EXPECT_TRUE(text.contains("Summe NEM: 250,000 kg"));
    EXPECT_TRUE(text.contains("Anzahl Lagerausgänge: 100"));
    EXPECT_TRUE(text.contains("gebucht"));
    EXPECT_TRUE(text.contains(QString::fromUtf8("Lagerausgänge")));
    EXPECT_TRUE(text.contains("Offen"));
    for (const char* name : {"Lagereingang.fr3", "Lagerbestand.fr3"}) {
        const QString list = PdfText(render(name, SlipRows(0, 5)));
        EXPECT_TRUE(list.contains("Summe NEM: 6,250 kg")) << name;
        EXPECT_TRUE(list.contains("Seite 1 von 1")) << name;
    }
}

TEST_F(ReportPdfTest, EmptyListStillPrintsItsFrame) {
    const QString text = PdfText(render("Lagerbestand.fr3", SlipRows(0, 0)));
    EXPECT_TRUE(text.contains("Lagerbestand"));
    EXPECT_TRUE(text.contains("Anzahl Artikel: 0"));
    EXPECT_TRUE(text.contains("Alle Lager"));
}

TEST_F(ReportPdfTest, BrokenOrMissingLogoIsSkipped) {
    pictures.images["ImgIcon"] = QImage();
    EXPECT_TRUE(PdfText(render("Lagereingang.fr3", SlipRows())).contains("Lagereingänge"));
    pictures.images["ImgIcon"] = QImage(8000, 8000, QImage::Format_RGB32);
    pictures.images["ImgIcon"].fill(Qt::gray);
    const QString pdf = render("Lagereingang.fr3", SlipRows());
    EXPECT_LT(QFileInfo(pdf).size(), 2'000'000) << "a huge logo is scaled to its box once";
}

} // namespace
