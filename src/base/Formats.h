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
// ParseFloat takes "1.234,5", "1234,5" and "-3"; ParseDate "dd.MM.yyyy" and "d.M.yyyy".
// The database readers also take the form older versions stored ("2024-03-05T10:00:00.000"),
// and ParseDbDate the date of a stored date-time.
std::optional<double> ParseFloat(const QString& text);
QDate ParseDate(const QString& text);
QDateTime ParseDbDateTime(const QString& text);
QDate ParseDbDate(const QString& text);

} // namespace tessarel
