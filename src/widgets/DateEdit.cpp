#include "widgets/DateEdit.h"

#include "base/Formats.h"

#include <QRegularExpression>

namespace tessarel {

DateInput ParseDateInput(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    static const QRegularExpression re(R"(^(\d{1,2})\.(\d{1,2})\.(\d{4})$)");
    const auto m = re.match(t);
    if (!m.hasMatch())
        return {DateState::Invalid, QDate()};
    const QDate d(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    if (!d.isValid() || d.year() < 1900 || d.year() > 2099)
        return {DateState::Invalid, QDate()};
    return {DateState::Valid, d};
}

DateEdit::DateEdit(QWidget* parent) : QLineEdit(parent) {
    setPlaceholderText(QString());
    connect(this, &QLineEdit::textChanged, this, &DateEdit::dateChanged);
}

DateState DateEdit::state() const {
    return ParseDateInput(text()).state;
}

QDate DateEdit::date() const {
    return ParseDateInput(text()).date;
}

void DateEdit::setDate(const QDate& date) {
    setText(date.isValid() ? FormatDate(date) : QString());
}

void DateEdit::setStoredValue(const QVariant& value) {
    const QString stored = value.isNull() ? QString() : value.toString().trimmed();
    if (stored.isEmpty()) {
        clear();
        return;
    }
    QDate d = ParseDbDate(stored);
    if (!d.isValid())
        d = ParseDbDateTime(stored).date();
    if (d.isValid() && d.year() >= 1900 && d.year() <= 2099)
        setDate(d);
    else
        setText(stored);
}

} // namespace tessarel
