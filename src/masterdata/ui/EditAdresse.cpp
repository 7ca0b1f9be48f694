/*
 * Edits a supplier, storekeeper or recipient row of the kind's dataset in a tabbed dialog;
 * recipients get three more pages. Each field's widget is recorded in bindings_ with its field
 * name and kind. load() fills the widgets from the dataset and remembers each shown value,
 * storeValues() writes back only the bindings whose shown value has changed since then, and
 * evaluate() passes the widget texts to CheckAddress and shows the result on Ok, the "ungültig!"
 * labels and the permit controls. Widgets are built, bound and loaded in the constructor before
 * their change signals are connected, and showEvent() does its first-show work only once.
 */
#include "masterdata/ui/EditAdresse.h"

#include "base/Clock.h"
#include "base/ProgramSettings.h"
#include "db/TDM.h"
#include "masterdata/AddressCheck.h"
#include "masterdata/DateValue.h"
#include "masterdata/FieldLimits.h"
#include "widgets/DateEdit.h"
#include "widgets/DialogHeader.h"
#include "widgets/FreeTextComboBox.h"
#include "widgets/TextLimit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

namespace tessarel {

namespace {

// The widgets of these fields are enabled or disabled together in evaluate(), following
// check.permitControlsEnabled.
const char* const kPermitFields[] = {"ERLAUBNIS", "ERLAUBNIS_AUSGESTELLT_AM",
                                     "ERLAUBNIS_AUSSTELLER", "ERLAUBNIS_GUELTIG_BIS"};

// The caption of a field, for the reasons the window shows.
QString FieldCaption(const QString& field) {
    // Problem reasons name raw field names; evaluate() replaces each name with its caption from
    // here, so a reason naming ERLAUBNIS_GUELTIG_BIS shows "Erlaubnis gültig bis".
    static const QHash<QString, QString> captions{
        {"NAME", "Name / Firma"},
        {"STRASSE", "Straße/Postfach"},
        {"PLZ", "PLZ"},
        {"ORT", "Ort"},
        {"LAND", "Land"},
        {"KENNUNG", "Kennung"},
        {"ERLAUBNIS", "Erlaubnis"},
        {"ERLAUBNIS_AUSGESTELLT_AM", "Erlaubnis ausgestellt am"},
        {"ERLAUBNIS_AUSSTELLER", "Aussteller der Erlaubnis"},
        {"ERLAUBNIS_GUELTIG_BIS", "Erlaubnis gültig bis"},
        {"AUSWEIS_NUMMER", "Ausweisnummer"},
        {"AUSWEIS_AUSGESTELLT_AM", "Ausweis ausgestellt am"},
        {"AUSWEIS_AUSSTELLER", "Aussteller des Ausweises"},
        {"AUSWEIS_GUELTIG_BIS", "Ausweis gültig bis"},
        {"AUSWEIS_GEBURTSDATUM", "Geburtsdatum"},
        {"BEMERKUNG", "Bemerkung"}};
    // A field with no caption is shown under its own name.
    return captions.value(field, field);
}

// Stored memos use CRLF line breaks and the editor uses LF, so "a\r\nb" is shown as "a\nb".
QString FromStoredMemo(const QString& text) {
    return QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// Normalising to LF first keeps existing CRLF pairs from becoming "\r\r\n": "a\r\nb\nc" becomes
// "a\r\nb\r\nc".
QString ToStoredMemo(const QString& text) {
    return FromStoredMemo(text).replace('\n', QStringLiteral("\r\n"));
}

} // namespace

TFormEditAdresse::TFormEditAdresse(TDM& dm, tDatasetType kind, tActionType action, QWidget* owner)
    : MasterEditor(dm, kind, action, QStringLiteral("einen"), owner) {
    setObjectName("TFormEditAdresse");
    // The hasField checks are needed because only some kinds have these columns.
    if (inserting()) {
        // A new storekeeper keeps store 1; a new recipient needs a permit.
        if (dataset_.hasField("LAGER"))
            dataset_.setField("LAGER", 1);
        if (dataset_.hasField("ERLAUBNIS_SPRENGG"))
            dataset_.setField("ERLAUBNIS_SPRENGG", 0);
    }
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName("PageControl");
    tabs_->addTab(addressPage(), QStringLiteral(" Adresse "));
    // Only recipients get these pages, so exempt_, the invalid labels and the permit widgets exist
    // only for tdsEmpfaenger; evaluate() and showEvent() check kind_ before using them.
    if (kind == tdsEmpfaenger) {
        tabs_->addTab(permitPage(), QStringLiteral(" Erlaubnis "));
        tabs_->addTab(cardPage(), QStringLiteral(" Ausweis "));
        tabs_->addTab(otherPage(), QStringLiteral(" Sonstiges "));
    }
    finishLayout(tabs_);

    // The identifier goes into delivery files: shown with normalised codes and always
    // when the editor was opened for a delivery-file export or import.
    const bool kennung =
        CurrentSettings().normalizeCode == 1 || action == taXMLExport || action == taXMLImport;
    // Both widgets are looked up by object name: bind() named the edit "dbeKENNUNG", and
    // addressPage() renamed its caption label.
    for (const char* name : {"lblKennung", "dbeKENNUNG"})
        if (auto* w = findChild<QWidget*>(name))
            w->setVisible(kennung);
    resize(560, kennung ? 480 : 440);

    // Loading before the connections below keeps the filling of the widgets from firing change().
    load();
    // The editable-combo branch must come before the plain QComboBox branch. A suggestion box
    // reports typing through editTextChanged, while the fixed store box has no edit text and
    // reports through currentIndexChanged.
    for (Binding& b : bindings_) {
        QWidget* w = b.widget;
        if (auto* e = qobject_cast<QLineEdit*>(w))
            connect(e, &QLineEdit::textChanged, this, &TFormEditAdresse::change);
        else if (auto* c = qobject_cast<QComboBox*>(w); c && c->isEditable())
            connect(c, &QComboBox::editTextChanged, this, &TFormEditAdresse::change);
        else if (auto* p = qobject_cast<QComboBox*>(w))
            connect(p, &QComboBox::currentIndexChanged, this, &TFormEditAdresse::change);
        else if (auto* m = qobject_cast<QPlainTextEdit*>(w))
            connect(m, &QPlainTextEdit::textChanged, this, &TFormEditAdresse::change);
        else if (auto* x = qobject_cast<QCheckBox*>(w))
            connect(x, &QCheckBox::toggled, this, &TFormEditAdresse::change);
    }
}

// Appends the binding with an empty loaded value, which load() fills later. A widget that already
// has a name keeps it, as the store box "dbeLager" does. Any other widget gets "dbe" plus the
// field name, which the findChild lookups for dbeNAME and dbeKENNUNG rely on.
QWidget* TFormEditAdresse::bind(QWidget* widget, const QString& field, Kind kind) {
    if (widget->objectName().isEmpty())
        widget->setObjectName(QStringLiteral("dbe") + field);
    bindings_.push_back({field, widget, kind, QString()});
    return widget;
}

QWidget* TFormEditAdresse::textEdit(const QString& field) {
    auto* edit = new QLineEdit(this);
    // A limit of 0 means the field's typing is not restricted.
    if (const int limit = TextLimit(field))
        LimitTyping(edit, limit);
    return bind(edit, field, Kind::Text);
}

// Offers the values the dataset already holds for this field, with empty ones removed, while free
// text is still allowed.
QWidget* TFormEditAdresse::suggestBox(const QString& field) {
    auto* box = new FreeTextComboBox(this);
    QStringList items;
    dm_.GetFieldList(kind_, field, items);
    items.removeAll(QString());
    box->addItems(items);
    if (const int limit = TextLimit(field))
        LimitTyping(box->lineEdit(), limit);
    return bind(box, field, Kind::Text);
}

QWidget* TFormEditAdresse::dateEdit(const QString& field) {
    auto* edit = new DateEdit(this);
    edit->setMaximumWidth(110);
    return bind(edit, field, Kind::Date);
}

// Creates a hidden warning label and registers it in invalid_ under its name. evaluate() and
// showEvent() look it up there by that name.
QLabel* TFormEditAdresse::invalidLabel(const char* name) {
    auto* label = new QLabel(QStringLiteral("ungültig!"), this);
    label->setObjectName(name);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor(0xc0, 0x00, 0x00));
    label->setPalette(pal);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    label->setVisible(false);
    invalid_.insert(name, label);
    return label;
}

QWidget* TFormEditAdresse::addressPage() {
    auto* page = new QWidget(this);
    auto* grid = PageGrid(page);
    QWidget* name = textEdit("NAME");
    grid->addWidget(caption(QStringLiteral("Name / Firma:"), name), 0, 0);
    // A storekeeper picks one of stores 1 to 4 beside the name. The number is the item data, so
    // shown() returns "1" to "4", not the item text.
    if (kind_ == tdsLagerverwalter) {
        auto* row = new QHBoxLayout;
        row->addWidget(name, 1);
        auto* store = new QComboBox(this);
        store->setObjectName("dbeLager");
        for (int i = 1; i <= 4; ++i)
            store->addItem(QStringLiteral("Lager%1").arg(i), i);
        bind(store, "LAGER", Kind::Store);
        row->addWidget(store);
        grid->addLayout(row, 0, 1);
    } else {
        grid->addWidget(name, 0, 1);
    }
    int r = 1;
    for (auto [field, text] : {std::pair{"STRASSE", "Straße/Postfach:"}, std::pair{"PLZ", "PLZ:"},
                               std::pair{"ORT", "Ort:"}, std::pair{"LAND", "Land:"}}) {
        QWidget* box = suggestBox(field);
        if (QString(field) == "PLZ")
            box->setMaximumWidth(120);
        grid->addWidget(caption(text, box), r, 0);
        grid->addWidget(box, r++, 1);
    }
    // textEdit() always creates a QLineEdit, so this cast does not yield null.
    auto* kennung = qobject_cast<QLineEdit*>(textEdit("KENNUNG"));
    kennung->setPlaceholderText(QStringLiteral("<Code>"));
    QLabel* lbl = caption(QStringLiteral("Kennung:"), kennung);
    lbl->setObjectName("lblKennung");
    grid->addWidget(lbl, r, 0);
    grid->addWidget(kennung, r++, 1);
    grid->setRowStretch(r, 1);
    return page;
}

QWidget* TFormEditAdresse::permitPage() {
    auto* page = new QWidget(this);
    auto* grid = PageGrid(page);
    // exempt_ is stored in ERLAUBNIS_SPRENGG as 1 or 0 through Kind::Check.
    exempt_ = new QCheckBox(
        QStringLiteral("Laut Sprengstoffgesetz nicht erforderlich (Polizei, THW, etc.)"), this);
    bind(exempt_, "ERLAUBNIS_SPRENGG", Kind::Check);
    grid->addWidget(exempt_, 0, 0, 1, 3);
    QWidget* number = textEdit("ERLAUBNIS");
    QWidget* from = dateEdit("ERLAUBNIS_AUSGESTELLT_AM");
    QWidget* authority = suggestBox("ERLAUBNIS_AUSSTELLER");
    QWidget* until = dateEdit("ERLAUBNIS_GUELTIG_BIS");
    grid->addWidget(caption(QStringLiteral("Erlaubnis:"), number), 1, 0);
    grid->addWidget(number, 1, 1, 1, 2);
    grid->addWidget(caption(QStringLiteral("Ausgestellt am:"), from), 2, 0);
    grid->addWidget(from, 2, 1);
    grid->addWidget(invalidLabel("falseErlaubnis_ausgestellt_am"), 2, 2);
    grid->addWidget(caption(QStringLiteral("Aussteller:"), authority), 3, 0);
    grid->addWidget(authority, 3, 1, 1, 2);
    grid->addWidget(caption(QStringLiteral("Gültig bis:"), until), 4, 0);
    grid->addWidget(until, 4, 1);
    grid->addWidget(invalidLabel("falseErlaubnis_gueltig_bis"), 4, 2);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(5, 1);
    return page;
}

QWidget* TFormEditAdresse::cardPage() {
    auto* page = new QWidget(this);
    auto* grid = PageGrid(page);
    QWidget* number = textEdit("AUSWEIS_NUMMER");
    grid->addWidget(caption(QStringLiteral("Ausweisnummer:"), number), 0, 0);
    grid->addWidget(number, 0, 1, 1, 2);
    QWidget* from = dateEdit("AUSWEIS_AUSGESTELLT_AM");
    grid->addWidget(caption(QStringLiteral("Ausgestellt am:"), from), 1, 0);
    grid->addWidget(from, 1, 1);
    grid->addWidget(invalidLabel("falseAusweis_ausgestellt_am"), 1, 2);
    QWidget* authority = suggestBox("AUSWEIS_AUSSTELLER");
    grid->addWidget(caption(QStringLiteral("Aussteller:"), authority), 2, 0);
    grid->addWidget(authority, 2, 1, 1, 2);
    QWidget* until = dateEdit("AUSWEIS_GUELTIG_BIS");
    grid->addWidget(caption(QStringLiteral("Gültig bis:"), until), 3, 0);
    grid->addWidget(until, 3, 1);
    grid->addWidget(invalidLabel("falseAusweis_gueltig_bis"), 3, 2);
    QWidget* birth = dateEdit("AUSWEIS_GEBURTSDATUM");
    grid->addWidget(caption(QStringLiteral("Geburtsdatum:"), birth), 4, 0);
    grid->addWidget(birth, 4, 1);
    grid->addWidget(invalidLabel("falseAusweis_Geburtsdatum"), 4, 2);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(5, 1);
    return page;
}

QWidget* TFormEditAdresse::otherPage() {
    auto* page = new QWidget(this);
    auto* grid = PageGrid(page);
    auto* memo = new QPlainTextEdit(this);
    memo->setTabChangesFocus(true);
    LimitTyping(memo, TextLimit("BEMERKUNG"));
    bind(memo, "BEMERKUNG", Kind::Memo);
    QLabel* label = caption(QStringLiteral("Bemerkung:"), memo);
    grid->addWidget(label, 0, 0, Qt::AlignTop);
    grid->addWidget(memo, 0, 1);
    return page;
}

// Gives the one string form of a binding that is both compared with loaded and written by
// storeValues(). Memos come out with CRLF breaks, check boxes as "1" or "0", and the store box as
// its item data, or empty when nothing is selected.
QString TFormEditAdresse::shown(const Binding& b) const {
    switch (b.kind) {
    case Kind::Text:
        if (auto* e = qobject_cast<QLineEdit*>(b.widget))
            return e->text();
        return static_cast<QComboBox*>(b.widget)->currentText();
    case Kind::Memo:
        return ToStoredMemo(static_cast<QPlainTextEdit*>(b.widget)->toPlainText());
    case Kind::Date:
        return static_cast<QLineEdit*>(b.widget)->text().trimmed();
    case Kind::Check:
        return static_cast<QCheckBox*>(b.widget)->isChecked() ? QStringLiteral("1")
                                                              : QStringLiteral("0");
    case Kind::Store: {
        auto* box = static_cast<QComboBox*>(b.widget);
        return box->currentIndex() < 0 ? QString() : box->currentData().toString();
    }
    }
    return {};
}

// Returns the first binding with this field name, with memo breaks turned back to LF. A field with
// no binding gives an empty string, so LAGER outside the storekeeper editor reads as 0 in
// evaluate().
QString TFormEditAdresse::text(const QString& field) const {
    for (const Binding& b : bindings_)
        if (b.field == field)
            return b.kind == Kind::Memo ? FromStoredMemo(shown(b)) : shown(b);
    return {};
}

void TFormEditAdresse::load() {
    for (Binding& b : bindings_) {
        // A column the dataset lacks loads as a null value, which leaves the widget empty.
        const QVariant v = dataset_.hasField(b.field) ? dataset_.field(b.field) : QVariant();
        switch (b.kind) {
        case Kind::Text:
            if (auto* e = qobject_cast<QLineEdit*>(b.widget)) {
                e->setText(v.toString());
            } else {
                auto* box = static_cast<FreeTextComboBox*>(b.widget);
                // The selection is cleared first so a matching list item does not replace the
                // stored text. The restore text is set to the stored value.
                box->setCurrentIndex(-1);
                box->setEditText(v.toString());
                box->setRestoreText(v.toString());
            }
            break;
        case Kind::Memo:
            static_cast<QPlainTextEdit*>(b.widget)->setPlainText(FromStoredMemo(v.toString()));
            break;
        case Kind::Date: {
            // An unreadable stored date is shown as stored, so its label tells; the zero
            // date of older versions is empty.
            auto* edit = static_cast<DateEdit*>(b.widget);
            if (DateFromStored(v).given())
                edit->setStoredValue(v);
            else
                edit->clear();
            break;
        }
        case Kind::Check:
            // Only a stored 1 ticks the box; null, 0 and any other number leave it unticked.
            static_cast<QCheckBox*>(b.widget)->setChecked(v.toInt() == 1);
            break;
        case Kind::Store: {
            auto* box = static_cast<QComboBox*>(b.widget);
            // Both a null value and a number outside 1 to 4 leave no store selected, because
            // findData returns -1.
            box->setCurrentIndex(v.isNull() ? -1 : box->findData(v.toInt()));
            break;
        }
        }
        // Taken from the widget after it was filled, so an untouched field compares equal in
        // storeValues() even when the widget reshapes the value.
        b.loaded = shown(b);
    }
    markTooLong();
}

// Marks each text or memo widget whose TextLength, measured on the LF form from text(), exceeds
// the field's TextLimit. Called after load and after each evaluation.
void TFormEditAdresse::markTooLong() {
    for (const Binding& b : bindings_)
        if (b.kind == Kind::Text || b.kind == Kind::Memo)
            MarkTooLong(b.widget, TextLength(text(b.field)) > TextLimit(b.field));
}

// Fields missing from the dataset and unchanged bindings are skipped, so a value the widget could
// not show as stored is kept.
void TFormEditAdresse::storeValues() {
    for (const Binding& b : bindings_) {
        if (!dataset_.hasField(b.field))
            continue;
        const QString value = shown(b);
        if (value == b.loaded)
            continue; // only what the user changed is written
        switch (b.kind) {
        case Kind::Text:
        case Kind::Memo:
            // Whitespace-only text is stored as null; any other text is stored untrimmed.
            dataset_.setField(b.field, value.trimmed().isEmpty() ? QVariant() : QVariant(value));
            break;
        case Kind::Date:
            // The date is written as typed, converted through DateFromTyped and DateToStored.
            dataset_.setField(b.field, DateToStored(DateFromTyped(value)));
            break;
        case Kind::Check:
        case Kind::Store:
            // Check and store values are written as integers, and an unselected store as null.
            dataset_.setField(b.field, value.isEmpty() ? QVariant() : QVariant(value.toInt()));
            break;
        }
    }
}

// Dates go to the check as DateFromTyped results of the typed text. The recipient-only inputs are
// filled only for recipients, since their widgets exist only then.
void TFormEditAdresse::evaluate() {
    AddressInput in;
    in.kind = kind_;
    in.name = text("NAME");
    in.strasse = text("STRASSE");
    in.plz = text("PLZ");
    in.ort = text("ORT");
    in.land = text("LAND");
    in.kennung = text("KENNUNG");
    in.lager = text("LAGER").toInt();
    if (kind_ == tdsEmpfaenger) {
        in.exempt = exempt_->isChecked();
        in.erlaubnis = text("ERLAUBNIS");
        in.erlaubnisAussteller = text("ERLAUBNIS_AUSSTELLER");
        in.erlaubnisAusgestelltAm = DateFromTyped(text("ERLAUBNIS_AUSGESTELLT_AM"));
        in.erlaubnisGueltigBis = DateFromTyped(text("ERLAUBNIS_GUELTIG_BIS"));
        in.ausweisNummer = text("AUSWEIS_NUMMER");
        in.ausweisAussteller = text("AUSWEIS_AUSSTELLER");
        in.ausweisAusgestelltAm = DateFromTyped(text("AUSWEIS_AUSGESTELLT_AM"));
        in.ausweisGueltigBis = DateFromTyped(text("AUSWEIS_GUELTIG_BIS"));
        in.ausweisGeburtsdatum = DateFromTyped(text("AUSWEIS_GEBURTSDATUM"));
        in.bemerkung = text("BEMERKUNG");
    }
    // The check is passed today's date from CurrentClock.
    const AddressCheck check = CheckAddress(in, CurrentClock().today());
    // Ok follows check.ok alone; the reasons become its explanation, one per line.
    btnOk_->setEnabled(check.ok);
    QStringList reasons;
    for (const FieldProblem& p : check.problems)
        reasons << QString(p.reason).replace(p.field, FieldCaption(p.field));
    SetOkReason(btnOk_, reasons.join('\n'));
    if (kind_ == tdsEmpfaenger) {
        const std::pair<const char*, bool> labels[] = {
            {"falseErlaubnis_ausgestellt_am", check.falseErlaubnis_ausgestellt_am},
            {"falseErlaubnis_gueltig_bis", check.falseErlaubnis_gueltig_bis},
            {"falseAusweis_ausgestellt_am", check.falseAusweis_ausgestellt_am},
            {"falseAusweis_gueltig_bis", check.falseAusweis_gueltig_bis},
            {"falseAusweis_Geburtsdatum", check.falseAusweis_Geburtsdatum},
        };
        // All five names were registered by permitPage() and cardPage(), which exist for
        // recipients.
        for (const auto& [name, on] : labels)
            invalid_.value(name)->setVisible(on);
        for (const char* field : kPermitFields)
            for (const Binding& b : bindings_)
                if (b.field == field)
                    b.widget->setEnabled(check.permitControlsEnabled);
    }
    markTooLong();
}

// Runs its setup only on the first show; later shows just pass to the base class.
void TFormEditAdresse::showEvent(QShowEvent* event) {
    MasterEditor::showEvent(event);
    if (shownOnce_)
        return;
    shownOnce_ = true;
    tabs_->setCurrentIndex(0);
    QWidget* focus = findChild<QWidget*>("dbeNAME");
    // Building ends before the first change() so that call is an ordinary evaluation of the loaded
    // values.
    setBuilding(false);
    // Judged at once, so the labels show what is wrong with the stored record; an edited
    // one keeps Ok off until the first change.
    change();
    // An edited record keeps the labels from the check but starts with Ok off and no reason.
    if (!inserting()) {
        btnOk_->setEnabled(false);
        SetOkReason(btnOk_, QString());
        // The first date that is wrong (the expired permit an issue stopped at) is shown.
        for (const char* name : {"falseErlaubnis_ausgestellt_am", "falseErlaubnis_gueltig_bis",
                                 "falseAusweis_ausgestellt_am", "falseAusweis_gueltig_bis",
                                 "falseAusweis_Geburtsdatum"}) {
            QLabel* label = invalid_.value(name);
            if (!label || label->isHidden())
                continue;
            // Switches to the tab that holds the first visible invalid label.
            for (int i = 0; i < tabs_->count(); ++i)
                if (tabs_->widget(i)->isAncestorOf(label))
                    tabs_->setCurrentIndex(i);
            // Derives the field from the label name: "falseErlaubnis_gueltig_bis" becomes
            // "ERLAUBNIS_GUELTIG_BIS". A disabled widget, such as a permit field turned off by the
            // check, is not focused, and focus stays on the name.
            const QString field = QString::fromLatin1(name).mid(5).toUpper();
            for (const Binding& b : bindings_)
                if (b.field == field && b.widget->isEnabled())
                    focus = b.widget;
            break;
        }
    }
    if (focus)
        focus->setFocus();
    // Called last so the setup change() does not count as a user edit.
    markUnchanged();
}

// Returns false without building a dialog for any other kind, or when the kind's dataset is
// neither inserting nor editing.
bool ShowEditAdresse(QWidget* owner, TDM& dm, tDatasetType kind, tActionType action) {
    if (kind != tdsLieferant && kind != tdsLagerverwalter && kind != tdsEmpfaenger)
        return false;
    Dataset* ds = dm.GetDataSet(kind);
    if (ds->state() != DatasetState::Insert && ds->state() != DatasetState::Edit)
        return false;
    TFormEditAdresse editor(dm, kind, action, owner);
    return editor.exec() == QDialog::Accepted;
}

} // namespace tessarel
