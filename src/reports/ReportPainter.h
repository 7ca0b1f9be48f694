#pragma once
// Draws one laid-out page on any QPainter: the preview's image, the printer and the PDF
// writer all go through this one path, so what is previewed is what is printed.

#include "reports/ReportLayout.h"

#include <functional>

class QPainter;

namespace tessarel::report {

// Space between a text and the sides of its box, in points (measuring and painting alike).
inline constexpr double kTextPadding = 1.0;

// Paints page `index` in points: the caller maps (0,0)-(pageSize) to its device.
void PaintReportPage(const PreparedReport& report, int index, QPainter& painter);

// The bands of a page in print order, page header and footer included.
void ForEachBandOfPage(const PreparedReport& report, int index,
                       const std::function<void(const ReportBand&, const Placement&)>& visit);

// Where an item of a placed band lands on the page, stretched with its band.
QRectF ItemRect(const PreparedReport& report, const ReportBand& band, const ReportItem& item,
                const Placement& placement);

} // namespace tessarel::report
