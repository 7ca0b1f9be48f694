#include "base/Formats.h"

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
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QDate ParseDate(const QString& text) {
    return QDate::fromString(text.trimmed(), QStringLiteral("d.M.yyyy"));
}

QDateTime ParseDbDateTime(const QString& text) {
    const QString t = text.trimmed();
    const QDateTime stored = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    if (stored.isValid() || !t.contains(u'T'))
        return stored;
    // Older versions wrote "2024-03-05T10:00:00.000"; no zone was ever stored.
    QDateTime old = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (old.isValid())
        old.setTimeSpec(Qt::LocalTime);
    return old;
}

QDate ParseDbDate(const QString& text) {
    const QString t = text.trimmed();
    const QDate date = QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
    return date.isValid() ? date : ParseDbDateTime(t).date();
}

} // namespace tessarel
