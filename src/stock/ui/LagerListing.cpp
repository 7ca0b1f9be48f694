/*
 * A modal listing window for one of three stock datasets (receipts, stock per store, or issues),
 * optionally narrowed to the receipts of one package. The constructor first builds the actions,
 * the header band with its output buttons, the tab bar and the navigator. It then shows only the
 * actions that fit the kind, and starts reading the first view; a read that outlasts longJobMs()
 * is finished by showEvent, with the window already shown. Switching a tab or a store goes through
 * showView, which reads the view again and only then updates view_ and store_, from which
 * applyView and UpdateSelection derive which buttons are shown and enabled. Data changes run
 * through onRows under a ListOperation, which refreshes the affected rows even when the work
 * fails. Printing, feed export, listing export and file import are static hooks; while one is
 * empty, its actions stay disabled or do nothing.
 */
#include "stock/ui/LagerListing.h"

#include "base/Error.h"
#include "base/Guards.h"
#include "base/MessageDialog.h"
#include "base/ProgramSettings.h"
#include "base/SettingsFile.h"
#include "db/TDM.h"
#include "grid/GridLayout.h"
#include "masterdata/MasterRows.h"
#include "stock/StoreLimits.h"
#include "stock/StoredCodes.h"
#include "stock/Transfers.h"
#include "stock/ui/EditScanner.h"
#include "stock/ui/Inventur.h"
#include "stock/ui/ShowLagerausgang.h"
#include "stock/ui/ShowVerlauf.h"
#include "widgets/DBGrid.h"
#include "widgets/DatasetModel.h"
#include "widgets/DialogHeader.h"
#include "widgets/GridTools.h"
#include "widgets/PictureList.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>

namespace tessarel {

namespace {

// One section name for all three kinds; the layouts still differ by kind, because the form name
// passed to the base is built from the kind.
const char* const kGridSection = "\\TFormDBLagerListingDBGrid";
// Picture numbers, passed to the header and to Picture(); the first serves package listings in
// place of the kind's own icon.
constexpr int kPackageIcon = 28;
constexpr int kFileIssueIcon = 29;
// The navigator holds seven buttons of this width with this gap between them; FNavigatorWidth and
// FNavigatorButtonWidth are derived from these two values.
constexpr int kNavButtonWidth = 30;
constexpr int kNavSpacing = 2;

// Field names are read as Latin-1 and titles as UTF-8, so titles such as "Empfänger" keep their
// umlauts. Every column is built with its fourth member set to true.
GridColumns Columns(std::initializer_list<std::tuple<const char*, const char*, int>> fields) {
    GridColumns columns;
    for (const auto& [field, title, width] : fields)
        columns.push_back({QString::fromLatin1(field), QString::fromUtf8(title), width, true});
    return columns;
}

// The columns shown while the settings file holds no layout for the listing.
GridColumns DefaultColumns(tDatasetType kind) {
    // The stock listing, one row per article and store.
    if (kind == tdsLager)
        return Columns({{"HERSTELLERCODE", "Herstellercode", 110},
                        {"ARTIKEL", "Artikel", 200},
                        {"KATEGORIE", "Kategorie", 130},
                        {"LAGER_MENGE", "Menge", 100},
                        {"LAGER_NEM", "NEM", 90},
                        {"BESTAND", "Bestand", 70},
                        {"LOSE", "Lose", 60},
                        {"LAGER", "Lager", 60}});
    // The issue listing; each row carries the booking flag in GEBUCHT.
    if (kind == tdsLagerausgang)
        return Columns({{"ID", "ID", 50},
                        {"AUSGANG", "Ausgang", 130},
                        {"PRODUKTCODE", "Produktcode", 170},
                        {"ARTIKEL", "Artikel", 150},
                        {"AUSGANG_MENGE", "Menge", 80},
                        {"AUSGANG_NEM", "NEM", 80},
                        {"EMPFAENGER", "Empfänger", 130},
                        {"AUSGEBER", "Ausgeber", 110},
                        {"AUSGABEGRUND", "Ausgabegrund", 120},
                        {"GEBUCHT", "Gebucht", 60}});
    // Every other kind gets this set, which in practice means receipts, the only kind left that
    // ShowLagerListing lets through.
    return Columns({{"ID", "ID", 50},
                    {"EINGANG", "Eingang", 130},
                    {"PRODUKTCODE", "Produktcode", 170},
                    {"ARTIKEL", "Artikel", 150},
                    {"KATEGORIE", "Kategorie", 120},
                    {"LAGER_MENGE", "Menge", 80},
                    {"LAGER_NEM", "NEM", 80},
                    {"LOSE", "Lose", 45},
                    {"LAGERVERWALTER", "Lagerverwalter", 120},
                    {"LAGER", "Lager", 50},
                    {"LIEFERANT", "Lieferant", 120},
                    {"VERPACKUNGSCODE", "Verpackung", 140}});
}

// The hints of the issue listing's navigator; receipts delete and edit what they show.
const char* const kIssueHints[] = {
    "Erster Datensatz",   "Vorheriger Datensatz", "Nächster Datensatz", "Letzter Datensatz",
    "Datensatz einfügen", "Datensatz austragen",  "Datensatz anzeigen"};
const char* const kReceiptHints[] = {
    "Erster Datensatz",   "Vorheriger Datensatz", "Nächster Datensatz",  "Letzter Datensatz",
    "Datensatz einfügen", "Datensatz löschen",    "Datensatz bearbeiten"};

// Indexed by store tag, from 0 to kLastStore: the popup loop and LagerClick both read
// kStoreEntries[tag], so each tag in that range needs an entry here.
const char* const kStoreEntries[] = {"Alle Lager", "Lager1", "Lager2", "Lager3", "Lager4"};

// The store button's text: the chosen entry, always with Alt+L.
QString StoreButtonText(int tag) {
    // For example, tag 2 gives "&Lager2", shown as "Lager2" with the L as its Alt letter; the
    // all-stores tag gives "Alle &Lager", with the same letter.
    return tag == kAllStores ? QStringLiteral("Alle &Lager") : QStringLiteral("&Lager%1").arg(tag);
}

// The message box takes "\r" as its line break, so this yields the item name, a blank line, the
// text, another blank line and the closing question.
QString Question(const QString& nameSingle, const char* text) {
    return nameSingle + "\r\r" + QString::fromUtf8(text) + "\r\rSind Sie sicher?";
}

// A data operation of the listing: holds ListBusy, the wait cursor and the frozen grid,
// and gives them back on every path, so a failure never leaves the grid frozen.
class ListOperation {
public:
    // Members are built in the order they are declared, so ListBusy is taken and the wait cursor
    // set before the grid is frozen; the destructor unfreezes the grid first, and the cursor and
    // the flag are given back after it.
    explicit ListOperation(DBGrid& grid) : grid_(grid), busy_(ListBusy()) {
        GridDisableControls(grid_);
    }
    ~ListOperation() { GridEnableControls(grid_); }
    // Copying is deleted, so the flag and the grid are released exactly once.
    ListOperation(const ListOperation&) = delete;
    ListOperation& operator=(const ListOperation&) = delete;

private:
    DBGrid& grid_;
    GuardFlag busy_;
    WaitCursor wait_;
};

// Widens the int ids that the row operations use into the qint64 keys that refreshRows expects.
std::vector<qint64> Wide(const std::vector<int>& ids) {
    return {ids.begin(), ids.end()};
}

} // namespace

// Empty until they are set from outside; every caller checks them before use.
std::function<void(TFormDBLagerListing&, int)> TFormDBLagerListing::printOrFeedExport;
std::function<void(TFormDBLagerListing&)> TFormDBLagerListing::exportListing;
std::function<std::vector<qint64>(TFormDBLagerListing&, tDatasetType)>
    TFormDBLagerListing::importFile;

// A package id is kept only for receipts; for the other kinds FID_Verpackung stays 0, so every
// package branch below is skipped.
TFormDBLagerListing::TFormDBLagerListing(TDM& dm, tDatasetType kind, int packageId,
                                         const QString& packageCode, QWidget* owner)
    : TFormDBListing(owner, QStringLiteral("Form%1").arg(GetNamePath(kind, false)),
                     QString::fromLatin1(kGridSection), *dm.GetDataSet(kind)),
      dm_(dm), FDatasetType(kind), FID_Verpackung(kind == tdsLagereingang ? packageId : 0),
      FVerpackungscode(packageCode), FNamePath(GetNamePath(kind, false)),
      FNameSingle(GetNamePath(kind, true)), FDataset(listDataset_), questions_(dm, this) {
    setObjectName("TFormDBLagerListing");
    setWindowTitle(FNamePath);
    resize(1000, 640);
    // FMsgInfo keeps its %1 placeholder; buildStockHeader and recordInfo fill it with FNamePath.
    FMsgInfo = FID_Verpackung > 0
                   ? QStringLiteral("Hier können Sie %1 zu einer Verpackung einsehen")
                   : QStringLiteral("Hier können Sie %1 einsehen, bearbeiten und hinzufügen");

    aAusbuchen_ = listAction("aAusbuchen", QStringLiteral("Ausbuchen"), {});
    aSelectLager_ = listAction("aSelectLager", QStringLiteral("Alle Lager"), {});
    aPrintAusgabeschein_ = listAction("aPrintAusgabeschein", QStringLiteral("Ausgabeschein"), {});
    aPrintAusgabeschein_->setToolTip(QStringLiteral("Ausgabeschein drucken"));
    aPrintVerbrauch_ = listAction("aPrintVerbrauch", QStringLiteral("Verbrauch"), {});
    aPrintVerbrauch_->setToolTip(QStringLiteral("Verbrauch drucken"));
    aXMLExport_ = listAction("aXMLExport", QStringLiteral("XML-Export"), {});
    aXMLExport_->setToolTip(QStringLiteral("XML-Feed erzeugen"));
    aPrintLager_ = listAction("aPrintLager", QStringLiteral("Drucken"), {});
    aPrintLager_->setToolTip(QStringLiteral("Lagerbestand drucken"));
    aPrintLagereingang_ = listAction("aPrintLagereingang", QStringLiteral("Drucken"), {});
    aPrintLagereingang_->setToolTip(QStringLiteral("Lagereingänge drucken"));
    aPrintLagerausgang_ = listAction("aPrintLagerausgang", QStringLiteral("Drucken"), {});
    aPrintLagerausgang_->setToolTip(QStringLiteral("Lagerausgänge drucken"));
    aXMLImport_ = listAction("aXMLImport", QStringLiteral("XML-Import"), {});
    aXMLImport_->setToolTip(QStringLiteral("XML-Feed einlesen"));
    // Has no text: it appears only as the icon button btnLagerausgangFile_, and only in the first
    // issue view when the feed setting is on (see applyView).
    aLagerausgangFile_ = listAction("aLagerausgangFile", QString(), {});
    aLagerausgangFile_->setToolTip(QStringLiteral("Lagerausgänge über Datei hinzufügen"));
    // These two get no text and no button here; their shortcuts Ctrl+Alt+N and Ctrl+Alt+D trigger
    // them, and their handlers check themselves whether they apply.
    QAction* aNormalize = listAction("aSpecialNormalizeCode", QString(),
                                     QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_N));
    QAction* aReturn = listAction("aSpecialReturnToLager", QString(),
                                  QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_D));
    aVerlauf_ =
        listAction("aVerlauf", QStringLiteral("Verlauf"), QKeySequence(Qt::CTRL | Qt::Key_H));
    aVerlauf_->setToolTip(QStringLiteral("Woher die Einheit kam und wohin sie ging"));
    // History makes sense only where a row stands for a unit; unitIdField has no field for the
    // stock listing.
    if (kind == tdsLagereingang || kind == tdsLagerausgang)
        rowActions_ << aVerlauf_;
    connect(aVerlauf_, &QAction::triggered, this, &TFormDBLagerListing::aVerlaufExecute);
    // The tag is kept in the action's data and passed to printOrFeedExport. Both listing printouts
    // share tag 40, and the hook also receives the form itself.
    const std::pair<QAction*, int> printTags[] = {
        {aPrintAusgabeschein_, 10}, {aPrintVerbrauch_, 20},    {aXMLExport_, 22},
        {aPrintLager_, 30},         {aPrintLagereingang_, 40}, {aPrintLagerausgang_, 40}};
    for (const auto& [a, tag] : printTags) {
        a->setData(tag);
        // tag is copied in with an init-capture, because before C++20 a structured binding cannot
        // be captured directly.
        connect(a, &QAction::triggered, this, [this, tag = tag] { printOrFeed(tag); });
    }
    connect(aAusbuchen_, &QAction::triggered, this, &TFormDBLagerListing::aAusbuchenExecute);
    connect(aSelectLager_, &QAction::triggered, this, &TFormDBLagerListing::aSelectLagerExecute);
    connect(aXMLImport_, &QAction::triggered, this, &TFormDBLagerListing::importExecute);
    connect(aLagerausgangFile_, &QAction::triggered, this, &TFormDBLagerListing::importExecute);
    connect(aNormalize, &QAction::triggered, this,
            &TFormDBLagerListing::aSpecialNormalizeCodeExecute);
    connect(aReturn, &QAction::triggered, this, &TFormDBLagerListing::aSpecialReturnToLagerExecute);

    // The buttons show the action's icon text: there, with an Alt letter each, unique in
    // the window.
    const std::pair<QAction*, const char*> mnemonics[] = {
        {aAusbuchen_, "Aus&buchen"},       {aPrintAusgabeschein_, "Ausgabe&schein"},
        {aPrintVerbrauch_, "&Verbrauch"},  {aXMLExport_, "&XML-Export"},
        {aPrintLager_, "&Drucken"},        {aPrintLagereingang_, "&Drucken"},
        {aPrintLagerausgang_, "&Drucken"}, {aXMLImport_, "XML-&Import"}};
    for (const auto& [a, text] : mnemonics)
        a->setIconText(QString::fromUtf8(text));
    // The store button starts on all stores, matching the popup entry that buildStockHeader checks
    // first.
    aSelectLager_->setIconText(StoreButtonText(kAllStores));

    // The viewport filter lets eventFilter see Shift-clicks before the grid marks their range.
    grid_->viewport()->installEventFilter(this);
    grid_->setDefaultColumns(DefaultColumns(kind));

    tabs_ = new QTabBar(this);
    tabs_->setObjectName(kind == tdsLagerausgang ? "tsLagerausgang" : "tsLagereingang");
    tabs_->setDrawBase(false);
    tabs_->setExpanding(false);
    // viewChange passes the tab index on as the view number, so the tab order is the view order.
    // For issues, the first view holds the open ones, where booking and file import are allowed,
    // and the second the booked ones, where delete books them back.
    if (kind == tdsLagerausgang)
        for (const char* t :
             {" &Offene Lagerausgänge ", " &Gebuchte Lagerausgänge ", " &Alle Lagerausgänge "})
            tabs_->addTab(QString::fromUtf8(t));
    else
        for (const char* t : {" Lagereingänge im &Lager ", " Lagereingänge &komplett entnommen ",
                              " &Alle Lagereingänge"})
            tabs_->addTab(QString::fromUtf8(t));
    // The stock listing has a single view, so its tab bar is never shown and view_ keeps its
    // starting value.
    tabs_->setVisible(kind != tdsLager);
    connect(tabs_, &QTabBar::currentChanged, this, &TFormDBLagerListing::viewChange);

    // Grey and hidden; UpdateSelection shows it only while the grid allows several marks.
    lblSelcount_ = new QLabel(this);
    lblSelcount_->setObjectName("lblSelcount");
    lblSelcount_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QPalette grey = lblSelcount_->palette();
    grey.setColor(QPalette::WindowText, Qt::gray);
    lblSelcount_->setPalette(grey);
    lblSelcount_->hide();

    status_->setMinimumWidth(110);

    btnLagerausgangFile_ = new QToolButton(this);
    btnLagerausgangFile_->setObjectName("btnLagerausgangFile");
    btnLagerausgangFile_->setDefaultAction(aLagerausgangFile_);
    aLagerausgangFile_->setIcon(Picture(kFileIssueIcon));
    btnLagerausgangFile_->setFixedSize(kNavButtonWidth, 26);
    btnLagerausgangFile_->hide();
    btnBook_ = new QToolButton(this);
    btnBook_->setObjectName("btnBook");
    btnBook_->setDefaultAction(aAusbuchen_);
    btnBook_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    btnBook_->setMinimumSize(88, 26);
    btnBook_->hide();
    // The navigator's width shrinks by the buttons a view hides.
    buildNavigator(FDatasetType == tdsLagerausgang ? kIssueHints : kReceiptHints, kNavButtonWidth,
                   kNavSpacing);
    // With 30-pixel buttons and 2-pixel gaps: 7 × 30 + 6 × 2 = 222, and 222 / 7 = 31 in integer
    // division. applyView subtracts 31 for each hidden button.
    FNavigatorWidth = 7 * kNavButtonWidth + 6 * kNavSpacing;
    FNavigatorButtonWidth = FNavigatorWidth / 7;
    navigator_->setFixedSize(FNavigatorWidth, 26);
    assemble(buildStockHeader(), tabs_, 8);
    addAfterNavigator(btnLagerausgangFile_);
    addBeforeDone(lblSelcount_, 12);
    addBeforeDone(btnBook_, 6);

    // Setting value 1 turns on the XML feed actions; the special code normalisation only needs the
    // setting to be non-zero.
    const bool feed = CurrentSettings().normalizeCode == 1;
    const bool package = FID_Verpackung > 0;
    // Hides or shows both the action and every tool button that displays it.
    auto offer = [](QAction* a, bool on) {
        a->setVisible(on);
        for (QObject* w : a->associatedObjects())
            if (auto* b = qobject_cast<QToolButton*>(w))
                b->setVisible(on);
    };
    // Everything output-related starts hidden; each kind then switches on its own buttons. A
    // package listing of receipts matches no branch, so it keeps them all hidden.
    for (QAction* a : {aPrintAusgabeschein_, aPrintVerbrauch_, aXMLExport_, aPrintLager_,
                       aPrintLagereingang_, aPrintLagerausgang_, aXMLImport_, aSelectLager_})
        offer(a, false);
    // btnPrintLager already exists, because buildStockHeader ran inside assemble above; only here
    // does it receive the action that fits the kind.
    auto* btnPrintLager = findChild<QToolButton*>("btnPrintLager");
    if (kind == tdsLagereingang && !package) {
        btnPrintLager->setDefaultAction(aPrintLagereingang_);
        offer(aPrintLagereingang_, true);
        offer(aXMLImport_, feed);
    } else if (kind == tdsLager) {
        btnPrintLager->setDefaultAction(aPrintLager_);
        offer(aPrintLager_, true);
        offer(aSelectLager_, true);
    } else if (kind == tdsLagerausgang) {
        btnPrintLager->setDefaultAction(aPrintLagerausgang_);
        offer(aPrintLagerausgang_, true);
        offer(aXMLExport_, feed);
        offer(aPrintAusgabeschein_, true);
        offer(aPrintVerbrauch_, true);
    }
    // A package listing offers neither export nor print.
    aExport_->setVisible(!package);
    btnPrintLager->setVisible(!package);

    // The first view comes from the view and store that the members start with.
    const LagerView v = LagerViewOf(FDatasetType, view_, store_, FID_Verpackung);
    applyView(v);
    // Read in the order of the last time, so that it is sorted once, with the rows.
    if (!FDataset.isOpen())
        FDataset.setIndexFieldNames(storedSortOrder());
    // If starting the read throws, firstOpen_ stays empty, and the window opens without rows and
    // without grid settings.
    try {
        firstOpen_ = FDataset.startLoad(LagerQuery(FDataset, v));
    } catch (const std::exception& e) {
        ShowErrorMessage(e);
    }
    // A read that ends within longJobMs() is finished here, before the window appears; otherwise
    // the job stays in firstOpen_ for showEvent.
    if (firstOpen_ && firstOpen_->waitFor(longJobMs()))
        finishFirstOpen();
    updateListActions();
    UpdateSelection();
}

void TFormDBLagerListing::showEvent(QShowEvent* event) {
    TFormDBListing::showEvent(event);
    // A first reading that takes longer goes on with the window shown, its progress in it.
    if (firstOpen_)
        QTimer::singleShot(0, this, [this] {
            // A second show while the wait is still running must not start another wait on the
            // same job.
            if (!firstOpen_ || waitingForJob())
                return;
            if (!waitForJob(*firstOpen_)) {
                firstOpen_.reset();
                reject(); // cancelled before there was anything to show
                return;
            }
            finishFirstOpen();
            updateListActions();
            UpdateSelection();
        });
}

void TFormDBLagerListing::finishFirstOpen() {
    // Moving the job out empties firstOpen_ on every path, including a throw, so showEvent never
    // finishes the same job twice.
    const std::unique_ptr<DatasetJob> job = std::move(firstOpen_);
    try {
        // Controls stay disabled while the rows are taken over, and are enabled again both on
        // success and in the catch.
        FDataset.disableControls();
        const bool done = FDataset.finishJob(*job);
        FDataset.enableControls();
        // An unfinished read leaves the grid unattached and skips the saved layout, since there
        // are no rows to apply it to.
        if (!done)
            return;
        attachGrid();
    } catch (const std::exception& e) {
        FDataset.enableControls();
        ShowErrorMessage(e);
        return;
    }
    restoreSettings();
    updateStoreFill();
}

TFormDBLagerListing::~TFormDBLagerListing() {
    finish();
}

// Creates a bold, text-only, flat button owned by the window; the caller adds it to a layout and
// gives it an action.
QToolButton* TFormDBLagerListing::headerButton(const char* name) {
    auto* b = new QToolButton(this);
    b->setObjectName(name);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setAutoRaise(true);
    b->setMinimumSize(84, 30);
    QFont f = b->font();
    f.setBold(true);
    b->setFont(f);
    return b;
}

QWidget* TFormDBLagerListing::buildStockHeader() {
    // The heading says what the window holds.
    const QString line =
        FID_Verpackung > 0 ? QStringLiteral("%1 der Verpackung %2").arg(FNamePath, FVerpackungscode)
                           : FNamePath;
    // Package listings use the package picture; every other listing uses the kind's own icon.
    DialogHeader* header = buildHeader(line, FMsgInfo.arg(FNamePath),
                                       FID_Verpackung > 0 ? kPackageIcon : GetIconNr(FDatasetType));
    if (auto* img = header->findChild<QLabel*>("imgHeader"))
        img->setObjectName("imageHeader");

    // The output and import buttons stand in the band, left of the picture.
    auto* row = new QHBoxLayout;
    row->setSpacing(2);
    QToolButton* store = headerButton("btnSelectLager");
    store->setDefaultAction(aSelectLager_);
    store->setPopupMode(QToolButton::MenuButtonPopup);
    // One checkable entry per store tag, with the tag in its data; only the all-stores entry
    // starts checked, and a separator follows it. LagerClick later re-checks the entries by that
    // data.
    popupLager_ = new QMenu(store);
    popupLager_->setObjectName("PopupLager");
    for (int tag = 0; tag <= kLastStore; ++tag) {
        QAction* entry = popupLager_->addAction(QString::fromLatin1(kStoreEntries[tag]));
        entry->setObjectName(QStringLiteral("Lager%1").arg(tag));
        entry->setCheckable(true);
        entry->setChecked(tag == kAllStores);
        entry->setData(tag);
        connect(entry, &QAction::triggered, this, [this, tag] { LagerClick(tag); });
        if (tag == kAllStores)
            popupLager_->addSeparator();
    }
    store->setMenu(popupLager_);
    row->addWidget(store);
    // Gets its action only in the constructor, once the kind is known.
    row->addWidget(headerButton("btnPrintLager"));
    btnDataImport_ = headerButton("btnDataImport");
    btnDataImport_->setDefaultAction(aXMLImport_);
    row->addWidget(btnDataImport_);
    for (auto [name, a] : {std::pair{"btnPrintAusgabeschein", aPrintAusgabeschein_},
                           {"btnPrintVerbrauch", aPrintVerbrauch_},
                           {"btnXMLExport", aXMLExport_}}) {
        QToolButton* b = headerButton(name);
        b->setDefaultAction(a);
        row->addWidget(b);
    }
    // Stocktaking is offered from the stock listing and from the full receipt listing, but not
    // from a package listing or from issues.
    if ((FDatasetType == tdsLager || FDatasetType == tdsLagereingang) && FID_Verpackung <= 0) {
        QAction* aInventur = listAction("aInventur", QStringLiteral("Inventur"), {});
        aInventur->setIconText(QStringLiteral("Inven&tur"));
        aInventur->setToolTip(QStringLiteral("Die Einheiten eines Lagers scannen und mit dem "
                                             "Lagerbuch vergleichen"));
        connect(aInventur, &QAction::triggered, this, &TFormDBLagerListing::aInventurExecute);
        QToolButton* b = headerButton("btnInventur");
        b->setDefaultAction(aInventur);
        row->addWidget(b);
    }
    if (auto* band = qobject_cast<QHBoxLayout*>(header->layout()))
        band->insertLayout(1, row);
    return header;
}

// Refuses while another list operation runs; errors from the stocktaking window are shown here
// rather than passed on.
void TFormDBLagerListing::aInventurExecute() {
    if (ListBusy())
        return;
    try {
        // The store shown; for all stores the window asks which.
        ShowInventur(this, dm_, FDatasetType == tdsLager ? store_ : 0);
    } catch (const std::exception& e) {
        ShowErrorMessage(e);
    }
}

// Sets the navigator, marking and import buttons for view v. The import availability is read from
// view_, so callers must set view_ to the new view before calling this.
void TFormDBLagerListing::applyView(const LagerView& v) {
    const std::pair<const char*, bool> buttons[] = {
        {"nbInsert", v.insert}, {"nbDelete", v.remove}, {"nbEdit", v.edit}};
    for (const auto& [name, on] : buttons)
        navButton(name)->setHidden(!on);
    // Always from the full width: a tab switched back and forth never narrows it further.
    navigator_->setFixedWidth(FNavigatorWidth - v.missingButtons() * FNavigatorButtonWidth);
    grid_->setMultiSelect(v.multiSelect);
    const bool feed = CurrentSettings().normalizeCode == 1;
    if (FDatasetType == tdsLagereingang && FID_Verpackung <= 0)
        aXMLImport_->setEnabled(view_ == kViewFirst && importFile != nullptr);
    if (FDatasetType == tdsLagerausgang) {
        // File issues need the feed setting and the first view, where the open issues are shown.
        const bool fileIssue = feed && view_ == kViewFirst;
        aLagerausgangFile_->setVisible(fileIssue);
        btnLagerausgangFile_->setVisible(fileIssue);
        aLagerausgangFile_->setEnabled(fileIssue && importFile != nullptr);
    }
}

// Reads view and store; on cancel or failure it returns false and leaves view_, store_ and the
// shown buttons as they were.
bool TFormDBLagerListing::showView(int view, int store) {
    try {
        const LagerView v = LagerViewOf(FDatasetType, view, store, FID_Verpackung);
        const std::unique_ptr<DatasetJob> job = FDataset.startLoad(LagerQuery(FDataset, v));
        if (!waitForJob(*job) || !FDataset.finishJob(*job))
            return false;
        // Assigned before applyView, which reads view_ to decide the import buttons.
        view_ = view;
        store_ = store;
        applyView(v);
        attachGrid();
    } catch (const std::exception& e) {
        ShowErrorMessage(e);
        return false;
    }
    updateListActions();
    updateStoreFill();
    return true;
}

namespace {

// Rounds to the nearest whole percent: 1 of 3 gives 33, and 18 of 100 gives 18.
int Percent(qint64 part, qint64 whole) {
    return int(qRound64(double(part) * 100.0 / double(whole)));
}

// Short for the header line ("Lager 1: 18 % NEM, 5 % Zünder"), whole for its tooltip.
QString FillOf(const StoreStock& s, bool whole) {
    QStringList parts;
    if (s.limitNem)
        parts << (whole ? QStringLiteral("%1 von %2 kg NEM (%3 %)")
                              .arg(FormatAmount(s.nem, 3), FormatAmount(*s.limitNem, 3))
                              .arg(Percent(s.nem, *s.limitNem))
                        : QStringLiteral("%1 % NEM").arg(Percent(s.nem, *s.limitNem)));
    if (s.limitPieces)
        parts << (whole ? QStringLiteral("%1 von %2 Zündern").arg(s.pieces).arg(*s.limitPieces)
                        : QStringLiteral("%1 % Zünder").arg(Percent(s.pieces, *s.limitPieces)));
    // A store without any limit still gets an entry, saying it has none.
    if (parts.isEmpty())
        parts << QStringLiteral("keine Grenze");
    QString text =
        QStringLiteral("Lager %1: %2").arg(s.store).arg(parts.join(QStringLiteral(", ")));
    if (s.over())
        text += QStringLiteral(" – über der Grenze");
    return text;
}

} // namespace

// Adds the fill level of the shown store, or of every limited store when all are shown, to the
// header line; it does so only in the stock listing, and only when the header label exists.
void TFormDBLagerListing::updateStoreFill() {
    auto* line = findChild<QLabel*>("panelHeaderText");
    if (FDatasetType != tdsLager || !line)
        return;
    QStringList fills, whole;
    bool over = false;
    try {
        for (const StoreStock& s : StoreStocks(dm_)) {
            // All stores: only those under a limit, so the line stays short.
            if (store_ == kAllStores ? !(s.limitNem || s.limitPieces) : s.store != store_)
                continue;
            fills << FillOf(s, false);
            whole << FillOf(s, true);
            over = over || s.over();
        }
    } catch (const std::exception&) {
        // If reading the stocks throws, the header falls back to the plain name and the tooltip is
        // emptied.
        fills.clear(); // the totals stay usable without the line
        whole.clear();
    }
    // The label is switched to rich text, so the name and the fill texts are HTML-escaped; the
    // whole addition turns red if any store shown is over its limit.
    line->setTextFormat(Qt::RichText);
    line->setText(
        fills.isEmpty()
            ? FNamePath.toHtmlEscaped()
            : QStringLiteral("%1&nbsp;&nbsp; <span style=\"font-size:small;%2\">%3</span>")
                  .arg(FNamePath.toHtmlEscaped(),
                       over ? QStringLiteral("color:#b00000") : QString(),
                       fills.join(QStringLiteral("; ")).toHtmlEscaped()));
    // The tooltip has one line per store, in the long form.
    line->setToolTip(whole.join(u'\n'));
}

// Runs at most once: a second call finds the dataset attached and returns, so the model signals
// are not connected twice.
void TFormDBLagerListing::attachGrid() {
    if (grid_->dataset())
        return;
    grid_->setDataset(&FDataset);
    DatasetModel* model = grid_->datasetModel();
    connect(model, &DatasetModel::currentRowChanged, this, &TFormDBLagerListing::showRecordStatus);
    connect(model, qOverload<>(&DatasetModel::stateChanged), this,
            &TFormDBLagerListing::showRecordStatus);
    connect(model, &DatasetModel::marksChanged, this, &TFormDBLagerListing::UpdateSelection);
    // Adding, removing or resetting rows can change whether there is a current row, and with it
    // which actions are enabled and what the mark count shows.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(model, signal, this, [this] {
            updateListActions();
            UpdateSelection();
        });
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        updateListActions();
        UpdateSelection();
    });
}

// The layout and sort order of the last time; a stale or garbled one is ignored and the
// listing opens with its defaults.
void TFormDBLagerListing::restoreSettings() {
    if (!FDataset.isOpen())
        return;
    const bool stored = restoreGridSettings();
    FDataset.first();
    // Widths are fitted to the rows only where the user kept none.
    if (!stored && !FDataset.isEmpty())
        MakeGetText(*grid_);
    else if (DatasetModel* model = grid_->datasetModel())
        model->setDecimals(CurrentSettings().decimalsMenge, CurrentSettings().decimalsNem);
}

// Insert needs only an open dataset; delete, edit, movement, search, export and history also need
// a current row. Export additionally needs a listing that is not a package listing and a set
// export hook.
void TFormDBLagerListing::updateListActions() {
    const bool open = FDataset.isOpen();
    const bool row = open && FDataset.currentRow() >= 0;
    aRefresh_->setEnabled(open);
    aSpaltendarstellung_->setEnabled(open);
    aSearch_->setEnabled(row);
    aExport_->setEnabled(row && FID_Verpackung <= 0 && exportListing != nullptr);
    aVerlauf_->setEnabled(row &&
                          (FDatasetType == tdsLagereingang || FDatasetType == tdsLagerausgang));
    navButton("nbInsert")->setEnabled(open);
    for (const char* name : {"nbDelete", "nbEdit", "nbFirst", "nbPrior", "nbNext", "nbLast"})
        navButton(name)->setEnabled(row);
    showRecordStatus();
}

// A range marked with Shift counts the marks once, when the button goes up, however many
// rows it covers (the grid marks them one by one).
bool TFormDBLagerListing::eventFilter(QObject* watched, QEvent* event) {
    if (watched == grid_->viewport() && (event->type() == QEvent::MouseButtonPress ||
                                         event->type() == QEvent::MouseButtonRelease)) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && (mouse->modifiers() & Qt::ShiftModifier)) {
            // On press, UpdateSelection is paused, and it runs again once on release; a plain
            // click, without Shift, leaves the flag alone.
            if (event->type() == QEvent::MouseButtonPress) {
                rangeMarking_ = true;
            } else if (rangeMarking_) {
                rangeMarking_ = false;
                UpdateSelection();
            }
        }
    }
    return TMyForm::eventFilter(watched, event);
}

// Counts the marks and enables the output actions. The stock and receipt listings stop after their
// print buttons; the remaining branch is for issues.
void TFormDBLagerListing::UpdateSelection() {
    if (rangeMarking_)
        return;
    const bool open = FDataset.isOpen();
    const bool row = open && FDataset.currentRow() >= 0;
    DatasetModel* model = grid_->datasetModel();
    if (grid_->multiSelect() && open && model) {
        // An empty dataset counts 0 even if the model still holds old marks.
        FSelcount = FDataset.isEmpty() ? 0 : model->markedCount();
        lblSelcount_->setText(QStringLiteral("%1 markiert").arg(FSelcount));
        lblSelcount_->show();
    } else {
        FSelcount = 0;
        lblSelcount_->hide();
    }
    const bool printing = printOrFeedExport != nullptr;
    if (FDatasetType == tdsLagereingang || FDatasetType == tdsLager) {
        for (QAction* a : {aPrintLager_, aPrintLagereingang_})
            a->setEnabled(row && printing);
        return;
    }
    // Only the first issue view, the open issues, can be booked or have slips, consumption records
    // and feeds made.
    const bool open0 = view_ == kViewFirst;
    // Without marks the slip, the record and the delivery file are of the current row.
    for (QAction* a : {aPrintAusgabeschein_, aPrintVerbrauch_, aXMLExport_})
        a->setEnabled(open0 && (FSelcount > 0 || row) && printing);
    aAusbuchen_->setVisible(open0);
    btnBook_->setVisible(open0);
    // Booking acts only on marked rows, never on the current row alone; aAusbuchenExecute reads
    // the marks in the same way.
    aAusbuchen_->setEnabled(open0 && FSelcount > 0);
    aPrintLagerausgang_->setEnabled(row && printing);
}

// With no current row, or while a row is being inserted, the general hint is shown; otherwise the
// stock listing shows "code article" and the others show "ID: 12 - code".
QString TFormDBLagerListing::recordInfo() const {
    const int row = FDataset.isOpen() ? FDataset.currentRow() : -1;
    if (row < 0 || FDataset.state() == DatasetState::Insert)
        return FMsgInfo.arg(FNamePath);
    auto f = [&](const char* field) { return FDataset.field(field).toString(); };
    return FDatasetType == tdsLager ? QStringLiteral("%1 %2").arg(f("HERSTELLERCODE"), f("ARTIKEL"))
                                    : QStringLiteral("ID: %1 - %2").arg(f("ID"), f("PRODUKTCODE"));
}

// Called by the tab bar, with the new index as the view number.
void TFormDBLagerListing::viewChange(int index) {
    if (index == view_)
        return;
    bool shown = false;
    if (!ListBusy() && FDataset.isOpen()) {
        // The grid stays frozen and ListBusy held until the reading and the clearing of marks are
        // done.
        ListOperation operation(*grid_);
        shown = showView(index, store_);
        if (DatasetModel* model = grid_->datasetModel(); shown && model)
            model->clearMarks();
    }
    if (!shown) {
        // Nothing changed (another action runs, or the reading was cancelled): the tab goes
        // back to the view shown.
        const QSignalBlocker block(tabs_);
        // The blocker keeps this setCurrentIndex from emitting currentChanged, which would call
        // viewChange again.
        tabs_->setCurrentIndex(view_);
    }
    UpdateSelection();
}

// Only the stock listing has stores; out-of-range tags and clicks during another operation are
// ignored.
void TFormDBLagerListing::LagerClick(int tag) {
    if (FDatasetType != tdsLager || tag < kAllStores || tag > kLastStore || ListBusy())
        return;
    if (tag != store_) {
        ListOperation operation(*grid_);
        // The same store is not read again, but the menu below is still brought in line.
        showView(view_, tag);
    }
    // The menu names the store shown, also when reading another was cancelled.
    aSelectLager_->setText(QString::fromLatin1(kStoreEntries[store_]));
    aSelectLager_->setIconText(StoreButtonText(store_));
    // Exactly one entry stays checked: the one whose data equals store_.
    for (QAction* entry : popupLager_->actions())
        if (entry->isCheckable())
            entry->setChecked(entry->data().toInt() == store_);
    UpdateSelection();
}

// Opens the store menu just below the button, for the main part of the button as well as for its
// arrow.
void TFormDBLagerListing::aSelectLagerExecute() {
    auto* button = findChild<QToolButton*>("btnSelectLager");
    popupLager_->popup(button->mapToGlobal(QPoint(0, button->height())));
}

// The four movement buttons act directly. Insert, delete and edit act only while their button is
// shown, so a hidden one does nothing even when its navigator signal arrives.
void TFormDBLagerListing::navigate(const QString& button) {
    if (ListBusy() || !FDataset.isOpen())
        return;
    try {
        if (button == "nbFirst")
            FDataset.first();
        else if (button == "nbPrior")
            FDataset.prior();
        else if (button == "nbNext")
            FDataset.next();
        else if (button == "nbLast")
            FDataset.last();
        else if (!navButton(button.toLatin1().constData())->isHidden())
            NavigatorAction(button);
    } catch (const std::exception& e) {
        ShowErrorMessage(e);
    }
    updateListActions();
    UpdateSelection();
}

// A failure cancels any open edit of the dataset, and the message is headed by the singular item
// name.
void TFormDBLagerListing::NavigatorAction(const QString& button) {
    try {
        if (button == "nbInsert")
            insertRows();
        else if (button == "nbEdit")
            editRow();
        else if (button == "nbDelete")
            deleteRows();
    } catch (const std::exception& e) {
        FDataset.cancel();
        ShowMessageBox(QStringLiteral("Fehler"), FNameSingle + "\r\r" + ErrorMessageOf(e), 0,
                       mtError);
    }
}

// Called by the scanner dialog for each stored scan; ids of a kind other than the listing's own
// are ignored.
void TFormDBLagerListing::markStored(tDatasetType kind, const std::vector<qint64>& ids) {
    if (kind != FDatasetType)
        return;
    for (const qint64 id : ids)
        MarkRowByID(*grid_, id);
}

// Marks exactly the given ids and makes the lowest marked row current; ids not present in the
// dataset are skipped. For example, ids at rows 7 and 3 leave row 3 current, and when none are
// found nothing is marked and multiselect stays as it was.
void TFormDBLagerListing::markOnly(const std::vector<qint64>& ids) {
    DatasetModel* model = grid_->datasetModel();
    if (!model || !FDataset.isOpen())
        return;
    model->clearMarks();
    int top = -1;
    for (const qint64 id : ids) {
        const int row = FDataset.rowOfKey(id);
        if (row < 0)
            continue;
        grid_->setMultiSelect(true);
        model->setMarked(row, true);
        top = top < 0 ? row : std::min(top, row);
    }
    if (top >= 0)
        FDataset.setCurrentRow(top);
}

// Only receipts and issues can be added to, and they are added through the scanner dialog.
void TFormDBLagerListing::insertRows() {
    if (FDatasetType != tdsLagereingang && FDatasetType != tdsLagerausgang)
        return;
    if (DatasetModel* model = grid_->datasetModel())
        model->clearMarks();
    // Each stored scan shows its rows and marks them; nothing is read again afterwards.
    EditScanner(this, dm_, FDatasetType, [this](tDatasetType kind, const std::vector<qint64>& ids) {
        markStored(kind, ids);
    });
    // Both calls run on every return from the dialog; the rows it stored are already in the grid
    // through markStored.
    dm_.RollbackTransaction();
    FDataset.cancel();
}

void TFormDBLagerListing::editRow() {
    if (FDataset.currentRow() < 0)
        return;
    // An issue row is not edited in place: the issue dialog opens instead.
    if (FDatasetType == tdsLagerausgang) {
        FDataset.cancel();
        ShowLagerausgang(this, dm_, tdsLagerausgang);
        return;
    }
    // A receipt whose unit already appears in an issue cannot be edited; NavigatorAction catches
    // the error, cancels and shows the product code.
    const qint64 id = FDataset.field("ID").toLongLong();
    if (dm_.IsIDImLagerausgang("ID_LAGEREINGANG", id))
        throw TessarelError(QStringLiteral("%1\r\rProduktcode wurde im Lagerausgang gefunden und "
                                           "kann deshalb nicht mehr bearbeitet werden.")
                                .arg(FDataset.field("PRODUKTCODE").toString()));
    // The scanner dialog clears the marks: a later delete must not take rows marked before.
    if (DatasetModel* model = grid_->datasetModel())
        model->clearMarks();
    FDataset.edit();
    EditScanner(this, dm_, FDatasetType, [this](tDatasetType kind, const std::vector<qint64>& ids) {
        markStored(kind, ids);
    });
    dm_.RollbackTransaction();
    FDataset.cancel();
}

// Marked ids narrowed to int, or, with nothing marked, the current row's ID; empty when there is
// neither.
std::vector<int> TFormDBLagerListing::rowsForAction() const {
    std::vector<int> ids;
    for (const qint64 id : markedIds())
        ids.push_back(int(id));
    if (ids.empty() && FDataset.isOpen() && FDataset.currentRow() >= 0)
        ids.push_back(FDataset.field("ID").toInt());
    return ids;
}

std::vector<qint64> TFormDBLagerListing::markedIds() const {
    DatasetModel* model = grid_->datasetModel();
    return model ? model->markedIds() : std::vector<qint64>{};
}

// Same choice as rowsForAction, but kept as 64-bit keys for the output hooks.
std::vector<qint64> TFormDBLagerListing::outputIds() const {
    std::vector<qint64> ids = markedIds();
    if (ids.empty() && FDataset.isOpen() && FDataset.currentRow() >= 0)
        ids.push_back(FDataset.field("ID").toLongLong());
    return ids;
}

// Clears the marks first, then reads again only the given rows, not the whole query.
void TFormDBLagerListing::refreshRows(const std::vector<int>& ids) {
    if (DatasetModel* model = grid_->datasetModel())
        model->clearMarks();
    if (FDataset.isOpen())
        FDataset.refreshRows(Wide(ids));
}

// In issues, delete means undoing: booked rows, in the second view, are booked back, and rows of
// any other view return to receipts. Receipts are deleted only outside a package listing.
void TFormDBLagerListing::deleteRows() {
    const std::vector<int> ids = rowsForAction();
    if (ids.empty())
        return;
    if (FDatasetType == tdsLagerausgang) {
        const bool booked = view_ == kViewSecond;
        const bool yes =
            booked ? AskYesNo(QStringLiteral("Bestätigung"),
                              Question(FNameSingle,
                                       "Markierte Datensätze sollen wieder eingebucht werden."),
                              210, mtWarning)
                   : AskYesNo(QStringLiteral("Bestätigung"),
                              Question(FNameSingle, "Markierte Datensätze sollen aus dem "
                                                    "Lagerausgang in den Lagereingang zurück "
                                                    "transferiert werden."),
                              220, mtWarning);
        if (yes)
            returnOrUnbook(booked, ids);
        return;
    }
    if (FDatasetType != tdsLagereingang || FID_Verpackung > 0)
        return;
    if (!AskYesNo(QStringLiteral("Bestätigung"),
                  Question(FNameSingle, "Markierte Datensätze sollen gelöscht werden. Dieser "
                                        "Vorgang kann nicht unterbrochen werden."),
                  230, mtWarning))
        return;
    onRows(ids, [&] { DeleteReceipts(dm_, ids); });
}

// Both paths run under onRows, so the rows are re-read afterwards even on failure. The limit
// warnings cover only the receipts that were returned, and are shown after the refresh.
void TFormDBLagerListing::returnOrUnbook(bool unbook, const std::vector<int>& ids) {
    QStringList warnings;
    onRows(ids, [&] {
        if (unbook) {
            UnBookSelectedRows(dm_, ids);
            return;
        }
        std::vector<qint64> returned;
        for (const ReturnedRow& row : ToWESelectedRows(dm_, ids, questions_).rows)
            returned.push_back(row.lagerId);
        warnings = StoreLimitWarningsOf(dm_, returned);
    });
    // What comes back is stored whatever its store's limit; the limit only warns.
    if (!warnings.isEmpty())
        ShowMessageBox(QStringLiteral("Warnung"), warnings.join(u'\r'), 0, mtWarning);
    updateStoreFill();
}

// Runs work with the grid frozen and ListBusy held, then refreshes the given rows whether or not
// work throws; the exception is thrown on to the caller. The refresh happens before the grid is
// unfrozen.
void TFormDBLagerListing::onRows(const std::vector<int>& ids, const std::function<void()>& work) {
    ListOperation operation(*grid_);
    try {
        work();
    } catch (...) {
        refreshRows(ids);
        throw;
    }
    refreshRows(ids);
}

// Books only the marked rows of the open issue view; with no marks it does nothing.
void TFormDBLagerListing::aAusbuchenExecute() {
    if (ListBusy() || FDatasetType != tdsLagerausgang || view_ != kViewFirst)
        return;
    std::vector<int> ids;
    for (const qint64 id : markedIds())
        ids.push_back(int(id));
    if (ids.empty())
        return;
    if (!AskYesNo(QStringLiteral("Bestätigung"),
                  QStringLiteral("Lagerausgang buchen\r\rMarkierte Datensätze sollen "
                                 "UNWIDERRUFLICH gebucht werden.\r\rWICHTIGER HINWEIS\rGebuchte "
                                 "Datensätze können nicht mehr gedruckt oder bearbeitet "
                                 "werden!\r\rFortfahren?"),
                  250, mtWarning))
        return;
    try {
        onRows(ids, [&] { BookSelectedRows(dm_, ids); });
    } catch (const std::exception& e) {
        ShowErrorMessage(e);
    }
    updateListActions();
    UpdateSelection();
}

// Ctrl+Alt+D: in the booked issue view, it runs the delete path, which asks and then books the
// current or marked rows back.
void TFormDBLagerListing::aSpecialReturnToLagerExecute() {
    if (ListBusy() || FDatasetType != tdsLagerausgang || view_ != kViewSecond ||
        !FDataset.isOpen() || FDataset.currentRow() < 0)
        return;
    NavigatorAction(QStringLiteral("nbDelete"));
    updateListActions();
    UpdateSelection();
}

// Reads the current query again; if the wait is cancelled, finishJob is not called and the rows
// shown stay as they were.
void TFormDBLagerListing::refreshExecute() {
    if (ListBusy())
        return;
    try {
        ListOperation operation(*grid_);
        if (FDataset.isOpen()) {
            const std::unique_ptr<DatasetJob> job = FDataset.startLoad(FDataset.query());
            if (waitForJob(*job))
                FDataset.finishJob(*job, true);
        }
    } catch (const std::exception& e) {
        ShowErrorMessage(e);
    }
    updateListActions();
    UpdateSelection();
    updateStoreFill();
}

// Holds ListBusy during the export, so the other actions refuse until it is done.
void TFormDBLagerListing::exportExecute() {
    if (ListBusy() || !aExport_->isEnabled() || !exportListing)
        return;
    GuardFlag busy(ListBusy());
    try {
        exportListing(*this);
    } catch (const std::exception& e) {
        ShowErrorMessage(e);
    }
}

// The tag says which output to make; any error is shown as "output not possible" with its message.
void TFormDBLagerListing::printOrFeed(int tag) {
    if (ListBusy() || !printOrFeedExport)
        return;
    try {
        printOrFeedExport(*this, tag);
    } catch (const std::exception& e) {
        ShowMessageBox(QStringLiteral("Fehler"),
                       QStringLiteral("Ausgabe nicht möglich\r\r") + ErrorMessageOf(e), 0, mtError);
    }
}

// Marks are cleared first. If the import throws, imported stays empty, but the listing is still
// read again, and markOnly then leaves no rows marked.
void TFormDBLagerListing::importExecute() {
    if (ListBusy() || !importFile)
        return;
    if (DatasetModel* model = grid_->datasetModel())
        model->clearMarks();
    std::vector<qint64> imported;
    try {
        imported = importFile(*this, FDatasetType);
    } catch (const std::exception& e) {
        ShowErrorMessage(e);
    }
    FDataset.cancel();
    refreshExecute();
    // The new rows are marked, as after a scan, and the listing stands on the first.
    markOnly(imported);
    UpdateSelection();
}

// A receipt row is itself the unit; an issue row points to its receipt through ID_LAGEREINGANG.
// The stock listing has no unit field and returns nullptr.
const char* TFormDBLagerListing::unitIdField() const {
    return FDatasetType == tdsLagereingang   ? "ID"
           : FDatasetType == tdsLagerausgang ? "ID_LAGEREINGANG"
                                             : nullptr;
}

void TFormDBLagerListing::aVerlaufExecute() {
    if (ListBusy() || !FDataset.isOpen() || FDataset.currentRow() < 0)
        return;
    const char* idField = unitIdField();
    if (!idField)
        return;
    try {
        ShowVerlauf(this, dm_, FDataset.field(idField).toLongLong());
    } catch (const std::exception& e) {
        ShowErrorMessage(e);
    }
}

// Needs the normalisation setting, a current row and the grid standing in the PRODUKTCODE column;
// otherwise the shortcut does nothing.
void TFormDBLagerListing::aSpecialNormalizeCodeExecute() {
    if (ListBusy() || CurrentSettings().normalizeCode == 0 || !FDataset.isOpen() ||
        FDataset.currentRow() < 0 || grid_->currentField().compare("PRODUKTCODE") != 0)
        return;
    const char* idField = unitIdField();
    if (!idField)
        return;
    const int rowId = FDataset.field(idField).toInt();
    const QString text = FDataset.field("PRODUKTCODE").toString();
    try {
        // False means nothing was changed, so nothing needs to be read again.
        if (!SpecialNormalizeCode(dm_, rowId, text))
            return;
    } catch (const TessarelError& e) {
        // A code that exists already stays where it is: the duplicate message, no change.
        ShowMessageBox(QStringLiteral("Fehler"),
                       PostErrorText(e.message(), GetNamePath(tdsLagereingang, true)), 0, mtError);
        return;
    } catch (const std::exception& e) {
        ShowErrorMessage(e);
        return;
    }
    // Only the rows that show this unit are read again.
    std::vector<int> rows;
    // Several rows can show one unit, for example two issue rows of the same receipt; each row
    // whose unit id equals rowId is read again by its own key.
    const int column = FDataset.fieldIndex(idField);
    for (int r = 0; r < FDataset.rowCount(); ++r)
        if (FDataset.integerValue(r, column) == rowId)
            rows.push_back(int(FDataset.keyOfRow(r)));
    ListOperation operation(*grid_);
    FDataset.refreshRows(Wide(rows));
}

// Only the three stock kinds open a window; any other kind returns at once.
void ShowLagerListing(QWidget* owner, TDM& dm, tDatasetType kind, int packageId,
                      const QString& packageCode) {
    if (kind != tdsLagereingang && kind != tdsLager && kind != tdsLagerausgang)
        return;
    std::unique_ptr<TFormDBLagerListing> listing;
    {
        // The wait cursor covers construction, which may wait up to longJobMs() for the first
        // read, and is gone before the modal loop starts.
        WaitCursor wait;
        listing = std::make_unique<TFormDBLagerListing>(dm, kind, packageId, packageCode, owner);
    }
    listing->exec();
}

} // namespace tessarel
