/*
 * The program's main window: rows of large tool buttons, each driven by a QAction that addAction
 * creates and button() shows. Almost every action runs through guarded, which does nothing while
 * Busy() is set and turns exceptions into error messages. Listings are chosen by the tag stored on
 * the action. Backup and restore close and reopen the database through the callbacks built by
 * dataConnections. The window restores its placement when it is built and saves it, together with
 * the settings file, when it closes. heldKeys_ tracks which keys are held down so the hidden table
 * rebuild can react to a key combination.
 */
#include "app/ui/MainForm.h"

#include "app/Backup.h"
#include "app/ScanLogCleaner.h"
#include "app/ui/BackupProgress.h"
#include "app/ui/ListingActions.h"
#include "app/ui/OptionsDialog.h"
#include "app/ui/PermitExpiryBox.h"
#include "app/ui/SplashForm.h"
#include "base/AppPaths.h"
#include "base/Guards.h"
#include "base/MessageDialog.h"
#include "base/RememberedAnswers.h"
#include "base/SettingsFile.h"
#include "db/Maintenance.h"
#include "db/TDM.h"
#include "masterdata/ui/DatasetListing.h"
#include "stock/FullLedgerCheck.h"
#include "stock/ui/Inventur.h"
#include "stock/ui/LagerListing.h"
#include "widgets/ButtonRow.h"
#include "widgets/HelpWindow.h"
#include "widgets/PictureList.h"
#include "widgets/WindowPlacement.h"

#include <QAbstractButton>
#include <QAction>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace tessarel {

namespace {

// The settings section under which the window placement is kept.
const char* const kMainSection = "MainForm\\";
const char* const kBackupQuestion =
    "Datensicherung\r\rFühren Sie regelmäßig Datensicherungen durch!\rEs wird empfohlen die "
    "Sicherung auf einem externen Datenträger abzulegen.\r\rWollen Sie nun eine Sicherung "
    "durchführen?";

// Bold, with a fixed dark blue text colour set through the palette.
QLabel* GroupLabel(const QString& text, const char* name, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor(0x1f, 0x3a, 0x5f));
    label->setPalette(pal);
    return label;
}

// A group: its label above a row of buttons.
QVBoxLayout* Group(QLabel* label, const QList<QToolButton*>& buttons) {
    auto* row = new QHBoxLayout;
    row->setSpacing(ButtonSpacing(nullptr));
    for (QToolButton* b : buttons)
        row->addWidget(b);
    auto* group = new QVBoxLayout;
    group->setSpacing(2);
    group->addWidget(label);
    group->addLayout(row);
    return group;
}

// Master-data kinds open the dataset listing and stock kinds open the stock listing; any other
// kind only gets a "not yet available" message that names it.
void DefaultListing(QWidget* owner, TDM& dm, tDatasetType kind) {
    if (kind == tdsLieferant || kind == tdsSprengmittel || kind == tdsLagerverwalter ||
        kind == tdsEmpfaenger || kind == tdsVerpackung) {
        ShowDatasetListing(owner, dm, kind);
        return;
    }
    if (kind == tdsLagereingang || kind == tdsLager || kind == tdsLagerausgang) {
        ShowLagerListing(owner, dm, kind);
        return;
    }
    ShowMessageBox("Information",
                   QString("%1\r\rDiese Liste steht in dieser Programmversion noch nicht zur "
                           "Verfügung.")
                       .arg(GetNamePath(kind, false)),
                   0, mtInformation);
}

bool OpenWithDesktop(const QString& path) {
    // False when the desktop cannot open the path; openOrComplain turns that into a message.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

} // namespace

TMainForm::TMainForm(TDM& dm, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                          Qt::CustomizeWindowHint),
      showListing(DefaultListing), openExternal(OpenWithDesktop), dm_(dm) {
    // The package listing opens the receipts of a package in the stock listing.
    TFormDBDatasetListing::showPackageReceipts = [](QWidget* owner, TDM& d, qint64 id,
                                                    const QString& code) {
        // The id is narrowed to int for the stock listing's filter argument.
        ShowLagerListing(owner, d, tdsLagereingang, int(id), code);
    };
    InstallListingActions();
    setObjectName("MainForm");
    setWindowTitle(Paths().appTitle);
    setWindowIcon(ApplicationIcon());
    // Wider than the old 681 px: the bottom row holds "Wiederherstellen" too, with the
    // platform's spacing between the buttons.
    setFixedSize(724, 453);
    // paintEvent fills the whole rectangle with its gradient, so Qt does not need to clear the
    // background first.
    setAttribute(Qt::WA_OpaquePaintEvent);

    // "&" marks the Alt letter of each button.
    QAction* aDataIn = addAction("aDataIn", "Lager&eingang", {}, 5, 50);
    QAction* aDataInfo = addAction("aDataInfo", "Lager&bestand", {}, 4, 60);
    QAction* aDataOut = addAction("aDataOut", "Lager&ausgang", {}, 6, 70);
    QAction* aInventur = addAction("aInventur", "Invent&ur",
                                   "Die Einheiten eines Lagers scannen und mit dem Lagerbuch "
                                   "vergleichen",
                                   13, 0);
    QAction* aAusgabescheine = addAction("aAusgabescheine", "Aus&gabeschein", {}, 3, 0);
    QAction* aVerbrauch = addAction("aVerbrauch", "&Verbrauch", {}, 15, 0);
    QAction* aLagerverwalter = addAction("aLagerverwalter", "&Lagerverwalter", {}, 1, 30);
    QAction* aLieferanten = addAction("aLieferanten", "L&ieferanten", {}, 2, 10);
    QAction* aSprengmittel = addAction("aSprengmittel", "&Sprengmittel", {}, 0, 20);
    QAction* aEmpfaenger = addAction("aEmpfaenger", "E&mpfänger", {}, 25, 40);
    // Kept so that warnOfExpiringPapers can open the recipients listing.
    recipients_ = aEmpfaenger;
    QAction* aVerpackung =
        addAction("aVerpackung", "Ver&packungen", "Importierte Verpackungen", 22, 90);
    QAction* aOptions = addAction("aOptions", "Eins&tellungen", {}, 10, 0);
    QAction* aBackup = addAction("aBackup", "&Datensicherung", {}, 18, 0);
    QAction* aRestore =
        addAction("aRestore", "&Wiederherstellen", "Datensicherung wiederherstellen", 19, 0);
    QAction* aHelp = addAction("aHelp", "&Onlinehilfe", {}, 20, 0);
    QAction* aAbout = addAction("aAbout", "In&formation", {}, 9, 0);
    QAction* aExit = addAction("aExit", "Bee&nden", {}, 11, 0);
    aExit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));

    // These three actions have no caption, no picture and no button; they are reachable only
    // through their shortcuts, because addAction adds every action to the window.
    QAction* aRefreshMessages = addAction("aRefreshMessages", {}, {}, -1, 0);
    aRefreshMessages->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F));
    QAction* aRebuildIni = addAction("aRebuildIni", {}, {}, -1, 0);
    aRebuildIni->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_E));
    QAction* aScanClean = addAction("aScanClean", {}, {}, -1, 0);
    aScanClean->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S));

    for (QAction* a : {aDataIn, aDataInfo, aDataOut, aLagerverwalter, aLieferanten, aSprengmittel,
                       aEmpfaenger, aVerpackung})
        connect(a, &QAction::triggered, this, [this, a] { listingExecute(a); });
    connect(aAusgabescheine, &QAction::triggered, this,
            [this] { guarded([this] { openFolder(Paths().printsAusgabescheineDir); }); });
    connect(aVerbrauch, &QAction::triggered, this,
            [this] { guarded([this] { openFolder(Paths().printsVerbrauchDir); }); });
    connect(aInventur, &QAction::triggered, this, [this] {
        guarded([this] { ShowInventur(this, dm_); }, "Die Inventur konnte nicht geöffnet werden.");
    });
    connect(aOptions, &QAction::triggered, this, [this] {
        guarded([this] { ShowOptions(this, dm_, tdsEinstellung); },
                "Die Einstellungen konnten nicht geöffnet werden.");
    });
    // backupExecute checks Busy() itself before asking its question, so it is connected directly.
    connect(aBackup, &QAction::triggered, this, &TMainForm::backupExecute);
    connect(aRestore, &QAction::triggered, this, &TMainForm::restoreExecute);
    connect(aHelp, &QAction::triggered, this,
            [this] { guarded([this] { ShowHelp(this, kHelpOverview); }); });
    connect(aAbout, &QAction::triggered, this, [this] { guarded([this] { ShowAbout(this); }); });
    connect(aExit, &QAction::triggered, this, &QWidget::close);
    // The maintenance short cuts change files of the data folder, so they wait for a
    // running backup like every button does.
    connect(aRefreshMessages, &QAction::triggered, this,
            [this] { guarded([] { ForgetRememberedAnswers(); }); });
    connect(aRebuildIni, &QAction::triggered, this,
            [this] { guarded([] { ResetSettings(true); }); });
    connect(aScanClean, &QAction::triggered, this, [this] {
        guarded([] {
            WaitCursor wait; // a large log takes a while; its result box shows the arrow
            CleanScanLog(Paths().scanLogFile(), 500000);
        });
    });

    importsLabel_ = GroupLabel("Ansicht Importe", "lblImporte", this);
    // The label and the button are kept so updatePackageButton can show or hide the group
    // together.
    packageButton_ = button(aVerpackung);

    auto* row1 = new QHBoxLayout;
    row1->setSpacing(24);
    row1->addLayout(
        Group(GroupLabel("Lagerdaten", "lblLagerdaten", this),
              {button(aDataIn), button(aDataInfo), button(aDataOut), button(aInventur)}));
    row1->addLayout(Group(GroupLabel("Druckausgaben", "lblDruckausgaben", this),
                          {button(aAusgabescheine), button(aVerbrauch)}));
    row1->addStretch();

    auto* row2 = new QHBoxLayout;
    row2->setSpacing(24);
    row2->addLayout(Group(GroupLabel("Verwaltung Stammdaten", "lblStammdaten", this),
                          {button(aLagerverwalter), button(aLieferanten), button(aSprengmittel),
                           button(aEmpfaenger)}));
    row2->addLayout(Group(importsLabel_, {packageButton_}));
    row2->addStretch();

    // "Wiederherstellen" needs a wider button; the row gives the room back in its spacing.
    QToolButton* restoreButton = button(aRestore);
    restoreButton->setFixedWidth(116);
    auto* row3 = new QHBoxLayout;
    row3->setSpacing(16);
    row3->addLayout(Group(GroupLabel("Einstellungen und Sicherung", "lblEinstellungen", this),
                          {button(aOptions), button(aBackup), restoreButton}));
    row3->addLayout(Group(GroupLabel("Hilfe und Informationen", "lblHilfe", this),
                          {button(aHelp), button(aAbout)}));
    row3->addStretch();
    auto* exitColumn = new QVBoxLayout;
    exitColumn->addStretch();
    exitColumn->addWidget(button(aExit));
    row3->addLayout(exitColumn);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 10, 18, 14);
    layout->setSpacing(8);
    layout->addLayout(row1);
    layout->addStretch();
    layout->addLayout(row2);
    layout->addStretch();
    layout->addLayout(row3);

    // button() names the button "btn" plus the action's name without its leading "a", so "aDataIn"
    // becomes "btnDataIn".
    findChild<QToolButton*>("btnDataIn")->setFocus();
    updatePackageButton();
    // Without a saved placement, the window is centred.
    if (!RestorePlacement(this, kMainSection, false))
        CenterWindow(this);
}

QAction* TMainForm::addAction(const char* name, const QString& caption, const QString& hint,
                              int picture, int tag) {
    QString text = caption;
    // Example: "Lager&eingang" becomes "Lagereingang", the text used for the tooltip and in
    // listingExecute's error message.
    text.remove(u'&');
    auto* action = new QAction(text, this);
    action->setObjectName(name);
    action->setIconText(caption); // the button's caption, with its Alt letter
    action->setToolTip(hint.isEmpty() ? text : hint);
    action->setData(tag);
    if (picture >= 0)
        action->setIcon(Picture(picture));
    // With WindowShortcut, the shortcuts work in this window whichever child has the focus.
    action->setShortcutContext(Qt::WindowShortcut);
    QWidget::addAction(action);
    return action;
}

QToolButton* TMainForm::button(QAction* action) {
    auto* b = new QToolButton(this);
    b->setObjectName("btn" + action->objectName().mid(1));
    b->setDefaultAction(action);
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setIconSize(QSize(64, 64));
    b->setFixedSize(100, 100);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::StrongFocus);
    return b;
}

void TMainForm::updatePackageButton() {
    bool any = false;
    try {
        // When the query fails, the function returns before either widget is changed.
        any = dm_.HaveCodesVerpackung();
    } catch (const std::exception&) {
        any = false; // connections closed (backup): keep the panel as it is
        return;
    }
    importsLabel_->setVisible(any);
    packageButton_->setVisible(any);
}

void TMainForm::guarded(const std::function<void()>& work, const QString& what) {
    // A second trigger while Busy() is set is dropped without a message.
    if (Busy())
        return;
    GuardFlag busy(Busy());
    try {
        work();
    } catch (const std::exception& e) {
        // Only std::exception is caught. With `what` given, it serves as the heading of the error
        // message.
        if (what.isEmpty())
            ShowErrorMessage(e);
        else
            ShowErrorMessage(what, e);
    }
}

void TMainForm::warnOfExpiringPapers() {
    bool showRecipients = false;
    guarded([&] { showRecipients = WarnOfExpiringPapers(this, dm_); },
            "Die Erlaubnisse und Ausweise der Empfänger konnten nicht geprüft werden.");
    // The listing is opened after the guarded call has returned, because listingExecute goes
    // through guarded itself.
    if (showRecipients)
        listingExecute(recipients_);
}

void TMainForm::listingExecute(QAction* action) {
    guarded([&] {
        // Tags are the last argument of addAction. Example: aDataInfo has tag 60, which gives
        // tdsLager. Tag 0, or any tag not in the table, opens nothing.
        static const struct {
            int tag;
            tDatasetType kind;
        } kinds[] = {{10, tdsLieferant},    {20, tdsSprengmittel}, {30, tdsLagerverwalter},
                     {40, tdsEmpfaenger},   {50, tdsLagereingang}, {60, tdsLager},
                     {70, tdsLagerausgang}, {90, tdsVerpackung}};
        const int tag = action->data().toInt();
        for (const auto& k : kinds) {
            if (k.tag != tag)
                continue;
            // The inner try gives an error message that names the list, such as "Lagerbestand".
            try {
                showListing(this, dm_, k.kind);
            } catch (const std::exception& e) {
                ShowErrorMessage(
                    QString("Die Liste \"%1\" konnte nicht geöffnet werden.").arg(action->text()),
                    e);
            }
            // Receipts by delivery file create packages.
            if (k.kind == tdsLagereingang)
                updatePackageButton();
        }
    });
}

void TMainForm::backupExecute() {
    if (Busy())
        return;
    // Declining the question ends the action before anything is closed.
    if (!AskYesNo("Bestätigung", kBackupQuestion, 300, mtQuestion))
        return;
    // Backup passes false, so afterwards only the connections are reopened and no full module
    // setup or ledger check runs.
    guarded([this] { Backup(this, dataConnections(false)); });
}

void TMainForm::restoreExecute() {
    guarded([this] {
        // A restored ledger may or may not hold packages, so the button's visibility is checked
        // again.
        if (Restore(this, dataConnections(true)))
            updatePackageButton();
    });
}

BackupConnections TMainForm::dataConnections(bool restart) {
    BackupConnections connections;
    // The data folder stays locked meanwhile: no second copy can take the ledger.
    connections.close = [this] { dm_.CloseConnectionsKeepLock(); };
    if (restart) {
        connections.reopen = [this] { dm_.DataModuleCreate(); };
        // After a restore, the ledger is checked in full on the reopened connection, and a summary
        // comes back.
        connections.checkLedger = [this] {
            return LedgerCheckSummary(FullLedgerCheck(dm_.Connection));
        };
    } else
        connections.reopen = [this] { dm_.OpenConnections(); };
    // Without a database every button would only answer with an error: the program ends
    // once the running action has returned.
    connections.lost = [this] { QTimer::singleShot(0, this, &QWidget::close); };
    return connections;
}

void TMainForm::openFolder(const QString& dir) {
    // The folder is created first so that opening it works even on first use.
    QDir().mkpath(dir);
    openOrComplain(dir, "Ordner kann nicht geöffnet werden\r\rDer Ordner %1 konnte nicht im "
                        "Dateimanager geöffnet werden. Bitte öffnen Sie ihn von Hand.");
}

void TMainForm::openOrComplain(const QString& path, const QString& failure) {
    if (!openExternal(path))
        ShowMessageBox("Fehler", failure.arg(QDir::toNativeSeparators(path)), 0, mtError);
}

void TMainForm::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(0xf4, 0xf8, 0xfc));
    g.setColorAt(1, QColor(0xb9, 0xcf, 0xe6));
    p.fillRect(rect(), g);
}

void TMainForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!shownOnce_) {
        shownOnce_ = true;
        // The splash is closed on the first show only; later shows, such as after minimising,
        // leave it alone.
        CloseSplash();
    }
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // A refused close saves neither the placement nor the settings.
    if (Busy() || ListBusy()) {
        event->ignore();
        return;
    }
    SavePlacement(this, kMainSection, false);
    // Written after SavePlacement, so the file on disk includes the placement just stored.
    SaveAppSettings();
    event->accept();
}

void TMainForm::keyPressEvent(QKeyEvent* event) {
    // Repeated key events are ignored, so the set holds each key that is physically down.
    if (!event->isAutoRepeat())
        heldKeys_.insert(event->key());
    // The hidden full table rebuild: Ctrl, F12 and R held down together. Not during a
    // backup, whose connections are closed.
    if ((event->modifiers() & Qt::ControlModifier) && heldKeys_.contains(Qt::Key_F12) &&
        heldKeys_.contains(Qt::Key_R)) {
        // Cleared so that keeping the keys held does not start the rebuild again.
        heldKeys_.clear();
        if (!Busy()) {
            try {
                RebuildTables(dm_);
            } catch (const std::exception& e) {
                ShowErrorMessage(QString("Die Tabellen der Datenbank %1 konnten nicht neu "
                                         "aufgebaut werden.")
                                     .arg(QDir::toNativeSeparators(dm_.Connection.path())),
                                 e);
            }
        }
        return;
    }
    // Tool buttons answer only the space bar; Enter, as everywhere else in the program,
    // presses the button that has the focus.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        !(event->modifiers() & ~Qt::KeypadModifier)) {
        if (auto* button = qobject_cast<QAbstractButton*>(focusWidget())) {
            button->click();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void TMainForm::keyReleaseEvent(QKeyEvent* event) {
    if (!event->isAutoRepeat())
        heldKeys_.remove(event->key());
    QWidget::keyReleaseEvent(event);
}

void TMainForm::changeEvent(QEvent* event) {
    // A key let go while another window had the keyboard never reports its release here;
    // remembering it would let Ctrl+F12 alone start the rebuild later.
    if (event->type() == QEvent::ActivationChange)
        heldKeys_.clear();
    QWidget::changeEvent(event);
}

} // namespace tessarel
