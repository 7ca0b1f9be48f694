/*
 * Builds the modal search window over a list grid and runs one search step per button press. The
 * constructor fills the column box from the grid's visible header sections in display order,
 * keeping each column's field as item data, then restores the last field, text and full-text
 * choice from the dataset's own settings section; the destructor writes them back. Any change to
 * the text or the column calls newSearch, which sets firstSearch_ again, so the next press starts
 * a new search instead of going on after the last match.
 */
#include "widgets/SearchDialog.h"

#include "base/Guards.h"
#include "base/MessageDialog.h"
#include "base/ProgramSettings.h"
#include "base/SettingsFile.h"
#include "db/Dataset.h"
#include "grid/GridSearch.h"
#include "widgets/DBGrid.h"
#include "widgets/DatasetModel.h"
#include "widgets/WindowPlacement.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace tessarel {

TFormDBSearch::TFormDBSearch(QWidget* parent, DBGrid& grid) : QDialog(parent), grid_(grid) {
    setObjectName("FormDBSearch");
    setWindowTitle("Suchen");
    edSearch_ = new QLineEdit(this);
    edSearch_->setObjectName("edSearch");
    fields_ = new QComboBox(this);
    fields_->setObjectName("ComboBoxFields");
    fields_->setMaxVisibleItems(12);
    fullText_ = new QCheckBox("&Volltextsuche aktivieren", this);
    fullText_->setObjectName("cbVolltext");
    fullText_->setChecked(true);
    btnSearch_ = new QPushButton("Suchen", this);
    btnSearch_->setObjectName("btnSearch");
    btnSearch_->setDefault(true);
    // Stays disabled until newSearch sees non-blank text and at least one column; the constructor
    // calls it once after the signals are connected.
    btnSearch_->setEnabled(false);
    auto* close = new QPushButton("Schließen", this);
    close->setObjectName("btnClose");
    hand_ = new QLabel(this);
    hand_->setObjectName("btnHandup");
    hand_->setPixmap(style()->standardIcon(QStyle::SP_ArrowRight).pixmap(24, 24));
    hand_->setVisible(false);

    auto* form = new QFormLayout;
    auto* searchLabel = new QLabel("&Suchen nach:", this);
    searchLabel->setBuddy(edSearch_);
    auto* fieldLabel = new QLabel("Spal&te:", this);
    fieldLabel->setBuddy(fields_);
    form->addRow(searchLabel, edSearch_);
    form->addRow(fieldLabel, fields_);
    form->addRow(QString(), fullText_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(hand_);
    buttons->addStretch();
    buttons->addWidget(btnSearch_);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    // The visible columns by title in display order; each entry carries its field.
    const QHeaderView* h = grid_.horizontalHeader();
    // v is the visual position and logicalIndex maps it back to the model column, so a column the
    // user has moved keeps its displayed place in the box.
    for (int v = 0; v < h->count(); ++v) {
        const int logical = h->logicalIndex(v);
        if (!h->isSectionHidden(logical))
            fields_->addItem(grid_.datasetModel()->title(logical), grid_.fieldOfColumn(logical));
    }
    const int sorted = fields_->findData(grid_.sortField());
    fields_->setCurrentIndex(sorted >= 0 ? sorted : 0);
    // The last search's choices.
    const IniFile& ini = AppSettings();
    // A stored field that is no longer a visible column gives -1 and leaves the sort-field choice
    // in place.
    const int last = fields_->findData(ini.readString(section(), "Spalte"));
    if (last >= 0)
        fields_->setCurrentIndex(last);
    edSearch_->setText(ini.readString(section(), "Suchtext"));
    fullText_->setChecked(ini.readBool(section(), "Volltext", true));
    RestorePlacement(this, section(), false);

    connect(edSearch_, &QLineEdit::textChanged, this, &TFormDBSearch::newSearch);
    connect(fields_, &QComboBox::currentIndexChanged, this, &TFormDBSearch::newSearch);
    connect(btnSearch_, &QPushButton::clicked, this, &TFormDBSearch::btnSearchClick);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    newSearch();
    // The timer fires only once the event loop runs, which is after exec has shown the dialog.
    QTimer::singleShot(50, edSearch_, [this] { edSearch_->setFocus(); });
}

TFormDBSearch::~TFormDBSearch() {
    storeChoices();
}

QString TFormDBSearch::section() const {
    // A grid without a dataset uses the bare section name FormSearch.
    return "FormSearch" + (grid_.dataset() ? grid_.dataset()->name() : QString());
}

void TFormDBSearch::storeChoices() {
    IniFile& ini = AppSettings();
    ini.writeString(section(), "Spalte", fields_->currentData().toString());
    ini.writeString(section(), "Suchtext", edSearch_->text());
    ini.writeBool(section(), "Volltext", fullText_->isChecked());
    SavePlacement(this, section(), false);
}

void TFormDBSearch::newSearch() {
    firstSearch_ = true;
    btnSearch_->setText("Suchen");
    btnSearch_->setEnabled(!edSearch_->text().trimmed().isEmpty() && fields_->count() > 0);
}

bool TFormDBSearch::btnSearchClick() {
    Dataset* ds = grid_.dataset();
    // The disabled-button check makes a direct call obey the same rule as a click: no blank text,
    // no empty column box.
    if (ListBusy() || !ds || !btnSearch_->isEnabled())
        return false;
    GuardFlag busy(ListBusy());
    hand_->setVisible(false);
    if (grid_.multiSelect())
        grid_.datasetModel()->clearMarks();
    const QString field = fields_->currentData().toString();
    // A code the listing holds exactly as typed is searched as it stands.
    const int fieldColumn = ds->fieldIndex(field);
    const QString text = SearchTextForField(
        field, edSearch_->text(), CurrentSettings().normalizeCode,
        [&](const QString& code) { return ds->findRow(fieldColumn, code, false, 0) >= 0; });
    if (text != edSearch_->text()) {
        // Showing the normalised code is no new search.
        const bool first = firstSearch_;
        edSearch_->setText(text);
        firstSearch_ = first;
    }
    const bool found = SearchInDataset(*ds, field, text, firstSearch_, fullText_->isChecked());
    if (found) {
        const int column = grid_.columnOfField(field);
        // When the field has no grid column, the grid's current cell is left where it was.
        if (column >= 0)
            grid_.setCurrentIndex(grid_.model()->index(ds->currentRow(), column));
        btnSearch_->setText("Weitersuchen");
        hand_->setVisible(true);
    } else {
        // A miss turns the button back to a fresh search, so the next press starts over.
        firstSearch_ = true;
        btnSearch_->setText("Suchen");
        ShowMessageBox("Information", QString("\"%1\" kann nicht gefunden werden.").arg(text), 0,
                       mtInformation);
    }
    return found;
}

void ShowSearch(QWidget* owner, DBGrid& grid) {
    // Does nothing while a list is busy or without an open dataset; the dialog lives on the stack,
    // so its destructor stores the choices as soon as exec returns.
    if (ListBusy() || !grid.dataset() || !grid.dataset()->isOpen())
        return;
    TFormDBSearch dialog(owner, grid);
    dialog.exec();
}

} // namespace tessarel
