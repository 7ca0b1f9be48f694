#pragma once
// The search step of the list windows, run on the dataset's stored rows (never through
// SQL): the text is plain text, quotes and "%" included.

#include <QString>

#include <functional>

namespace tessarel {

class Dataset;

// Searches the field from the first row (first search, which is then over) or from the
// row after the current one. A row matches when, with fullText, its upper-cased value
// contains the upper-cased text, otherwise when it equals the text ignoring case. A match
// becomes the current row; without one the current row stays. False for an empty text,
// an empty dataset or a field the dataset lacks.
bool SearchInDataset(Dataset& dataset, const QString& field, const QString& text, bool& firstSearch,
                     bool fullText);

// The text searched in a field: product and package codes are normalised in the given
// mode, unless isStored says that a code is stored exactly as typed (a short code from a
// printed list would be "too short" as a scan); the manufacturer code is pulled out of a
// scan; any other field's text as typed. Sounds the beep for a scan that is too short;
// never writes the scan log.
QString SearchTextForField(const QString& field, const QString& text, int normalizeMode,
                           const std::function<bool(const QString&)>& isStored = {});

} // namespace tessarel
