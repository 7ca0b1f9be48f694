#pragma once
// Column sizes as a limit on typing only. A text set from the program (a longer value
// from an old file or a delivery file) is shown whole and never cut; the window marks it
// and refuses to store it until the user has shortened it.

#include <QString>

class QLineEdit;
class QPlainTextEdit;
class QWidget;

namespace tessarel {

// Typing or pasting beyond limit is undone; shortening is always possible.
void LimitTyping(QLineEdit* edit, int limit);
void LimitTyping(QPlainTextEdit* edit, int limit);

// The limit given to the widget (or to the line edit of an editable combo box); 0 for none.
int TypingLimit(const QWidget* widget);
// True when the widget's text is longer than its limit.
bool OverTypingLimit(const QWidget* widget);

// Shows the widget as wrong ("text too long" in its tooltip) or as normal again.
void MarkTooLong(QWidget* widget, bool tooLong);

} // namespace tessarel
