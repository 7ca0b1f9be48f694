/*
 * Converts numbers and dates between text and values: German-locale decimals and day.month.year
 * dates for display and input, and year-month-day texts for the database. All number conversion
 * goes through one German locale, built on first use.
 */
#include "app/Formats.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

namespace tessarel {

namespace {

const QLocale& German() {
    static const QLocale locale(QLocale::German, QLocale::Germany);
    return locale;
}

} // namespace

QString FormatFloat(double value, int decimals) {
    QString text = German().toString(value, 'f', std::max(decimals, 0));
    // A value that rounds to zero is shown without a sign.
    const auto nonZero = [](QChar c) { return c >= u'1' && c <= u'9'; };
    // For example, -0.001 with two decimals gives "-0,00". No digit from 1 to 9 remains, so the
    // text becomes "0,00".
    if (text.startsWith(u'-') && std::none_of(text.cbegin(), text.cend(), nonZero))
        text.remove(0, 1);
    return text;
}

QString FormatDate(const QDate& date) {
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}

QString DbDateTime(const QDateTime& dateTime) {
    return dateTime.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QString DbDate(const QDate& date) {
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

std::optional<double> ParseFloat(const QString& text) {
    bool ok = false;
    // Infinite or NaN results count as unparsable, so callers get nullopt rather than a non-finite
    // number.
    const double value = German().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QDate ParseDate(const QString& text) {
    return QDate::fromString(text.trimmed(), QStringLiteral("d.M.yyyy"));
}

QDateTime ParseDbDateTime(const QString& text) {
    return QDateTime::fromString(text.trimmed(), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QDate ParseDbDate(const QString& text) {
    return QDate::fromString(text.trimmed(), QStringLiteral("yyyy-MM-dd"));
}

} // namespace tessarel
