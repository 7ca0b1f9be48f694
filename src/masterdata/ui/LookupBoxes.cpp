/*
 * Matches box tags to dataset kinds and list orders, queries each kind's list through a dataset of
 * its own, and turns each row into the line a box shows. SetComboBoxSettings fills every tagged
 * box of a form, selects the current key, preselects the login's storekeeper on insert, and gives
 * each box a binding that writes the choice back while the dataset is edited. Chosen IDs are kept
 * per tag in one process-wide map between save and restore. EditFromCombo puts the kind's shared
 * dataset into append or edit, runs the article or address editor, reloads the box, and cancels
 * the shared dataset at the end.
 */
#include "masterdata/ui/LookupBoxes.h"

#include "base/Amount.h"
#include "base/MessageDialog.h"
#include "base/ProgramSettings.h"
#include "db/TDM.h"
#include "masterdata/AdressRec.h"
#include "masterdata/ui/EditAdresse.h"
#include "masterdata/ui/EditSprengmittel.h"
#include "widgets/LookupComboBox.h"

#include <QLocale>

#include <map>

namespace tessarel {

namespace {

// Only these four tags get a lookup; tag 40 lists articles, the others list addresses, which is
// why LookupRows fills the name only for tags other than 40.
const LookupDefinition kSpecs[] = {
    {10, tdsLagerverwalter, "ORDER BY NAME, STRASSE, PLZ, ORT"},
    {20, tdsLieferant, "ORDER BY NAME, STRASSE, PLZ, ORT"},
    {30, tdsEmpfaenger, "ORDER BY NAME, STRASSE, PLZ, ORT"},
    {40, tdsSprengmittel, "ORDER BY ARTIKEL, MENGE, HERSTELLERCODE"},
};

// One map for the whole program, not per form, keyed by tag: two boxes of the same tag share one
// remembered ID.
std::map<int, int>& Remembered() {
    static std::map<int, int> ids;
    return ids;
}

// An amount with at least the configured decimals and up to the four stored ones, decimal
// comma, no grouping: articles that differ in the fourth decimal read differently.
QString AmountLine(const QVariant& value, int decimals) {
    const std::optional<Amount> stored = AmountFromStored(value);
    if (!stored)
        return QString();
    const Amount units = *stored;
    // The stored value counts in ten-thousandths: 12500 with two decimals gives "1,2500", and the
    // loop below chops trailing zeros down to "1,25"; with zero decimals 10000 becomes "1,0000",
    // then "1,", and the dangling comma goes too, leaving "1".
    QString text = QString::number(std::abs(units) / 10000) + ',' +
                   QString::number(std::abs(units) % 10000).rightJustified(4, '0');
    const int keep = std::clamp(decimals, 0, 4);
    while (text.size() > 0 && text.endsWith('0') && text.size() - text.indexOf(',') - 1 > keep)
        text.chop(1);
    if (text.endsWith(','))
        text.chop(1);
    // The sign is put back only now because the digits were built from the magnitude: -5000 with
    // one decimal reads "-0,5".
    return units < 0 ? '-' + text : text;
}

// A NULL column gives an empty part, never an empty line.
QString Text(const Dataset& query, int row, const char* field) {
    return query.value(row, QString::fromLatin1(field)).toString().trimmed();
}

QString Line(const Dataset& query, int row, int tag) {
    const ProgramSettings& settings = CurrentSettings();
    if (tag == 40)
        return QStringLiteral("%1 | %2 %3 | %4 | NEM %5 kg")
            .arg(Text(query, row, "ARTIKEL"),
                 AmountLine(query.value(row, QStringLiteral("MENGE")), settings.decimalsMenge),
                 Text(query, row, "EINHEIT"), Text(query, row, "HERSTELLERCODE"),
                 AmountLine(query.value(row, QStringLiteral("NEM")), settings.decimalsNem));
    QString line = QStringLiteral("%1, %2, %3 %4")
                       .arg(Text(query, row, "NAME"), Text(query, row, "STRASSE"),
                            Text(query, row, "PLZ"), Text(query, row, "ORT"));
    // The ", Lager" suffix sits directly before the LAGER text, with no space in between.
    if (tag == 10)
        line += QStringLiteral(", Lager") + Text(query, row, "LAGER");
    // Only address lines are cut to 255 characters; the article line above is returned uncut.
    return line.left(255);
}

// The one storekeeper whose name is the logged-in user (ignoring case); none when no or
// several storekeepers carry that name.
int LoginStorekeeper(const std::vector<LookupRow>& rows, const QString& user) {
    int found = -1;
    for (const LookupRow& r : rows) {
        if (r.name.compare(user.trimmed(), Qt::CaseInsensitive) != 0)
            continue;
        // A second match makes the name ambiguous, so the search gives up with -1 instead of
        // taking the first.
        if (found >= 0)
            return -1;
        found = r.id;
    }
    return found;
}

} // namespace

// Linear search over kSpecs; any tag not listed there yields nullptr, which the callers take as a
// box with a list of its own.
const LookupDefinition* LookupForTag(int tag) {
    for (const LookupDefinition& s : kSpecs)
        if (s.tag == tag)
            return &s;
    return nullptr;
}

std::vector<LookupRow> LookupRows(TDM& dm, int tag) {
    std::vector<LookupRow> rows;
    const LookupDefinition* lookup = LookupForTag(tag);
    if (!lookup)
        return rows;
    // A separate dataset on the same connection, built from the shared dataset's SQL with the
    // ORDER macro replaced, so the shared dataset's row, position and edit state are left alone.
    Dataset query("qLookup", 0, &dm.Connection);
    query.setSQL(dm.GetDataSet(lookup->kind)->sql());
    query.setMacro("ORDER", QString::fromLatin1(lookup->order));
    query.open();
    rows.reserve(query.rowCount());
    const bool address = tag != 40;
    for (int row = 0; row < query.rowCount(); ++row)
        rows.push_back({query.value(row, QStringLiteral("ID")).toInt(), Line(query, row, tag),
                        address ? Text(query, row, "NAME") : QString()});
    return rows;
}

int PresetStorekeeper(TDM& dm) {
    const std::vector<LookupRow> rows = LookupRows(dm, 10);
    const QString user = CurrentSettings().loginUser.trimmed();
    if (!user.isEmpty())
        if (const int id = LoginStorekeeper(rows, user); id >= 0)
            return id;
    // Example: with a login name that matches no storekeeper, three storekeepers give -1 and a
    // single storekeeper gives its ID.
    return rows.size() == 1 ? rows.front().id : -1;
}

QString LookupField(TDM& dm, const LookupComboBox& box, const DataSource* source) {
    if (box.tag() == 10 && source == &dm.sLagerausgang)
        return QStringLiteral("ID_AUSGEBER");
    // The field is the object name minus its first three characters: a box named dbeX writes field
    // X.
    return box.objectName().mid(3);
}

namespace {

std::vector<std::pair<int, QString>> Items(const std::vector<LookupRow>& rows) {
    std::vector<std::pair<int, QString>> items;
    items.reserve(rows.size());
    for (const LookupRow& r : rows)
        items.emplace_back(r.id, r.text);
    return items;
}

// Checked each time the box changes, not at setup, so a dataset that was in browse at setup and is
// edited later still gets the choice written.
bool Editing(const Dataset* ds) {
    return ds && (ds->state() == DatasetState::Edit || ds->state() == DatasetState::Insert);
}

} // namespace

void SetComboBoxSettings(TDM& dm, QWidget* form, DataSource* source) {
    Dataset* dataset = source ? source->dataset : nullptr;
    for (LookupComboBox* box : form->findChildren<LookupComboBox*>()) {
        if (!LookupForTag(box->tag()))
            continue; // a box with a list of its own
        const QString field = LookupField(dm, *box, source);
        // A box is bound only when the dataset is open and has the field; an unbound box is filled
        // and selectable but writes nothing back.
        const bool bound = dataset && dataset->isOpen() && dataset->hasField(field);
        box->setProperty("lookupField", field);
        const std::vector<LookupRow> rows = LookupRows(dm, box->tag());
        box->setItems(Items(rows));

        const QVariant key = bound ? dataset->field(field) : QVariant();
        // Blocks the box's signals so this programmatic selection does not reach the old binding,
        // which is still alive until it is deleted below.
        const QSignalBlocker block(box);
        if (!key.isNull())
            box->selectId(key.toInt());
        else
            box->setCurrentIndex(-1);
        // Preselection only for a new row and only for a storekeeper box; the field is set
        // directly because the blocked signals would not write it.
        if (bound && dataset->state() == DatasetState::Insert && box->tag() == 10 &&
            !CurrentSettings().loginUser.trimmed().isEmpty()) {
            const int id = LoginStorekeeper(rows, CurrentSettings().loginUser);
            if (id >= 0) {
                dataset->setField(field, id);
                box->selectId(id);
            }
        }

        // One binding per box, replaced when the window sets its boxes up again.
        delete box->findChild<QObject*>(QStringLiteral("lookupBinding"),
                                        Qt::FindDirectChildrenOnly);
        auto* binding = new QObject(box);
        binding->setObjectName(QStringLiteral("lookupBinding"));
        if (bound)
            QObject::connect(box, &QComboBox::currentIndexChanged, binding, [=] {
                if (Editing(dataset))
                    dataset->setField(field, box->currentIndex() < 0 ? QVariant()
                                                                     : QVariant(box->currentId()));
            });
        // Captures dm by reference, so the data module must outlive the box.
        box->editRequested = [&dm](LookupComboBox& b, bool insert) {
            EditFromCombo(dm, b, insert);
        };
    }
}

void SetComboBoxSelect(LookupComboBox* box, int id, bool doReadFromFile) {
    // The file entry is added before selecting, so the ID is looked up in the list that already
    // holds it.
    if (doReadFromFile)
        box->addFileEntry();
    box->selectId(id);
}

void SaveComboBoxItemIndex(QWidget* form) {
    for (LookupComboBox* box : form->findChildren<LookupComboBox*>())
        if (LookupForTag(box->tag()))
            Remembered()[box->tag()] = box->currentId();
}

void RestoreComboBoxItemIndex(QWidget* form) {
    for (LookupComboBox* box : form->findChildren<LookupComboBox*>())
        if (LookupForTag(box->tag()))
            box->selectId(RememberedLookupId(box->tag()));
}

int RememberedLookupId(int tag) {
    const auto it = Remembered().find(tag);
    return it == Remembered().end() ? -1 : it->second;
}

void ForgetLookupIds() {
    Remembered().clear();
}

void FillRecFromCombo(TDM& dm, const LookupComboBox& box, TAdressRec& rec) {
    // Cleared first, so each early return leaves an empty record with ID -1.
    rec = TAdressRec();
    const LookupDefinition* lookup = LookupForTag(box.tag());
    const QString text = box.currentText().trimmed();
    if (!lookup || text.isEmpty() || text == LookupComboBox::FileEntryText())
        return;
    FillRecByID(dm, lookup->kind, box.currentId(), rec);
}

bool EditFromCombo(TDM& dm, LookupComboBox& box, bool insert) {
    const LookupDefinition* lookup = LookupForTag(box.tag());
    if (!lookup)
        return false;
    Dataset* ds = dm.GetDataSet(lookup->kind);
    // Taken before the editor runs, to put the old choice back on Cancel or on an error.
    const int previous = box.currentId();
    bool ok = false;
    try {
        if (!ds->isOpen())
            ds->open();
        if (insert) {
            ds->append();
        } else {
            // Editing needs a positive ID that is found in the shared dataset; otherwise it
            // returns before the dataset is put into edit.
            if (previous <= 0 || !ds->locate(QStringLiteral("ID"), previous))
                return false;
            ds->edit();
        }
        ok = lookup->kind == tdsSprengmittel
                 ? ShowEditSprengmittel(box.window(), dm, lookup->kind, taNone)
                 : ShowEditAdresse(box.window(), dm, lookup->kind, taNone);
        if (ok) {
            // The ID is read from the shared dataset after the editor has closed with Ok.
            const int id = ds->field(QStringLiteral("ID")).toInt();
            // The list is queried again so a new or renamed row appears in its sorted place; it is
            // then selected by ID.
            box.setItems(Items(LookupRows(dm, box.tag())));
            box.selectId(id);
            box.startDelayedChange(false);
        } else {
            box.selectId(previous);
        }
    } catch (const std::exception& e) {
        box.selectId(previous);
        ShowErrorMessage(e);
    }
    // Reached after Ok, after Cancel and after an exception alike, so the shared dataset is not
    // left in insert or edit by this function.
    ds->cancel();
    return ok;
}

} // namespace tessarel
