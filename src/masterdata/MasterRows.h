#pragma once
// Storing master rows: the duplicate message, the post of an editor inside a transaction,
// and rows given as text (command line, spreadsheets) checked by the editors' rules and
// stored all together or not at all.

#include "db/DatasetKind.h"
#include "masterdata/FieldLimits.h"

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariantMap>
#include <vector>

namespace tessarel {

class Dataset;
class TDM;

// True when a database error is the UNIQUE constraint ("UNIQUE constraint failed: ...").
bool IsDuplicateError(const QString& errorText);
// The text of the error box after a failed post: for a duplicate "DOPPELTER DATENSATZ\r%s
// ist bereits eingetragen." with the kind's singular name, else the error's own text.
QString PostErrorText(const QString& errorText, const QString& nameSingle);

struct PostResult {
    bool posted = false;
    QString error; // the text for the error box when not posted
};

// Posts the row that the dataset holds in insert or edit state inside one transaction,
// so a failed insert gives its record number back. On failure the dataset keeps its
// state and values. The refresh afterwards is the caller's (its failure does not undo
// the post).
PostResult PostMasterRow(TDM& dm, tDatasetType kind, Dataset& dataset);

// The kinds whose rows can be given as text, and their columns.
bool AcceptsTextRows(tDatasetType kind); // lieferant, lagerverwalter, empfaenger, sprengmittel
QStringList TextRowFields(tDatasetType kind);

// Problems of the column names of text rows: ID, unknown or repeated columns.
QList<FieldProblem> CheckTextRowFields(tDatasetType kind, const QStringList& names);

// One row as text: column names (any case) with their values, as read.
using TextRow = QList<QPair<QString, QString>>;

struct TextRowCheck {
    QVariantMap values; // column -> value to store (trimmed later by the data module)
    QList<FieldProblem> problems;
};

// Reads a text row (dates "yyyy-mm-dd" or "dd.mm.yyyy", amounts with "." or "," as
// decimal mark) and judges it by the editor's rules with today's date. Empty values
// count as not given. ID, unknown columns, unreadable values are problems.
TextRowCheck CheckTextRow(TDM& dm, tDatasetType kind, const TextRow& row, const QDate& today);

// Failure of InsertTextRows: which row (index into rows) and the error box text.
struct InsertError {
    int row = -1;
    QString message;
};

// Stores checked rows in one transaction through the kind's dataset (numbering, trimming,
// LAND mapping). Returns the new IDs in row order; on failure nothing is stored and
// error tells which row failed.
std::vector<int> InsertRows(TDM& dm, tDatasetType kind, const std::vector<QVariantMap>& rows,
                            InsertError& error);

} // namespace tessarel
