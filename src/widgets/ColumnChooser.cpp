/*
 * A dialog that lists a grid's columns so the user can show, hide, retitle and reorder them. fill
 * turns the grid's columns into checkable, draggable entries keyed by field name, and titleEdited
 * cleans each edited title. accept maps the list back onto the grid. The list's column widths and
 * the dialog's placement are read from the settings section in the constructor and written back in
 * the destructor. Ok and Cancel do nothing while a title is being edited.
 */
#include "widgets/ColumnChooser.h"

#include "base/MessageDialog.h"
#include "base/SettingsFile.h"
#include "db/Dataset.h"
#include "widgets/DBGrid.h"
#include "widgets/WindowPlacement.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tessarel {

namespace {
const QString kSection = "FormDBColumn";
// Each entry keeps its field name under this role, so the title in column 0 can change without
// losing the field.
constexpr int kFieldRole = Qt::UserRole + 1;
} // namespace

// The list, telling whether a title is being edited.
class ColumnList : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;
    // True while an inline editor is open on an entry.
    bool editing() const { return state() == EditingState; }
};

TFormDBColumn::TFormDBColumn(QWidget* parent, DBGrid& grid, bool hideId)
    : QDialog(parent), grid_(grid), hideId_(hideId) {
    setObjectName("FormDBColumn");
    setWindowTitle("Spaltendarstellung");
    setMinimumSize(301, 434);
    list_ = new ColumnList(this);
    list_->setObjectName("lvColumns");
    list_->setHeaderLabels({"Spaltenname", "Original"});
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setDragDropMode(QAbstractItemView::InternalMove);
    list_->setEditTriggers(QAbstractItemView::EditKeyPressed);
    list_->setContextMenuPolicy(Qt::ActionsContextMenu);
    const IniFile& ini = AppSettings();
    // A stored width below 20 is raised to 20, so a column shrunk to nothing can still be grabbed.
    list_->setColumnWidth(0, std::max(ini.readInteger(kSection, "Columns0_Width", 130), 20));
    list_->setColumnWidth(1, std::max(ini.readInteger(kSection, "Columns1_Width", 130), 20));

    auto* aEdit = new QAction("Bearbeiten", this);
    aEdit->setObjectName("aBearbeiten");
    aEdit->setShortcut(Qt::Key_F2);
    auto* aReset = new QAction("Zurücksetzen", this);
    aReset->setObjectName("aZuruecksetzen");
    auto* separator = new QAction(this);
    separator->setSeparator(true);
    auto* aNone = new QAction("Alle abwählen", this);
    aNone->setObjectName("aAlleAbwaehlen");
    auto* aAll = new QAction("Alle anwählen", this);
    aAll->setObjectName("aAlleAnwaehlen");
    list_->addActions({aEdit, aReset, separator, aNone, aAll});
    connect(aEdit, &QAction::triggered, this, [this] {
        if (QTreeWidgetItem* item = list_->currentItem())
            list_->editItem(item, 0);
    });
    connect(aReset, &QAction::triggered, this, [this] {
        // Back to the column's own title: the grid's default, else the field name.
        if (QTreeWidgetItem* item = list_->currentItem())
            item->setText(0, grid_.defaultTitle(item->data(0, kFieldRole).toString()));
    });
    // Each check change emits itemChanged for column 0, so titleEdited also runs and cleans that
    // entry's title again.
    auto checkAll = [this](bool on) {
        for (int i = 0; i < list_->topLevelItemCount(); ++i)
            list_->topLevelItem(i)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
    };
    connect(aNone, &QAction::triggered, this, [checkAll] { checkAll(false); });
    connect(aAll, &QAction::triggered, this, [checkAll] { checkAll(true); });
    connect(list_, &QTreeWidget::itemChanged, this, &TFormDBColumn::titleEdited);
    // An entry that is current and selected becomes lastSelected_ and enables the title actions.
    // Otherwise the deferred call below restores lastSelected_.
    connect(list_, &QTreeWidget::itemSelectionChanged, this, [this, aEdit, aReset] {
        if (QTreeWidgetItem* item = list_->currentItem(); item && item->isSelected()) {
            lastSelected_ = item;
            aEdit->setEnabled(true);
            aReset->setEnabled(true);
            return;
        }
        // The list always keeps a selected entry.
        QTimer::singleShot(80, this, [this] {
            // The check runs 80 ms later. If something was selected in the meantime, it is left
            // alone.
            if (list_->selectedItems().isEmpty() && lastSelected_)
                list_->setCurrentItem(lastSelected_);
        });
    });
    // Both actions stay disabled until fill below has made an entry current.
    aEdit->setEnabled(false);
    aReset->setEnabled(false);

    auto* buttons = new QDialogButtonBox(this);
    auto* ok = buttons->addButton("Ok", QDialogButtonBox::AcceptRole);
    ok->setObjectName("btnOk");
    ok->setDefault(true);
    buttons->addButton("Abbrechen", QDialogButtonBox::RejectRole)->setObjectName("btnCancel");
    connect(buttons, &QDialogButtonBox::accepted, this, &TFormDBColumn::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TFormDBColumn::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_);
    layout->addWidget(buttons);

    fill();
    // The first entry is selected from the start, so the actions on it are ready at once.
    aEdit->setEnabled(list_->currentItem() != nullptr);
    aReset->setEnabled(list_->currentItem() != nullptr);
    aNone->setEnabled(list_->topLevelItemCount() > 0);
    aAll->setEnabled(list_->topLevelItemCount() > 0);
    // The default size is set before RestorePlacement, which reads the same settings section.
    resize(301, 434);
    RestorePlacement(this, kSection, true);
}

TFormDBColumn::~TFormDBColumn() {
    IniFile& ini = AppSettings();
    ini.writeInteger(kSection, "Columns0_Width", list_->columnWidth(0));
    ini.writeInteger(kSection, "Columns1_Width", list_->columnWidth(1));
    SavePlacement(this, kSection, true);
}

void TFormDBColumn::fill() {
    // With itemChanged blocked, titleEdited does not run while the entries are built.
    const QSignalBlocker block(list_);
    for (const ColumnChoiceEntry& e : ColumnChoiceFor(grid_.columns(), hideId_)) {
        auto* item = new QTreeWidgetItem(list_, {e.title, e.field});
        item->setData(0, kFieldRole, e.field);
        // Entries are moved between others, never dropped into one.
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable |
                       Qt::ItemIsEditable | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren);
        item->setCheckState(0, e.checked ? Qt::Checked : Qt::Unchecked);
    }
    // The first entry becomes current and lastSelected_, so the reselect has a target from the
    // start. An empty list leaves lastSelected_ null.
    if (list_->topLevelItemCount() > 0) {
        list_->setCurrentItem(list_->topLevelItem(0));
        lastSelected_ = list_->topLevelItem(0);
    }
}

void TFormDBColumn::titleEdited(QTreeWidgetItem* item, int column) {
    if (column != 0)
        return;
    // The text is replaced only when the cleaned title differs. Signals are blocked for the
    // replacement so that it does not call this slot again.
    const QString clean = CleanColumnTitle(item->text(0), item->data(0, kFieldRole).toString());
    if (clean != item->text(0)) {
        const QSignalBlocker block(list_);
        item->setText(0, clean);
    }
}

ColumnChoice TFormDBColumn::choice() const {
    ColumnChoice out;
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = list_->topLevelItem(i);
        // Entries are read from top to bottom, the order left after dragging, each with its field,
        // title and checked state.
        out.push_back({item->data(0, kFieldRole).toString(), item->text(0),
                       item->checkState(0) == Qt::Checked});
    }
    return out;
}

bool TFormDBColumn::editing() const {
    return list_->editing();
}

void TFormDBColumn::accept() {
    // While a title editor is open the dialog stays open, and nothing is applied.
    if (editing())
        return;
    const ColumnChoice entries = choice();
    // At least one checked column is required. After the warning the dialog stays open for another
    // choice.
    if (!AnyColumnChecked(entries)) {
        ShowMessageBox("Warnung", "Mindestens eine Spalte muss angezeigt werden.", 0, mtWarning);
        return;
    }
    // Repaints are held back while setColumns moves, resizes and hides the sections.
    grid_.setUpdatesEnabled(false);
    // ApplyColumnChoice merges the entries into the grid's current columns, taking hideId_ into
    // account. setColumns then makes the result the grid's layout.
    grid_.setColumns(ApplyColumnChoice(grid_.columns(), entries, hideId_));
    grid_.setUpdatesEnabled(true);
    QDialog::accept();
}

void TFormDBColumn::reject() {
    if (editing())
        return;
    QDialog::reject();
}

bool ShowColumnChooser(QWidget* owner, DBGrid& grid, bool hideId) {
    // A grid without an open dataset has no fields to list, so nothing is shown and false is
    // returned.
    if (!grid.dataset() || !grid.dataset()->isOpen())
        return false;
    TFormDBColumn dialog(owner, grid, hideId);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace tessarel
