/*
 * Spot check of scanned codes against a delivery list already read, before it is imported. Once
 * the product-code box holds more than six non-blank characters the "Scannen" button is enabled; a
 * click normalizes the code, looks it up with FindCode and shows the matching line's manufacturer
 * code and article and whether the hit is a package or a single unit. ListBusy blocks a second
 * scan while one runs. The dialog closes only through "Fertig", which rejects it.
 */
#include "feem/ui/CheckScanner.h"

#include "base/Guards.h"
#include "base/MessageDialog.h"
#include "base/ProgramSettings.h"
#include "base/Prompter.h"
#include "codes/ProductCode.h"
#include "feem/FeemReader.h"
#include "masterdata/ui/MasterEditor.h"
#include "widgets/DialogHeader.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <memory>

namespace tessarel {

namespace {

constexpr int kUnknownBoxPicture = 23;

QLineEdit* ReadOnlyBox(QWidget* parent, const char* name) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setReadOnly(true);
    return box;
}

// Made transparent for the mouse and without focus, the box only displays the result.
QCheckBox* ShowOnlyCheck(QWidget* parent, const QString& caption, const char* name) {
    auto* check = new QCheckBox(caption, parent);
    check->setObjectName(name);
    // Shows the finding; the user never ticks it.
    check->setAttribute(Qt::WA_TransparentForMouseEvents);
    check->setFocusPolicy(Qt::NoFocus);
    return check;
}

} // namespace

TFormCheckScanner::TFormCheckScanner(const TSummaryDataList& list, QWidget* owner)
    : TMyForm(owner, QStringLiteral("FormCheckXML-Import"), false), FSummaryList(list) {
    setObjectName("TFormCheckScanner");
    setWindowTitle(QStringLiteral("Stichprobe"));
    auto* header = new DialogHeader(
        QStringLiteral("Stichprobe vor dem Datenimport"),
        QStringLiteral("In diesem Dialog können Sie eine Stichprobe vor dem Datenimport "
                       "durchführen"),
        kUnknownBoxPicture, QColor(0xea, 0xf1, 0xf8), this);
    auto* tabs = new QTabWidget(this);
    tabs->setObjectName("PageControl");
    auto* page = new QWidget(tabs);
    page->setObjectName("tabStichprobe");
    tabs->addTab(page, QStringLiteral(" Stichprobe "));
    auto* grid = new QGridLayout(page);
    grid->setColumnStretch(1, 1);

    dbeProduktcode = new QLineEdit(page);
    dbeProduktcode->setObjectName("dbeProduktcode");
    auto* codeLabel = new QLabel(QStringLiteral("Produktcode:"), page);
    codeLabel->setObjectName("lblProduktcode");
    LabelFocusControl(codeLabel, dbeProduktcode);
    grid->addWidget(codeLabel, 0, 0);
    grid->addWidget(dbeProduktcode, 0, 1);
    // The tick appears only after a code was found; kept disabled so it never takes a click.
    btnHandup = new QPushButton(QStringLiteral("✔"), page);
    btnHandup->setObjectName("btnHandup");
    btnHandup->setFlat(true);
    btnHandup->setEnabled(false);
    btnHandup->hide();
    grid->addWidget(btnHandup, 0, 2);
    auto* matrix = new QLabel(QStringLiteral("Datamatrix Code"), page);
    matrix->setObjectName("lblMatrixCode");
    matrix->setEnabled(false);
    grid->addWidget(matrix, 1, 1);

    dbeHerstellercode = ReadOnlyBox(page, "dbeHerstellercode");
    grid->addWidget(new QLabel(QStringLiteral("Herstellercode:"), page), 2, 0);
    grid->addWidget(dbeHerstellercode, 2, 1);
    dbeArtikel = ReadOnlyBox(page, "dbeArtikel");
    grid->addWidget(new QLabel(QStringLiteral("Artikel:"), page), 3, 0);
    grid->addWidget(dbeArtikel, 3, 1);
    cbVerpackung = ShowOnlyCheck(page, QStringLiteral("Verpackung"), "cbVerpackung");
    cbProdukt = ShowOnlyCheck(page, QStringLiteral("Einzelartikel"), "cbProdukt");
    grid->addWidget(cbVerpackung, 4, 1);
    grid->addWidget(cbProdukt, 5, 1);
    grid->setRowStretch(6, 1);

    btnScan = new QPushButton(QStringLiteral("Scannen"), this);
    btnScan->setObjectName("btnScan");
    // As the default button it takes Enter from the code box, so a scanner ending its input with
    // Enter starts the scan.
    btnScan->setDefault(true);
    btnScan->setEnabled(false);
    auto* btnClose = new QPushButton(QStringLiteral("Fertig"), this);
    btnClose->setObjectName("btnClose");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnScan);
    buttons->addWidget(btnClose);
    auto* column = new QVBoxLayout(this);
    column->addWidget(header);
    column->addWidget(tabs, 1);
    column->addLayout(buttons);
    // The dialog keeps the size its layout asks for.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    // All three boxes trigger updateScan, but only the code box's text decides.
    for (QLineEdit* box : {dbeProduktcode, dbeHerstellercode, dbeArtikel})
        connect(box, &QLineEdit::textChanged, this, &TFormCheckScanner::updateScan);
    connect(btnScan, &QPushButton::clicked, this, &TFormCheckScanner::btnScanClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

void TFormCheckScanner::showEvent(QShowEvent* event) {
    TMyForm::showEvent(event);
    dbeProduktcode->setFocus();
}

void TFormCheckScanner::updateScan() {
    // More than six characters after trimming: "123456" keeps the button disabled, "1234567"
    // enables it.
    btnScan->setEnabled(dbeProduktcode->text().trimmed().size() > 6);
}

void TFormCheckScanner::btnScanClick() {
    // btnScanClick is public and may be called directly, so a busy list or a disabled button is
    // checked here as well.
    if (ListBusy() || !btnScan->isEnabled())
        return;
    {
        // Released on every path, a refused scan and an error included.
        GuardFlag busy(ListBusy());
        WaitCursor wait;
        try {
            scanOnce();
        } catch (const std::exception& e) {
            ShowErrorMessage(e);
        }
    }
    // The code box gets focus with its text selected, so the next scan replaces it.
    dbeProduktcode->setFocus();
    dbeProduktcode->selectAll();
}

void TFormCheckScanner::scanOnce() {
    // The last result is cleared first, so a failed lookup never shows stale findings.
    btnHandup->hide();
    cbVerpackung->setChecked(false);
    cbProdukt->setChecked(false);
    dbeHerstellercode->clear();
    dbeArtikel->clear();
    // Repaints the cleared fields before the lookup while leaving user input queued, so no second
    // scan slips in.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QString code = dbeProduktcode->text();
    QString herstellercode;
    if (!NormalizeCode(code, herstellercode, CurrentSettings().normalizeCode, true, false))
        return; // the error beep is the only signal
    code = code.trimmed();
    // The normalized, trimmed code is written back, so the box shows what was looked up.
    dbeProduktcode->setText(code);
    const TUnitDataItem* package = nullptr;
    const TUnitDataItem* unit = nullptr;
    const TSummaryDataItem* line = nullptr;
    if (!FSummaryList.FindCode(code, package, unit, line)) {
        ShowMessageBox(QStringLiteral("Warnung"),
                       QStringLiteral("Produktcode nicht im Import gefunden."), 0, mtWarning);
        return;
    }
    // A code can be found without a summary line; the article fields then stay empty.
    if (line) {
        dbeHerstellercode->setText(line->ProductCode);
        dbeArtikel->setText(line->ProductName);
    }
    // "Verpackung" is ticked only when the hit is a package and no unit.
    cbVerpackung->setChecked(package && !unit);
    cbProdukt->setChecked(unit != nullptr);
    btnHandup->show();
    CurrentPrompter().beep();
}

bool ShowCheckScanner(QWidget* owner, const TSummaryDataList& list) {
    std::unique_ptr<TFormCheckScanner> form;
    {
        WaitCursor wait;
        // The dialog is built under the wait cursor, which ends before exec runs; unique_ptr
        // deletes the form on return.
        form = std::make_unique<TFormCheckScanner>(list, owner);
    }
    return form->exec() == QDialog::Accepted;
}

} // namespace tessarel
