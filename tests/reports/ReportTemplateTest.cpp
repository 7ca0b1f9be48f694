// Reading template files: the shipped ones, mistakes with their line, size and format.

#include "reports/ReportTemplate.h"
#include "reports/ReportFixture.h"
#include "reports/TemplateFiles.h"

#include <gtest/gtest.h>

using namespace tessarel;
using namespace tessarel::report;
using namespace tessarel::test;

namespace {

class ShippedTemplate : public ::testing::TestWithParam<QString> {};

// Each shipped template must parse with data and page-footer bands, a logo item with a positive
// picture tag and the expected font. All but the stocktaking record must also format their
// quantity item with the Menge format and their mass items with the Nem format.
TEST_P(ShippedTemplate, ParsesWithTheNamedObjects) {
    const QByteArray xml = DefaultTemplate(GetParam());
    ASSERT_FALSE(xml.isEmpty());
    const ReportTemplate t = ParseOk(xml);
    ASSERT_NE(t.band(BandKind::Data), nullptr);
    ASSERT_NE(t.band(BandKind::PageFooter), nullptr);
    const ReportItem* logo = t.findItem("ImgIcon");
    ASSERT_NE(logo, nullptr);
    EXPECT_GT(logo->pictureTag, 0);
    EXPECT_EQ(t.fontFamily, "Liberation Sans");
    // The record of a stocktaking lists findings, no amounts.
    if (GetParam() == "Inventur.fr3")
        return;
    const ReportItem* menge = t.findItem("Menge1");
    ASSERT_NE(menge, nullptr);
    EXPECT_EQ(menge->format.number, ValueFormat::Menge);
    // The rows' mass, and the sums' where the printout has them (a unit's life has none).
    EXPECT_TRUE(t.findItem("nem1") || t.findItem("NEM1"));
    for (const char* name : {"nem1", "NEM1", "NEM2"}) {
        if (const ReportItem* nem = t.findItem(name)) {
            EXPECT_EQ(nem->format.number, ValueFormat::Nem) << name;
        }
    }
}

// chopped(4) drops the four-character ".fr3" suffix, so "Inventur.fr3" becomes the test name
// "Inventur"; gtest accepts only letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(Defaults, ShippedTemplate, ::testing::ValuesIn(TemplateFileNames()),
                         [](const auto& info) { return info.param.chopped(4).toStdString(); });

// Page attributes are in millimetres and are read into points at 72 per inch. A4 landscape is 297
// mm wide, and 297 × 72 / 25.4 ≈ 841.89 pt. The left margin is the first of the four margin
// values: 15 mm ≈ 42.52 pt.
TEST(ReportTemplateTest, ReadsPageBandsAndItems) {
    const ReportTemplate t = ParseOk(
        TemplateWith("<band kind=\"data\" height=\"5\" fill=\"#EEEEEE\">\n"
                     "  <text name=\"Code\" x=\"10\" y=\"1\" w=\"40\" h=\"4\" overflow=\"shrink\" "
                     "min-size=\"5\" "
                     "align=\"right middle\" bold=\"true\">[ReportDataset.\"PRODUKTCODE\"]</text>\n"
                     "  <line x1=\"0\" y1=\"5\" x2=\"190\" y2=\"5\" width=\"0.3\"/>\n"
                     "</band>\n",
                     "<page size=\"A4\" orientation=\"landscape\" margins=\"15 10 10 10\"/>\n"));
    EXPECT_NEAR(t.pageSize.width(), 841.89, 0.01);
    EXPECT_NEAR(t.margins.left(), 15 * 72 / 25.4, 0.01);
    // Item lookup ignores case: "code" finds the item named "Code".
    const ReportItem* code = t.findItem("code");
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->line, 6);
    EXPECT_EQ(code->overflow, Overflow::Shrink);
    EXPECT_DOUBLE_EQ(code->minFontSize, 5);
    EXPECT_EQ(code->align, Qt::AlignRight | Qt::AlignVCenter);
    EXPECT_NEAR(code->rect.x(), 10 * 72 / 25.4, 0.001);
    // The bracketed data-set reference compiles to one Field segment that holds only the column
    // name.
    ASSERT_EQ(code->text.segments().size(), 1u);
    EXPECT_EQ(code->text.segments()[0].kind, Segment::Field);
    EXPECT_EQ(code->text.segments()[0].text, "PRODUKTCODE");
}

struct BrokenCase {
    const char* name;
    const char* bands;
    int line;
    const char* reason; // part of the reason
};

// gtest calls this when it prints a parameter, so messages show the case name and not the struct's
// raw bytes.
void PrintTo(const BrokenCase& c, std::ostream* os) {
    *os << c.name;
}

class BrokenTemplate : public ::testing::TestWithParam<BrokenCase> {};

// Line 1 is the XML declaration, 2 the root, 3 page, 4 font: bands start on line 5.
TEST_P(BrokenTemplate, NamesLineAndReason) {
    TemplateProblem problem;
    ParseReportTemplate(TemplateWith(GetParam().bands), problem);
    EXPECT_EQ(problem.kind, TemplateProblem::Broken);
    EXPECT_EQ(problem.line, GetParam().line);
    EXPECT_TRUE(problem.reason.contains(QString::fromUtf8(GetParam().reason)))
        << problem.reason.toStdString();
}

const BrokenCase kBrokenCases[] = {
    {"UnknownElement", "<band kind=\"data\" height=\"5\">\n<txt x=\"1\"/>\n</band>\n", 6,
     "unbekanntes Element <txt>"},
    {"UnknownAttribute", "<band kind=\"data\" height=\"5\">\n\n<text colour=\"red\"/>\n</band>\n",
     7, "unbekanntes Attribut \"colour\""},
    {"UnknownBandKind", "<band kind=\"detail\" height=\"5\"/>\n", 5, "unbekannte Bandart"},
    {"BandTwice", "<band kind=\"data\" height=\"5\"/>\n<band kind=\"data\" height=\"5\"/>\n", 6,
     "schon vorhanden"},
    {"BadNumber", "<band kind=\"data\" height=\"5\">\n<text x=\"1O\"/>\n</band>\n", 6,
     "ungültige Zahl in x=\"1O\""},
    {"BadFormat", "<band kind=\"data\" height=\"5\">\n<text format=\"%d\"/>\n</band>\n", 6,
     "Zahlenformat"},
    {"NotWellFormed", "<band kind=\"data\" height=\"5\">\n<text>a</tex>\n</band>\n", 6,
     "kein gültiges XML"},
    {"StrayText", "<band kind=\"data\" height=\"5\">\nLose Worte\n</band>\n", 5, "Text außerhalb"},
    {"GroupWithoutField",
     "<band kind=\"group-header\" height=\"5\"/>\n<band kind=\"data\" "
     "height=\"5\"/>\n",
     5, "Gruppenkopf"},
};

INSTANTIATE_TEST_SUITE_P(Mistakes, BrokenTemplate, ::testing::ValuesIn(kBrokenCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A well-formed document with a root that is not this program's element counts as Foreign, a kind
// apart from Broken.
TEST(ReportTemplateTest, ForeignRootIsNotOurs) {
    TemplateProblem problem;
    ParseReportTemplate("<?xml version=\"1.0\"?>\n<TfrxReport Version=\"6\"/>", problem);
    EXPECT_EQ(problem.kind, TemplateProblem::Foreign);
}

TEST(ReportTemplateTest, RefusesFilesOverTheSizeLimit) {
    QByteArray huge = TemplateWith("<band kind=\"data\" height=\"5\"/>\n");
    // Inserting kMaxTemplateBytes blanks before the first band pushes the total past the limit by
    // the template's own bytes. The XML stays well formed, so only the size rule can reject it.
    huge.insert(huge.indexOf("<band"), QByteArray(kMaxTemplateBytes, ' '));
    TemplateProblem problem;
    ParseReportTemplate(huge, problem);
    EXPECT_EQ(problem.kind, TemplateProblem::Broken);
    EXPECT_TRUE(problem.reason.contains("2 MB"));
    // The size problem's text has no "Zeile" part, unlike the line-numbered message checked below.
    EXPECT_EQ(TemplateProblemText("Lagerbestand.fr3", problem),
              "Berichtsvorlage Lagerbestand.fr3 ist fehlerhaft (Die Datei ist größer als 2 MB).");
}

TEST(ReportTemplateTest, ProblemTextNamesFileAndLine) {
    EXPECT_EQ(TemplateProblemText("Verbrauch.fr3",
                                  {TemplateProblem::Broken, 12, "unbekanntes Element <txt>"}),
              "Berichtsvorlage Verbrauch.fr3 ist fehlerhaft (Zeile 12: unbekanntes Element "
              "<txt>).");
}

// setItemText finds the item by name without regard to case and compiles the new text at once, so
// the item already refers to a Field segment; "\r" separates lines within the text. For a name the
// template lacks it returns false.
TEST(ReportTemplateTest, SetItemTextCompilesOnce) {
    ReportTemplate t = ParseOk(TemplateWith(
        "<band kind=\"title\" height=\"5\"><text name=\"ReportDatasetEMPFAENGER\"/></band>\n"));
    EXPECT_TRUE(t.setItemText("reportdatasetempfaenger",
                              "[ReportDataset.\"EMPFAENGER\"]\rErlaubnis nicht erforderlich"));
    EXPECT_TRUE(t.findItem("ReportDatasetEMPFAENGER")->text.refersTo(Segment::Field));
    EXPECT_FALSE(t.setItemText("ImgIcon", "x"));
}

} // namespace
