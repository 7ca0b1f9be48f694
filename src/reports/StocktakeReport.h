#pragma once
// The two printouts of a stocktaking: its record ("Inventur.fr3": store, times, user, the
// counts and every finding, with a signature line) and, where units are missing, the draft
// of the loss report to the authority ("Verlustanzeige.fr3", SprengG §26). Each has its
// own print folder; the copy there is written when the printout is printed and never
// replaces a file, as with the lists.

#include "reports/ReportRun.h"
#include "stock/LossReportData.h"
#include "stock/Stocktaking.h"

#include <vector>

namespace tessarel {
class TDM;
} // namespace tessarel

namespace tessarel::report {

// The findings as the record's rows: BEFUND, PRODUKTCODE, ARTIKEL, LAGER (empty for none).
class StocktakeFindingRows : public RowSource {
public:
    explicit StocktakeFindingRows(const std::vector<StocktakeFinding>& findings)
        : findings_(findings) {}
    qsizetype rowCount() const override { return qsizetype(findings_.size()); }
    QVariant value(qsizetype row, const QString& field) const override;

private:
    const std::vector<StocktakeFinding>& findings_;
};

// The missing units as the loss report's rows: PRODUKTCODE, ARTIKEL, MENGE and NEM (numbers),
// EINHEIT (of the quantity), LETZTE_BEWEGUNG (its time as stored), VORGANG (what that movement
// was), ZULETZT_VORHANDEN (when an earlier stocktaking last found it, NULL for never).
class LostUnitRows : public RowSource {
public:
    explicit LostUnitRows(const std::vector<LostUnit>& units) : units_(units) {}
    qsizetype rowCount() const override { return qsizetype(units_.size()); }
    QVariant value(qsizetype row, const QString& field) const override;

private:
    const std::vector<LostUnit>& units_;
};

// Document numbers: "IV" the record, "VA" the loss report.
inline constexpr const char* kStocktakeRecordCode = "IV";
inline constexpr const char* kLossReportCode = "VA";

// Besides the usual variables both templates get, as text: InventurNr, InventurLager
// ("Lager1"), InventurLagerverwalter (name and address of each storekeeper of the store, one
// a line), InventurBegonnen, InventurAbgeschlossen ("dd.MM.yyyy HH:mm"; "offen" while not
// closed), InventurBenutzer, AnzahlVorhanden, AnzahlFehlt, AnzahlAnderesLager,
// AnzahlAusgegeben, AnzahlUnbekannt, AnzahlGescannt.

// Prepares the record of stocktaking `id` ("Inventur.fr3" in ReportsDir unless
// templatePath names another) and shows it; printed, its copy goes to
// printsInventurDir/yyyy. Throws TessarelError for an unknown stocktaking or a template
// that fails.
ReportOutcome PrintStocktakeRecord(TDM& dm, qint64 id, ReportPreviewer& previewer,
                                   const QString& templatePath = {});

// The same for the loss report ("Verlustanzeige.fr3", printsVerlustanzeigenDir). Throws
// TessarelError when the stocktaking found no unit missing.
ReportOutcome PrintLossReport(TDM& dm, qint64 id, ReportPreviewer& previewer,
                              const QString& templatePath = {});

} // namespace tessarel::report
