/*
 * Turns typed or stored text into one of three date states, accepting only years 1900 to 2099, and
 * keeps the line edit showing dates in the program's format.
 */
#include "widgets/DateEdit.h"

#include "base/Formats.h"

namespace tessarel {

DateInput ParseDateInput(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    const QDate d = ParseDate(t);
    if (!d.isValid() || d.year() < 1900 || d.year() > 2099)
        return {DateState::Invalid, QDate()};
    return {DateState::Valid, d};
}

DateEdit::DateEdit(QWidget* parent) : QLineEdit(parent) {
    setPlaceholderText(QString::fromLatin1(kDatePlaceholder));
    // dateChanged fires on every text change, typed or set, invalid text included.
    connect(this, &QLineEdit::textChanged, this, &DateEdit::dateChanged);
    // "1.6.22" is shown as the date it was read as once the field is left.
    connect(this, &QLineEdit::editingFinished, this, [this] {
        const DateInput input = ParseDateInput(text());
        // Rewrites only when the text differs from the formatted date, so an already formatted
        // field emits no extra dateChanged.
        if (input.state == DateState::Valid && text() != FormatDate(input.date))
            setDate(input.date);
    });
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
    const QDate d = ParseDbDate(stored);
    // An unreadable stored date, or one outside 1900..2099, is shown raw, which leaves state()
    // Invalid.
    if (d.isValid() && d.year() >= 1900 && d.year() <= 2099)
        setDate(d);
    else
        setText(stored);
}

} // namespace tessarel
