/*
 * Gives the package confirmation its default: a warning yes/no box titled Bestätigung.
 */
#include "stock/StockQuestions.h"

#include "base/MessageDialog.h"

namespace tessarel {

bool StockQuestions::ConfirmPackage(const QString& text, int /*units*/) {
    return AskYesNo(QStringLiteral("Bestätigung"), text, 0, mtWarning);
}

} // namespace tessarel
