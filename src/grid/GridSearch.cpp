/*
 * Moves a dataset's current row to the next row matching a search text. It also turns a typed or
 * scanned text into the form searched in code fields.
 */
#include "grid/GridSearch.h"

#include "codes/ProductCode.h"
#include "db/Dataset.h"

namespace tessarel {

bool SearchInDataset(Dataset& dataset, const QString& field, const QString& text, bool& firstSearch,
                     bool fullText) {
    const int column = dataset.fieldIndex(field);
    if (text.isEmpty() || dataset.isEmpty() || column < 0)
        return false;
    // firstSearch is cleared even when nothing matches, so the next call starts after the current
    // row.
    const int from = firstSearch ? 0 : dataset.currentRow() + 1;
    firstSearch = false;
    const int row = dataset.findRow(column, text, fullText, from);
    return row >= 0 && dataset.setCurrentRow(row);
}

QString SearchTextForField(const QString& field, const QString& text, int normalizeMode,
                           const std::function<bool(const QString&)>& isStored) {
    const QString name = field.toUpper();
    if (name != "PRODUKTCODE" && name != "VERPACKUNGSCODE" && name != "HERSTELLERCODE")
        return text;
    // The manufacturer code is never taken as typed, since it has to be pulled out of the scan.
    if (name != "HERSTELLERCODE" && isStored && isStored(text.trimmed()))
        return text.trimmed();
    QString code = text;
    QString herstellercode;
    const bool ok = NormalizeCode(code, herstellercode, normalizeMode, true, false);
    if (name == "HERSTELLERCODE")
        return herstellercode.isEmpty() ? text : herstellercode;
    // When normalising fails, or no manufacturer code comes out, the text is searched as typed.
    return ok ? code : text;
}

} // namespace tessarel
