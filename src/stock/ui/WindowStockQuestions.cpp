/*
 * Answers the questions a stock movement asks through dialogs. EditRecipient puts the recipients
 * dataset on the requested row, opens the address editor on it and reports a save through
 * recipientEdited. EditTeilmenge passes the list on to the partial-quantity dialog.
 */
#include "stock/ui/WindowStockQuestions.h"

#include "db/Dataset.h"
#include "db/TDM.h"
#include "masterdata/ui/EditAdresse.h"
#include "stock/ui/EditTeilmenge.h"

namespace tessarel {

bool WindowStockQuestions::EditRecipient(int recipientId) {
    Dataset* recipients = dm_.GetDataSet(tdsEmpfaenger);
    if (!recipients)
        return false;
    if (!recipients->isOpen())
        recipients->open();
    else
        recipients->refreshRows({recipientId});
    // Without that row there is nothing to edit, so no editor opens and false is returned.
    if (!recipients->locate("ID", recipientId))
        return false;
    recipients->edit();
    const bool saved = ShowEditAdresse(owner_, dm_, tdsEmpfaenger, taNone);
    if (saved && recipientEdited)
        recipientEdited(recipientId);
    return saved;
}

bool WindowStockQuestions::EditTeilmenge(tDatasetType kind, TCodeTransferList& list) {
    return tessarel::EditTeilmenge(owner_, kind, list);
}

} // namespace tessarel
