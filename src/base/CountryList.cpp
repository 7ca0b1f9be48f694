/*
 * Maps between German country names and two-letter codes through one static table that is built on
 * first use. CountryToCode looks a name up in table order, and CodeToCountry first applies fixed
 * rules for codes that have several names, then looks the code up. Both trim stray characters and
 * return the trimmed input unchanged when nothing matches.
 */
#include "base/CountryList.h"

#include "base/TextTools.h"

namespace tessarel {

namespace {

// "Vereinigtes Königreich" carries "UK", not "GB", so it maps to its own code.
std::vector<CountryEntry> BuildTable() {
    // Order matters only for names; every code but DE, CZ, LI and GB has one name, and
    // those four are settled by fixed rules in CodeToCountry.
    return {
        {"Belgien", "BE"},
        {"Bulgarien", "BG"},
        {"Dänemark", "DK"},
        {"Deutschland", "DE"},
        {"Germany", "DE"},
        {"Estland", "EE"},
        {"Finnland", "FI"},
        {"Frankreich", "FR"},
        {"Griechenland", "GR"},
        {"Irland", "IE"},
        {"Italien", "IT"},
        {"Kroatien", "HR"},
        {"Lettland", "LV"},
        {"Litauen", "LT"},
        {"Luxemburg", "LU"},
        {"Malta", "MT"},
        {"Niederlande", "NL"},
        {"Österreich", "AT"},
        {"Polen", "PL"},
        {"Portugal", "PT"},
        {"Rumänien", "RO"},
        {"Schweden", "SE"},
        {"Slowakei", "SK"},
        {"Slowenien", "SI"},
        {"Spanien", "ES"},
        {"Tschechien", "CZ"},
        {"Tschechei", "CZ"},
        {"Ungarn", "HU"},
        {"Zypern", "CY"},
        {"Island", "IS"},
        {"Liechtenstein", "LI"},
        {"Lichtenstein", "LI"},
        {"Norwegen", "NO"},
        {"Schweiz", "CH"},
        {"Albanien", "AL"},
        {"Montenegro", "ME"},
        {"Bosnien Herzegowina", "BA"},
        {"Moldau", "MD"},
        {"Nordmazedonien", "MK"},
        {"Serbien", "RS"},
        {"Türkei", "TR"},
        {"Ukraine", "UA"},
        {"Großbritannien", "GB"},
        {"Grossbritannien", "GB"},
        {"Vereinigtes Königreich", "UK"},
    };
}

// Blanks and control characters, as a user's or a file's stray characters around a name.
QString TrimControls(const QString& text) {
    // Every character at or below U+0020 counts as trimmable, which covers tabs, line breaks and
    // other control characters as well as spaces.
    return TrimIf(text, [](QChar c) { return c.unicode() <= u' '; }).toString();
}

} // namespace

// Calling this early moves the build cost to a known point in time.
void InitCountryList() {
    CountryList();
}

const std::vector<CountryEntry>& CountryList() {
    // A function-local static is built once, on the first call.
    static const std::vector<CountryEntry> table = BuildTable();
    return table;
}

// The first matching entry wins, so "Germany" gives "DE" and "Tschechei" gives "CZ".
QString CountryToCode(const QString& text) {
    const QString t = TrimControls(text);
    for (const CountryEntry& entry : CountryList())
        if (entry.name.compare(t, Qt::CaseInsensitive) == 0) // "österreich" too
            return entry.code;
    return t;
}

// The input is compared in upper case, so "de", "deutschland" and "Germany" all give
// "Deutschland". "uk" finds the table entry and gives "Vereinigtes Königreich".
QString CodeToCountry(const QString& text) {
    const QString result = TrimControls(text);
    const QString k = result.toUpper();
    if (k == u"DE" || k == u"DEUTSCHLAND" || k == u"GERMANY")
        return QStringLiteral("Deutschland");
    if (k == u"CZ")
        return QStringLiteral("Tschechien");
    if (k == u"GB")
        return QStringLiteral("Großbritannien");
    if (k == u"LI")
        return QStringLiteral("Liechtenstein");
    for (const CountryEntry& entry : CountryList())
        if (entry.code.toUpper() == k)
            return entry.name;
    return result;
}

} // namespace tessarel
