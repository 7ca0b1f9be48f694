#pragma once
// What the program hands a report template besides the template itself: the named
// variables ([Number], [BetreiberName], ...), the rows of the printout and the logo.
// Values are handed over as data; the engine prints them literally.

#include "masterdata/OperatorIdentity.h"
#include "reports/DatasetRowSource.h"
#include "reports/ReportPages.h"

#include "base/Amount.h"

#include <QHash>
#include <QImage>
#include <QString>

#include <optional>
#include <utility>

namespace tessarel {
class Connection;
class Dataset;
class TDM;
struct ProgramSettings;
} // namespace tessarel

namespace tessarel::report {

// The state of the printout being made; the variables "Number", "Lagerzusatzinfo" and
// "Lagerinfo" read it.
struct ReportState {
    QString docNumber;
    QString lagerzusatzinfo; // the listing's view ("Offen", "Im Lager", ...), empty for slips
    QString lagerInfo;       // the store of a stock list ("Alle Lager", "Lager2"), else empty
    bool printed = false;    // the preview sent the pages to a printer (or the archive)
    QString journal;         // the journal's entry count and last hash when the pages were made
    QString templateNote;    // why the printout used the built-in template, else empty
};

// The second line of "Proginfo".
inline constexpr const char* kMakerLine = "Lagerbuch für Explosivstoffe";
// The recipient block of a recipient who needs no permit (ERLAUBNIS_SPRENGG = 1).
inline constexpr const char* kNoPermitNeeded = "Erlaubnis nicht erforderlich (SprengG)";
// The engine text of that block, as the template object "ReportDatasetEMPFAENGER" gets it.
QString ExemptRecipientTemplateText();

// Every variable of the printout, answered by name ignoring case. A snapshot: the values
// are taken when it is made, so a printout never shows a mix of old and new settings.
class ReportVariables : public VariableSource {
public:
    ReportVariables(const ReportState& state, const ProgramSettings& settings,
                    const OperatorIdentity& identity, const QString& appTitle);
    bool variable(const QString& name, QVariant& value) const override;

    int decimalsMenge() const { return decimalsMenge_; }
    int decimalsNem() const { return decimalsNem_; }

private:
    QHash<QString, QString> values_; // upper-case name -> text
    int decimalsMenge_;
    int decimalsNem_;
};

// The rows of an open dataset in its current order. Besides the dataset's fields it
// answers "EMPFAENGER_SPRENGG_TEXT": for a row whose recipient needs no permit the
// recipient's name, address and kNoPermitNeeded, decided for that row; NULL otherwise.
// Over receipts (with a connection) it answers "EINGANG_MENGE" and "EINGANG_NEM": what the
// unit held when it was received, its remaining amounts plus everything issued from it.
class DatasetRows : public RowSource {
public:
    explicit DatasetRows(const Dataset& dataset, Connection* connection = nullptr)
        : rows_(dataset), connection_(connection) {}
    qsizetype rowCount() const override { return rows_.rowCount(); }
    QVariant value(qsizetype row, const QString& field) const override;

private:
    QVariant received(qsizetype row, bool nem) const;

    DatasetRowSource rows_;
    Connection* connection_;
    // Issued quantity and NEM per receipt ID, read once when first asked for.
    mutable std::optional<QHash<qint64, std::pair<Amount, Amount>>> issued_;
};

inline constexpr const char* kExemptTextField = "EMPFAENGER_SPRENGG_TEXT";
inline constexpr const char* kReceivedMengeField = "EINGANG_MENGE";
inline constexpr const char* kReceivedNemField = "EINGANG_NEM";

// True when the row's recipient needs no permit.
bool IsExemptRecipient(const RowSource& rows, qsizetype row);
// The exempt recipient block for that row with the row's values put in, or an empty text
// when the recipient needs a permit.
QString ExemptRecipientText(const RowSource& rows, qsizetype row);

// The logos by their LOGOS ID as text (the tag of the template's picture). A row without a
// picture, or one that is no readable PNG, gives a null image, so the template's own
// picture stays and printing goes on.
class LogoPictures : public PictureSource {
public:
    explicit LogoPictures(TDM& dm) : dm_(dm) {}
    QImage picture(const QString& name) const override;

private:
    QImage load(int id) const;
    TDM& dm_;
    mutable QHash<int, QImage> cache_;
};

// The inputs of one of our printouts: its variables, rows and logos, with the decimals the
// options set for quantities and NEM.
inline ReportInputs PrintoutInputs(const ReportVariables& variables, const RowSource& rows,
                                   const PictureSource& pictures) {
    ReportInputs inputs;
    inputs.variables = &variables;
    inputs.rows = &rows;
    inputs.pictures = &pictures;
    inputs.quantityDecimals = variables.decimalsMenge();
    inputs.nemDecimals = variables.decimalsNem();
    return inputs;
}

} // namespace tessarel::report
