/*
 * Keeps one movement's records in a vector in insertion order. AddEx merges records by ID, and the
 * setters and GetRec go through CheckIndex. Every read hands out a copy, so a record can only be
 * changed through SetMenge or SetID.
 */
#include "stock/CodeTransferList.h"

#include "base/Error.h"

namespace tessarel {

void TCodeTransferList::AddEx(int ID, int ID_Kategorie, const QString& Code,
                              const QString& Kategorie, const QString& Herstellercode,
                              const QString& Artikel, double Menge, double NEM,
                              const QString& Einheit, const QString& Masseinheit,
                              const QString& UNNummer, const QString& Risikoidentifikation) {
    // A repeated ID adds to the first record and keeps that record's article data. Adding ID 7
    // with Menge 2 and NEM 0.5, then with Menge 3 and NEM 1, leaves one record with Menge 5 and
    // NEM 1.5.
    const int index = IndexOf(ID);
    if (index >= 0) {
        items_[index].Menge += Menge;
        items_[index].NEM += NEM;
        return;
    }
    items_.push_back({ID, ID_Kategorie, Code, Kategorie, Herstellercode, Artikel, Menge, NEM,
                      Einheit, Masseinheit, UNNummer, Risikoidentifikation});
}

void TCodeTransferList::SetMenge(int index, double Menge, double NEM) {
    if (index < 0)
        return;
    CheckIndex(index);
    items_[index].Menge = Menge;
    items_[index].NEM = NEM;
}

void TCodeTransferList::SetID(int index, int ID) {
    if (index < 0)
        return;
    CheckIndex(index);
    items_[index].ID = ID;
}

int TCodeTransferList::IndexOf(int ID) const {
    for (int i = 0; i < Count(); ++i) {
        if (items_[i].ID == ID)
            return i;
    }
    return -1;
}

CodeTransferRec TCodeTransferList::GetRec(int index) const {
    CheckIndex(index);
    return items_[index];
}

void TCodeTransferList::CheckIndex(int index) const {
    if (index < 0 || index >= Count())
        throw TessarelError(QString("Listenindex außerhalb des gültigen Bereichs (%1)").arg(index));
}

} // namespace tessarel
