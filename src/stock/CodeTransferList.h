#pragma once
// The product codes of one stock movement with their article data and the quantity and
// NEM that are to move, passed between look-ups, dialogs and booking routines.

#include <QString>
#include <vector>

namespace tessarel {

struct CodeTransferRec {
    int ID = 0; // LAGER.ID; after an issue the ID of the AUSGANG row written for it
    int ID_Kategorie = 0;
    QString Code;
    QString Kategorie;
    QString Herstellercode;
    QString Artikel;
    double Menge = 0;
    double NEM = 0;
    QString Einheit;
    QString Masseinheit;
    QString UNNummer;
    QString Risikoidentifikation;
};

// Records in insertion order; AddEx keeps each ID once by adding up quantity and NEM.
class TCodeTransferList {
public:
    void AddEx(int ID, int ID_Kategorie, const QString& Code, const QString& Kategorie,
               const QString& Herstellercode, const QString& Artikel, double Menge, double NEM,
               const QString& Einheit, const QString& Masseinheit, const QString& UNNummer,
               const QString& Risikoidentifikation);
    // Index below 0: nothing. An index at or beyond Count() throws.
    void SetMenge(int index, double Menge, double NEM);
    void SetID(int index, int ID);
    // Position of the first record with this ID; -1 when none.
    int IndexOf(int ID) const;
    // A copy of the record; throws for an index outside the list.
    CodeTransferRec GetRec(int index) const;
    CodeTransferRec operator[](int index) const { return GetRec(index); }
    void Clear() { items_.clear(); }
    int Count() const { return int(items_.size()); }

private:
    void CheckIndex(int index) const;
    std::vector<CodeTransferRec> items_;
};

} // namespace tessarel
