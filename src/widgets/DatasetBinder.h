#pragma once
// Binds every child widget named "dbe" + field name to that field of a dataset's current
// row: check boxes as 1/0, spin boxes as integers, amount edits as exact 4-decimal values,
// date edits as database dates, line edits, memos and free-text combo boxes as text, and
// pick-list combo boxes by their key (the item data). load() fills the widgets; store()
// writes back only the fields whose widget the user changed since, so opening and saving
// a row never rewrites what was not touched.
//
// A combo box binds its key when its property "dbeKey" is true, or when it is not
// editable and its items carry data.

#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <vector>

namespace tessarel {

class Dataset;

class DatasetBinder {
public:
    // Fields in skip are left to the window (for example a password kept as a hash).
    DatasetBinder(QWidget* root, Dataset& dataset, const QStringList& skip = {});

    void load();
    // The dataset must be in edit or insert state. Writes nothing and returns false while
    // a date edit holds text that is no date.
    bool store();
    // Fields whose widget differs from what load() put there.
    QStringList changedFields() const;
    // Fields whose date edit holds text that is no date.
    QStringList invalidFields() const;
    // Fields whose loaded text is longer than its edit lets the user type; such text is
    // shown whole instead of being cut.
    QStringList tooLongFields() const;
    QWidget* widget(const QString& field) const;

private:
    struct Binding {
        QString field;
        QWidget* widget;
        QVariant loaded; // what the widget showed after load()
    };
    Dataset& dataset_;
    std::vector<Binding> bindings_;
};

} // namespace tessarel
