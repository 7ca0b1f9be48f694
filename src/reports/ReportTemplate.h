#pragma once
// A report template as read from our XML file: the page, the bands in print order and
// their items. Templates are data only: texts are compiled once into literal pieces and
// value references, so nothing a value contains is ever read as a template again.

#include "reports/ReportExpression.h"

#include <QByteArray>
#include <QColor>
#include <QMarginsF>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <vector>

namespace tessarel::report {

enum class BandKind {
    PageHeader,
    Title,
    ColumnHeader,
    GroupHeader,
    Data,
    GroupFooter,
    Summary,
    PageFooter
};
inline constexpr int kBandKindCount = 8;

enum class ItemKind { Text, Picture, Line, Rect };

// What a text does when it does not fit its box: clip, shrink down to the item's smallest
// size and then wrap (never cut), or wrap at word boundaries and let the band grow.
enum class Overflow { Clip, Shrink, Wrap };

enum Frame : unsigned {
    FrameNone = 0,
    FrameLeft = 1,
    FrameTop = 2,
    FrameRight = 4,
    FrameBottom = 8
};

// One condition "[value] op literal" deciding whether an item is printed for a row.
struct Condition {
    enum Op { None, Equal, NotEqual, Less, Greater };
    Op op = None;
    Expression value;
    QString literal;
};

struct ReportItem {
    ItemKind kind = ItemKind::Text;
    QString name;
    int line = 0; // in the template file
    QRectF rect;  // points, relative to the band; for lines the end points are p1/p2
    QPointF p1, p2;
    Expression text;
    QString fontFamily;
    double fontSize = 9; // points
    double minFontSize = 6;
    bool bold = false;
    bool italic = false;
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop;
    QColor color = Qt::black;
    QColor fill; // invalid: no fill
    unsigned frame = FrameNone;
    double lineWidth = 0.5; // points
    Overflow overflow = Overflow::Clip;
    ValueFormat format;
    Condition visibleIf;
    int pictureTag = 0; // LOGOS row of a picture
    bool keepAspect = true;
};

struct ReportBand {
    BandKind kind = BandKind::Data;
    QString name;
    int line = 0;
    double height = 0; // points; bands with wrapping texts grow beyond it
    QColor fill;
    unsigned frame = FrameNone;
    QString groupField; // group header: a new group starts where this field changes
    std::vector<ReportItem> items;
};

class ReportTemplate {
public:
    QString title;
    QSizeF pageSize{595.2756, 841.8898}; // points, A4 portrait
    QMarginsF margins{28.3465, 28.3465, 28.3465, 28.3465};
    QString fontFamily = "Liberation Sans";
    double fontSize = 9;
    std::vector<ReportBand> bands; // in the order of the file

    const ReportBand* band(BandKind kind) const;
    ReportItem* findItem(const QString& name);
    const ReportItem* findItem(const QString& name) const;
    // Replaces the text of a named text item (compiled once, like the file's own texts).
    // False when the template has no text item of that name.
    bool setItemText(const QString& name, const QString& text);
};

// Where and why a template file could not be read.
struct TemplateProblem {
    enum Kind { None, Broken, Foreign };
    Kind kind = None;
    int line = 0;
    QString reason;
};

inline constexpr qint64 kMaxTemplateBytes = 2 * 1024 * 1024;

// Reads a template; on failure `problem` says why and the returned template is empty.
// A well-formed XML file whose root is not ours is Foreign, anything else wrong is Broken.
ReportTemplate ParseReportTemplate(const QByteArray& content, TemplateProblem& problem);

// The German text for a broken template file: "Berichtsvorlage NAME ist fehlerhaft
// (Zeile L: GRUND)."
QString TemplateProblemText(const QString& fileName, const TemplateProblem& problem);

// Reads a template file; throws TessarelError with TemplateProblemText when it is broken or
// foreign, or the system's reason when it cannot be read.
ReportTemplate LoadReportTemplateFile(const QString& path);

} // namespace tessarel::report
