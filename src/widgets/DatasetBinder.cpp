/*
 * Connects form widgets to a dataset's current row by their object names. The constructor collects
 * the bindings. load shows each field through Show and keeps a snapshot of what the widget then
 * shows, taken by Shown. store and changedFields compare that snapshot with what the widget shows
 * now, using SameShown. store writes only the fields that differ, converted by Stored. Each helper
 * tests the widget kinds in a fixed order, and the first match decides.
 */
#include "widgets/DatasetBinder.h"

#include "base/Formats.h"
#include "db/Dataset.h"
#include "widgets/AmountEdit.h"
#include "widgets/DateEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>

namespace tessarel {

namespace {

// Property holding a line edit's own typing limit before Show widened it; tooLongFields compares
// against it.
const char* kTextLimit = "dbeTextLimit";

// Memos hold Windows line ends in the database, the widgets plain "\n".
QString FromStored(const QString& text) {
    return QString(text).replace("\r\n", "\n");
}
QString ToStored(const QString& text) {
    // Line ends are first brought to "\n" so existing CRLF pairs are not doubled: "a\r\nb\nc"
    // becomes "a\r\nb\r\nc".
    return QString(text).replace("\r\n", "\n").replace('\n', "\r\n");
}

bool BindsKey(const QComboBox* b) {
    // An explicit "dbeKey" property wins; otherwise the key binding is inferred from the items.
    const QVariant flag = b->property("dbeKey");
    if (flag.isValid())
        return flag.toBool();
    return !b->isEditable() && b->count() > 0 && b->itemData(0).isValid();
}

bool SameKey(const QVariant& a, const QVariant& b) {
    // Two nulls match and one null never does; values that both read as integers compare as
    // numbers, so 5 and "5" match; anything else compares as text.
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    bool okA = false, okB = false;
    const qint64 x = a.toLongLong(&okA), y = b.toLongLong(&okB);
    if (okA && okB)
        return x == y;
    return a.toString() == b.toString();
}

int FindKey(const QComboBox* b, const QVariant& key) {
    // A null key selects no item, and index -1 leaves the combo box empty.
    if (key.isNull())
        return -1;
    for (int i = 0; i < b->count(); ++i)
        if (SameKey(b->itemData(i), key))
            return i;
    return -1;
}

// What the widget shows, in a form that compares exactly (amounts as 1/10000 units).
QVariant Shown(QWidget* w) {
    if (auto* c = qobject_cast<QCheckBox*>(w))
        return c->isChecked() ? 1 : 0;
    if (auto* s = qobject_cast<QSpinBox*>(w))
        return s->value();
    if (auto* a = qobject_cast<AmountEdit*>(w)) {
        const auto v = a->amount();
        // An empty amount edit shows null, so clearing a field counts as a change from a loaded
        // value.
        return v ? QVariant(qint64(*v)) : QVariant();
    }
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text();
    if (auto* m = qobject_cast<QPlainTextEdit*>(w))
        return ToStored(m->toPlainText());
    if (auto* b = qobject_cast<QComboBox*>(w))
        return BindsKey(b) ? (b->currentIndex() >= 0 ? b->currentData() : QVariant())
                           : QVariant(b->currentText());
    return {};
}

bool SameShown(const QVariant& a, const QVariant& b) {
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    // When either side is text, the two compare as text; otherwise key rules apply, so 1 and 1.0
    // match.
    if (a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString)
        return a.toString() == b.toString();
    return SameKey(a, b);
}

void Show(QWidget* w, const QVariant& v) {
    if (auto* c = qobject_cast<QCheckBox*>(w)) {
        // Only the value 1 checks the box; null, 0 or 2 leave it unchecked.
        c->setChecked(v.toInt() == 1);
    } else if (auto* s = qobject_cast<QSpinBox*>(w)) {
        s->setValue(v.toInt());
    } else if (auto* a = qobject_cast<AmountEdit*>(w)) {
        bool ok = false;
        const double d = v.toDouble(&ok);
        // Null or non-numeric values empty the edit instead of showing 0.
        a->setAmount(v.isNull() || !ok ? std::nullopt : std::optional<Amount>(ToAmount(d)));
    } else if (auto* d = qobject_cast<DateEdit*>(w)) {
        d->setStoredValue(v);
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
        // A typing limit must not cut a longer stored text: widen it to the text, and
        // remember the limit so the window can point the text out.
        const QString text = v.toString();
        // The limit is recorded only the first time, so a later load measures against the original
        // limit: limit 30, a 45-character text raises it to 45, and a later 10-character text
        // brings it back to 30.
        if (!e->property(kTextLimit).isValid())
            e->setProperty(kTextLimit, e->maxLength());
        const int limit = e->property(kTextLimit).toInt();
        e->setMaxLength(std::max(limit, int(text.size())));
        e->setText(text);
    } else if (auto* m = qobject_cast<QPlainTextEdit*>(w)) {
        m->setPlainText(FromStored(v.toString()));
    } else if (auto* b = qobject_cast<QComboBox*>(w)) {
        if (BindsKey(b))
            b->setCurrentIndex(FindKey(b, v));
        else
            b->setCurrentText(v.toString());
    }
}

// The value to write for what the widget shows.
QVariant Stored(QWidget* w, const QVariant& shown, const QString& declType) {
    if (qobject_cast<AmountEdit*>(w))
        return shown.isNull() ? QVariant() : QVariant(AmountToDouble(shown.toLongLong()));
    if (auto* d = qobject_cast<DateEdit*>(w)) {
        const QDate date = d->date();
        if (!date.isValid())
            return QVariant();
        // A column declared as datetime gets the date at midnight; any other column gets the plain
        // date.
        return declType.startsWith("datetime", Qt::CaseInsensitive)
                   ? QVariant(DbDateTime(QDateTime(date, QTime(0, 0))))
                   : QVariant(DbDate(date));
    }
    return shown;
}

} // namespace

DatasetBinder::DatasetBinder(QWidget* root, Dataset& dataset, const QStringList& skip)
    : dataset_(dataset) {
    // The search is recursive, so widgets inside nested containers bind too; the field is the name
    // after "dbe", which must not be empty.
    for (QWidget* w : root->findChildren<QWidget*>()) {
        const QString name = w->objectName();
        if (!name.startsWith("dbe") || name.size() <= 3)
            continue;
        const QString field = name.mid(3);
        // The skip list is compared without regard to case; names without a matching field are
        // ignored.
        if (skip.contains(field, Qt::CaseInsensitive) || !dataset.hasField(field))
            continue;
        bindings_.push_back({field, w, {}});
    }
}

void DatasetBinder::load() {
    for (Binding& b : bindings_) {
        Show(b.widget, dataset_.field(b.field));
        b.loaded = Shown(b.widget);
    }
}

bool DatasetBinder::store() {
    // All dates are checked before anything is written, so a bad date leaves the row untouched.
    if (!invalidFields().isEmpty())
        return false;
    for (const Binding& b : bindings_) {
        const QVariant shown = Shown(b.widget);
        // Untouched fields keep their stored form: a memo stored with "\n" is compared after the
        // same conversion and is not rewritten as "\r\n".
        if (SameShown(shown, b.loaded))
            continue;
        const int column = dataset_.fieldIndex(b.field);
        dataset_.setField(column, Stored(b.widget, shown, dataset_.fieldDeclType(column)));
    }
    return true;
}

QStringList DatasetBinder::changedFields() const {
    QStringList fields;
    for (const Binding& b : bindings_)
        if (!SameShown(Shown(b.widget), b.loaded))
            fields << b.field;
    return fields;
}

QStringList DatasetBinder::invalidFields() const {
    QStringList fields;
    for (const Binding& b : bindings_)
        if (auto* d = qobject_cast<DateEdit*>(b.widget); d && d->state() == DateState::Invalid)
            fields << b.field;
    return fields;
}

QStringList DatasetBinder::tooLongFields() const {
    QStringList fields;
    for (const Binding& b : bindings_) {
        auto* e = qobject_cast<QLineEdit*>(b.widget);
        // Only edits that Show has filled carry the property.
        if (e && e->property(kTextLimit).isValid() &&
            e->text().size() > e->property(kTextLimit).toInt())
            fields << b.field;
    }
    return fields;
}

QWidget* DatasetBinder::widget(const QString& field) const {
    // Field names are compared without regard to case, and the first binding that matches wins.
    for (const Binding& b : bindings_)
        if (b.field.compare(field, Qt::CaseInsensitive) == 0)
            return b.widget;
    return nullptr;
}

} // namespace tessarel
