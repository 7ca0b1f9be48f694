#pragma once
// A date as the master data holds it: empty, a real date, or text that is no date. Typed
// and stored dates are read into this one form so that an unreadable date is never taken
// for an empty one.

#include <QDate>
#include <QString>
#include <QVariant>

namespace tessarel {

struct DateValue {
    enum class State { Empty, Valid, Invalid };
    State state = State::Empty;
    QDate date;   // set only when Valid
    QString text; // what was read, for messages

    bool given() const { return state != State::Empty; }
    bool valid() const { return state == State::Valid; }
    bool invalid() const { return state == State::Invalid; }

    static DateValue empty() { return {}; }
    static DateValue of(const QDate& date);
};

// Dates outside these years are taken for typing errors.
inline constexpr int kFirstYear = 1900;
inline constexpr int kLastYear = 2099;

// A date typed on screen: "dd.mm.yyyy" (also "d.m.yyyy" and two-digit years, as
// ParseTypedDate reads them); blank text is empty.
DateValue DateFromTyped(const QString& text);
// A date from outside (command line, files): "yyyy-mm-dd" or "dd.mm.yyyy".
DateValue DateFromInput(const QString& text);
// A stored date: "yyyy-mm-dd", also with a time after a blank or a "T" (ReadDbDate); NULL,
// blank text and the zero date 1899-12-30 of older versions are empty; anything else is
// invalid.
DateValue DateFromStored(const QVariant& value);
// The database form "yyyy-mm-dd" of a valid date; NULL for every other state.
QVariant DateToStored(const DateValue& value);

} // namespace tessarel
