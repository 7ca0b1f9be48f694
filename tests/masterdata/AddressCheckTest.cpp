// The address rules: required fields per kind, the permit and identity-card rules with
// their "ungültig!" labels, dates compared with a fixed today.

#include "masterdata/AddressCheck.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace tessarel;

namespace {

// A fixed today makes every date rule independent of the clock.
const QDate kToday(2026, 12, 13);

// A date relative to kToday: Day(0) is today, Day(-1) yesterday.
DateValue Day(int daysFromToday) {
    return DateValue::of(kToday.addDays(daysFromToday));
}

// A supplier with every field filled that the cases below require; each case changes one thing.
AddressInput Supplier() {
    AddressInput in;
    in.kind = tdsLieferant;
    in.name = "Sprengtechnik Nord GmbH";
    in.strasse = "Hafenweg 3";
    in.plz = "24103";
    in.ort = "Kiel";
    in.land = "Deutschland";
    return in;
}

// A recipient whose permit and card are valid today.
AddressInput Recipient() {
    // Permit issued 300 days ago and valid 300 more, card issued 100 days ago and valid 100 more,
    // born in 1980, so no label is expected.
    AddressInput in = Supplier();
    in.kind = tdsEmpfaenger;
    in.erlaubnis = "E-4711";
    in.erlaubnisAussteller = "Gewerbeaufsicht Kiel";
    in.erlaubnisAusgestelltAm = Day(-300);
    in.erlaubnisGueltigBis = Day(300);
    in.ausweisGueltigBis = Day(100);
    in.ausweisAusgestelltAm = Day(-100);
    in.ausweisGeburtsdatum = DateValue::of(QDate(1980, 5, 1));
    return in;
}

// One bit per label flag of AddressCheck, so a case names its expected labels as an OR of flags.
enum Label : unsigned {
    None = 0,
    ErlAusgestellt = 1,
    ErlGueltig = 2,
    AusAusgestellt = 4,
    AusGueltig = 8,
    Geburt = 16,
};

// base builds the input and change edits it. ok and labels are the expected result, with labels as
// a mask of Label bits.
struct AddressCase {
    const char* name;
    AddressInput (*base)();
    void (*change)(AddressInput&);
    bool ok;
    unsigned labels;
};

void PrintTo(const AddressCase& c, std::ostream* os) {
    *os << c.name;
}

// Folds the five label flags of a result into one mask to compare with the case.
unsigned LabelsOf(const AddressCheck& r) {
    return (r.falseErlaubnis_ausgestellt_am ? ErlAusgestellt : None) |
           (r.falseErlaubnis_gueltig_bis ? ErlGueltig : None) |
           (r.falseAusweis_ausgestellt_am ? AusAusgestellt : None) |
           (r.falseAusweis_gueltig_bis ? AusGueltig : None) |
           (r.falseAusweis_Geburtsdatum ? Geburt : None);
}

class AddressCheckTest : public ::testing::TestWithParam<AddressCase> {};

// Besides the case's expectations, ok must equal an empty problem list, and the permit controls
// must be on exactly when the input is not exempt.
TEST_P(AddressCheckTest, OkAndLabels) {
    AddressInput in = GetParam().base();
    GetParam().change(in);
    const AddressCheck r = CheckAddress(in, kToday);
    EXPECT_EQ(r.ok, GetParam().ok);
    EXPECT_EQ(r.ok, r.problems.isEmpty());
    EXPECT_EQ(LabelsOf(r), GetParam().labels);
    EXPECT_EQ(r.permitControlsEnabled, !in.exempt);
}

// A supplier needs no permit, so an expired permit date passes. A street of blanks counts as
// empty. A name may have 60 characters after trimming, but 61, or one holding the group separator
// 0x1D, is refused. A permit ending today passes, but one ending on its own issue day is refused.
// A card may be left without dates, while a permit may not. Under 18 only sets the label, but a
// birth year of 1850 also refuses.
INSTANTIATE_TEST_SUITE_P(
    Rules, AddressCheckTest,
    ::testing::Values(
        AddressCase{"SupplierComplete", Supplier, [](AddressInput&) {}, true, None},
        AddressCase{"SupplierBlankStreet", Supplier, [](AddressInput& a) { a.strasse = "   "; },
                    false, None},
        AddressCase{"SupplierNoCountry", Supplier, [](AddressInput& a) { a.land.clear(); }, false,
                    None},
        AddressCase{"SupplierNeedsNoPermit", Supplier,
                    [](AddressInput& a) { a.erlaubnisGueltigBis = Day(-1); }, true, None},
        AddressCase{"StorekeeperStoreNotChecked", Supplier,
                    [](AddressInput& a) {
                        // With lager 0 the storekeeper still passes.
                        a.kind = tdsLagerverwalter;
                        a.lager = 0;
                    },
                    true, None},
        AddressCase{"NameTooLong", Supplier, [](AddressInput& a) { a.name = QString(61, 'x'); },
                    false, None},
        AddressCase{"NameAtLimitAfterTrim", Supplier,
                    [](AddressInput& a) { a.name = " " + QString(60, 'x') + " "; }, true, None},
        AddressCase{"ScannerGroupSeparatorInName", Supplier,
                    [](AddressInput& a) { a.name += QChar(0x1d); }, false, None},
        AddressCase{"RecipientValid", Recipient, [](AddressInput&) {}, true, None},
        AddressCase{"ExemptWithoutPermitData", Recipient,
                    [](AddressInput& a) {
                        a.exempt = true;
                        a.erlaubnis.clear();
                        a.erlaubnisAussteller.clear();
                        a.erlaubnisAusgestelltAm = {};
                        a.erlaubnisGueltigBis = {};
                    },
                    true, None},
        // The permit's controls are off for an exempt recipient, but a date typed there
        // before that cannot be taken for an empty one.
        AddressCase{"ExemptWithImpossiblePermitDate", Recipient,
                    [](AddressInput& a) {
                        a.exempt = true;
                        // "31.02.2027" names no real day, so the typed date is invalid rather than
                        // empty.
                        a.erlaubnisGueltigBis = DateFromTyped("31.02.2027");
                    },
                    false, ErlGueltig},
        AddressCase{"PermitMissing", Recipient,
                    [](AddressInput& a) {
                        a.erlaubnisAusgestelltAm = {};
                        a.erlaubnisGueltigBis = {};
                    },
                    false, ErlAusgestellt | ErlGueltig},
        AddressCase{"PermitNumberBlank", Recipient, [](AddressInput& a) { a.erlaubnis = " "; },
                    false, None},
        AddressCase{"PermitIssuedTomorrow", Recipient,
                    [](AddressInput& a) { a.erlaubnisAusgestelltAm = Day(1); }, false,
                    ErlAusgestellt},
        AddressCase{"PermitExpiredYesterday", Recipient,
                    [](AddressInput& a) { a.erlaubnisGueltigBis = Day(-1); }, false, ErlGueltig},
        AddressCase{"PermitValidUntilToday", Recipient,
                    [](AddressInput& a) { a.erlaubnisGueltigBis = Day(0); }, true, None},
        AddressCase{"PermitEndsOnIssueDay", Recipient,
                    [](AddressInput& a) {
                        a.erlaubnisAusgestelltAm = Day(0);
                        a.erlaubnisGueltigBis = Day(0);
                    },
                    false, ErlGueltig},
        AddressCase{"PermitDateNotRealDate", Recipient,
                    [](AddressInput& a) { a.erlaubnisGueltigBis = DateFromTyped("31.02.2027"); },
                    false, ErlGueltig},
        AddressCase{"CardExpiredYesterday", Recipient,
                    [](AddressInput& a) { a.ausweisGueltigBis = Day(-1); }, false, AusGueltig},
        AddressCase{"CardWithoutDates", Recipient,
                    [](AddressInput& a) {
                        a.ausweisAusgestelltAm = {};
                        a.ausweisGueltigBis = {};
                    },
                    true, None},
        AddressCase{"CardIssuedTomorrow", Recipient,
                    [](AddressInput& a) { a.ausweisAusgestelltAm = Day(1); }, false,
                    AusAusgestellt},
        AddressCase{"CardEndsBeforeIssue", Recipient,
                    [](AddressInput& a) {
                        a.ausweisAusgestelltAm = Day(-5);
                        a.ausweisGueltigBis = Day(-5);
                    },
                    false, AusGueltig},
        AddressCase{"CardDateMonthThirteen", Recipient,
                    [](AddressInput& a) { a.ausweisGueltigBis = DateFromTyped("1.13.2027"); },
                    false, AusGueltig},
        AddressCase{
            "Under18WarnsOnly", Recipient,
            [](AddressInput& a) { a.ausweisGeburtsdatum = DateValue::of(kToday.addYears(-17)); },
            true, Geburt},
        AddressCase{
            "Exactly18", Recipient,
            [](AddressInput& a) { a.ausweisGeburtsdatum = DateValue::of(kToday.addYears(-18)); },
            true, None},
        AddressCase{"BirthDateYearOutOfRange", Recipient,
                    [](AddressInput& a) { a.ausweisGeburtsdatum = DateFromTyped("01.01.1850"); },
                    false, Geburt}),
    [](const auto& info) { return std::string(info.param.name); });

// Problems come in the order checked: the empty ORT first, then the impossible permit date, each
// naming its column.
TEST(AddressCheck, ReasonsNameTheField) {
    AddressInput in = Recipient();
    in.ort.clear();
    in.erlaubnisGueltigBis = DateFromTyped("31.02.2027");
    const AddressCheck r = CheckAddress(in, kToday);
    ASSERT_EQ(r.problems.size(), 2);
    EXPECT_EQ(r.problems[0].reason, "Pflichtfeld leer: ORT");
    EXPECT_EQ(r.problems[1].reason,
              QString::fromUtf8("Ungültiges Datum in ERLAUBNIS_GUELTIG_BIS: 31.02.2027"));
}

// Birth dates on 29 February come of age by calendar months.
TEST(AddressCheck, LeapDayBirthday) {
    // Born 29 February 2008, the recipient is still under 18 on 28 February 2026 and is 18 on 1
    // March.
    AddressInput in = Recipient();
    in.ausweisGeburtsdatum = DateValue::of(QDate(2008, 2, 29));
    EXPECT_TRUE(CheckAddress(in, QDate(2026, 2, 28)).falseAusweis_Geburtsdatum);
    EXPECT_FALSE(CheckAddress(in, QDate(2026, 3, 1)).falseAusweis_Geburtsdatum);
}

} // namespace
