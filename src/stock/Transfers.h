#pragma once
// Operations on the rows the user marked in the stock listing, given as IDs in the
// listing's row order: returning issues to stock, booking and unbooking them, deleting
// receipts, and the copy of issues into LAGERTEMP for slips and delivery files. Each runs
// in one transaction: all marked rows change or none.

#include "base/Amount.h"
#include "stock/CodeTransferList.h"
#include "stock/StockQuestions.h"

#include <QString>
#include <vector>

namespace tessarel {

class TDM;

// Clears the list and fills it with the stock row of the issue row ID_Ausgang, carrying
// the issued quantity and NEM; false when there is no such row.
bool GetWATransferCode(TDM& dm, int ID_Ausgang, TCodeTransferList& list);

struct ReturnedRow {
    int ausgangId = 0;
    int lagerId = 0;
    Amount menge = 0; // returned to stock
    Amount nem = 0;
    Amount leftMenge = 0; // left on the issue row; 0 and 0 when the row was deleted
    Amount leftNem = 0;
};

struct ReturnResult {
    bool done = false; // false: the partial-quantity dialog was cancelled, nothing changed
    std::vector<ReturnedRow> rows;
};

// Sends open issue rows back to stock. A single row of a divisible category may go back
// in part (asked through questions while SUBSET is 1); several rows go back whole. Booked
// or unknown rows refuse the whole return. partialRequired: refuse where no part can be
// asked instead of returning whole.
ReturnResult ToWESelectedRows(TDM& dm, const std::vector<int>& ids, StockQuestions& questions,
                              bool partialRequired = false);

// GEBUCHT := 1 (booked, final) or 0 (open again) on every row; an unknown ID refuses all.
void BookSelectedRows(TDM& dm, const std::vector<int>& ids);
void UnBookSelectedRows(TDM& dm, const std::vector<int>& ids);

struct DeletedReceipt {
    int id = 0;
    QString code;
};

// Deletes receipts; one that has an issue (or does not exist) refuses the whole deletion
// with "Vorgang komplett verworfen!".
std::vector<DeletedReceipt> DeleteReceipts(TDM& dm, const std::vector<int>& ids);

// Copies the issue rows into a fresh LAGERTEMP after checking that they share issuer and
// recipient; on failure LAGERTEMP is left empty and the message thrown. Returns true.
bool CreateLagerausgangTemp(TDM& dm, const std::vector<int>& ids);

} // namespace tessarel
