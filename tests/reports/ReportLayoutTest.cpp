// Pages: breaks, rows that grow when a cell wraps, the summary kept whole, page numbers.

#include "reports/ReportLayout.h"
#include "reports/ReportFixture.h"

#include <gtest/gtest.h>

using namespace tessarel;
using namespace tessarel::report;
using namespace tessarel::test;

namespace {

// Converts millimetres to points: 72 points per inch over 25.4 mm per inch, about 2.835 pt per mm.
// Placement y and height are compared in points, so every millimetre expectation is multiplied by
// this.
constexpr double kMm = 72 / 25.4;

// A4 portrait, margins 10 mm: 277 mm of body minus the page header (20) and footer (10).
const QByteArray kList =
    "<band kind=\"page-header\" height=\"20\"><text x=\"0\" y=\"0\" w=\"100\" h=\"5\">Liste "
    "[Lagerinfo]</text></band>\n"
    "<band kind=\"column-header\" height=\"7\"><text x=\"0\" y=\"0\" w=\"60\" "
    "h=\"5\">Produktcode</text></band>\n"
    "<band kind=\"data\" height=\"5\">\n"
    "  <text x=\"0\" y=\"0\" w=\"60\" h=\"5\" overflow=\"shrink\">[ReportDataset.\"CODE\"]</text>\n"
    "  <text x=\"60\" y=\"0\" w=\"40\" h=\"5\" overflow=\"wrap\">[ReportDataset.\"NOTE\"]</text>\n"
    "  <text name=\"NEM1\" x=\"100\" y=\"0\" w=\"30\" h=\"5\">[ReportDataset.\"NEM\"]</text>\n"
    "</band>\n"
    "<band kind=\"summary\" height=\"40\"><text name=\"NEM2\" x=\"0\" y=\"0\" w=\"100\" "
    "h=\"5\">Summe [SUM(ReportDataset.\"NEM\")] aus [COUNT]</text></band>\n"
    "<band kind=\"page-footer\" height=\"10\"><text x=\"0\" y=\"0\" w=\"100\" h=\"5\">Seite "
    "[Page] von [Pages]</text></band>\n";

// Each test fills `rows`, then calls prepare(), which parses a band list into `report` and lays it
// out over those rows. The helpers read the result back per page.
class ReportLayoutTest : public ::testing::Test {
protected:
    // The field order must match the order of values in addRows; GroupsSumTheirOwnRows reaches NEM
    // as column 2 by this position.
    void SetUp() override { rows.fields = {"CODE", "NOTE", "NEM", "KAT"}; }
    // Row i gets the code prefix plus i padded to six digits (i = 7 gives "...000007"), the given
    // note, NEM 0.1 and category "Kat i/10". That makes ten rows per category: 25 rows fill Kat 0
    // and Kat 1 with ten each and Kat 2 with five.
    void addRows(int n, const QString& note = "kurz") {
        for (int i = 0; i < n; ++i)
            rows.add({QString("DE0338000196207%1").arg(i, 6, 10, QChar('0')), note, 0.1,
                      QString("Kat %1").arg(i / 10)});
    }
    // Three NEM decimals give the "10,000" style sums. The fixed timestamp keeps any date or time
    // the template prints the same on every run.
    std::unique_ptr<PreparedReport> prepare(const QByteArray& bands = kList) {
        report = ParseOk(TemplateWith(bands));
        ReportInputs inputs;
        inputs.rows = &rows;
        inputs.nemDecimals = 3;
        return std::make_unique<PreparedReport>(report, inputs,
                                                QDateTime(QDate(2024, 3, 5), QTime(14, 7)));
    }
    // Data band instances of a page.
    static int dataRows(const PreparedReport& p, int page) {
        // placements(page) yields a begin/end pair over that page's placed bands. Only bands of
        // kind Data are counted, so headers and the summary are left out.
        int n = 0;
        const auto [b, e] = p.placements(page);
        for (auto it = b; it != e; ++it)
            n += p.reportTemplate().bands[it->band].kind == BandKind::Data;
        return n;
    }
    TableRows rows;
    ReportTemplate report;
};

TEST_F(ReportLayoutTest, BreaksPagesAndRepeatsTheColumnHeader) {
    addRows(100);
    const auto p = prepare();
    // Body 277 - 20 - 10 = 247 mm; column header 7 mm leaves room for 48 rows of 5 mm.
    ASSERT_EQ(p->pageCount(), 3);
    // 48 + 48 + 4 = 100 rows. A full page holds 7 + 48 × 5 = 247 mm, exactly the body height. The
    // last page uses 7 + 4 × 5 = 27 mm and still has room for the 40 mm summary.
    EXPECT_EQ(dataRows(*p, 0), 48);
    EXPECT_EQ(dataRows(*p, 1), 48);
    EXPECT_EQ(dataRows(*p, 2), 4);
    // Every page, including the last one with the summary, starts with the repeated column header
    // at 30 mm: the 10 mm margin plus the 20 mm page header.
    for (int page = 0; page < 3; ++page) {
        const Placement* first = p->placements(page).first;
        EXPECT_EQ(p->reportTemplate().bands[first->band].kind, BandKind::ColumnHeader);
        EXPECT_NEAR(first->y, 30 * kMm, 0.01) << "right below the page header";
    }
    // [Pages] must already read the final total on every page, the first page included.
    EXPECT_EQ(p->findText(2, "Seite 3 von 3").size(), 1);
    EXPECT_EQ(p->findText(0, "Seite 1 von 3").size(), 1);
    // Adding 0.1 a hundred times in binary floating point need not give exactly 10. The sum is
    // still printed with three decimals and a decimal comma.
    EXPECT_EQ(p->findText(2, "Summe 10,000 aus 100").size(), 1) << "exact sum of 100 x 0.1";
}

TEST_F(ReportLayoutTest, SummaryMovesWholeToTheNextPage) {
    addRows(45); // 7 + 45 * 5 = 232 mm used, 15 mm left: the 40 mm summary does not fit
    const auto p = prepare();
    // Page 1 takes all 45 rows. The summary is not split and goes alone to page 2.
    ASSERT_EQ(p->pageCount(), 2);
    EXPECT_EQ(dataRows(*p, 1), 0);
    // On page 2 the first placement is the summary itself, so no data band or column header comes
    // before it.
    const Placement* summary = p->placements(1).first;
    EXPECT_EQ(p->reportTemplate().bands[summary->band].kind, BandKind::Summary);
    EXPECT_NEAR(summary->y, 30 * kMm, 0.01) << "no column header above the summary alone";
}

TEST_F(ReportLayoutTest, RowsGrowWhenACellWraps) {
    addRows(1);
    addRows(1, QString("Bemerkung ").repeated(20)); // 200 characters in a 40 mm cell
    const auto p = prepare();
    // The +1 skips the column header. data[0] and data[1] are then the two rows, and data[2] is
    // the band after them, the summary.
    const Placement* data = p->placements(0).first + 1;
    // A row whose note fits keeps the template's 5 mm height.
    EXPECT_NEAR(data[0].height, 5 * kMm, 0.01);
    EXPECT_GT(data[1].height, 5 * data[0].height) << "every word of the remark is kept";
    // The following band starts right at the bottom of the grown row, leaving no gap and no
    // overlap.
    EXPECT_NEAR(data[2].y, data[1].y + data[1].height, 0.01);
}

TEST_F(ReportLayoutTest, LongProductCodeShrinksThenWraps) {
    // A 15-character piece repeated six times gives 90 characters, cut to the first 80.
    const QString code80 = QString("DE0338000196207").repeated(6).left(80);
    // Bands are indexed in template order: page header 0, column header 1, data 2. items[0] is the
    // CODE cell, the one with overflow="shrink".
    ReportItem item = ParseOk(TemplateWith(kList)).bands[2].items[0];
    // A 21-character code fits its 60 mm cell at the default size of 9.
    const TextFit shortFit = FitText(item, "DE0338000196207000001");
    EXPECT_DOUBLE_EQ(shortFit.size, 9);
    // A 40-character code is too wide at 9, so the font shrinks, but no lower than 6, and the text
    // stays on one line.
    const TextFit mid = FitText(item, QString("DE0338000196207").repeated(3).left(40));
    EXPECT_LT(mid.size, 9);
    EXPECT_GE(mid.size, 6);
    EXPECT_DOUBLE_EQ(mid.height, item.rect.height()) << "shrunk onto one line";
    // At 80 characters even size 6 is too wide. The text then wraps at any character, and the fit
    // may be taller than the cell.
    const TextFit longFit = FitText(item, code80);
    EXPECT_DOUBLE_EQ(longFit.size, 6);
    EXPECT_TRUE(longFit.flags & Qt::TextWrapAnywhere);
    EXPECT_GE(longFit.height, item.rect.height());
}

// With no rows the layout still gives one page with the column header and a summary showing zero
// sum and zero count.
TEST_F(ReportLayoutTest, EmptyListHasOnePageWithHeadings) {
    const auto p = prepare();
    ASSERT_EQ(p->pageCount(), 1);
    EXPECT_EQ(p->findText(0, "Produktcode").size(), 1);
    EXPECT_EQ(p->findText(0, "Summe 0,000 aus 0").size(), 1);
}

TEST_F(ReportLayoutTest, GroupsSumTheirOwnRows) {
    addRows(25);
    // Row 3 is in Kat 0. With its NEM null, Kat 0 sums 9 × 0.1 = 0,900 but still counts 10 rows,
    // so COUNT counts rows, not non-null values.
    rows.rows[3][2] = QVariant(); // a NULL mass counts as nothing
    const QByteArray bands =
        "<band kind=\"group-header\" height=\"6\" group=\"ReportDataset.&quot;KAT&quot;\"><text "
        "x=\"0\" y=\"0\" w=\"60\" h=\"5\">Gruppe [ReportDataset.\"KAT\"]</text></band>\n"
        "<band kind=\"data\" height=\"5\"><text x=\"0\" y=\"0\" w=\"60\" "
        "h=\"5\">[ReportDataset.\"CODE\"]</text></band>\n"
        "<band kind=\"group-footer\" height=\"6\"><text name=\"NEM3\" x=\"0\" y=\"0\" w=\"100\" "
        "h=\"5\">[ReportDataset.\"KAT\"]: [SUM(ReportDataset.\"NEM\")] aus [COUNT]</text></band>\n";
    // This template has no page header, footer or summary, and three groups of 6 + 6 mm around 25
    // rows of 5 mm take 161 mm, so everything lands on page 0.
    const auto p = prepare(bands);
    EXPECT_EQ(p->findText(0, "Gruppe Kat 2").size(), 1);
    EXPECT_EQ(p->findText(0, "Kat 0: 0,900 aus 10").size(), 1);
    EXPECT_EQ(p->findText(0, "Kat 1: 1,000 aus 10").size(), 1);
    // Kat 2 holds only rows 20 to 24, giving five rows at 0.1 each.
    EXPECT_EQ(p->findText(0, "Kat 2: 0,500 aus 5").size(), 1);
}

TEST_F(ReportLayoutTest, VisibleIfDecidesPerRow) {
    // Replaces the fixture's four fields, so the values below are NAME and SPRENGG.
    rows.fields = {"NAME", "SPRENGG"};
    // Meier has SPRENGG 0 and Bund has 1. The two texts share the same cell, and their visible-if
    // conditions (escaped for XML as &lt;&gt; and &quot;) exclude each other.
    rows.add({QString("Meier"), 0});
    rows.add({QString("Bund"), 1});
    const QByteArray bands =
        "<band kind=\"data\" height=\"5\">\n"
        "<text x=\"0\" y=\"0\" w=\"90\" h=\"5\" visible-if=\"[ReportDataset.&quot;SPRENGG&quot;] "
        "&lt;&gt; 1\">[ReportDataset.\"NAME\"] mit Erlaubnis</text>\n"
        "<text x=\"0\" y=\"0\" w=\"90\" h=\"5\" visible-if=\"[ReportDataset.&quot;SPRENGG&quot;] = "
        "1\">[ReportDataset.\"NAME\"]: Erlaubnis nicht erforderlich (SprengG)</text>\n"
        "</band>\n";
    const auto p = prepare(bands);
    // Each row shows exactly the one text whose condition holds for that row's own value.
    EXPECT_EQ(p->findText(0, "Meier mit Erlaubnis").size(), 1);
    EXPECT_EQ(p->findText(0, "Meier: Erlaubnis nicht").size(), 0);
    EXPECT_EQ(p->findText(0, "Bund: Erlaubnis nicht erforderlich (SprengG)").size(), 1);
    EXPECT_EQ(p->findText(0, "Bund mit").size(), 0);
}

TEST_F(ReportLayoutTest, KeepsOnlyBandPositions) {
    // 1000 rows, each with a 500-character note that wraps into many lines.
    addRows(1000, QString("x ").repeated(250));
    const auto p = prepare();
    // The band count is 1000 data rows, two header bands per page and one summary.
    const size_t bands = 1000 + 2 * size_t(p->pageCount()) + 1; // rows, headers, summary
    // layoutBytes must stay within twice the size of one Placement per band plus four bytes per
    // page. Note length does not enter the bound.
    EXPECT_LE(p->layoutBytes(), 2 * (bands * sizeof(Placement) + 4 * size_t(p->pageCount())))
        << "grows with the bands, never with the text";
}

} // namespace
