#pragma once
// Windows-1252, the code page that spreadsheet programs on German Windows assume for a
// CSV file. Our own table: Qt's named codec depends on ICU and writes a character it
// cannot map as 0x1A, and Latin-1 is not the same code page (it has no "€").

#include <QByteArray>
#include <QStringView>

namespace tessarel {

// The byte of a character in Windows-1252; -1 when the code page has no such character.
int Cp1252Byte(char16_t c);
// True when every character of the text has a Windows-1252 byte.
bool FitsCp1252(QStringView text);
// Appends the text's bytes; a character without a byte is written as "?" (callers check
// FitsCp1252 first).
void AppendCp1252(QByteArray& out, QStringView text);
QString FromCp1252(const QByteArray& bytes);

} // namespace tessarel
