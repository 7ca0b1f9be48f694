#pragma once
// One party's address as other subsystems carry it (sender and receiver of a delivery
// file, the recipient of an issue), filled from a master-data row.

#include "db/DatasetKind.h"
#include "masterdata/DateValue.h"

#include <QString>

namespace tessarel {

class Dataset;
class TDM;

struct TAdressRec {
    int ID = -1; // -1: no address filled in
    QString Name;
    QString Strasse;
    QString PLZ;
    QString Ort;
    QString Land; // two-letter code where the country is known, else the trimmed name
    QString Code; // KENNUNG
    // Recipients only; empty for the other kinds.
    DateValue ErlaubnisDate;  // ERLAUBNIS_GUELTIG_BIS
    DateValue AusweisDate;    // AUSWEIS_GUELTIG_BIS
    int ErlaubnisSprengG = 0; // 1: no permit needed
};

// Fills rec from the current row of an open address dataset; cleared (ID -1) when the
// dataset is closed or has no current row.
void FillRecFromDataset(const Dataset& dataset, TAdressRec& rec);
// Fills rec from the row of that ID in the kind's table (lieferant, lagerverwalter,
// empfaenger); cleared with ID -1 when there is none.
void FillRecByID(TDM& dm, tDatasetType kind, int id, TAdressRec& rec);

} // namespace tessarel
