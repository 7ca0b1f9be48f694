#pragma once
// The preview of a printout: print, zoom (factor and the four modes), find, page set-up,
// page navigation and "PDF speichern unter". Only the pages in view are rasterised, so a
// list of thousands of pages opens as fast as one of three. Also the one entry point of the
// stock listing's print actions.

#include "db/DatasetKind.h"
#include "reports/ReportRun.h"
#include "stock/UnitTrace.h"
#include "widgets/MyForm.h"

#include <QImage>
#include <QList>
#include <QPrinter>

#include <functional>
#include <list>
#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSpinBox;

namespace tessarel {

class TDM;

namespace report {

class PreviewCanvas;

class ReportPreview : public TMyForm {
    Q_OBJECT
public:
    ReportPreview(PreviewSession& session, QWidget* parent = nullptr);
    ~ReportPreview() override;

    // Replaceable in tests: the print dialog (true: print), the page set-up dialog, and the
    // save dialog of "PDF speichern unter" (empty: cancelled).
    std::function<bool(QPrinter&)> askPrint;
    std::function<void(QPrinter&)> askPageSetup;
    std::function<QString(const QString& proposal)> askSaveName;

    int currentPage() const; // 0-based
    void goToPage(int index);
    PreviewZoom zoom() const { return zoom_; }
    void setZoom(const PreviewZoom& zoom);
    // Pixels per point at the current zoom and window size.
    double scale() const;
    // Pages rasterised so far (each at most once per zoom while it stays cached).
    int rasterisedPages() const { return rasterised_; }
    // Searches from the page after the current find for `text`; false when it is nowhere.
    bool findNext(const QString& text);
    QPrinter& printer() { return *printer_; }

    // Sends every page to the printer; the printout counts as printed.
    void printTo(QPrinter& printer);
    // "PDF speichern unter" for a session (also offered when its archive copy failed).
    static void SavePdfAs(PreviewSession& session, QWidget* parent,
                          const std::function<QString(const QString&)>& askSaveName = {});

protected:
    void done(int result) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class PreviewCanvas;
    QImage pageImage(int index);
    void relayout();
    void updateControls();
    void print();
    void pageSetup();

    PreviewSession& session_;
    PreviewZoom zoom_;
    std::unique_ptr<QPrinter> printer_;
    QScrollArea* scroll_ = nullptr;
    PreviewCanvas* canvas_ = nullptr;
    QComboBox* zoomBox_ = nullptr;
    QSpinBox* pageBox_ = nullptr;
    QLabel* pageCount_ = nullptr;
    QLineEdit* findEdit_ = nullptr;
    QList<QPushButton*> modeButtons_;
    std::list<std::pair<int, QImage>> cache_; // most recent first
    double cachedScale_ = 0;
    int rasterised_ = 0;
    int foundPage_ = -1;
    QString foundText_;
    QList<QRectF> found_;
};

// The desktop's previewer: the modal preview window over the given parent.
class WindowPreviewer : public ReportPreviewer {
public:
    explicit WindowPreviewer(QWidget* parent) : parent_(parent) {}
    void showPreview(PreviewSession& session) override;
    void offerSaveAs(PreviewSession& session) override;
    // Called with the window just before it is shown (tests drive it from here).
    std::function<void(ReportPreview&)> onShow;

private:
    QWidget* parent_;
};

} // namespace report

// The stock listing's print actions (tags 10 Ausgabeschein, 20 Verbrauch, 30 Lagerbestand,
// 40 the receipt or issue list by `kind`): the slip and the consumption record over the
// marked issue IDs (in the listing's row order), the lists over the data module's dataset
// of `kind` as the listing shows it (view 0..2, store 0..4 for the stock list). An error
// shows "Ausgabe nicht möglich" under "Fehler". Enabled as report::PrintActionEnabled says.
void PrintFromListing(QWidget* owner, TDM& dm, int printTag, tDatasetType kind, int view, int store,
                      const std::vector<qint64>& markedIds);

// The printout of a unit's life ("Verlauf") in the preview; an error under "Fehler".
void PrintUnitTraceWindow(QWidget* owner, TDM& dm, const UnitTrace& trace);
// The record of the stocktaking id and, where units are missing, the draft loss report, in
// the preview; an error is shown in a box.
void PrintStocktakeRecordWindow(QWidget* owner, TDM& dm, qint64 id);
void PrintLossReportWindow(QWidget* owner, TDM& dm, qint64 id);

} // namespace tessarel
