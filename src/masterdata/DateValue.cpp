#include "masterdata/DateValue.h"

#include "base/Formats.h"

namespace tessarel {

namespace {

DateValue Judge(const QString& text, const QDate& date) {
    DateValue v;
    v.text = text;
    if (date.isValid() && date.year() >= kFirstYear && date.year() <= kLastYear) {
        v.state = DateValue::State::Valid;
        v.date = date;
    } else {
        v.state = DateValue::State::Invalid;
    }
    return v;
}

// "yyyy-mm-dd", with a time of day only where allowed; the program's one reader of stored
// dates decides the forms.
QDate IsoDate(const QString& text, bool timeAllowed) {
    QDate date;
    QTime time;
    bool hasTime = false;
    if (!ReadDbDate(text, date, time, hasTime) || (hasTime && !timeAllowed))
        return {};
    return date;
}

} // namespace

DateValue DateValue::of(const QDate& date) {
    return Judge(date.toString(QStringLiteral("yyyy-MM-dd")), date);
}

DateValue DateFromTyped(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    return Judge(t, ParseDate(t));
}

DateValue DateFromInput(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    // Files and the command line write the year in full; "13.12.26" there is a fault.
    const bool fullYear = t.section(u'.', 2).size() == 4;
    return Judge(t, t.contains(u'-') ? IsoDate(t, false) : fullYear ? ParseDate(t) : QDate());
}

DateValue DateFromStored(const QVariant& value) {
    if (value.isNull() || !value.isValid())
        return {};
    if (value.typeId() == QMetaType::QDate || value.typeId() == QMetaType::QDateTime) {
        const QDate d = value.toDate();
        return d == QDate(1899, 12, 30) ? DateValue{} : Judge(value.toString(), d);
    }
    if (value.typeId() != QMetaType::QString)
        return Judge(value.toString(), {}); // a number is no date of this program
    const QString t = value.toString().trimmed();
    if (t.isEmpty())
        return {};
    const QDate d = IsoDate(t, true);
    if (d == QDate(1899, 12, 30))
        return {};
    return Judge(t, d);
}

QVariant DateToStored(const DateValue& value) {
    if (!value.valid())
        return QVariant();
    return value.date.toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace tessarel
