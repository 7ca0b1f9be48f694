/*
 * Shows one stock unit's journal trace, as TraceReceipt returns it for a receipt ID, in a modal
 * seven-column table with print and copy buttons. ShowVerlauf builds the trace and opens the
 * dialog only when the trace has events. The dialog keeps the trace and fills the table from it
 * once, in the constructor. Printing goes to the static printTrace. Copying puts a tab-separated
 * text of the same events on the clipboard.
 */
#include "stock/ui/ShowVerlauf.h"

#include "base/Amount.h"
#include "base/Formats.h"
#include "base/MessageDialog.h"
#include "base/ProgramSettings.h"
#include "db/DatasetKind.h"
#include "widgets/DialogHeader.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tessarel {

// Empty until set from outside. The print button is enabled only if it is set when a dialog is
// built, and the click handler checks it again before calling.
std::function<void(QWidget*, TDM&, const UnitTrace&)> TFormVerlauf::printTrace;

namespace {

// Titles in the order of the cells built in fill. The column count comes from this array, while
// fill's cell loop covers the cells, so both must keep the same count.
const char* const kTitles[] = {"Zeit", "Vorgang", "Menge", "NEM", "Lager", "Person", "Beleg"};

} // namespace

TFormVerlauf::TFormVerlauf(TDM& dm, UnitTrace trace, QWidget* owner)
    : TMyForm(owner, QStringLiteral("FormVerlauf"), true), dm_(dm), trace_(std::move(trace)) {
    setObjectName("TFormVerlauf");
    setWindowTitle(QStringLiteral("Verlauf"));
    auto* header = new DialogHeader(
        QStringLiteral("Verlauf %1").arg(trace_.code),
        QStringLiteral("Woher die Einheit kam und wohin sie ging, aus dem Journal"),
        GetIconNr(tdsLagereingang), QColor(0xea, 0xf1, 0xf8), this);
    if (auto* l = header->findChild<QLabel*>("lblHeaderLine"))
        l->setObjectName("panelHeaderText");
    if (auto* l = header->findChild<QLabel*>("lblHeaderInfo"))
        l->setObjectName("panelHeaderInfo");

    table_ = new QTableWidget(this);
    table_->setObjectName("gridVerlauf");
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setAlternatingRowColors(true);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);

    auto* print = new QPushButton(QStringLiteral("Drucken"), this);
    print->setObjectName("btnPrint");
    print->setEnabled(bool(printTrace));
    connect(print, &QPushButton::clicked, this, [this] {
        if (printTrace)
            printTrace(this, dm_, trace_);
    });
    auto* copy = new QPushButton(QStringLiteral("Kopieren"), this);
    copy->setObjectName("btnCopy");
    copy->setToolTip(QStringLiteral("Verlauf in die Zwischenablage kopieren"));
    connect(copy, &QPushButton::clicked, this, &TFormVerlauf::copyExecute);
    // Gives the dialog the platform's copy shortcut (Ctrl+C on most systems) for the same copy the
    // button does.
    auto* aCopy = new QAction(this);
    aCopy->setObjectName("aCopy");
    aCopy->setShortcut(QKeySequence::Copy);
    addAction(aCopy);
    connect(aCopy, &QAction::triggered, this, &TFormVerlauf::copyExecute);
    auto* done = new QPushButton(QStringLiteral("Fertig"), this);
    done->setObjectName("btnCancel");
    done->setDefault(true);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(print);
    buttons->addWidget(copy);
    buttons->addStretch();
    buttons->addWidget(done);
    auto* column = new QVBoxLayout(this);
    column->addWidget(header);
    column->addWidget(table_, 1);
    column->addLayout(buttons);
    setMinimumSize(760, 360);
    resize(900, 420);
    fill();
}

void TFormVerlauf::fill() {
    table_->setColumnCount(int(std::size(kTitles)));
    QStringList titles;
    for (const char* t : kTitles)
        titles << QString::fromUtf8(t);
    table_->setHorizontalHeaderLabels(titles);
    table_->setRowCount(int(trace_.events.size()));
    const ProgramSettings& settings = CurrentSettings();
    for (int r = 0; r < table_->rowCount(); ++r) {
        const UnitEvent& e = trace_.events[size_t(r)];
        // Decimals come from the settings, clamped to 0..4: a setting of 6 shows four decimals,
        // and -1 shows none. The NEM cell always ends in " kg".
        const QString cells[] = {ShownDbDateTime(e.time, true),
                                 e.action,
                                 FormatAmount(e.menge, qBound(0, settings.decimalsMenge, 4)),
                                 FormatAmount(e.nem, qBound(0, settings.decimalsNem, 4)) +
                                     QStringLiteral(" kg"),
                                 e.store,
                                 e.person,
                                 e.document};
        for (int c = 0; c < int(std::size(cells)); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            if (c == 2 || c == 3)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            table_->setItem(r, c, item);
        }
    }
    table_->resizeColumnsToContents();
    // Selects the last event's row; an empty trace leaves nothing selected.
    if (table_->rowCount() > 0)
        table_->selectRow(table_->rowCount() - 1);
}

QString TFormVerlauf::copyText() const {
    // The first line holds the names from UnitTraceColumns. Each later line is one event, built
    // from UnitEventFields rather than from the table's formatted cells. Tabs and line breaks
    // inside a field become spaces, so each event stays on one line with one tab between columns.
    // The text ends with a newline.
    QStringList lines{UnitTraceColumns().join(u'\t')};
    for (const UnitEvent& e : trace_.events) {
        QStringList fields;
        for (const QString& f : UnitEventFields(e))
            fields << QString(f).replace(u'\t', u' ').replace(u'\n', u' ').replace(u'\r', u' ');
        lines << fields.join(u'\t');
    }
    return lines.join(u'\n') + u'\n';
}

void TFormVerlauf::copyExecute() {
    QApplication::clipboard()->setText(copyText());
}

bool ShowVerlauf(QWidget* owner, TDM& dm, qint64 lagerId) {
    UnitTrace trace = TraceReceipt(dm, lagerId);
    // An empty trace shows a message instead of the dialog and returns false. Otherwise the result
    // is true however the dialog is closed.
    if (trace.events.empty()) {
        ShowMessageBox("Information",
                       QStringLiteral("Verlauf\r\rZu dieser Einheit enthält das Journal keinen "
                                      "Eintrag."),
                       0, mtInformation);
        return false;
    }
    TFormVerlauf form(dm, std::move(trace), owner);
    form.exec();
    return true;
}

} // namespace tessarel
