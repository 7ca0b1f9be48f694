/*
 * Checks TCodeTransferList, a list of transfer records keyed by ID. Adding a record with an ID
 * already present adds its Menge and NEM to the first record and keeps that record's texts and
 * category. Any other ID is appended in insertion order. IndexOf returns the first match or -1,
 * setters given index -1 do nothing, indices past the end throw TessarelError, and Clear empties
 * the list for reuse.
 */
#include "stock/CodeTransferList.h"
#include "base/Error.h"

#include <gtest/gtest.h>

using namespace tessarel;

namespace {

// Fixes category 2 and derives every text from the code, so a merge can be checked against the
// first record's values.
void AddUnit(TCodeTransferList& list, int id, const QString& code, double menge, double nem) {
    list.AddEx(id, 2, code, "Sprengstoff (kg)", "HC-" + code, "Artikel " + code, menge, nem, "kg",
               "KGM", "0081", "1.1D");
}

TEST(CodeTransferList, SameIdAddsQuantitiesAndKeepsFirstTexts) {
    TCodeTransferList list;
    AddUnit(list, 7, "DE0331", 2.5, 1.25);
    AddUnit(list, 9, "DE0332", 1, 0.5);
    // Same ID 7 with other texts: Menge becomes 2.5 + 0.5 = 3.0 and NEM 1.25 + 0.25 = 1.5, while
    // category 2 and the texts of the first add stay.
    list.AddEx(7, 4, "other", "other", "other", "other", 0.5, 0.25, "Stk", "PCE", "0000", "x");

    ASSERT_EQ(2, list.Count());
    const CodeTransferRec r = list.GetRec(0);
    EXPECT_EQ(7, r.ID);
    EXPECT_EQ(3.0, r.Menge);
    EXPECT_EQ(1.5, r.NEM);
    EXPECT_EQ(2, r.ID_Kategorie);
    EXPECT_EQ("DE0331", r.Code);
    EXPECT_EQ("Sprengstoff (kg)", r.Kategorie);
    EXPECT_EQ("HC-DE0331", r.Herstellercode);
    EXPECT_EQ("Artikel DE0331", r.Artikel);
    EXPECT_EQ("kg", r.Einheit);
    EXPECT_EQ("KGM", r.Masseinheit);
    EXPECT_EQ("0081", r.UNNummer);
    EXPECT_EQ("1.1D", r.Risikoidentifikation);
    EXPECT_EQ("DE0332", list.GetRec(1).Code); // insertion order
}

TEST(CodeTransferList, IndexOfFindsFirstOrMinusOne) {
    TCodeTransferList list;
    EXPECT_EQ(-1, list.IndexOf(1));
    AddUnit(list, 1, "A", 1, 1);
    AddUnit(list, 2, "B", 1, 1);
    EXPECT_EQ(1, list.IndexOf(2));
    EXPECT_EQ(-1, list.IndexOf(3));
    // After SetID two records may share an ID; the first one is found.
    list.SetID(1, 1);
    EXPECT_EQ(0, list.IndexOf(1));
}

TEST(CodeTransferList, SettersChangeOneRecordAndIgnoreMinusOne) {
    TCodeTransferList list;
    AddUnit(list, 1, "A", 10, 5);
    AddUnit(list, 2, "B", 20, 8);
    list.SetMenge(1, 4, 1.6);
    list.SetID(0, 501);
    // Index -1, the result of an IndexOf miss, can be passed to the setters directly and changes
    // nothing.
    list.SetMenge(-1, 99, 99);
    list.SetID(-1, 99);

    EXPECT_EQ(501, list.GetRec(0).ID);
    EXPECT_EQ(10.0, list.GetRec(0).Menge);
    EXPECT_EQ(4.0, list.GetRec(1).Menge);
    EXPECT_EQ(1.6, list.GetRec(1).NEM);
    EXPECT_EQ(2, list.GetRec(1).ID);
}

TEST(CodeTransferList, GetRecIsACopy) {
    TCodeTransferList list;
    AddUnit(list, 1, "A", 10, 5);
    // operator[] returns a copy, so changing it leaves the stored record as it was.
    CodeTransferRec copy = list[0];
    copy.Menge = 0;
    copy.Code = "changed";
    EXPECT_EQ(10.0, list.GetRec(0).Menge);
    EXPECT_EQ("A", list.GetRec(0).Code);
}

TEST(CodeTransferList, IndexBeyondTheListIsAnError) {
    TCodeTransferList list;
    AddUnit(list, 1, "A", 10, 5);
    EXPECT_THROW(list.GetRec(1), TessarelError);
    EXPECT_THROW(list.SetMenge(1, 1, 1), TessarelError);
    EXPECT_THROW(list.SetID(5, 1), TessarelError);
}

TEST(CodeTransferList, ClearEmptiesAndAllowsReuse) {
    TCodeTransferList list;
    list.Clear();
    EXPECT_EQ(0, list.Count());
    AddUnit(list, 1, "A", 10, 5);
    AddUnit(list, 2, "B", 10, 5);
    list.Clear();
    EXPECT_EQ(0, list.Count());
    EXPECT_EQ(-1, list.IndexOf(1));
    // After Clear, ID 1 starts a new record: Menge is 3, not 10 + 3.
    AddUnit(list, 1, "A", 3, 1); // not merged with the released record
    EXPECT_EQ(3.0, list.GetRec(0).Menge);
}

} // namespace
