#pragma once
// "Verlauf": the life of one unit from the journal in a window, with its printout and a
// copy of the lines (TAB-separated, as the command line prints them) for the clipboard.

#include "stock/UnitTrace.h"
#include "widgets/MyForm.h"

#include <functional>

class QTableWidget;

namespace tessarel {

class TDM;

class TFormVerlauf : public TMyForm {
    Q_OBJECT
public:
    TFormVerlauf(TDM& dm, UnitTrace trace, QWidget* owner = nullptr);

    const UnitTrace& trace() const { return trace_; }
    // The lines the copy puts on the clipboard: the column names, then one line per event.
    QString copyText() const;

    // The printout, set by the main window (the preview is a window of the reports); while
    // it is not set the print button stays disabled.
    static std::function<void(QWidget* owner, TDM& dm, const UnitTrace& trace)> printTrace;

private:
    void fill();
    void copyExecute();

    TDM& dm_;
    UnitTrace trace_;
    QTableWidget* table_ = nullptr;
};

// Shows the life of the receipt row lagerId modally; says so and returns false when the
// journal holds nothing of it.
bool ShowVerlauf(QWidget* owner, TDM& dm, qint64 lagerId);

} // namespace tessarel
