/*
 * Paints one laid-out page of a PreparedReport onto any QPainter, in points. PaintReportPage saves
 * the painter, turns on smoothing hints and walks the page's bands through ForEachBandOfPage:
 * first the page header at the top margin, then the placements stored for that page, then the page
 * footer set against the bottom margin. A short-lived PagePainter handles each band. It fills and
 * frames the band's rectangle, builds the evaluation context once, and draws every visible item.
 * Texts are evaluated again at this point, not taken from the layout. ItemRect maps an item's
 * template rectangle onto the page and stretches cells that reach the foot of a taller band.
 */
#include "reports/ReportPainter.h"

#include <QPaintDevice>
#include <QPainter>

#include <cmath>
#include <map>

namespace tessarel::report {

namespace {

// Each side named in the frame bits is drawn as its own line on the rectangle's edge, so a full
// frame is four lines. With no bits set, the painter's pen is left unchanged.
void DrawFrame(QPainter& painter, const QRectF& r, unsigned frame, const QPen& pen) {
    if (frame == FrameNone)
        return;
    painter.setPen(pen);
    if (frame & FrameTop)
        painter.drawLine(r.topLeft(), r.topRight());
    if (frame & FrameBottom)
        painter.drawLine(r.bottomLeft(), r.bottomRight());
    if (frame & FrameLeft)
        painter.drawLine(r.topLeft(), r.bottomLeft());
    if (frame & FrameRight)
        painter.drawLine(r.topRight(), r.bottomRight());
}

class PagePainter {
public:
    // page_ is 1-based because context() takes the page number as printed. With no device the DPI
    // is taken as 72, which is one unit per point.
    PagePainter(const PreparedReport& report, int index, QPainter& painter)
        : report_(report), page_(index + 1), painter_(painter),
          dpi_(painter.device() ? painter.device()->logicalDpiY() : 72) {}

    void band(const ReportBand& band, const Placement& placement) {
        const ReportTemplate& t = report_.reportTemplate();
        // The band spans the printable width between the left and right margins, starting at the
        // placement's y. It uses the laid-out height, which wrapping texts may have stretched
        // beyond the template's band height.
        const QRectF bandRect(t.margins.left(), placement.y,
                              t.pageSize.width() - t.margins.left() - t.margins.right(),
                              placement.height);
        if (band.fill.isValid())
            painter_.fillRect(bandRect, band.fill);
        DrawFrame(painter_, bandRect, band.frame, QPen(Qt::black, 0.5));
        // The context is built once per band instance and shared by all its items, so every item
        // of a row sees the same row and page.
        const EvalContext context = report_.context(placement, page_);
        for (const ReportItem& item : band.items) {
            if (report_.itemVisible(item, context))
                this->item(band, item, placement, context);
        }
    }

private:
    void item(const ReportBand& band, const ReportItem& item, const Placement& placement,
              const EvalContext& context) {
        QRectF r = ItemRect(report_, band, item, placement);
        switch (item.kind) {
        case ItemKind::Line:
            painter_.setPen(QPen(item.color, item.lineWidth, Qt::SolidLine, Qt::FlatCap));
            // Line endpoints are stored in template coordinates, so adding the offset between the
            // page rectangle and the template rectangle moves them onto the page. With a left
            // margin of 10 and a placement y of 100, p1 at (10,5) lands at (20,105).
            painter_.drawLine(item.p1 + r.topLeft() - item.rect.topLeft(),
                              item.p2 + r.topLeft() - item.rect.topLeft());
            return;
        case ItemKind::Rect:
            if (item.fill.isValid())
                painter_.fillRect(r, item.fill);
            DrawFrame(painter_, r, item.frame, QPen(item.color, item.lineWidth));
            return;
        case ItemKind::Picture:
            picture(item, r);
            return;
        case ItemKind::Text:
            break;
        }
        // Text items get their fill and frame before the text, so the text is drawn on top. Unlike
        // Rect items, the frame pen here is black whatever the item's colour.
        if (item.fill.isValid())
            painter_.fillRect(r, item.fill);
        DrawFrame(painter_, r, item.frame, QPen(Qt::black, item.lineWidth));
        const QString text = Evaluate(item.text, item.format, context);
        // An empty text returns only after the fill and frame are drawn, so empty table cells
        // still keep their borders.
        if (text.isEmpty())
            return;
        const TextFit fit = FitText(item, text);
        // The box only grows downward when the fitted text needs more room. It is never made
        // shorter than the item's own rectangle.
        if (fit.height > r.height())
            r.setHeight(fit.height);
        painter_.setFont(font(item, fit.size));
        painter_.setPen(item.color);
        // The padding narrows the text area only horizontally, by the same kTextPadding that
        // FitText measured with, so the line breaks match the layout.
        const QRectF textRect = r.adjusted(kTextPadding, 0, -kTextPadding, 0);
        if (item.overflow == Overflow::Clip) {
            // Without Qt::TextDontClip the text is clipped to textRect, so Clip items cut off
            // whatever does not fit.
            painter_.drawText(textRect, fit.flags, text);
        } else {
            // Sized by the layout already: never let the device's own rounding clip a
            // letter of a product code, and give it a hair more room for the same breaks.
            painter_.drawText(textRect.adjusted(0, 0, 0.5, 0), fit.flags | Qt::TextDontClip, text);
        }
    }

    // The image is already scaled by the report. With keepAspect it is fitted inside the box,
    // left-aligned and centred vertically: a 200x100 image in a 50x50 box becomes 50x25, placed
    // 12.5 points below the box's top.
    void picture(const ReportItem& item, const QRectF& r) {
        const QImage& image = report_.picture(item);
        if (image.isNull())
            return;
        QRectF target = r;
        if (item.keepAspect) {
            const QSizeF size = QSizeF(image.size()).scaled(r.size(), Qt::KeepAspectRatio);
            target = QRectF(r.left(), r.top() + (r.height() - size.height()) / 2, size.width(),
                            size.height());
        }
        painter_.drawImage(target, image);
    }

    const QFont& font(const ReportItem& item, double size) {
        // The key rounds the size to hundredths of a point, so sizes that differ by less than
        // 0.005 share one QFont. Keying by the item's address works because the cache lives only
        // as long as this one page's painter.
        const auto key = std::make_pair(&item, int(std::lround(size * 100)));
        auto it = fonts_.find(key);
        if (it == fonts_.end())
            it = fonts_.emplace(key, ItemFont(item, size, dpi_)).first;
        return it->second;
    }

    const PreparedReport& report_;
    const int page_;
    QPainter& painter_;
    const int dpi_;
    std::map<std::pair<const ReportItem*, int>, QFont> fonts_;
};

} // namespace

// Translates the template rectangle by the left margin and the placement's y. The bottom is moved
// only when the band grew by more than 0.01 and the item ends within 0.5 of the band's foot, and
// it keeps its gap to that foot. Example: band height 20, placement at y 100 with height 35; an
// item ending at 20 now ends at 135, one ending at 19.6 at 134.6.
QRectF ItemRect(const PreparedReport& report, const ReportBand& band, const ReportItem& item,
                const Placement& placement) {
    const ReportTemplate& t = report.reportTemplate();
    QRectF r = item.rect.translated(t.margins.left(), placement.y);
    // Cells that reach the foot of their band grow with it, so the frames of a table row
    // stay closed when one of its cells wraps.
    if (placement.height > band.height + 0.01 && item.rect.bottom() >= band.height - 0.5)
        r.setBottom(placement.y + placement.height - (band.height - item.rect.bottom()));
    return r;
}

void ForEachBandOfPage(const PreparedReport& report, int index,
                       const std::function<void(const ReportBand&, const Placement&)>& visit) {
    const ReportTemplate& t = report.reportTemplate();
    if (const int header = report.bandIndex(BandKind::PageHeader); header >= 0) {
        const ReportBand& band = t.bands[size_t(header)];
        // Page header and footer have no stored placements; a placement is made up for each page,
        // with row 0 and the band's template height.
        visit(band, {0, float(t.margins.top()), float(band.height), std::uint16_t(header), 0});
    }
    const auto [begin, end] = report.placements(index);
    for (const Placement* p = begin; p != end; ++p)
        visit(t.bands[p->band], *p);
    if (const int footer = report.bandIndex(BandKind::PageFooter); footer >= 0) {
        const ReportBand& band = t.bands[size_t(footer)];
        // The footer's bottom meets the bottom margin: on an 842-point page with a 20-point
        // margin, a 30-point footer starts at y 792.
        const double y = t.pageSize.height() - t.margins.bottom() - band.height;
        visit(band, {0, float(y), float(band.height), std::uint16_t(footer), 0});
    }
}

void PaintReportPage(const PreparedReport& report, int index, QPainter& painter) {
    // save/restore around the whole page keep the render hints, pens and fonts set here from
    // leaking into the caller's painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    PagePainter page(report, index, painter);
    ForEachBandOfPage(report, index, [&](const ReportBand& band, const Placement& placement) {
        page.band(band, placement);
    });
    painter.restore();
}

} // namespace tessarel::report
