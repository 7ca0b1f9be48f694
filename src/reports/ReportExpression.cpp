/*
 * Splits report item texts into segments once and prints them on demand. compile scans the text
 * for bracketed references, and ReadReference sorts each one into a field, a sum, a built-in or a
 * variable; anything it rejects stays literal text. Evaluate then walks the segments with an
 * EvalContext: it reads field values from the row source, sums from the Aggregates, variables from
 * the inputs, and page, line and clock values from the context. FieldText formats each field
 * value, and dropEmptyLines decides which lines survive. ValueAmount turns numbers and plain
 * amount texts into 1/10000 units, which both formatting and conditions use.
 */
#include "reports/ReportExpression.h"

#include "base/Formats.h"

#include <QDate>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace tessarel::report {

namespace {

// The first character must be a letter or an underscore, and the rest letters, digits or
// underscores. Any Unicode letter counts, because isLetter is used.
bool IsIdentifier(QStringView text) {
    if (text.isEmpty() || !(text[0].isLetter() || text[0] == u'_'))
        return false;
    for (QChar c : text) {
        if (!(c.isLetterOrNumber() || c == u'_'))
            return false;
    }
    return true;
}

// `ReportDataset."FIELD"` -> FIELD (upper case); empty when the text is not a field.
QString FieldReference(QStringView text) {
    static const QString prefix = QStringLiteral("ReportDataset.\"");
    // The prefix is matched without regard to case, so reportdataset."x" also counts, but the
    // closing quote must be the last character.
    if (!text.startsWith(prefix, Qt::CaseInsensitive) || !text.endsWith(u'"'))
        return {};
    // For example, ReportDataset." qty " yields the name " qty ", which becomes "QTY". A name that
    // is empty or contains a quote yields an empty result.
    const QStringView name = text.mid(prefix.size(), text.size() - prefix.size() - 1);
    if (name.isEmpty() || name.contains(u'"'))
        return {};
    return name.trimmed().toString().toUpper();
}

// One bracketed reference; false when the text between the brackets is none of ours, in
// which case it is printed as it stands.
bool ReadReference(QStringView inner, Segment& segment) {
    const QStringView t = inner.trimmed();
    if (QString field = FieldReference(t); !field.isEmpty()) {
        segment.kind = Segment::Field;
        segment.text = field;
        return true;
    }
    // SUM must wrap a field reference: mid(4, size - 5) drops "SUM(" and ")". Anything else inside
    // SUM( ) makes the whole reference literal text.
    if (t.startsWith(u"SUM(", Qt::CaseInsensitive) && t.endsWith(u')')) {
        QString field = FieldReference(t.mid(4, t.size() - 5).trimmed());
        if (field.isEmpty())
            return false;
        segment.kind = Segment::Sum;
        segment.text = field;
        return true;
    }
    if (!IsIdentifier(t))
        return false;
    static const std::pair<const char*, Segment::Kind> builtins[] = {
        {"COUNT", Segment::Count}, {"LINE", Segment::Line}, {"PAGE", Segment::Page},
        {"PAGES", Segment::Pages}, {"DATE", Segment::Date}, {"TIME", Segment::Time}};
    // Built-ins are tested before variables and without regard to case, so [Page], [PAGE] and
    // [page] are all the page number, and a variable with one of these names is never looked up.
    for (const auto& [name, kind] : builtins) {
        if (t.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) {
            segment.kind = kind;
            return true;
        }
    }
    // Any other identifier becomes a variable whose name keeps its case exactly as written.
    segment.kind = Segment::Variable;
    segment.text = t.toString();
    return true;
}

// A stored date or date-time, read by the program's one reader of stored dates.
QDateTime IsoDateTime(const QString& text) {
    QDate date;
    QTime time;
    bool hasTime = false;
    // An unreadable text gives an invalid QDateTime, which DateText takes as the cue to print the
    // value unchanged.
    if (!ReadDbDate(text, date, time, hasTime))
        return {};
    // Only formatted, never converted: UTC spares a time-zone lookup per value.
    return QDateTime(date, hasTime ? time : QTime(0, 0), Qt::UTC);
}

QString DateText(const QVariant& value, const QString& format) {
    QDateTime at;
    if (value.typeId() == QMetaType::QDateTime) {
        at = value.toDateTime();
    } else if (value.typeId() == QMetaType::QDate) {
        at = QDateTime(value.toDate(), QTime(0, 0), Qt::UTC);
    } else {
        at = IsoDateTime(value.toString());
    }
    // The C locale keeps day and month names the same whatever the system language is.
    return at.isValid() ? QLocale::c().toString(at, format) : value.toString();
}

// Menge and Nem take their decimals from the inputs, or 3 when there are no inputs; every other
// kind uses format.decimals. The result is always clamped to 0..4.
int DecimalsOf(const ValueFormat& format, const ReportInputs* inputs) {
    switch (format.number) {
    case ValueFormat::Menge:
        return ClampDecimals(inputs ? inputs->quantityDecimals : 3);
    case ValueFormat::Nem:
        return ClampDecimals(inputs ? inputs->nemDecimals : 3);
    default:
        return ClampDecimals(format.decimals);
    }
}

bool IsNumber(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// Texts of values keep their own line breaks; "\r" is how the program's texts write one.
QString PrintableText(QString text) {
    if (text.contains(u'\r')) {
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(u'\r', u'\n');
    }
    return text;
}

// The checks run in a fixed order: NULL, the map, the number format, the date format, bare
// numbers, then text. For example, with the map "0=offen", an int 0 prints "offen" before any
// number formatting is tried. A value the number format cannot read as an amount falls through to
// the later checks.
QString FieldText(const QVariant& value, const ValueFormat& format, const ReportInputs* inputs) {
    if (value.isNull())
        return {};
    if (!format.map.empty()) {
        const QString key = value.toString();
        for (const auto& [from, to] : format.map) {
            if (from == key)
                return to;
        }
    }
    if (format.number != ValueFormat::None) {
        Amount amount = 0;
        if (ValueAmount(value, amount))
            return FormatAmount(amount, DecimalsOf(format, inputs));
    }
    if (!format.dateFormat.isEmpty())
        return DateText(value, format.dateFormat);
    if (IsNumber(value)) {
        if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
            return FormatAmount(ToAmount(value.toDouble()), 0);
        return value.toString();
    }
    return PrintableText(value.toString());
}

} // namespace

// Each '[' is handled in one of three ways: "[[" gives a literal '['; a reference that
// ReadReference accepts runs up to the first ']'; anything else leaves the '[' as literal text.
// For example, in "[a[b]" the inner text "a[b" is no identifier, so the first '[' stays literal
// and scanning resumes after it, where "[b]" is read as the variable b.
Expression Expression::compile(const QString& text) {
    Expression e;
    e.source_ = text;
    QString literal;
    auto flush = [&] {
        if (!literal.isEmpty()) {
            e.segments_.push_back({Segment::Literal, literal, {}});
            literal.clear();
        }
    };
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c != u'[') {
            literal += c;
            ++i;
            continue;
        }
        // There is no "]]" escape: a ']' outside a reference is ordinary literal text.
        if (i + 1 < text.size() && text[i + 1] == u'[') {
            literal += u'[';
            i += 2;
            continue;
        }
        const qsizetype close = text.indexOf(u']', i + 1);
        Segment segment;
        // When a reference is rejected, only this '[' becomes literal, and scanning continues at
        // the next character, so a valid reference inside the same brackets can still be found.
        if (close < 0 || !ReadReference(QStringView(text).mid(i + 1, close - i - 1), segment)) {
            literal += c;
            ++i;
            continue;
        }
        // The literal text gathered so far becomes its own segment before the reference, which
        // keeps the pieces in source order.
        flush();
        // source keeps the brackets exactly as written, so a variable without a value prints
        // unchanged.
        segment.source = text.mid(i, close - i + 1);
        e.segments_.push_back(std::move(segment));
        i = close + 1;
    }
    flush();
    return e;
}

// This returns true at the first segment of that kind, and false for an empty expression.
bool Expression::refersTo(Segment::Kind kind) const {
    for (const Segment& s : segments_) {
        if (s.kind == kind)
            return true;
    }
    return false;
}

bool ValueFormat::setNumber(const QString& text) {
    // The text is trimmed and lower-cased first, so " MENGE " and "%.2F" are accepted.
    const QString t = text.trimmed().toLower();
    if (t == "menge" || t == "nem") {
        number = t == "menge" ? Menge : Nem;
        return true;
    }
    // The pattern allows exactly one digit, so "%.10f" is rejected, while digits 5 to 9 are
    // clamped to 4.
    static const QRegularExpression fixed(QStringLiteral("^%\\.(\\d)f$"));
    const QRegularExpressionMatch m = fixed.match(t);
    if (!m.hasMatch())
        return false;
    number = Fixed;
    decimals = ClampDecimals(m.captured(1).toInt());
    return true;
}

bool ValueFormat::setMap(const QString& text) {
    // The map is cleared first, so on a false return it holds only the pairs before the bad one.
    map.clear();
    for (const QString& pair : text.split(u';', Qt::SkipEmptyParts)) {
        const qsizetype eq = pair.indexOf(u'=');
        if (eq < 0)
            return false;
        // The text is split at the first '=', so a printed text may itself contain '='. Keys are
        // trimmed, but printed texts keep their blanks. Empty parts are skipped: "0=a;;1=b" gives
        // two pairs.
        map.emplace_back(pair.left(eq).trimmed(), pair.mid(eq + 1));
    }
    return true;
}

// Integers are scaled by kAmountScale, and finite doubles go through ToAmount. A text counts only
// in the strict plain form, so "1e3", "12,5" and "+1" are all rejected; NaN and infinity also
// return false.
bool ValueAmount(const QVariant& value, Amount& amount) {
    if (value.isNull())
        return false;
    if (IsNumber(value)) {
        if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
            const double d = value.toDouble();
            if (!std::isfinite(d))
                return false;
            amount = ToAmount(d);
        } else {
            amount = value.toLongLong() * kAmountScale;
        }
        return true;
    }
    if (value.typeId() == QMetaType::QString) {
        // Texts only in the exact stored form, so a name that looks like a number is not
        // reformatted: digits with an optional "." and up to 4 decimals, optional sign.
        static const QRegularExpression plain(QStringLiteral("^-?\\d{1,15}(\\.\\d{1,4})?$"));
        // The text is trimmed before it is matched, so " 12 " still counts as 12.
        const QString t = value.toString().trimmed();
        if (!plain.match(t).hasMatch())
            return false;
        const bool negative = t.startsWith(u'-');
        // The sign is stripped before ParseAmount and applied again afterwards. For example,
        // "-12.5" is parsed as "12.5" and then negated.
        const std::optional<Amount> parsed = ParseAmount(negative ? t.mid(1) : t);
        if (!parsed)
            return false;
        amount = negative ? -*parsed : *parsed;
        return true;
    }
    return false;
}

int ClampDecimals(int decimals) {
    // For example, -1 becomes 0 and 7 becomes 4.
    return std::clamp(decimals, 0, 4);
}

// Segments are appended to a list of lines. Literal text starts new lines at its '\n', but only
// when dropEmptyLines is set; otherwise everything stays in one entry, since no line can be
// dropped. Value segments mark their line. Finally the lines are joined again, leaving out those
// whose values all came out blank.
QString Evaluate(const Expression& expression, const ValueFormat& format,
                 const EvalContext& context) {
    // Lines as they are built: the text, and whether the line holds values and any of them
    // printed something (for dropEmptyLines).
    struct Line {
        QString text;
        bool hasValues = false;
        bool anyValue = false;
    };
    std::vector<Line> lines(1);
    auto literal = [&](const QString& text) {
        if (!format.dropEmptyLines) {
            lines.back().text += text;
            return;
        }
        const QStringList parts = text.split(u'\n');
        for (qsizetype i = 0; i < parts.size(); ++i) {
            if (i > 0)
                lines.emplace_back();
            lines.back().text += parts[i];
        }
    };
    auto value = [&](const QString& text) {
        lines.back().text += text;
        lines.back().hasValues = true;
        // A value made only of whitespace still counts as empty.
        lines.back().anyValue = lines.back().anyValue || !text.trimmed().isEmpty();
    };
    bool firstValue = true;
    const ReportInputs* inputs = context.inputs;
    for (const Segment& s : expression.segments()) {
        switch (s.kind) {
        case Segment::Literal:
            literal(s.text);
            break;
        case Segment::Field: {
            QVariant field;
            // A missing row source, or a row outside its range, gives a NULL field, which prints
            // as empty.
            if (inputs && inputs->rows && context.row >= 0 &&
                context.row < inputs->rows->rowCount())
                field = inputs->rows->value(context.row, s.text);
            // Only fields and sums clear firstValue; variables and built-ins that come earlier do
            // not count as the first value.
            if (firstValue && format.number != ValueFormat::None && field.isNull())
                return {};
            firstValue = false;
            value(FieldText(field, format, inputs));
            break;
        }
        case Segment::Sum: {
            Amount sum = 0;
            const Aggregates& a = context.aggregates;
            if (a.fields && a.sums) {
                const qsizetype index = a.fields->indexOf(s.text);
                // A field missing from the aggregate list leaves its sum at 0.
                if (index >= 0)
                    sum = a.sums[index];
            }
            firstValue = false;
            // Sums are exact in 1/10000 units and printed as exactly as their parts.
            value(FormatAmount(
                sum, format.number == ValueFormat::None ? 0 : DecimalsOf(format, inputs)));
            break;
        }
        case Segment::Variable: {
            QVariant variable;
            // A variable with no value prints its bracketed source, for example "[Kunde]", so the
            // unresolved name stays visible.
            if (inputs && inputs->variables && inputs->variables->variable(s.text, variable))
                value(PrintableText(variable.toString()));
            else
                value(s.source);
            break;
        }
        // Counts, line and page numbers, and the date and time go in as literals, so they neither
        // mark a line as holding values nor keep it from being dropped.
        case Segment::Count:
            literal(QString::number(context.aggregates.count));
            break;
        case Segment::Line:
            literal(QString::number(context.line));
            break;
        case Segment::Page:
            literal(QString::number(context.page));
            break;
        case Segment::Pages:
            literal(QString::number(context.pages));
            break;
        case Segment::Date:
            // The date and time have fixed formats (dd.MM.yyyy and 24-hour HH:mm) in the C locale,
            // whatever the system settings are.
            literal(QLocale::c().toString(context.now.date(), QStringLiteral("dd.MM.yyyy")));
            break;
        case Segment::Time:
            literal(QLocale::c().toString(context.now.time(), QStringLiteral("HH:mm")));
            break;
        }
    }
    QString out;
    bool first = true;
    for (const Line& line : lines) {
        // A line made only of literal text has hasValues false and so always prints.
        if (format.dropEmptyLines && line.hasValues && !line.anyValue)
            continue;
        if (!first)
            out += u'\n';
        // A value left out at the end of a line leaves no blank behind.
        QString text = line.text;
        if (format.dropEmptyLines)
            while (!text.isEmpty() && text.back().isSpace())
                text.chop(1);
        out += text;
        first = false;
    }
    // Blanks around a text (indentation in the file, a value left out) never move it.
    return out.trimmed();
}

} // namespace tessarel::report
