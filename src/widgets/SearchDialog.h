#pragma once
// The search window of the list grids ("Suchen"): a text, a column chosen by title but
// searched by its field, full text or whole value, and "Weitersuchen" from the row after
// the last match. Its last choices are kept in "FormSearch<dataset name>".

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tessarel {

class DBGrid;

class TFormDBSearch : public QDialog {
    Q_OBJECT
public:
    TFormDBSearch(QWidget* parent, DBGrid& grid);
    ~TFormDBSearch() override;

    // The search step of btnSearch; true when a row was found.
    bool btnSearchClick();

private:
    void newSearch();
    void storeChoices();
    QString section() const;

    DBGrid& grid_;
    QLineEdit* edSearch_;
    QComboBox* fields_;
    QCheckBox* fullText_;
    QPushButton* btnSearch_;
    QLabel* hand_;
    bool firstSearch_ = true;
};

// Shows the search window over the grid (modal).
void ShowSearch(QWidget* owner, DBGrid& grid);

} // namespace tessarel
