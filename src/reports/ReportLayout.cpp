/*
 * Lays out a report once, when it is built. The constructor clamps the decimal settings, indexes
 * the bands by kind, loads and scales the pictures, and calls layOut. layOut makes one pass over
 * the rows to collect sums and group starts, then places bands page by page, stretching each band
 * to fit its wrapped or shrunk text. Later, placements(page) and context() give painting and
 * search the bands of a page and the values those bands see. Text is measured through font metrics
 * cached per family, size and style on one fixed image device.
 */
#include "reports/ReportLayout.h"

#include "base/Clock.h"
#include "reports/ReportPainter.h"

#include <QCoreApplication>
#include <QFontMetricsF>

#include <cmath>
#include <map>
#include <tuple>

namespace tessarel::report {

namespace {

// Texts are measured on one fixed device so that the layout does not depend on the
// screen; the painter scales the same font sizes for its own device.
QPaintDevice& MeasureDevice() {
    // The device is a 1×1 image; only its DPI is used for measuring.
    static QImage device(1, 1, QImage::Format_ARGB32_Premultiplied);
    return device;
}

using MetricsKey = std::tuple<QString, int, bool, bool>;
using MetricsCache = std::map<MetricsKey, QFontMetricsF>;
MetricsCache* metricsCache = nullptr;

// Reports are laid out on the thread of the windows. The metrics hold fonts, which must go
// before the application does, so the cache is dropped when it ends.
const QFontMetricsF& Metrics(const ReportItem& item, double size) {
    if (!metricsCache) {
        metricsCache = new MetricsCache;
        qAddPostRoutine([] {
            delete metricsCache;
            metricsCache = nullptr;
        });
    }
    // The size is rounded to hundredths of a point for the key, so 9.25 becomes 925, and sizes
    // 9.001 and 9.004 share one entry.
    const MetricsKey key{item.fontFamily, int(std::lround(size * 100)), item.bold, item.italic};
    auto it = metricsCache->find(key);
    if (it == metricsCache->end()) {
        QPaintDevice& device = MeasureDevice();
        it = metricsCache
                 ->emplace(key, QFontMetricsF(ItemFont(item, size, device.logicalDpiY()), &device))
                 .first;
    }
    return it->second;
}

// Widths are compared in kTextScale units and heights divided back into points. The returned
// height is never smaller than the item's box.
TextFit Wrapped(const ReportItem& item, const QString& text, double size, double width) {
    const QFontMetricsF& fm = Metrics(item, size);
    const int align = int(item.align);
    const double box = item.rect.height();
    const double scaled = width * kTextScale;
    // When a single line already fits, the height is one line, and no wrapping layout is measured.
    if (!text.contains(u'\n') && fm.horizontalAdvance(text) <= scaled)
        return {size, align | Qt::TextWordWrap, std::max(box, fm.height() / kTextScale)};
    // A rectangle 1e9 high leaves the height unbounded, so only the width constrains the layout.
    QRectF r = fm.boundingRect(QRectF(0, 0, scaled, 1e9), align | Qt::TextWordWrap, text);
    int flags = Qt::TextWordWrap;
    // The 0.01 tolerance keeps rounding from switching a fitting text to breaking anywhere.
    if (r.width() > scaled + 0.01) {
        // A word longer than the box (a product code): break it rather than lose its end.
        flags = Qt::TextWrapAnywhere;
        r = fm.boundingRect(QRectF(0, 0, scaled, 1e9), align | flags, text);
    }
    return {size, align | flags, std::max(box, r.height() / kTextScale)};
}

// Width in points of the longest line.
double LineWidth(const QFontMetricsF& fm, const QString& text) {
    // Text containing line breaks is split, so the widest line decides the width rather than the
    // whole text measured as one.
    if (!text.contains(u'\n'))
        return fm.horizontalAdvance(text) / kTextScale;
    double w = 0;
    for (const QString& line : text.split(u'\n'))
        w = std::max(w, fm.horizontalAdvance(line));
    return w / kTextScale;
}

// When both sides read as plain amounts, they compare as numbers; otherwise QString::compare is
// used. For example, "10" is greater than "9" as numbers, but less as text. Operators not listed
// here compare true.
bool Compare(const Condition& c, const QString& value) {
    Amount a = 0, b = 0;
    const bool numbers = ValueAmount(value, a) && ValueAmount(c.literal, b);
    const int order = numbers ? (a < b ? -1 : a > b ? 1 : 0) : value.compare(c.literal);
    switch (c.op) {
    case Condition::Equal:
        return order == 0;
    case Condition::NotEqual:
        return order != 0;
    case Condition::Less:
        return order < 0;
    case Condition::Greater:
        return order > 0;
    default:
        return true;
    }
}

} // namespace

QFont ItemFont(const ReportItem& item, double size, int dpi) {
    QFont font(item.fontFamily);
    // On a device of that dpi, the font comes out size × kTextScale pixels high whatever the dpi,
    // because pixels = points × dpi / 72. A dpi of 0 is treated as 1.
    font.setPointSizeF(size * kTextScale * 72.0 / std::max(dpi, 1));
    font.setBold(item.bold);
    font.setItalic(item.italic);
    // No ligatures ("ff" stays two letters a PDF reader can find) and one set of advances
    // for preview, printer and PDF.
    font.setStyleStrategy(QFont::PreferNoShaping);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

TextFit FitText(const ReportItem& item, const QString& text) {
    // This is the width inside the padding on both sides, and never less than 1 point.
    const double width = std::max(1.0, item.rect.width() - 2 * kTextPadding);
    const double box = item.rect.height();
    switch (item.overflow) {
    case Overflow::Clip:
        return {item.fontSize, int(item.align), box};
    case Overflow::Wrap:
        return Wrapped(item, text, item.fontSize, width);
    case Overflow::Shrink:
        break;
    }
    const int align = int(item.align);
    const double natural = LineWidth(Metrics(item, item.fontSize), text);
    if (natural <= width)
        return {item.fontSize, align, box};
    // The first guess shrinks the font in proportion to the overflow, rounded down to a quarter
    // point. For example, a 10 pt text 120 wide in a 100 box gives floor(33.33)/4 = 8.25. The size
    // then steps down by 0.25 until the text fits or the size drops below minFontSize.
    double size = std::floor(item.fontSize * width / natural * 4) / 4;
    for (; size >= item.minFontSize; size -= 0.25) {
        if (LineWidth(Metrics(item, size), text) <= width)
            return {size, align, box};
    }
    // A text still too wide at the minimum size is wrapped at that size instead.
    return Wrapped(item, text, item.minFontSize, width);
}

PreparedReport::PreparedReport(ReportTemplate report, const ReportInputs& inputs, QDateTime now)
    : report_(std::move(report)), inputs_(inputs), now_(std::move(now)) {
    // The decimals are clamped once here, so every later use of them sees 0..4.
    inputs_.quantityDecimals = ClampDecimals(inputs_.quantityDecimals);
    inputs_.nemDecimals = ClampDecimals(inputs_.nemDecimals);
    // A value of -1 marks a kind that has no band. When two bands share a kind, the later one
    // overwrites the earlier, so the later one is used.
    std::fill(std::begin(bandOfKind_), std::end(bandOfKind_), -1);
    for (size_t i = 0; i < report_.bands.size(); ++i)
        bandOfKind_[int(report_.bands[i].kind)] = int(i);
    loadPictures();
    layOut();
}

void PreparedReport::loadPictures() {
    for (const ReportBand& band : report_.bands) {
        for (const ReportItem& item : band.items) {
            if (item.kind != ItemKind::Picture || !inputs_.pictures)
                continue;
            QImage image = inputs_.pictures->picture(item.name);
            // When there is no picture under the item's name, the picture tag written as a number
            // is tried as a name.
            if (image.isNull() && item.pictureTag > 0)
                image = inputs_.pictures->picture(QString::number(item.pictureTag));
            if (image.isNull() || item.rect.isEmpty())
                continue;
            // Scaled once to the box at 300 dpi: a huge logo costs neither time nor bytes on
            // every page, and the PDF holds the one image once.
            const QSize box = (item.rect.size() * 300.0 / 72.0).toSize();
            if (image.width() > box.width() || image.height() > box.height())
                image =
                    image.scaled(box, item.keepAspect ? Qt::KeepAspectRatio : Qt::IgnoreAspectRatio,
                                 Qt::SmoothTransformation);
            // The keys are addresses of items in report_.bands, which this object owns.
            pictures_.emplace_back(&item, std::move(image));
        }
    }
}

// This is a linear search; an item with no loaded picture gets a static null image.
const QImage& PreparedReport::picture(const ReportItem& item) const {
    static const QImage none;
    for (const auto& [owner, image] : pictures_) {
        if (owner == &item)
            return image;
    }
    return none;
}

bool PreparedReport::itemVisible(const ReportItem& item, const EvalContext& context) const {
    if (item.visibleIf.op == Condition::None)
        return true;
    // The condition's value is evaluated with a default ValueFormat, so no map or number format
    // applies before the comparison.
    return Compare(item.visibleIf, Evaluate(item.visibleIf.value, {}, context));
}

// Clipped and invisible items never stretch the band. A band only grows downward, keeping the
// space it had below the item. For example, a band 40 high with an item from 10 to 30 whose text
// needs 35 becomes 10 + 35 + 10 = 55.
double PreparedReport::bandHeight(int band, const EvalContext& context) const {
    const ReportBand& b = report_.bands[size_t(band)];
    double height = b.height;
    for (const ReportItem& item : b.items) {
        if (item.kind != ItemKind::Text || item.overflow == Overflow::Clip ||
            !itemVisible(item, context))
            continue;
        const QString text = Evaluate(item.text, item.format, context);
        QHash<QString, TextFit>& known = fits_[&item];
        auto it = known.constFind(text);
        if (it == known.constEnd()) {
            // The cache for an item is emptied whole at 4096 texts, which bounds its memory.
            if (known.size() >= 4096) // unique texts (product codes) gain nothing from keeping
                known.clear();
            it = known.insert(text, FitText(item, text));
        }
        const TextFit fit = *it;
        if (fit.height > item.rect.height())
            height = std::max(height, item.rect.top() + fit.height +
                                          std::max(0.0, b.height - item.rect.bottom()));
    }
    return height;
}

// The sums are computed first, because contexts used to measure band heights read totals_ and
// groupSums_.
void PreparedReport::layOut() {
    for (const ReportBand& band : report_.bands) {
        for (const ReportItem& item : band.items) {
            for (const Segment& s : item.text.segments()) {
                // Fields are listed in order of first appearance over all bands, and this order is
                // the index into totals_ and into each group's block of groupSums_.
                if (s.kind == Segment::Sum && !sumFields_.contains(s.text))
                    sumFields_ << s.text;
            }
        }
    }
    const RowSource* rows = inputs_.rows;
    rowCount_ = rows ? rows->rowCount() : 0;
    const qsizetype fields = sumFields_.size();
    totals_.assign(size_t(fields), 0);

    // One pass over the rows for the sums and where the groups start.
    const int groupBand = bandIndex(BandKind::GroupHeader);
    const QString groupField =
        groupBand >= 0 ? report_.bands[size_t(groupBand)].groupField : QString();
    QString lastKey;
    for (qsizetype r = 0; r < rowCount_; ++r) {
        if (groupBand >= 0) {
            const QString key = rows->value(r, groupField).toString();
            // A new group starts whenever the key differs from that of the previous row. For
            // example, keys A, A, B, A give three groups, starting at rows 0, 2 and 3.
            if (r == 0 || key != lastKey) {
                groupFirstRow_.push_back(std::uint32_t(r));
                groupSums_.resize(groupSums_.size() + size_t(fields), 0);
                lastKey = key;
            }
        }
        for (qsizetype f = 0; f < fields; ++f) {
            Amount amount = 0;
            if (ValueAmount(rows->value(r, sumFields_[f]), amount)) {
                totals_[size_t(f)] += amount;
                if (groupBand >= 0)
                    groupSums_[groupSums_.size() - size_t(fields) + size_t(f)] += amount;
            }
        }
    }
    if (groupBand >= 0)
        groupFirstRow_.push_back(std::uint32_t(rowCount_));

    const ReportTemplate& t = report_;
    const auto fixedHeight = [&](BandKind kind) {
        const int b = bandIndex(kind);
        return b < 0 ? 0.0 : t.bands[size_t(b)].height;
    };
    // The body lies between the page header and the page footer, whose heights stay fixed and
    // never stretch.
    const double bodyTop = t.margins.top() + fixedHeight(BandKind::PageHeader);
    const double bodyBottom =
        t.pageSize.height() - t.margins.bottom() - fixedHeight(BandKind::PageFooter);
    double y = bodyTop;
    pageStart_.push_back(0);

    const auto place = [&](int band, std::uint32_t row, double height) {
        placements_.push_back({row, float(y), float(height), std::uint16_t(band), 0});
        y += height;
    };
    const int columnHeader = bandIndex(BandKind::ColumnHeader);
    // A band that does not fit goes to a new page, unless the page is still empty (a band
    // taller than a page is printed and cut rather than pushed on forever).
    const auto ensure = [&](double height, bool withColumnHeader) {
        // The 0.01 tolerance lets a band that fits exactly stay on the page.
        if (y + height <= bodyBottom + 0.01 || y <= bodyTop + 0.01)
            return;
        pageStart_.push_back(std::uint32_t(placements_.size()));
        y = bodyTop;
        // The column header is repeated on each new page for data and group bands; the title and
        // summary do not request it.
        if (withColumnHeader && columnHeader >= 0)
            place(columnHeader, 0, t.bands[size_t(columnHeader)].height);
    };
    const auto contextOf = [&](int band, std::uint32_t row) {
        // Heights are measured with page 1 in the context, since the final page numbers are not
        // known during layout.
        return context({row, 0, 0, std::uint16_t(band), 0}, 1);
    };
    const auto placeStretched = [&](int band, std::uint32_t row, bool withColumnHeader) {
        const double height = bandHeight(band, contextOf(band, row));
        ensure(height, withColumnHeader);
        place(band, row, height);
    };

    if (const int title = bandIndex(BandKind::Title); title >= 0)
        placeStretched(title, 0, false);
    if (columnHeader >= 0)
        place(columnHeader, 0, t.bands[size_t(columnHeader)].height);
    const int data = bandIndex(BandKind::Data);
    const int groupFooter = bandIndex(BandKind::GroupFooter);
    if (data >= 0) {
        std::uint32_t group = 0;
        for (qsizetype r = 0; r < rowCount_; ++r) {
            const auto row = std::uint32_t(r);
            // For group bands, the placement's row holds the group index rather than a data row.
            if (groupBand >= 0 && row == groupFirstRow_[group]) {
                if (group > 0 && groupFooter >= 0)
                    placeStretched(groupFooter, group - 1, true);
                // A group header never stays alone at the foot of a page.
                const double header = bandHeight(groupBand, contextOf(groupBand, group));
                // The group header and its first data row are reserved together, so they move to a
                // new page as one.
                ensure(header + bandHeight(data, contextOf(data, row)), true);
                place(groupBand, group, header);
                ++group;
            }
            placeStretched(data, row, true);
        }
        if (groupBand >= 0 && groupFooter >= 0 && group > 0)
            placeStretched(groupFooter, group - 1, true);
    }
    if (const int summary = bandIndex(BandKind::Summary); summary >= 0)
        placeStretched(summary, rowCount_ > 0 ? std::uint32_t(rowCount_ - 1) : 0, false);
    // Text fits are needed only while the layout is being built.
    fits_.clear();
}

std::pair<const Placement*, const Placement*> PreparedReport::placements(int page) const {
    // pageStart_ holds the first placement of each page, and the last page runs to the end of
    // placements_. page is 0-based and is not range-checked here.
    const size_t begin = pageStart_[size_t(page)];
    const size_t end =
        size_t(page) + 1 < pageStart_.size() ? pageStart_[size_t(page) + 1] : placements_.size();
    return {placements_.data() + begin, placements_.data() + end};
}

EvalContext PreparedReport::context(const Placement& placement, int page) const {
    EvalContext c;
    c.inputs = &inputs_;
    c.page = page;
    c.pages = pageCount();
    c.now = now_;
    c.aggregates = {&sumFields_, totals_.data(), rowCount_};
    // By default the bands see the first row, so fields in title or header bands print values from
    // row 0.
    c.row = rowCount_ > 0 ? 0 : -1;
    switch (report_.bands[placement.band].kind) {
    case BandKind::Data:
        c.row = placement.row;
        c.line = qint64(placement.row) + 1;
        break;
    case BandKind::Summary:
        c.row = rowCount_ > 0 ? rowCount_ - 1 : -1;
        break;
    case BandKind::GroupHeader:
    case BandKind::GroupFooter: {
        const size_t g = placement.row;
        // A group index without a following group start keeps the whole-report row and aggregates.
        if (g + 1 >= groupFirstRow_.size())
            break;
        const bool header = report_.bands[placement.band].kind == BandKind::GroupHeader;
        // A header sees its group's first row, a footer its last. For example, with groups
        // starting at 0, 2 and 3 in 5 rows, group 2's footer sees row 4.
        c.row = header ? groupFirstRow_[g] : qsizetype(groupFirstRow_[g + 1]) - 1;
        c.aggregates = {&sumFields_, groupSums_.data() + g * size_t(sumFields_.size()),
                        qint64(groupFirstRow_[g + 1] - groupFirstRow_[g])};
        break;
    }
    default:
        break;
    }
    return c;
}

void PreparedReport::paintPage(int index, QPainter& painter) const {
    // An index outside the page range paints nothing.
    if (index >= 0 && index < pageCount())
        PaintReportPage(*this, index, painter);
}

QList<QRectF> PreparedReport::findText(int index, const QString& text,
                                       Qt::CaseSensitivity cs) const {
    QList<QRectF> found;
    if (index < 0 || index >= pageCount() || text.isEmpty())
        return found;
    ForEachBandOfPage(*this, index, [&](const ReportBand& band, const Placement& placement) {
        // The index is 0-based, but the context gets the 1-based page number.
        const EvalContext c = context(placement, index + 1);
        for (const ReportItem& item : band.items) {
            if (item.kind == ItemKind::Text && itemVisible(item, c) &&
                Evaluate(item.text, item.format, c).contains(text, cs))
                found << ItemRect(*this, band, item, placement);
        }
    });
    return found;
}

std::size_t PreparedReport::layoutBytes() const {
    // Capacities are counted rather than sizes, so the total includes memory that is reserved but
    // not yet used.
    return placements_.capacity() * sizeof(Placement) +
           pageStart_.capacity() * sizeof(std::uint32_t) +
           groupFirstRow_.capacity() * sizeof(std::uint32_t) +
           (groupSums_.capacity() + totals_.capacity()) * sizeof(Amount);
}

std::unique_ptr<ReportPages> PrepareReport(const ReportTemplate& report,
                                           const ReportInputs& inputs) {
    // The clock is read once, so every page shows the same date and time.
    return std::make_unique<PreparedReport>(report, inputs, CurrentClock().now());
}

} // namespace tessarel::report
