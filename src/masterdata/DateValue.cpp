#include "masterdata/DateValue.h"

#include <QRegularExpression>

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

// Day, month and year from "d.m.yyyy"; an invalid date when the text has another form.
QDate GermanDate(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4})$"));
    const auto m = form.match(text);
    if (!m.hasMatch())
        return {};
    return QDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
}

// "yyyy-mm-dd", optionally followed by a time of day.
QDate IsoDate(const QString& text, bool timeAllowed) {
    static const QRegularExpression form(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})( \\d{2}:\\d{2}(:\\d{2}(\\.\\d+)?)?)?$"));
    const auto m = form.match(text);
    if (!m.hasMatch() || (!timeAllowed && m.capturedLength(4) > 0))
        return {};
    return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
}

} // namespace

DateValue DateValue::of(const QDate& date) {
    return Judge(date.toString(QStringLiteral("yyyy-MM-dd")), date);
}

DateValue DateFromTyped(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    return Judge(t, GermanDate(t));
}

DateValue DateFromInput(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    return Judge(t, t.contains(u'-') ? IsoDate(t, false) : GermanDate(t));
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
