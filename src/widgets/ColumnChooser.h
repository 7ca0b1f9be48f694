#pragma once
// The column chooser ("Spaltendarstellung"): the grid's columns with a check box each,
// the title ("Spaltenname", editable) and the field ("Original"), in an order the user
// drags. Ok maps the list back onto the grid by field name; keys and the unit are not
// listed and keep their place.

#include "grid/ColumnChoice.h"

#include <QDialog>

class QTreeWidget;
class QTreeWidgetItem;

namespace tessarel {

class ColumnList;
class DBGrid;

class TFormDBColumn : public QDialog {
    Q_OBJECT
public:
    TFormDBColumn(QWidget* parent, DBGrid& grid, bool hideId);
    ~TFormDBColumn() override;

    // The entries as the list shows them now.
    ColumnChoice choice() const;

    void accept() override;
    void reject() override;

private:
    void fill();
    bool editing() const;
    void titleEdited(QTreeWidgetItem* item, int column);

    DBGrid& grid_;
    bool hideId_;
    ColumnList* list_;
    QTreeWidgetItem* lastSelected_ = nullptr;
};

// Shows the chooser over the grid (modal); true when the grid's columns were changed.
// Without a dataset on the grid nothing is shown.
bool ShowColumnChooser(QWidget* owner, DBGrid& grid, bool hideId);

} // namespace tessarel
