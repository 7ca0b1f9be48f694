#pragma once
// Cell values that break careless writers: quotes, separators, formula starts, line breaks,
// control characters, markup, texts outside Windows-1252; with what spreadsheet formats
// and what a CSV reader give back.

#include <QString>

#include <ostream>

namespace tessarel::test {

struct HostileCase {
    const char* name;
    QString value;
    QString inSheet; // what xlsx, ODS and the XML spreadsheet give back
    QString inCsv;   // what a CSV reader gives back
};

inline void PrintTo(const HostileCase& c, std::ostream* os) {
    *os << c.name;
}

inline const HostileCase kHostile[] = {
    {"quotes", "Firma \"Spreng\" GmbH", "Firma \"Spreng\" GmbH", "Firma \"Spreng\" GmbH"},
    {"semicolon", "Nord; Süd", "Nord; Süd", "Nord; Süd"},
    {"formula", "=1+2", "=1+2", "'=1+2"},
    {"plus", "+49 30 1234", "+49 30 1234", "'+49 30 1234"},
    {"minus", "-5", "-5", "'-5"},
    {"at", "@SUM(A1)", "@SUM(A1)", "'@SUM(A1)"},
    {"leading_tab", "\tName", "\tName", "' Name"},
    {"memo_lines", "Zeile1\r\nZeile2\rZeile3\nZeile4", "Zeile1\nZeile2\nZeile3\nZeile4",
     "Zeile1 | Zeile2 | Zeile3 | Zeile4"},
    {"control_chars", QString("a") + QChar(1) + "b" + QChar(0x1F) + "c", "abc", "a b c"},
    {"markup", "<a & b> 'x'", "<a & b> 'x'", "<a & b> 'x'"},
    {"brackets", "[BetreiberName]", "[BetreiberName]", "[BetreiberName]"},
    {"cp1252", "Größe 5 € – „gut“", "Größe 5 € – „gut“", "Größe 5 € – „gut“"},
    {"blanks", "  zwei  Blanks ", "  zwei  Blanks ", "  zwei  Blanks "},
    {"outside_cp1252", "Łódź Přerov Москва", "Łódź Přerov Москва", "Łódź Přerov Москва"},
};

} // namespace tessarel::test
