#pragma once
// Text limits of the master-data columns, for the editors (typing stops there) and for
// the checks (a longer value, say from an old file, keeps Ok disabled and is never cut).

#include <QString>
#include <QStringList>

namespace tessarel {

// The most characters a master-data text column takes (BEMERKUNG: what its editor
// allows); 0 for columns without a limit.
int TextLimit(const QString& field);
// Characters of text as the limit counts them (code points, not UTF-16 units).
int TextLength(const QString& text);

// "höchstens %1 Zeichen" for a tooltip beside an over-long field.
QString TooLongText(const QString& field);
// True when text holds a control character (TAB, CR, LF, GS of a scanner, ...).
bool HasControlChars(const QString& text);
// Columns whose text may hold line breaks (the remark).
bool IsMultiLineField(const QString& field);

// One finding of a field check: the column and the German reason.
struct FieldProblem {
    QString field;
    QString reason;
};

// Checks one text column as it would be stored (trimmed): over-long, or control
// characters in a one-line field. Appends to problems.
void CheckTextField(const QString& field, const QString& text, QList<FieldProblem>& problems);

} // namespace tessarel
