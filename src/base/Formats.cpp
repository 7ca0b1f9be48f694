/*
 * Converts numbers and dates between the German form used on screen and the ISO text used in the
 * database, the same on every machine whatever its regional settings. Every number goes through
 * one shared German locale. Parsing gives an empty optional, or an invalid date or time, for text
 * it cannot read. ReadDbDate is the only reader of stored text, and ParseDbDateTime, ParseDbDate
 * and ShownDbDateTime are all built on it.
 */
#include "base/Formats.h"

#include "base/Clock.h"

#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace tessarel {

namespace {

// The function-local static builds the locale once, on first use, and every later call shares it.
const QLocale& German() {
    static const QLocale locale(QLocale::German, QLocale::Germany);
    return locale;
}

} // namespace

QString FormatFloat(double value, int decimals) {
    // Negative decimals are clamped to zero, so -2 behaves like 0.
    QString text = German().toString(value, 'f', std::max(decimals, 0));
    // A value that rounds to zero is shown without a sign.
    const auto nonZero = [](QChar c) { return c >= u'1' && c <= u'9'; };
    // Example: -0.0004 with 3 decimals formats as "-0,000". It holds no digit 1 to 9, so the minus
    // is removed and "0,000" is returned.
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
    const double value = German().toDouble(text.trimmed(), &ok);
    // Text that parses to infinity or NaN is refused in the same way as unreadable text.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QDate ParseTypedDate(const QString& text, const QDate& today) {
    static const QRegularExpression form(
        QStringLiteral("^(\\d{1,2})\\.(\\d{1,2})\\.(\\d{2}|\\d{4})$"));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch())
        return {};
    int year = m.captured(3).toInt();
    // With today in 2024, "5.3.34" gives 2034, which is not after 2034, so it stays. "5.3.35"
    // gives 2035, which is after 2034, so it becomes 1935. Four-digit years are taken as written.
    if (m.capturedLength(3) == 2) {
        year += 2000;
        if (year > today.year() + 10)
            year -= 100;
    }
    // Impossible day or month values such as "31.2.2024" match the pattern but produce an invalid
    // QDate.
    return QDate(year, m.captured(2).toInt(), m.captured(1).toInt());
}

QDate ParseDate(const QString& text) {
    return ParseTypedDate(text, CurrentClock().today());
}

bool ReadDbDate(const QString& text, QDate& date, QTime& time, bool& hasTime) {
    static const QRegularExpression form(QStringLiteral(
        "^(\\d{4})-(\\d{2})-(\\d{2})(?:[ T](\\d{2}):(\\d{2})(?::(\\d{2})(?:\\.\\d+)?)?)?$"));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    // The outputs are reset before matching, so text that does not match leaves them all empty.
    date = QDate();
    time = QTime();
    hasTime = false;
    if (!m.hasMatch())
        return false;
    date = QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    hasTime = m.capturedLength(4) > 0;
    if (hasTime)
        time = QTime(m.captured(4).toInt(), m.captured(5).toInt(),
                     m.capturedLength(6) > 0 ? m.captured(6).toInt() : 0);
    if (date.isValid() && (!hasTime || time.isValid()))
        return true;
    // Example: "2024-02-30" or "2024-03-05 25:00" passes the pattern but not the validity check.
    // All three outputs are reset, so the caller never gets half a result.
    date = QDate();
    time = QTime();
    hasTime = false;
    return false;
}

QDateTime ParseDbDateTime(const QString& text) {
    QDate date;
    QTime time;
    bool hasTime = false;
    // No zone was ever stored: the times are the machine's.
    if (!ReadDbDate(text, date, time, hasTime) || !hasTime)
        return {};
    return QDateTime(date, time);
}

QString ShownDbDateTime(const QString& stored, bool seconds) {
    const QDateTime at = ParseDbDateTime(stored);
    if (!at.isValid())
        return stored;
    return at.toString(seconds ? QStringLiteral("dd.MM.yyyy HH:mm:ss")
                               : QStringLiteral("dd.MM.yyyy HH:mm"));
}

QDate ParseDbDate(const QString& text) {
    QDate date;
    QTime time;
    bool hasTime = false;
    // A stored date-time also yields its date; the time part is dropped.
    return ReadDbDate(text, date, time, hasTime) ? date : QDate();
}

} // namespace tessarel
