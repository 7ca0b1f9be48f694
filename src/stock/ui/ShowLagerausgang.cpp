/*
 * Builds a read-only dialog of nested tab pages that shows the issue dataset's current row. The
 * constructor lays out every control, naming each data control "dbe" plus its dataset field name,
 * and then calls fill. fill finds the controls by these names and sets their texts through Shown.
 * The issuer's store comes from a separate query. ShowLagerausgang checks for a current row before
 * building the dialog, so the constructor and fill read fields without checking.
 */
#include "stock/ui/ShowLagerausgang.h"

#include "base/Formats.h"
#include "base/ProgramSettings.h"
#include "db/TDM.h"
#include "widgets/DialogHeader.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace tessarel {

namespace {

// A page of labelled read-only fields; each field's control is "dbe" + its name.
class Page {
public:
    // The page is added to the tab widget at once, so pages appear in the order they are
    // constructed. Qt's parenting owns the widget and the layout, so the Page object may go out of
    // scope when the constructor ends.
    explicit Page(QTabWidget* tabs, const QString& caption) : widget_(new QWidget(tabs)) {
        form_ = new QFormLayout(widget_);
        tabs->addTab(widget_, caption);
    }
    // The caption is named "lbl" plus the name without its first three characters, so "dbeARTIKEL"
    // gets "lblARTIKEL". With a suffix, the edit and a unit label share a row. The unit label is
    // numbered by the form's row count before the row is added. On the article page,
    // "dbeAusgang_Menge" becomes row 3 and gets "lblEinheit3", and "dbeAusgang_NEM" gets
    // "lblEinheit4".
    QLineEdit* field(const char* name, const QString& label, const QString& suffix = {}) {
        auto* edit = new QLineEdit(widget_);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setReadOnly(true);
        auto* caption = new QLabel(label, widget_);
        caption->setObjectName(QStringLiteral("lbl") + QString::fromLatin1(name).mid(3));
        if (suffix.isEmpty()) {
            form_->addRow(caption, edit);
        } else {
            auto* row = new QHBoxLayout;
            row->addWidget(edit);
            auto* unit = new QLabel(suffix, widget_);
            unit->setObjectName(QStringLiteral("lblEinheit%1").arg(form_->rowCount()));
            row->addWidget(unit);
            form_->addRow(caption, row);
        }
        return edit;
    }
    QWidget* widget() const { return widget_; }
    QFormLayout* form() const { return form_; }

private:
    QWidget* widget_;
    QFormLayout* form_;
};

// The text a field shows: amounts with their fixed decimals, dates as on screen.
QString Shown(const QString& field, const QVariant& value) {
    // A null value gives an empty text for every kind of field.
    if (value.isNull())
        return {};
    // The suffix test uses the upper-cased name, so fill's "Ausgang_Menge" matches "_MENGE" and
    // shows three decimals, and "Ausgang_NEM" shows four.
    const QString f = field.toUpper();
    if (f.endsWith(QLatin1String("_MENGE")))
        return FormatFloat(value.toDouble(), 3);
    if (f.endsWith(QLatin1String("_NEM")))
        return FormatFloat(value.toDouble(), 4);
    if (f.endsWith(QLatin1String("_AM")) || f.endsWith(QLatin1String("_BIS")) ||
        f.endsWith(QLatin1String("DATUM"))) {
        // Only the first ten characters are parsed, so a timestamp shows just its day. A value
        // that is not an ISO date is shown unchanged.
        const QDate d = QDate::fromString(value.toString().left(10), Qt::ISODate);
        return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : value.toString();
    }
    return value.toString();
}

} // namespace

TFormShowLagerausgang::TFormShowLagerausgang(TDM& dm, tDatasetType kind, QWidget* owner)
    : TMyForm(owner, QStringLiteral("FormShowLagerausgang"), false) {
    setObjectName("TFormShowLagerausgang");
    const QString single = GetNamePath(kind, true);
    const QString verb = QStringLiteral("einsehen");
    setWindowTitle(QStringLiteral("%1 %2").arg(single, verb));
    auto* header = new DialogHeader(
        QStringLiteral("%1 %2").arg(single, verb),
        QStringLiteral("In diesem Dialog können Sie einen %1 %2").arg(single, verb),
        GetIconNr(kind), QColor(0xea, 0xf1, 0xf8), this);
    if (auto* l = header->findChild<QLabel*>("lblHeaderLine"))
        l->setObjectName("panelHeaderText");
    if (auto* l = header->findChild<QLabel*>("lblHeaderInfo"))
        l->setObjectName("panelHeaderInfo");

    auto* pages = new QTabWidget(this);
    pages->setObjectName("PageControl");

    auto* article = new QTabWidget(pages);
    article->setObjectName("pcSprengmittel");
    pages->addTab(article, QStringLiteral(" Sprengmittel "));
    Page main(article, QStringLiteral(" Sprengmittel "));
    // A disabled combo box, so fill's loop over line edits skips it; fill adds the KATEGORIE value
    // as its only item.
    auto* category = new QComboBox(main.widget());
    category->setObjectName("dbeKATEGORIE");
    category->setEnabled(false);
    main.form()->addRow(QStringLiteral("Kategorie:"), category);
    main.field("dbeHERSTELLERCODE", QStringLiteral("Herstellercode:"));
    main.field("dbeARTIKEL", QStringLiteral("Artikel:"));
    Dataset& ds = *dm.GetDataSet(kind);
    // The unit is read from EINHEIT of the row that is current while the dialog is built, the same
    // row fill shows.
    main.field("dbeAusgang_Menge", QStringLiteral("Menge:"), ds.field("EINHEIT").toString());
    main.field("dbeAusgang_NEM", QStringLiteral("NEM:"), QStringLiteral("kg"));
    main.field("dbeAUSGABEGRUND", QStringLiteral("Ausgabegrund:"));
    main.field("dbePRODUKTCODE", QStringLiteral("Produktcode:"));
    Page extras(article, QStringLiteral("Feed-Extras"));
    extras.field("dbeMASSEINHEIT", QStringLiteral("Masseinheit:"));
    extras.field("dbeUNNUMMER", QStringLiteral("UN-Nummer:"));
    extras.field("dbeRISIKOIDENTIFIKATION", QStringLiteral("Risikoidentifikation:"));

    Page issuer(pages, QStringLiteral(" Ausgeber "));
    issuer.field("dbeAUSGEBER", QStringLiteral("Name:"));
    issuer.field("dbeAUSGEBER_STRASSE", QStringLiteral("Straße:"));
    issuer.field("dbeAUSGEBER_PLZ", QStringLiteral("PLZ:"));
    issuer.field("dbeAUSGEBER_ORT", QStringLiteral("Ort:"));
    issuer.field("dbeAUSGEBER_LAND", QStringLiteral("Land:"));
    QLineEdit* issuerCode = issuer.field("dbeAUSGEBER_KENNUNG", QStringLiteral("Kennung:"));
    // "edLager" lacks the "dbe" prefix, so only the issuer's store query in fill sets it.
    auto* store = new QLineEdit(issuer.widget());
    store->setObjectName("edLager");
    store->setReadOnly(true);
    issuer.form()->addRow(QStringLiteral("Lager:"), store);

    auto* recipient = new QTabWidget(pages);
    recipient->setObjectName("pcEmpfaenger");
    pages->addTab(recipient, QStringLiteral(" Empfänger "));
    Page address(recipient, QStringLiteral(" Adresse "));
    address.field("dbeEMPFAENGER", QStringLiteral("Name:"));
    address.field("dbeEMPFAENGER_STRASSE", QStringLiteral("Straße:"));
    address.field("dbeEMPFAENGER_PLZ", QStringLiteral("PLZ:"));
    address.field("dbeEMPFAENGER_ORT", QStringLiteral("Ort:"));
    address.field("dbeEMPFAENGER_LAND", QStringLiteral("Land:"));
    QLineEdit* recipientCode = address.field("dbeEMPFAENGER_KENNUNG", QStringLiteral("Kennung:"));
    Page permit(recipient, QStringLiteral(" Erlaubnis "));
    auto* sprengG = new QCheckBox(
        QStringLiteral("Laut Sprengstoffgesetz nicht erforderlich (Polizei, THW, etc.)"),
        permit.widget());
    sprengG->setObjectName("dbeERLAUBNIS_SPRENGG");
    sprengG->setEnabled(false);
    permit.form()->addRow(sprengG);
    permit.field("dbeERLAUBNIS", QStringLiteral("Erlaubnis-Nr.:"));
    permit.field("dbeERLAUBNIS_AUSGESTELLT_AM", QStringLiteral("Ausgestellt am:"));
    permit.field("dbeERLAUBNIS_AUSSTELLER", QStringLiteral("Aussteller:"));
    permit.field("dbeERLAUBNIS_GUELTIG_BIS", QStringLiteral("Gültig bis:"));
    Page card(recipient, QStringLiteral(" Ausweis "));
    card.field("dbeAUSWEIS_NUMMER", QStringLiteral("Ausweis-Nr.:"));
    card.field("dbeAUSWEIS_AUSGESTELLT_AM", QStringLiteral("Ausgestellt am:"));
    card.field("dbeAUSWEIS_AUSSTELLER", QStringLiteral("Aussteller:"));
    card.field("dbeAUSWEIS_GUELTIG_BIS", QStringLiteral("Gültig bis:"));
    card.field("dbeAUSWEIS_GEBURTSDATUM", QStringLiteral("Geburtsdatum:"));
    auto* other = new QWidget(recipient);
    auto* remark = new QPlainTextEdit(other);
    remark->setObjectName("dbeEMPFAENGER_BEMERKUNG");
    remark->setReadOnly(true);
    (new QVBoxLayout(other))->addWidget(remark);
    recipient->addTab(other, QStringLiteral("Sonstiges"));

    // The codes of delivery files only matter where codes are normalised.
    const bool feed = CurrentSettings().normalizeCode == 1;
    for (QLineEdit* code : {issuerCode, recipientCode}) {
        code->setToolTip(QStringLiteral("<Code>"));
        code->setVisible(feed);
        // Each code edit sits on only one of the two forms, and labelForField returns null for the
        // other, so each pass shows or hides just its own caption.
        if (QWidget* label = issuer.form()->labelForField(code))
            label->setVisible(feed);
        if (QWidget* label = address.form()->labelForField(code))
            label->setVisible(feed);
    }

    // The only button accepts the dialog, so ShowLagerausgang returns true. Closing by Escape or
    // the window's close box rejects it and gives false.
    auto* done = new QPushButton(QStringLiteral("Fertig"), this);
    done->setObjectName("btnCancel");
    done->setDefault(true);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(done);
    auto* column = new QVBoxLayout(this);
    column->addWidget(header);
    column->addWidget(pages, 1);
    column->addLayout(buttons);
    resize(560, 440);
    fill(dm, ds);
}

void TFormShowLagerausgang::fill(TDM& dm, Dataset& ds) {
    // An edit is set only if its name starts with "dbe" and the dataset has its field. A field the
    // dataset lacks leaves its edit empty.
    for (QLineEdit* edit : findChildren<QLineEdit*>()) {
        const QString field = edit->objectName().mid(3);
        if (edit->objectName().startsWith(QLatin1String("dbe")) && ds.hasField(field))
            edit->setText(Shown(field, ds.field(field)));
    }
    findChild<QCheckBox*>("dbeERLAUBNIS_SPRENGG")
        ->setChecked(ds.field("ERLAUBNIS_SPRENGG").toInt() == 1);
    findChild<QPlainTextEdit*>("dbeEMPFAENGER_BEMERKUNG")
        ->setPlainText(ds.field("EMPFAENGER_BEMERKUNG").toString());
    findChild<QComboBox*>("dbeKATEGORIE")->addItem(ds.field("KATEGORIE").toString());
    // The issuer's store, from the issuer's own row.
    int store = 0;
    // The store is looked up by the issue's ID_AUSGEBER. Only a successful lookup giving 1 to 4
    // fills the field, as "Lager1" to "Lager4"; a failed query or 0 leaves it empty.
    if (dm.GetFieldValue(QStringLiteral("SELECT LAGER FROM LAGERVERWALTER WHERE ID=?"), "LAGER",
                         store, {ds.field("ID_AUSGEBER")}) &&
        store >= 1 && store <= 4)
        findChild<QLineEdit*>("edLager")->setText(QStringLiteral("Lager%1").arg(store));
}

bool ShowLagerausgang(QWidget* owner, TDM& dm, tDatasetType kind) {
    // No dialog is built unless the dataset is open and has a current row.
    Dataset* ds = dm.GetDataSet(kind);
    if (!ds || !ds->isOpen() || ds->currentRow() < 0)
        return false;
    TFormShowLagerausgang form(dm, kind, owner);
    return form.exec() == QDialog::Accepted;
}

} // namespace tessarel
