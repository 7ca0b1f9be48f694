#pragma once
// Country names as addresses store them and the two-letter codes of delivery files.

#include <QString>
#include <vector>

namespace tessarel {

struct CountryEntry {
    QString name;
    QString code;
};

// Builds the table; calling it again does nothing.
void InitCountryList();
// The table in its fixed order (built on first use).
const std::vector<CountryEntry>& CountryList();

// The code of a country name (compared ignoring case, umlauts included);
// anything else comes back trimmed of blanks and control characters.
QString CountryToCode(const QString& text);
// The canonical German name of a code, or of "Deutschland"/"Germany"; anything else comes
// back trimmed.
QString CodeToCountry(const QString& text);

} // namespace tessarel
