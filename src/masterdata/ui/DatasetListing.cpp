#include "masterdata/ui/DatasetListing.h"

#include "base/Clock.h"
#include "base/Guards.h"
#include "base/MessageDialog.h"
#include "base/SettingsFile.h"
#include "db/TDM.h"
#include "grid/GridLayout.h"
#include "masterdata/UsageGuard.h"
#include "masterdata/ui/EditAdresse.h"
#include "masterdata/ui/EditSprengmittel.h"
#include "widgets/ColumnChooser.h"
#include "widgets/DBGrid.h"
#include "widgets/DatasetModel.h"
#include "widgets/DialogHeader.h"
#include "widgets/GridTools.h"
#include "widgets/SearchDialog.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace tessarel {

namespace {

const char* const kGridSection = "\\TFormDBDatasetListingDBGrid";
const char* const kIndexKey = "IndexFieldNames";

bool IsAddress(tDatasetType kind) {
    return kind == tdsLieferant || kind == tdsLagerverwalter || kind == tdsEmpfaenger;
}

// The columns shown when the settings file holds no layout for the listing.
GridColumns DefaultColumns(tDatasetType kind) {
    std::vector<std::pair<const char*, int>> fields;
    if (kind == tdsSprengmittel)
        fields = {{"ID", 50},       {"KATEGORIE", 90}, {"HERSTELLERCODE", 100},
                  {"ARTIKEL", 160}, {"MENGE", 64},     {"NEM", 64}};
    else if (kind == tdsVerpackung)
        fields = {{"EINGANG", 112},  {"VERPACKUNGSCODE", 120},
                  {"KATEGORIE", 90}, {"HERSTELLERCODE", 100},
                  {"ARTIKEL", 160},  {"INHALT", 50},
                  {"LOSE", 50},      {"LAGER_MENGE", 76},
                  {"LAGER_NEM", 64}, {"MENGE", 64},
                  {"NEM", 64}};
    else
        fields = {{"ID", 50},  {"NAME", 150}, {"STRASSE", 150},
                  {"PLZ", 50}, {"ORT", 140},  {"LAND", 120}};
    GridColumns columns;
    for (const auto& [field, width] : fields)
        columns.push_back({QString::fromLatin1(field), QString::fromLatin1(field), width, true});
    return columns;
}

struct NavButton {
    const char* name;
    QStyle::StandardPixmap icon;
    const char* text;
};

const NavButton kNavButtons[] = {
    {"nbFirst", QStyle::SP_MediaSkipBackward, nullptr},
    {"nbPrior", QStyle::SP_MediaSeekBackward, nullptr},
    {"nbNext", QStyle::SP_MediaSeekForward, nullptr},
    {"nbLast", QStyle::SP_MediaSkipForward, nullptr},
    {"nbInsert", QStyle::SP_CustomBase, "+"},
    {"nbDelete", QStyle::SP_CustomBase, "\u2212"},
    {"nbEdit", QStyle::SP_CustomBase, "\u270E"},
};

const char* const kNavHints[] = {"Erster Datensatz",  "Vorheriger Datensatz", "Nächster Datensatz",
                                 "Letzter Datensatz", "Datensatz einfügen",   "Datensatz austragen",
                                 "Datensatz anzeigen"};

void DefaultExport(QWidget*, TDM&, DBGrid&, tDatasetType kind, const QString&) {
    ShowMessageBox("Information",
                   QStringLiteral("%1\r\rDer Export steht in dieser Programmversion noch nicht "
                                  "zur Verfügung.")
                       .arg(GetNamePath(kind, false)),
                   0, mtInformation);
}

void DefaultPackageReceipts(QWidget*, TDM&, qint64, const QString& code) {
    ShowMessageBox("Information",
                   QStringLiteral("%1\r\rDie Lagereingänge der Verpackung stehen in dieser "
                                  "Programmversion noch nicht zur Verfügung.")
                       .arg(code),
                   0, mtInformation);
}

} // namespace

std::function<void(QWidget*, TDM&, DBGrid&, tDatasetType, const QString&)>
    TFormDBDatasetListing::exportListing = DefaultExport;
std::function<void(QWidget*, TDM&, qint64, const QString&)>
    TFormDBDatasetListing::showPackageReceipts = DefaultPackageReceipts;

TFormDBDatasetListing::TFormDBDatasetListing(TDM& dm, tDatasetType kind, QWidget* owner)
    : TMyForm(owner, QStringLiteral("Form%1").arg(GetNamePath(kind, false)), true), dm_(dm),
      kind_(kind), dataset_(*dm.GetDataSet(kind)), namePath_(GetNamePath(kind, false)),
      nameSingle_(GetNamePath(kind, true)) {
    setObjectName("TFormDBDatasetListing");
    setWindowTitle(namePath_);
    setMinimumSize(850, 600);
    resize(900, 620);

    auto* header = new DialogHeader(QStringLiteral("Stammdaten %1").arg(namePath_), openingInfo(),
                                    GetIconNr(kind), QColor(0xea, 0xf1, 0xf8), this);
    if (auto* l = header->findChild<QLabel*>("lblHeaderLine"))
        l->setObjectName("panelHeaderText");
    headerInfo_ = header->findChild<QLabel*>("lblHeaderInfo");
    if (headerInfo_)
        headerInfo_->setObjectName("panelHeaderInfo");

    grid_ = new DBGrid(this);
    grid_->setObjectName("DBGrid");
    grid_->setSortOnTitleClick(false);
    grid_->setDefaultColumns(DefaultColumns(kind));
    if (headerInfo_) {
        QFont f = grid_->horizontalHeader()->font();
        f.setPointSizeF(headerInfo_->font().pointSizeF());
        grid_->horizontalHeader()->setFont(f);
    }

    aRefresh_ = action("aRefresh", QStringLiteral("Aktualisieren"), QKeySequence(Qt::Key_F5),
                       &TFormDBDatasetListing::refreshExecute);
    aSpaltendarstellung_ = action("aSpaltendarstellung", QStringLiteral("Spaltendarstellung"),
                                  QKeySequence(), &TFormDBDatasetListing::columnsExecute);
    aSearch_ = action("aSearch", QStringLiteral("Suchen"), QKeySequence(Qt::Key_F3),
                      &TFormDBDatasetListing::searchExecute);
    aExport_ = action("aExport", QStringLiteral("Exportieren"), QKeySequence(),
                      &TFormDBDatasetListing::exportExecute);
    aCopy_ = action("aCopy", QStringLiteral("Kopieren"), QKeySequence::Copy,
                    &TFormDBDatasetListing::copyExecute);
    grid_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        menu.addAction(aExport_);
        menu.addAction(aSearch_);
        menu.addSeparator();
        menu.addAction(aRefresh_);
        menu.addSeparator();
        menu.addAction(aSpaltendarstellung_);
        menu.exec(grid_->viewport()->mapToGlobal(at));
    });

    status_ = new QLabel(this);
    status_->setObjectName("DBStatusLabel");
    status_->setMinimumWidth(120);
    status_->setAlignment(Qt::AlignCenter);
    status_->setFrameShape(QFrame::StyledPanel);
    auto* done = new QPushButton(QStringLiteral("Fertig"), this);
    done->setObjectName("btnCancel");
    done->setMinimumWidth(88);
    connect(done, &QPushButton::clicked, this, &TFormDBDatasetListing::reject);

    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(12, 8, 12, 12);
    bottom->addWidget(navigator());
    bottom->addWidget(status_);
    bottom->addStretch();
    bottom->addWidget(done);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(12, 12, 12, 0);
    body->addWidget(grid_);
    layout->addLayout(body, 1);
    layout->addLayout(bottom);

    connect(grid_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        // Only a data row (a title double click gives no index), and only where rows can
        // be edited or opened.
        if (index.isValid() && findChild<QToolButton*>("nbEdit")->isVisible())
            navigate("nbEdit");
    });
    connect(grid_, &DBGrid::titleClicked, this,
            [this](const QString& field, Qt::KeyboardModifiers modifiers) {
                if (ListBusy())
                    return;
                DoSort(*grid_, field, modifiers & Qt::ControlModifier);
                updateListActions();
            });

    if (kind == tdsVerpackung)
        dataset_.setMacro("GROUPBY", QStringLiteral("GROUP BY vp.ID, we.ID_SPRENGMITTEL"));
    openListDataset();
}

TFormDBDatasetListing::~TFormDBDatasetListing() {
    finish();
}

QString TFormDBDatasetListing::openingInfo() const {
    return kind_ == tdsVerpackung
               ? QStringLiteral("Hier können Sie %1 einsehen").arg(namePath_)
               : QStringLiteral("Hier können Sie %1 einsehen, bearbeiten und hinzufügen")
                     .arg(namePath_);
}

QWidget* TFormDBDatasetListing::navigator() {
    auto* nav = new QWidget(this);
    nav->setObjectName("DBNavigator");
    auto* row = new QHBoxLayout(nav);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    int i = 0;
    for (const NavButton& b : kNavButtons) {
        auto* button = new QToolButton(nav);
        button->setObjectName(b.name);
        if (b.text) {
            button->setText(QString::fromUtf8(b.text));
            QFont f = button->font();
            f.setBold(true);
            f.setPointSizeF(f.pointSizeF() * 1.2);
            button->setFont(f);
        } else {
            button->setIcon(style()->standardIcon(b.icon));
        }
        button->setToolTip(QString::fromUtf8(kNavHints[i++]));
        button->setFixedSize(30, 26);
        const QString name = QString::fromLatin1(b.name);
        connect(button, &QToolButton::clicked, this, [this, name] { navigate(name); });
        row->addWidget(button);
        // Packages are read-only: no insert and no delete.
        if (kind_ == tdsVerpackung && (name == "nbInsert" || name == "nbDelete"))
            button->hide();
    }
    return nav;
}

QAction* TFormDBDatasetListing::action(const char* name, const QString& text,
                                       const QKeySequence& key,
                                       void (TFormDBDatasetListing::*slot)()) {
    auto* a = new QAction(text, this);
    a->setObjectName(name);
    if (!key.isEmpty())
        a->setShortcut(key);
    a->setShortcutContext(Qt::WindowShortcut);
    connect(a, &QAction::triggered, this, slot);
    addAction(a);
    return a;
}

void TFormDBDatasetListing::openListDataset() {
    dataset_.disableControls();
    try {
        dataset_.close();
        if (kind_ == tdsVerpackung)
            dataset_.setMacro("GROUPBY", QStringLiteral("GROUP BY vp.ID, we.ID_SPRENGMITTEL"));
        dataset_.open();
        grid_->setDataset(&dataset_);
        const QString section = settingsSection();
        grid_->restoreLayout(AppSettings(), section + kGridSection);
        // The order the user chose last time; a stale or garbled one is ignored.
        const auto keys = ParseSortOrder(AppSettings().readString(section, kIndexKey, QString()),
                                         dataset_.fieldNames());
        if (!keys.empty()) {
            dataset_.setIndexFieldNames(SortOrderText(keys));
            grid_->setSortMarker(keys.front().field, keys.front().descending
                                                         ? DBGrid::SortMarker::Descending
                                                         : DBGrid::SortMarker::Ascending);
        }
        dataset_.first();
    } catch (const std::exception& e) {
        dataset_.enableControls();
        MakeGetText(*grid_);
        ShowErrorMessage(e);
        updateListActions();
        return;
    }
    dataset_.enableControls();
    // Widths are fitted to the rows; an empty list keeps the layout's widths.
    if (!dataset_.isEmpty())
        MakeGetText(*grid_);
    if (DatasetModel* model = grid_->datasetModel()) {
        connect(model, &DatasetModel::currentRowChanged, this,
                &TFormDBDatasetListing::updateStatus);
        connect(model, qOverload<>(&DatasetModel::stateChanged), this,
                &TFormDBDatasetListing::updateStatus);
        connect(model, &QAbstractItemModel::rowsInserted, this,
                &TFormDBDatasetListing::updateListActions);
        connect(model, &QAbstractItemModel::rowsRemoved, this,
                &TFormDBDatasetListing::updateListActions);
        connect(model, &QAbstractItemModel::modelReset, this,
                &TFormDBDatasetListing::updateListActions);
    }
    updateListActions();
}

void TFormDBDatasetListing::updateListActions() {
    const bool open = dataset_.isOpen();
    const bool row = open && dataset_.currentRow() >= 0;
    aRefresh_->setEnabled(open);
    aSpaltendarstellung_->setEnabled(open);
    aSearch_->setEnabled(row);
    aExport_->setEnabled(row);
    for (const char* name : {"nbDelete", "nbEdit"})
        findChild<QToolButton*>(name)->setEnabled(row);
    findChild<QToolButton*>("nbInsert")->setEnabled(open);
    updateStatus();
}

void TFormDBDatasetListing::updateStatus() {
    const int row = dataset_.isOpen() ? dataset_.currentRow() : -1;
    const bool browsing = dataset_.isOpen() && dataset_.state() == DatasetState::Browse;
    status_->setText(row >= 0 ? QStringLiteral("%1 / %2").arg(row + 1).arg(dataset_.rowCount())
                              : QString());
    if (!headerInfo_)
        return;
    if (!browsing || row < 0) {
        headerInfo_->setText(openingInfo());
        return;
    }
    auto f = [&](const char* field) { return dataset_.field(field).toString(); };
    if (IsAddress(kind_))
        headerInfo_->setText(QStringLiteral("ID: %1 - %2, %3, %4 %5")
                                 .arg(f("ID"), f("NAME"), f("STRASSE"), f("PLZ"), f("ORT")));
    else if (kind_ == tdsSprengmittel)
        headerInfo_->setText(
            QStringLiteral("ID: %1 - %2 | %3").arg(f("ID"), f("ARTIKEL"), f("HERSTELLERCODE")));
    else
        headerInfo_->setText(QStringLiteral("ID: %1 - %2").arg(f("ID"), f("VERPACKUNGSCODE")));
}

void TFormDBDatasetListing::navigate(const QString& button) {
    if (ListBusy() || !dataset_.isOpen())
        return;
    try {
        if (button == "nbFirst")
            dataset_.first();
        else if (button == "nbPrior")
            dataset_.prior();
        else if (button == "nbNext")
            dataset_.next();
        else if (button == "nbLast")
            dataset_.last();
        else if (button == "nbInsert" && kind_ != tdsVerpackung) {
            dataset_.append();
            editListRecord();
        } else if (button == "nbEdit" && dataset_.currentRow() >= 0) {
            dataset_.edit();
            editListRecord();
        } else if (button == "nbDelete" && kind_ != tdsVerpackung) {
            deleteRecord();
        }
    } catch (const std::exception& e) {
        ShowErrorMessage(e);
    }
    updateListActions();
}

void TFormDBDatasetListing::editListRecord() {
    if (IsAddress(kind_)) {
        ShowEditAdresse(this, dm_, kind_, taNone);
    } else if (kind_ == tdsSprengmittel) {
        ShowEditSprengmittel(this, dm_, kind_, taNone);
    } else {
        dataset_.cancel();
        if (dataset_.currentRow() >= 0)
            showPackageReceipts(this, dm_, dataset_.field("ID").toLongLong(),
                                dataset_.field("VERPACKUNGSCODE").toString());
    }
    dataset_.cancel(); // an editor leaves no pending row behind, whatever happened
}

void TFormDBDatasetListing::deleteRecord() {
    if (dataset_.currentRow() < 0)
        return;
    const qint64 id = dataset_.field("ID").toLongLong();
    if (IsMasterRowInUse(dm_, kind_, id)) {
        ShowMessageBox(QStringLiteral("Fehler"), InUseText(kind_), 0, mtError);
        return;
    }
    if (!AskYesNo(QStringLiteral("Bestätigung"), DeleteQuestionText(kind_), 0, mtWarning))
        return;
    // Checked again together with the delete: a row may have come into use meanwhile.
    if (DeleteCurrentRow(dm_, kind_, dataset_) == DeleteResult::InUse)
        ShowMessageBox(QStringLiteral("Fehler"), InUseText(kind_), 0, mtError);
}

void TFormDBDatasetListing::refreshExecute() {
    if (ListBusy())
        return;
    GuardFlag busy(ListBusy());
    WaitCursor wait;
    try {
        GridRefresh(*grid_);
    } catch (const std::exception& e) {
        ShowErrorMessage(e);
    }
    updateListActions();
}

void TFormDBDatasetListing::searchExecute() {
    if (ListBusy() || !aSearch_->isEnabled())
        return;
    ShowSearch(this, *grid_);
    updateListActions();
}

void TFormDBDatasetListing::columnsExecute() {
    if (ListBusy() || !aSpaltendarstellung_->isEnabled())
        return;
    ShowColumnChooser(this, *grid_, false);
}

void TFormDBDatasetListing::exportExecute() {
    if (ListBusy() || !aExport_->isEnabled())
        return;
    GuardFlag busy(ListBusy());
    const QString file =
        QStringLiteral("Export_%1_%2.xlsx")
            .arg(namePath_, CurrentClock().now().toString(QStringLiteral("yyyyMMdd-hhmmss")));
    try {
        exportListing(this, dm_, *grid_, kind_ == tdsVerpackung ? tdsVerpackung : tdsNone, file);
    } catch (const std::exception& e) {
        ShowErrorMessage(e);
    }
}

void TFormDBDatasetListing::copyExecute() {
    const QModelIndex index = grid_->currentIndex();
    if (dataset_.currentRow() < 0 || !grid_->hasFocus() || !index.isValid())
        return;
    QApplication::clipboard()->setText(index.data(Qt::DisplayRole).toString());
}

void TFormDBDatasetListing::finish() {
    if (finished_)
        return;
    finished_ = true;
    // The sort order is kept for the next time; the shared dataset goes back to the order
    // of its select, so lookup lists and other windows see it as they expect.
    AppSettings().writeString(settingsSection(), kIndexKey, dataset_.indexFieldNames());
    grid_->saveLayout(AppSettings(), settingsSection() + kGridSection);
    grid_->setDataset(nullptr);
    dataset_.cancel();
    dataset_.setIndexFieldNames(QString());
    dataset_.close();
}

void TFormDBDatasetListing::reject() {
    if (ListBusy())
        return;
    finish();
    TMyForm::reject();
}

void TFormDBDatasetListing::closeEvent(QCloseEvent* event) {
    if (ListBusy()) {
        event->ignore();
        return;
    }
    TMyForm::closeEvent(event);
}

void ShowDatasetListing(QWidget* owner, TDM& dm, tDatasetType kind) {
    if (!IsAddress(kind) && kind != tdsSprengmittel && kind != tdsVerpackung)
        return;
    std::unique_ptr<TFormDBDatasetListing> listing;
    {
        WaitCursor wait;
        listing = std::make_unique<TFormDBDatasetListing>(dm, kind, owner);
    }
    listing->exec();
}

} // namespace tessarel
