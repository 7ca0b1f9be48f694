#pragma once
// Issue of one scanned code to a recipient: a unit whole or in part, or every unit of a
// package still in stock. Each unit becomes one AUSGANG row while its LAGER row is reduced
// by the same amounts, all in one transaction.

#include "base/Amount.h"
#include "stock/StockQuestions.h"

#include <QString>
#include <vector>

namespace tessarel {

class TDM;

struct IssueRequest {
    int issuer = 0;         // ID_AUSGEBER (storekeeper)
    int recipient = 0;      // ID_EMPFAENGER
    QString reason;         // AUSGABEGRUND, at most 60 characters
    QString code;           // normalised product or package code
    bool teilmenge = false; // partial quantity switched on (cbTeilmenge)
    // Refuse with "Teilmenge nicht möglich." where no part can be asked, instead of
    // issuing the whole unit (the command line, where a quantity was given).
    bool partialRequired = false;
    QString heading = QStringLiteral("Lagerausgang hinzufügen"); // first line of questions
};

struct IssuedRow {
    int ausgangId = 0;
    int lagerId = 0;
    QString code;
    Amount menge = 0; // issued
    Amount nem = 0;
    Amount leftMenge = 0; // left on the stock row
    Amount leftNem = 0;
};

struct IssueResult {
    bool stored = false;  // false: the user declined a question, nothing written
    int packageUnits = 0; // units of a package code (also when the question was declined)
    std::vector<IssuedRow> rows;
};

// The recipient check with its correction, run before any transaction so that a
// correction saved in the editor stays saved whatever happens to the scan. True when the
// recipient may receive; false when the user declined the question or the editor.
bool CheckRecipientWithCorrection(TDM& dm, int recipient, const QString& heading,
                                  StockQuestions& questions);

// Checks the recipient, then issues the code in one transaction (BEGIN IMMEDIATE).
// Failures throw the program's message and leave nothing written.
IssueResult IssueCode(TDM& dm, const IssueRequest& request, StockQuestions& questions);

// What the scanner's edit mode may change on an issue row.
struct IssueEdit {
    int issuer = 0;    // ID_AUSGEBER
    int recipient = 0; // ID_EMPFAENGER
    QString reason;    // AUSGABEGRUND
    QString heading = QStringLiteral("Lagerausgang bearbeiten");
};

// Gives the open issue row ausgangId another issuer, recipient or reason, in one
// transaction. The unit and the amounts stay: another unit or amount is a return and a new
// issue, never an edit. A changed recipient is checked with its correction as for an
// issue; an unchanged one was checked when the unit went out. False when the user declined
// the recipient's question or editor; throws (nothing changed) for a booked or unknown row,
// an unknown issuer or a reason over 60 characters.
bool UpdateIssue(TDM& dm, int ausgangId, const IssueEdit& edit, StockQuestions& questions);

inline constexpr int kMaxReasonLength = 60;

} // namespace tessarel
