/*
 * Edits an explosive article of the dataset in a dialog with an article page and a feed-extras
 * page. A DatasetBinder loads and stores the fields; the category is left out of the binder and
 * handled through ID_KATEGORIE here. The category list comes from dsKategorie, which is opened in
 * fillCategories() and closed by the destructor. The chosen category sets the unit label, whether
 * NEM may be typed and the fitting unit of measure. evaluate() runs CheckArticle, may rewrite NEM
 * from its result, and sets Ok and its reasons. An article already found in the intake has
 * category, amounts and unit of measure locked; in import mode code, name and NEM are locked on
 * first show.
 */
#include "masterdata/ui/EditSprengmittel.h"

#include "base/ProgramSettings.h"
#include "codes/ProductCode.h"
#include "db/TDM.h"
#include "masterdata/ArticleCheck.h"
#include "masterdata/FieldLimits.h"
#include "widgets/AmountEdit.h"
#include "widgets/DatasetBinder.h"
#include "widgets/DialogHeader.h"
#include "widgets/FreeTextComboBox.h"
#include "widgets/LookupComboBox.h"
#include "widgets/TextLimit.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

namespace tessarel {

namespace {

// These units are always offered; each is appended after the values already in the dataset, unless
// the list already holds it.
const char* const kUnitsOfMeasure[] = {"KGM", "MTR", "C62", "PCE"};

} // namespace

TFormEditSprengmittel::TFormEditSprengmittel(TDM& dm, tDatasetType kind, tActionType action,
                                             QWidget* owner)
    : MasterEditor(dm, kind, action, QStringLiteral("ein"), owner), import_(action != taNone) {
    setObjectName("TFormEditSprengmittel");
    // Only an existing row with an ID can be in use; the ID is checked under ID_SPRENGMITTEL with
    // IsIDImLagereingang.
    if (!inserting()) {
        const QVariant id = dataset_.field("ID");
        inUse_ = !id.isNull() && dm.IsIDImLagereingang("ID_SPRENGMITTEL", id.toLongLong());
    }
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName("PageControl");
    tabs_->addTab(articlePage(), QStringLiteral(" Sprengmittel "));
    tabs_->addTab(feedPage(), QStringLiteral("Feed-Extras"));

    auto* content = new QWidget(this);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(tabs_, 1);
    lockInfo_ = new QLabel(QStringLiteral("Sprengmittel in Verwendung"), this);
    lockInfo_->setObjectName("lblLockInfo");
    QPalette pal = lockInfo_->palette();
    pal.setColor(QPalette::WindowText, QColor(0xc0, 0x00, 0x00));
    lockInfo_->setPalette(pal);
    lockInfo_->setVisible(inUse_);
    column->addWidget(lockInfo_);
    finishLayout(content);
    resize(520, 400);

    // In stock the article's amounts are what was booked: only code and name may change.
    for (QWidget* w : {static_cast<QWidget*>(kategorie_), static_cast<QWidget*>(menge_),
                       static_cast<QWidget*>(nem_), static_cast<QWidget*>(masseinheit_)})
        w->setEnabled(!inUse_);

    // The categories must be in the box before binder_->load() and selectId() run, so the stored
    // ID can be found.
    fillCategories();
    binder_ = std::make_unique<DatasetBinder>(this, dataset_, QStringList{"KATEGORIE"});
    binder_->load();
    // Remembered so storeValues() writes ID_KATEGORIE only when the selection differs from it.
    loadedKategorie_ = dataset_.field("ID_KATEGORIE");
    kategorie_->selectId(loadedKategorie_.isNull() ? -1 : loadedKategorie_.toInt());
    einheit_->setText(dataset_.field("EINHEIT").toString());
    for (FreeTextComboBox* box : {code_, artikel_})
        box->setRestoreText(box->currentText());
    MarkTooLong(artikel_, OverTypingLimit(artikel_));

    // A category chosen during building is not a user change. After building, a new category sets
    // mengeChanged_, because CheckArticle may then make NEM follow Menge.
    connect(kategorie_, &QComboBox::currentIndexChanged, this, [this] {
        if (!building())
            mengeChanged_ = true; // a new unit may make NEM follow Menge
        changeKategorie();
    });
    // textEdited fires only on typing, so amounts set by code do not set mengeChanged_.
    connect(menge_, &QLineEdit::textEdited, this, [this] { mengeChanged_ = true; });
    for (AmountEdit* e : {menge_, nem_})
        connect(e, &AmountEdit::amountChanged, this, &TFormEditSprengmittel::change);
    for (QComboBox* b : {static_cast<QComboBox*>(code_), static_cast<QComboBox*>(artikel_)})
        connect(b, &QComboBox::editTextChanged, this, &TFormEditSprengmittel::change);
    connect(masseinheit_, &QComboBox::currentIndexChanged, this, &TFormEditSprengmittel::change);
    for (QLineEdit* e : {unnummer_, risiko_})
        connect(e, &QLineEdit::textChanged, this, &TFormEditSprengmittel::change);
    // Confirming the code with Enter reduces it through normalizeCode(); confirming the name only
    // evaluates again.
    connect(code_, &FreeTextComboBox::textConfirmed, this, &TFormEditSprengmittel::normalizeCode);
    connect(artikel_, &FreeTextComboBox::textConfirmed, this, &TFormEditSprengmittel::change);
}

TFormEditSprengmittel::~TFormEditSprengmittel() {
    // Closes the category dataset that fillCategories() left open.
    dm_.dsKategorie.close();
}

QWidget* TFormEditSprengmittel::articlePage() {
    auto* page = new QWidget(this);
    auto* grid = PageGrid(page);
    kategorie_ = new LookupComboBox(this);
    kategorie_->setObjectName("dbeKATEGORIE");
    kategorie_->setMinimumContentsLength(24);
    // Builds a suggestion box named "dbe" plus the field. It offers the non-empty values the
    // dataset already holds for that field, with the hint as placeholder.
    auto suggest = [&](const char* field, const char* hint) {
        auto* box = new FreeTextComboBox(this);
        box->setObjectName(QStringLiteral("dbe") + field);
        QStringList items;
        dm_.GetFieldList(kind_, field, items);
        items.removeAll(QString());
        box->addItems(items);
        box->lineEdit()->setPlaceholderText(QString::fromUtf8(hint));
        return box;
    };
    // The code takes a whole scan until Enter reduces it; only the name is limited.
    code_ = suggest("HERSTELLERCODE", "Hersteller-Produktcode");
    artikel_ = suggest("ARTIKEL", "Hersteller-Produktname");
    LimitTyping(artikel_->lineEdit(), TextLimit("ARTIKEL"));
    // Amounts take three decimals.
    auto amount = [&](const char* field, const QString& hint) {
        auto* edit = new AmountEdit(this);
        edit->setObjectName(QStringLiteral("dbe") + field);
        edit->setDecimals(3);
        edit->setPlaceholderText(hint);
        edit->setMaximumWidth(130);
        return edit;
    };
    menge_ = amount("MENGE", QString());
    nem_ = amount("NEM", QStringLiteral("Netto Explosivmasse"));
    einheit_ = new QLabel(this);
    einheit_->setObjectName("lblEinheit");
    auto* kg = new QLabel(QStringLiteral("kg"), this);
    kg->setObjectName("lblNemEinheit");

    grid->addWidget(caption(QStringLiteral("Kategorie:"), kategorie_), 0, 0);
    grid->addWidget(kategorie_, 0, 1, 1, 2);
    grid->addWidget(caption(QStringLiteral("Herstellercode:"), code_), 1, 0);
    grid->addWidget(code_, 1, 1, 1, 2);
    grid->addWidget(caption(QStringLiteral("Artikel:"), artikel_), 2, 0);
    grid->addWidget(artikel_, 2, 1, 1, 2);
    grid->addWidget(caption(QStringLiteral("Menge:"), menge_), 3, 0);
    grid->addWidget(menge_, 3, 1);
    grid->addWidget(einheit_, 3, 2);
    grid->addWidget(caption(QStringLiteral("NEM:"), nem_), 4, 0);
    grid->addWidget(nem_, 4, 1);
    grid->addWidget(kg, 4, 2);
    grid->setColumnStretch(1, 0);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(5, 1);
    return page;
}

QWidget* TFormEditSprengmittel::feedPage() {
    auto* page = new QWidget(this);
    auto* grid = PageGrid(page);
    masseinheit_ = new QComboBox(this);
    masseinheit_->setObjectName("dbeMASSEINHEIT");
    masseinheit_->setPlaceholderText(QStringLiteral("<UnitOfMeasure>"));
    QStringList units;
    dm_.GetFieldList(kind_, "MASSEINHEIT", units);
    units.removeAll(QString());
    for (const char* u : kUnitsOfMeasure)
        if (!units.contains(QString::fromLatin1(u)))
            units << QString::fromLatin1(u);
    masseinheit_->addItems(units);
    masseinheit_->setMaximumWidth(110);
    auto text = [&](const char* field, const char* hint) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("dbe") + field);
        edit->setPlaceholderText(QString::fromLatin1(hint));
        LimitTyping(edit, TextLimit(field));
        return edit;
    };
    unnummer_ = text("UNNUMMER", "<UNNumber>");
    risiko_ = text("RISIKOIDENTIFIKATION", "<RiskIdentification>");
    grid->addWidget(caption(QStringLiteral("Masseinheit:"), masseinheit_), 0, 0);
    grid->addWidget(masseinheit_, 0, 1, Qt::AlignLeft);
    grid->addWidget(caption(QStringLiteral("UN-Nummer:"), unnummer_), 1, 0);
    grid->addWidget(unnummer_, 1, 1);
    grid->addWidget(caption(QStringLiteral("Risikoidentifikation:"), risiko_), 2, 0);
    grid->addWidget(risiko_, 2, 1);
    grid->setRowStretch(3, 1);
    return page;
}

// Reopens the category dataset sorted case-insensitively by name, then fills the lookup box with
// one (ID, name) pair per row.
void TFormEditSprengmittel::fillCategories() {
    Dataset& cats = dm_.dsKategorie;
    cats.close();
    cats.setMacro("ORDER", QStringLiteral("ORDER BY LOWER(KATEGORIE)"));
    cats.open();
    std::vector<std::pair<int, QString>> items;
    for (int row = 0; row < cats.rowCount(); ++row)
        items.emplace_back(cats.value(row, QStringLiteral("ID")).toInt(),
                           cats.value(row, QStringLiteral("KATEGORIE")).toString());
    kategorie_->setItems(items);
}

// Does nothing while building. A category without a unit changes neither the unit, the NEM state
// nor the unit of measure, but evaluation still runs.
void TFormEditSprengmittel::changeKategorie() {
    if (building())
        return;
    const QString unit = CategoryUnit(dm_, kategorie_->currentId());
    // A category without a row leaves the unit as it was.
    if (!unit.isEmpty()) {
        einheit_->setText(unit);
        if (!import_)
            nem_->setEnabled(kategorie_->isEnabled() && unit != u"kg");
        checkMasseinheit();
    }
    change();
}

// Selects the unit of measure that FittingMasseinheit gives for the chosen category. It does
// nothing with no category, with no fitting unit, or when the current text already matches. A
// fitting unit missing from the list gives findText -1 and clears the selection.
void TFormEditSprengmittel::checkMasseinheit() {
    if (kategorie_->currentIndex() < 0)
        return;
    const QString fitting = FittingMasseinheit(kategorie_->currentId());
    if (fitting.isEmpty() || masseinheit_->currentText().trimmed() == fitting)
        return;
    masseinheit_->setCurrentIndex(masseinheit_->findText(fitting));
}

// Reduces the confirmed code with NormalizeCode and shows the resulting manufacturer code. An
// empty result, or an exception, leaves the typed text as it was.
void TFormEditSprengmittel::normalizeCode() {
    const QString text = code_->currentText();
    if (!text.trimmed().isEmpty()) {
        QString code = text;
        QString herstellercode;
        try {
            NormalizeCode(code, herstellercode, 1, false, false);
        } catch (const std::exception&) {
            herstellercode.clear(); // nothing is logged here, so nothing can fail to be
        }
        if (!herstellercode.isEmpty())
            code_->setEditText(herstellercode);
    }
    code_->setFocus();
    change();
}

// With no category the check gets -1, and an empty or invalid amount goes in as 0.
void TFormEditSprengmittel::evaluate() {
    ArticleInput in;
    in.categoryId = kategorie_->currentIndex() < 0 ? -1 : kategorie_->currentId();
    in.einheit = einheit_->text();
    in.herstellercode = code_->currentText();
    in.artikel = artikel_->currentText();
    in.menge = menge_->amount().value_or(0);
    in.nem = nem_->amount().value_or(0);
    in.masseinheit = masseinheit_->currentText();
    in.unnummer = unnummer_->text();
    in.risikoidentifikation = risiko_->text();
    in.importMode = import_;
    in.inUse = inUse_;
    in.mengeChanged = mengeChanged_;
    const ArticleCheck check = CheckArticle(in);
    // For kg articles the explosive mass is the quantity.
    if (check.nem != in.nem && menge_->amount())
        nem_->setAmount(check.nem);
    QStringList reasons;
    for (const FieldProblem& p : check.problems)
        reasons << p.reason;
    // Text in an amount edit that is no amount is never taken for 0.
    for (AmountEdit* e : {menge_, nem_})
        if (!e->amount() && !e->text().trimmed().isEmpty())
            reasons << QStringLiteral("%1 ist keine gültige Menge.").arg(e->objectName().mid(3));
    btnOk_->setEnabled(reasons.isEmpty());
    SetOkReason(btnOk_, reasons.join('\n'));
    MarkTooLong(artikel_, OverTypingLimit(artikel_));
}

void TFormEditSprengmittel::storeValues() {
    // The unit of measure is made to fit the category before the binder stores it.
    checkMasseinheit();
    binder_->store(); // the article has no date that could hold it back
    const QVariant id = kategorie_->currentIndex() < 0 ? QVariant() : kategorie_->currentId();
    // A null loaded category and no selection count as equal; loaded 3 with 3 still selected
    // writes nothing.
    if (id.isNull() != loadedKategorie_.isNull() || id.toInt() != loadedKategorie_.toInt())
        dataset_.setField("ID_KATEGORIE", id);
}

// Runs its setup only on the first show.
void TFormEditSprengmittel::showEvent(QShowEvent* event) {
    MasterEditor::showEvent(event);
    if (shownOnce_)
        return;
    shownOnce_ = true;
    // In import mode the code, name and NEM come from the import and are locked.
    if (import_)
        for (QWidget* w : {static_cast<QWidget*>(code_), static_cast<QWidget*>(artikel_),
                           static_cast<QWidget*>(nem_)})
            w->setEnabled(false);
    btnOk_->setEnabled(false);
    tabs_->setCurrentIndex(0);
    if (!kategorie_->isEnabled()) {
        code_->setFocus();
    } else if (inserting() && kategorie_->currentIndex() < 0) {
        // A new article starts in the first standard category, chosen by its ID.
        kategorie_->selectId(kCategorySprengstoffKg);
        code_->setFocus();
    } else {
        kategorie_->setFocus();
    }
    setBuilding(false);
    // A new article starts with the unit, unit of measure and Ok of its category; an
    // edited one keeps Ok off until the first change.
    if (inserting())
        changeKategorie();
    // Called last so the setup above does not count as a user change.
    markUnchanged();
}

// Returns false without building a dialog for any kind but tdsSprengmittel, or when its dataset is
// neither inserting nor editing.
bool ShowEditSprengmittel(QWidget* owner, TDM& dm, tDatasetType kind, tActionType action) {
    if (kind != tdsSprengmittel)
        return false;
    Dataset* ds = dm.GetDataSet(kind);
    if (ds->state() != DatasetState::Insert && ds->state() != DatasetState::Edit)
        return false;
    TFormEditSprengmittel editor(dm, kind, action, owner);
    return editor.exec() == QDialog::Accepted;
}

} // namespace tessarel
