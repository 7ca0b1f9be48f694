#pragma once
// The seam between the report engine and whatever shows, prints or archives its pages.
// The preview, the printer and the PDF copy only ever see laid-out pages, so one
// painter serves all three and the windows never depend on how a template is read.

#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariant>

#include <memory>

class QPainter;

namespace tessarel::report {

// Named values a template asks for as [Name] (names compared ignoring case). No value:
// the engine prints the name's text as the template had it.
class VariableSource {
public:
    virtual ~VariableSource() = default;
    virtual bool variable(const QString& name, QVariant& value) const = 0;
};

// The rows a template's data band runs over, in print order ([ReportDataset."FIELD"]).
class RowSource {
public:
    virtual ~RowSource() = default;
    virtual qsizetype rowCount() const = 0;
    virtual QVariant value(qsizetype row, const QString& field) const = 0;
};

// Pictures by name (the logos); a null image is skipped.
class PictureSource {
public:
    virtual ~PictureSource() = default;
    virtual QImage picture(const QString& name) const = 0;
};

struct ReportInputs {
    const VariableSource* variables = nullptr;
    const RowSource* rows = nullptr;
    const PictureSource* pictures = nullptr;
    int quantityDecimals = 3; // clamped to 0..4 by the engine
    int nemDecimals = 3;
};

// Laid-out pages: only band positions are kept, the text is produced again while painting.
class ReportPages {
public:
    virtual ~ReportPages() = default;
    virtual int pageCount() const = 0;
    // Page size in points (1/72 inch), the same for every page of one report.
    virtual QSizeF pageSize() const = 0;
    // Paints page `index` (0-based) so that the page fills the painter's window
    // (0,0)-(pageSize()); the caller sets the viewport/scale for its device.
    virtual void paintPage(int index, QPainter& painter) const = 0;
    // Rectangles (in points) of the texts on page `index` that contain `text`.
    virtual QList<QRectF> findText(int index, const QString& text,
                                   Qt::CaseSensitivity cs = Qt::CaseInsensitive) const = 0;
};

} // namespace tessarel::report
