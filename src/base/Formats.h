#pragma once
// The program's fixed number and date formats, whatever the machine's regional settings:
// decimal comma and thousands point on screen, ISO text in the database.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <optional>

namespace tessarel {

// 1234.5 with 3 decimals: "1.234,500".
QString FormatFloat(double value, int decimals);
// "dd.MM.yyyy"; empty for an invalid date.
QString FormatDate(const QDate& date);
// "yyyy-MM-dd hh:mm:ss" and "yyyy-MM-dd" as the database stores them; empty when invalid.
QString DbDateTime(const QDateTime& dateTime);
QString DbDate(const QDate& date);

// The reverse: no value / an invalid date or time for text that is not one.
// ParseFloat takes "1.234,5", "1234,5" and "-3".
std::optional<double> ParseFloat(const QString& text);

// A date as typed on screen: "d.M.yyyy" or "d.M.yy", day and month with one or two digits.
// A two-digit year is 20yy unless that lies more than ten years after today, then 19yy
// ("1.6.22" is 2022, a birth date "1.6.55" 1955). ParseDate takes the clock's today.
QDate ParseTypedDate(const QString& text, const QDate& today);
QDate ParseDate(const QString& text);
// The placeholder of a date field.
inline constexpr const char* kDatePlaceholder = "TT.MM.JJJJ";

// The one reader of stored dates: "yyyy-MM-dd", optionally followed by a blank or "T" and
// "hh:mm" with seconds and fractions (the form older versions stored,
// "2024-03-05T10:00:00.000"). hasTime tells whether a time was there.
bool ReadDbDate(const QString& text, QDate& date, QTime& time, bool& hasTime);
// A stored date-time (a date alone is none) and the date of any stored date or date-time.
QDateTime ParseDbDateTime(const QString& text);
QDate ParseDbDate(const QString& text);
// A stored date-time as shown on screen and paper, "dd.MM.yyyy HH:mm" (with ":ss" when
// seconds); text that is none is shown as it stands.
QString ShownDbDateTime(const QString& stored, bool seconds = false);

} // namespace tessarel
