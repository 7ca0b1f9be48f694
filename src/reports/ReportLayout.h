#pragma once
// The layout pass: bands placed on pages. Only where each band lands is kept (16 bytes
// per band instance); texts are produced again when a page is painted, so a list of a
// million rows stays at tens of MB however long its texts are.

#include "reports/ReportPages.h"
#include "reports/ReportTemplate.h"

#include <QDateTime>
#include <QFont>
#include <QImage>

#include <cstdint>
#include <memory>
#include <vector>

namespace tessarel::report {

// One band on one page. For group bands `row` is the group's number.
struct Placement {
    std::uint32_t row = 0;
    float y = 0;      // points from the top of the page
    float height = 0; // as laid out, stretched by wrapping texts
    std::uint16_t band = 0;
    std::uint16_t reserved = 0;
};
static_assert(sizeof(Placement) == 16);

// How a text is set in its box: the font size it got and the text flags, and the height
// it needs (at least the box's own height).
struct TextFit {
    double size = 0;
    int flags = 0;
    double height = 0;
};

// The item's font at `size` points for a device of `dpi` (the device scales it back).
QFont ItemFont(const ReportItem& item, double size, int dpi);

// Sets `text` in the item's box: Clip keeps the size on one line per line break; Wrap
// breaks at words (anywhere within a word too long for the box); Shrink lowers the size
// down to the item's smallest size and only then wraps, so nothing is ever cut off.
TextFit FitText(const ReportItem& item, const QString& text);

class PreparedReport final : public ReportPages {
public:
    // `inputs` must outlive the prepared report: the pages read their texts while painting.
    PreparedReport(ReportTemplate report, const ReportInputs& inputs, QDateTime now);

    int pageCount() const override { return int(pageStart_.size()); }
    QSizeF pageSize() const override { return report_.pageSize; }
    void paintPage(int index, QPainter& painter) const override;
    QList<QRectF> findText(int index, const QString& text,
                           Qt::CaseSensitivity cs = Qt::CaseInsensitive) const override;

    const ReportTemplate& reportTemplate() const { return report_; }
    const ReportInputs& inputs() const { return inputs_; }
    // Band instances of a page, page header and footer not included (they are on every page).
    std::pair<const Placement*, const Placement*> placements(int page) const;
    // The context for painting an instance of band `band` on 1-based page `page`.
    EvalContext context(const Placement& placement, int page) const;
    bool itemVisible(const ReportItem& item, const EvalContext& context) const;
    int bandIndex(BandKind kind) const { return bandOfKind_[int(kind)]; }
    // Picture of the item, scaled once for all pages; null when there is none.
    const QImage& picture(const ReportItem& item) const;
    // Bytes held by the layout (placements and page table), for the benchmark.
    std::size_t layoutBytes() const;

private:
    void layOut();
    double bandHeight(int band, const EvalContext& context) const;
    void loadPictures();

    ReportTemplate report_;
    ReportInputs inputs_;
    QDateTime now_;
    int bandOfKind_[kBandKindCount];
    std::vector<Placement> placements_;
    std::vector<std::uint32_t> pageStart_;
    QStringList sumFields_;
    std::vector<Amount> totals_;
    qint64 rowCount_ = 0;
    std::vector<std::uint32_t> groupFirstRow_; // and one past the last group's end
    std::vector<Amount> groupSums_;            // groups x sumFields_
    std::vector<std::pair<const ReportItem*, QImage>> pictures_;
};

// Lays out `report` over `inputs`; "today" comes from the program's clock.
std::unique_ptr<ReportPages> PrepareReport(const ReportTemplate& report,
                                           const ReportInputs& inputs);

} // namespace tessarel::report
