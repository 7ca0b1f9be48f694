/*
 * Lets the user choose how much of the unit or issue row in record 0 of the caller's list moves,
 * and shows that record's article and feed data read-only on two tabs. The constructor copies
 * record 0's quantity and NEM and fills the amount fields. It then wires edits of the quantity to
 * Change, which asks PartialPart for the matching NEM and whether the part is allowed, and enables
 * Ok to match. accept repeats that check, and only then writes the part back to record 0 with
 * SetMenge.
 */
#include "stock/ui/EditTeilmenge.h"

#include "masterdata/ui/MasterEditor.h"
#include "stock/CodeTransferList.h"
#include "stock/PartialQuantity.h"
#include "widgets/AmountEdit.h"
#include "widgets/DialogHeader.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace tessarel {

namespace {

// Picture numbers handed to DialogHeader: the return header uses the first, the issue header the
// second.
constexpr int kPictureReturn = 26;
constexpr int kPictureIssue = 29;

// Column 1 holds the controls and takes all spare width, so the captions in column 0 stay narrow.
QGridLayout* Grid(QWidget* page) {
    auto* grid = new QGridLayout(page);
    grid->setColumnStretch(1, 1);
    return grid;
}

// A caption in the first column; a click on it focuses its control.
void AddRow(QGridLayout* grid, const QString& caption, QWidget* control, const QString& hint = {},
            QWidget* unit = nullptr) {
    // Rows are appended below whatever is already there, and a hint takes the following row, so
    // the next call starts after it. Example: a row placed at 2 with a hint leaves rowCount at 4,
    // and the next caption goes to row 4.
    const int row = grid->rowCount();
    auto* label = new QLabel(caption, grid->parentWidget());
    // The caption's name is the control's name with its two-letter prefix dropped, e.g.
    // cbKategorie gives lblKategorie and edMenge gives lblMenge.
    label->setObjectName("lbl" + control->objectName().mid(2));
    LabelFocusControl(label, control);
    grid->addWidget(label, row, 0);
    grid->addWidget(control, row, 1);
    if (unit)
        grid->addWidget(unit, row, 2);
    if (!hint.isEmpty()) {
        auto* sub = new QLabel(hint, grid->parentWidget());
        sub->setEnabled(false);
        grid->addWidget(sub, row + 1, 1);
    }
}

// A disabled combo box holding one given text, used to show a value that cannot be changed here.
QComboBox* ShownBox(QWidget* parent, const char* name, const QString& text) {
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->addItem(text);
    box->setCurrentIndex(0);
    box->setEnabled(false);
    return box;
}

// A read-only, disabled field; its placeholder appears when the record has no value.
QLineEdit* ShownText(QWidget* parent, const char* name, const QString& text,
                     const QString& placeholder = {}) {
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(name);
    edit->setPlaceholderText(placeholder);
    edit->setReadOnly(true);
    edit->setEnabled(false);
    return edit;
}

} // namespace

// Every shown value comes from record 0 of the list; FMenge and FNEM keep its amounts as they were
// at opening, so each entered part is measured against them.
TFormEditTeilmenge::TFormEditTeilmenge(tDatasetType kind, TCodeTransferList& list, QWidget* owner)
    : TMyForm(owner, QStringLiteral("FormEdit%1").arg(GetNamePath(tdsTeilmenge, true)), false),
      kind_(kind), list_(list) {
    setObjectName("TFormEditTeilmenge");
    const CodeTransferRec rec = list_.GetRec(0);
    FMenge = rec.Menge;
    FNEM = rec.NEM;
    setWindowTitle(QStringLiteral("%1 hinzufügen").arg(GetNamePath(kind, true)));
    // Only tdsLagereingang counts as a return; every other kind gets the issue wording and
    // picture.
    const bool isReturn = kind == tdsLagereingang;
    auto* header = new DialogHeader(
        QStringLiteral("Teilmenge eingeben"),
        isReturn
            ? QStringLiteral("Teilmenge vom Lagerausgang in den Lagereingang zurück transferieren")
            : QStringLiteral("Teilmenge vom Lagereingang zum Lagerausgang hinzufügen"),
        isReturn ? kPictureReturn : kPictureIssue, QColor(0xea, 0xf1, 0xf8), this);

    auto* tabs = new QTabWidget(this);
    tabs->setObjectName("PageControl");
    tabs->addTab(articlePage(), QStringLiteral(" Sprengmittel "));
    tabs->addTab(feedPage(), QStringLiteral("Feed-Extras"));
    btnOk_ = LayOutOkCancelDialog(this, header, tabs);
    // Ok stays off until Change has judged the entered part.
    btnOk_->setEnabled(false);

    // The field starts with the whole quantity at the 4 places the ledger holds.
    edMenge_->setAmount(AmountOf(FMenge));
    edNEM_->setAmount(AmountOf(FNEM));
    connect(edMenge_, &AmountEdit::amountChanged, this, &TFormEditTeilmenge::Change);
    // Judges the starting quantity once, because the amounts were set before the signal was
    // connected.
    Change();
}

QWidget* TFormEditTeilmenge::articlePage() {
    const CodeTransferRec rec = list_.GetRec(0);
    auto* page = new QWidget(this);
    QGridLayout* grid = Grid(page);
    AddRow(grid, QStringLiteral("Kategorie:"), ShownBox(page, "cbKategorie", rec.Kategorie));
    AddRow(grid, QStringLiteral("Herstellercode:"),
           ShownBox(page, "cbHerstellercode", rec.Herstellercode),
           QStringLiteral("Hersteller-Produktcode"));
    AddRow(grid, QStringLiteral("Artikel:"), ShownBox(page, "cbArtikel", rec.Artikel),
           QStringLiteral("Hersteller-Produktname"));

    edMenge_ = new AmountEdit(page);
    edMenge_->setObjectName("edMenge");
    // The quantity takes 3 decimals while the NEM shows 4; the NEM field is never edited, and
    // Change fills it.
    edMenge_->setDecimals(3);
    auto* einheit = new QLabel(rec.Einheit, page);
    einheit->setObjectName("lblEinheit");
    einheit->setEnabled(false);
    AddRow(grid, QStringLiteral("Teilmenge:"), edMenge_, {}, einheit);

    edNEM_ = new AmountEdit(page);
    edNEM_->setObjectName("edNEM");
    edNEM_->setDecimals(4);
    edNEM_->setEnabled(false);
    auto* kg = new QLabel(QStringLiteral("kg"), page);
    kg->setEnabled(false);
    AddRow(grid, QStringLiteral("NEM:"), edNEM_, QStringLiteral("Netto Explosivmasse"), kg);

    AddRow(grid, QStringLiteral("Produktcode:"), ShownText(page, "edProduktcode", rec.Code),
           QStringLiteral("Datamatrix Code"));
    // A stretching row below the last control keeps the rows packed at the top.
    grid->setRowStretch(grid->rowCount(), 1);
    return page;
}

QWidget* TFormEditTeilmenge::feedPage() {
    const CodeTransferRec rec = list_.GetRec(0);
    auto* page = new QWidget(this);
    QGridLayout* grid = Grid(page);
    auto* masseinheit = ShownBox(page, "cbMasseinheit", rec.Masseinheit);
    masseinheit->setPlaceholderText(QStringLiteral("<UnitOfMeasure>"));
    AddRow(grid, QStringLiteral("Masseinheit:"), masseinheit);
    AddRow(grid, QStringLiteral("UN-Nummer:"),
           ShownText(page, "edUNNummer", rec.UNNummer, QStringLiteral("<UNNumber>")));
    AddRow(grid, QStringLiteral("Risikoidentifikation:"),
           ShownText(page, "edRisikoidentifikation", rec.Risikoidentifikation,
                     QStringLiteral("<RiskIdentification>")));
    grid->setRowStretch(grid->rowCount(), 1);
    return page;
}

void TFormEditTeilmenge::Change() {
    // Does nothing until the fields and Ok exist.
    if (!edMenge_ || !edNEM_ || !btnOk_)
        return;
    // Text that is no amount counts as nothing, which the rule refuses.
    const Amount menge = edMenge_->amount().value_or(0);
    // PartialPart gives the NEM that goes with the entered part and names a refusal when the part
    // may not move; the refusal text becomes Ok's reason.
    const PartialAmounts part = PartialPart(AmountOf(FMenge), AmountOf(FNEM), menge);
    edNEM_->setAmount(part.nem);
    btnOk_->setEnabled(part.ok());
    SetOkReason(btnOk_, PartialRefusalText(part.refusal));
}

void TFormEditTeilmenge::accept() {
    // Reads and checks the amount again with the same rule instead of trusting Ok's state, and a
    // refused part leaves the dialog open. A part smaller than the whole is written back as
    // doubles, by dividing the scaled amounts by kAmountScale.
    const Amount menge = edMenge_->amount().value_or(0);
    const PartialAmounts part = PartialPart(AmountOf(FMenge), AmountOf(FNEM), menge);
    if (!part.ok())
        return;
    // The whole quantity moves the record's own amounts, so nothing is left behind.
    if (menge == AmountOf(FMenge))
        list_.SetMenge(0, FMenge, FNEM);
    else
        list_.SetMenge(0, double(part.menge) / double(kAmountScale),
                       double(part.nem) / double(kAmountScale));
    TMyForm::accept();
}

void TFormEditTeilmenge::showEvent(QShowEvent* event) {
    TMyForm::showEvent(event);
    // The whole quantity is selected, so the first keystroke replaces it.
    edMenge_->setFocus();
    edMenge_->selectAll();
}

bool EditTeilmenge(QWidget* owner, tDatasetType kind, TCodeTransferList& list) {
    // True only for QDialog::Accepted, which accept reaches only after writing record 0.
    TFormEditTeilmenge form(kind, list, owner);
    return form.exec() == QDialog::Accepted;
}

} // namespace tessarel
