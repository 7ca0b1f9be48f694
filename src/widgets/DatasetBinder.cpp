#include "app/ui/DatasetBinder.h"

#include "db/Dataset.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>

namespace tessarel {

namespace {

// Memos hold Windows line ends in the database, the widgets plain "\n".
QString FromStored(const QString& text) {
    return QString(text).replace("\r\n", "\n");
}
QString ToStored(const QString& text) {
    return QString(text).replace("\r\n", "\n").replace('\n', "\r\n");
}

QVariant WidgetValue(QWidget* w) {
    if (auto* c = qobject_cast<QCheckBox*>(w))
        return c->isChecked() ? 1 : 0;
    if (auto* s = qobject_cast<QSpinBox*>(w))
        return s->value();
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text();
    if (auto* m = qobject_cast<QPlainTextEdit*>(w))
        return ToStored(m->toPlainText());
    if (auto* b = qobject_cast<QComboBox*>(w))
        return b->currentText();
    return {};
}

void SetWidgetValue(QWidget* w, const QVariant& v) {
    if (auto* c = qobject_cast<QCheckBox*>(w))
        c->setChecked(v.toInt() == 1);
    else if (auto* s = qobject_cast<QSpinBox*>(w))
        s->setValue(v.toInt());
    else if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setText(v.toString());
    else if (auto* m = qobject_cast<QPlainTextEdit*>(w))
        m->setPlainText(FromStored(v.toString()));
    else if (auto* b = qobject_cast<QComboBox*>(w))
        b->setCurrentText(v.toString());
}

bool Differs(const QVariant& stored, const QVariant& shown) {
    if (shown.typeId() == QMetaType::Int)
        return stored.isNull() || stored.toInt() != shown.toInt();
    return stored.toString() != shown.toString();
}

} // namespace

DatasetBinder::DatasetBinder(QWidget* root, Dataset& dataset, const QStringList& skip)
    : dataset_(dataset) {
    for (QWidget* w : root->findChildren<QWidget*>()) {
        const QString name = w->objectName();
        if (!name.startsWith("dbe") || name.size() <= 3)
            continue;
        const QString field = name.mid(3);
        if (skip.contains(field, Qt::CaseInsensitive) || !dataset.hasField(field))
            continue;
        bindings_.push_back({field, w});
    }
}

void DatasetBinder::load() {
    for (const Binding& b : bindings_)
        SetWidgetValue(b.widget, dataset_.field(b.field));
}

void DatasetBinder::store() {
    for (const Binding& b : bindings_) {
        const QVariant shown = WidgetValue(b.widget);
        if (Differs(dataset_.field(b.field), shown))
            dataset_.setField(b.field, shown);
    }
}

QWidget* DatasetBinder::widget(const QString& field) const {
    for (const Binding& b : bindings_)
        if (b.field.compare(field, Qt::CaseInsensitive) == 0)
            return b.widget;
    return nullptr;
}

} // namespace tessarel
