#pragma once
// The texts of report items: literal text with [Variable], [ReportDataset."FIELD"],
// [SUM(ReportDataset."FIELD")], [COUNT], [Line], [Page], [Pages], [Date] and [Time].
// A text is split into pieces once, when the template is read; values are put in as
// they are and never looked at for brackets again. "[[" is a literal "[".

#include "base/Amount.h"
#include "reports/ReportPages.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace tessarel::report {

struct Segment {
    enum Kind { Literal, Variable, Field, Sum, Count, Line, Page, Pages, Date, Time };
    Kind kind = Literal;
    QString text; // literal text, variable name or field name; for variables also the source
    QString source;
};

class Expression {
public:
    static Expression compile(const QString& text);
    const std::vector<Segment>& segments() const { return segments_; }
    const QString& source() const { return source_; }
    bool refersTo(Segment::Kind kind) const;
    bool isEmpty() const { return segments_.empty(); }

private:
    std::vector<Segment> segments_;
    QString source_;
};

// How the values of one item are printed.
struct ValueFormat {
    enum Number { None, Fixed, Menge, Nem };
    // Numbers with at least N decimals and more where the value has them (0,0008 kg stays
    // 0,0008 with 3 decimals): decimal comma, no grouping.
    Number number = None;
    int decimals = 0;   // for Fixed
    QString dateFormat; // Qt format for date and date-time values; empty: as stored
    std::vector<std::pair<QString, QString>> map; // value text -> printed text
    // A line whose values are all empty is left out (a recipient without identity papers
    // gets no "Ausweis-Nr. , ausgestellt am" line); lines without values always print.
    bool dropEmptyLines = false;

    // "%.3f", "menge" or "nem"; false for anything else.
    bool setNumber(const QString& text);
    // "0=offen;1=gebucht"; false when a pair has no "=".
    bool setMap(const QString& text);
};

// Sums over a group or the whole report, in 1/10000 units, by field name (upper case).
struct Aggregates {
    const QStringList* fields = nullptr;
    const Amount* sums = nullptr;
    qint64 count = 0;
};

struct EvalContext {
    const ReportInputs* inputs = nullptr;
    qsizetype row = -1; // row of the rows source for field values
    qint64 line = 0;    // 1-based position of the data row
    int page = 0;       // 1-based
    int pages = 0;
    QDateTime now;
    Aggregates aggregates;
};

// The printed text. A number-formatted item whose first value is NULL prints nothing at
// all, so a missing quantity never shows as a bare unit.
QString Evaluate(const Expression& expression, const ValueFormat& format,
                 const EvalContext& context);

// A value as a number in 1/10000 units (numbers, and texts holding a plain amount);
// false for NULL and other texts.
bool ValueAmount(const QVariant& value, Amount& amount);

// Decimals clamped to 0..4.
int ClampDecimals(int decimals);

} // namespace tessarel::report
