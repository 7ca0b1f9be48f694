#pragma once
// Edit of a date typed as "dd.MM.yyyy" (one-digit day and month and two-digit years
// allowed, ParseTypedDate; the expected form shows as placeholder) with three
// states: empty, a valid date, or text that is no date (31.02.2026, 1.13.2026, a year
// outside 1900..2099, or a stored value that cannot be read). An invalid date is never a
// value: windows show it as "ungültig!" and the binder refuses to store it.

#include <QDate>
#include <QLineEdit>
#include <QVariant>

namespace tessarel {

enum class DateState { Empty, Valid, Invalid };

struct DateInput {
    DateState state = DateState::Empty;
    QDate date; // valid only in state Valid
};

// Reads typed text.
DateInput ParseDateInput(const QString& text);

class DateEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit DateEdit(QWidget* parent = nullptr);

    DateState state() const;
    QDate date() const; // invalid unless the state is Valid
    void setDate(const QDate& date);
    // A stored value ("yyyy-mm-dd", "yyyy-mm-dd hh:mm:ss", NULL); a text that is no date
    // is shown as it is and leaves the edit invalid.
    void setStoredValue(const QVariant& value);

signals:
    void dateChanged();
};

} // namespace tessarel
