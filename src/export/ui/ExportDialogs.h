#pragma once
// The windows of a data export: the date filter dialog of receipts, packages and issues,
// the save dialog with the four file types, the progress window with its cancel button,
// and the entry points the listings call from their "Exportieren" action.

#include "export/ExportRun.h"
#include "widgets/MyForm.h"

#include <functional>

class QLabel;
class QProgressDialog;
class QPushButton;
class QTabWidget;

namespace tessarel {

class DateEdit;
class DBGrid;
class TDM;

// "Exportfilter": the range of days to export, kept in the settings file.
class TFormsDBFilter : public TMyForm {
    Q_OBJECT
public:
    TFormsDBFilter(QWidget* owner, tDatasetType kind);
    DateRange range() const;
    // Keeps both dates in the settings copy.
    void storeDates();

private:
    void validate();

    DateEdit* from_ = nullptr;
    DateEdit* to_ = nullptr;
    QPushButton* yes_ = nullptr;
};

// The filter dialog; mrYes with suffix ("01.01.2024-05.03.2024") and range, mrNo or
// mrCancel. For kinds without a filter it shows nothing and returns mrNo.
int ShowExportFilter(QWidget* owner, tDatasetType kind, QString& suffix, DateRange& range);

// "Export speichern unter" over the proposed path: the chosen file and the selected type;
// false when cancelled. A name that gets the type's extension appended and then names an
// existing file is confirmed before it is replaced.
bool AskExportTarget(QWidget* owner, const QString& proposedPath, QString& chosen,
                     ExportFormat& selected);
// The save dialog that exports use; tests put a scripted answer here.
extern std::function<bool(QWidget*, const QString&, QString&, ExportFormat&)> exportTargetDialog;

// Rows written out of all, then "Datei wird geschrieben"; its cancel button stops the run.
class ExportProgressWindow : public ExportProgress {
public:
    explicit ExportProgressWindow(QWidget* owner);
    ~ExportProgressWindow() override;
    bool rowsWritten(int done, int total) override;
    void writingFile() override;
    void finished() override;

private:
    QWidget* owner_;
    QProgressDialog* dialog_ = nullptr;
};

// The export of what a grid shows: its dataset, its columns in their order with their
// titles; exportKind decides the date filter (tdsNone, tdsLagereingang, tdsLagerausgang,
// tdsVerpackung). The sheet takes the owner window's caption. True when a file was written.
bool ExportGrid(QWidget* owner, DBGrid& grid, tDatasetType exportKind, const QString& proposedName);

// The export of a stock listing: `kind` is the listed kind (tdsLagereingang, tdsLager,
// tdsLagerausgang), `view` the receipt or issue view 0..2 that the proposed name tells;
// columns are the grid's (DBGrid::columns()). True when a file was written.
bool ShowExport(QWidget* parent, TDM& dm, tDatasetType kind, Dataset& dataset,
                const GridColumns& columns, int view);

} // namespace tessarel
