#pragma once
// Binds every child widget named "dbe" + field name to that field of a dataset's current
// row: check boxes as 1/0, spin boxes as integers, line edits, memos and combo boxes as
// text. load() fills the widgets, store() writes the values that differ back.

#include <QStringList>
#include <QWidget>

#include <vector>

namespace tessarel {

class Dataset;

class DatasetBinder {
public:
    // Fields in skip are left to the window (for example a password kept as a hash).
    DatasetBinder(QWidget* root, Dataset& dataset, const QStringList& skip = {});

    void load();
    // The dataset must be in edit or insert state.
    void store();
    QWidget* widget(const QString& field) const;

private:
    struct Binding {
        QString field;
        QWidget* widget;
    };
    Dataset& dataset_;
    std::vector<Binding> bindings_;
};

} // namespace tessarel
