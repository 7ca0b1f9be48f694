/*
 * Maps windows to manual pages and keeps one reusable help window that follows the window the user
 * works in. HelpPageFor walks from a widget up its parents and asks OwnPage of each window, which
 * checks HelpPageMap in order. ShowHelp finds or creates the THelpWindow held in a QPointer and
 * reparents it with adopt. The window's filter on its owner and HelpKey's filter on F1 and on
 * shown modal windows both end in adopt, which keeps place and visibility across the change of
 * parent.
 */
#include "widgets/HelpWindow.h"

#include "widgets/PictureList.h"
#include "widgets/WindowPlacement.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QShortcut>
#include <QStyle>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tessarel {

namespace {

const char* const kSection = "FormHilfe";
const char* const kHelpFolder = "qrc:/help/";

QPointer<THelpWindow>& Instance() {
    // A QPointer turns null when the window is deleted, which WA_DeleteOnClose does on closing;
    // the next ShowHelp then builds a new one.
    static QPointer<THelpWindow> instance;
    return instance;
}

QToolButton* ToolButton(const QString& text, const char* name, QStyle::StandardPixmap icon,
                        QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    // Icons come from the parent's style, so they match the platform.
    b->setIcon(parent->style()->standardIcon(icon));
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setAutoRaise(true);
    return b;
}

// The page a window has by itself, without looking at the window it was opened over.
const char* OwnPage(const QWidget* window) {
    const QString name = window->objectName();
    const QString title = window->windowTitle();
    // Entries are tried in order and the first match wins. Example: a TFormDBLagerListing titled
    // "Lagerbestände …" gets lagerliste.html#bestand, any other title of it lagerliste.html.
    for (const HelpPageEntry& e : HelpPageMap())
        // An entry without a title takes any, an unset one included (a null title starts
        // with nothing, not even with "").
        if (name == QLatin1String(e.window) &&
            (!*e.title || title.startsWith(QString::fromUtf8(e.title))))
            return e.page;
    return nullptr;
}

// A menu or a list that drops down closes with the next click; the help window stays with
// the window it belongs to.
QWidget* LastingWindow(QWidget* widget) {
    QWidget* w = widget ? widget->window() : nullptr;
    // Climbs past popups and tooltips to the first window that stays open.
    while (w && (w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip) &&
           w->parentWidget())
        w = w->parentWidget()->window();
    return w;
}

bool InHelp(const QWidget* widget) {
    // True when the widget is the help window or lies inside it.
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (qobject_cast<const THelpWindow*>(w))
            return true;
    return false;
}

} // namespace

const std::vector<HelpPageEntry>& HelpPageMap() {
    // Where one window serves several kinds its title tells them apart; the entry without
    // a title comes last and takes any other.
    static const std::vector<HelpPageEntry> map = {
        {"HelpWindow", "", "index.html"},
        {"MainForm", "", "hauptfenster.html"},
        {"SplashForm", "", "hauptfenster.html#information"},
        {"TFormDBLagerListing", "Lagereingänge", "lagerliste.html#eingang"},
        {"TFormDBLagerListing", "Lagerbestände", "lagerliste.html#bestand"},
        {"TFormDBLagerListing", "Lagerausgänge", "lagerliste.html#ausgang"},
        {"TFormDBLagerListing", "", "lagerliste.html"},
        {"TFormEditScanner", "Lagereingang", "scanner.html#eingang"},
        {"TFormEditScanner", "Lagerausgang", "scanner.html#ausgang"},
        {"TFormEditScanner", "", "scanner.html"},
        {"TFormEditTeilmenge", "", "teilmenge.html"},
        {"TFormInventur", "", "inventur.html"},
        {"TFormShowLagerausgang", "", "lagerausgang-einsehen.html"},
        {"FormEditInput", "", "lagerliste.html#xml-export"},
        {"TFormDBDatasetListing", "Verpackungen", "stammdaten.html#verpackungen"},
        {"TFormDBDatasetListing", "", "stammdaten.html"},
        {"TFormEditAdresse", "Lieferant", "adresse.html#lieferant"},
        {"TFormEditAdresse", "Lagerverwalter", "adresse.html#lagerverwalter"},
        {"TFormEditAdresse", "Empfänger", "adresse.html#empfaenger"},
        {"TFormEditAdresse", "", "adresse.html"},
        {"TFormEditSprengmittel", "", "sprengmittel.html"},
        {"TFormImportLagereingang", "", "xml-import.html"},
        {"TFormCheckScanner", "", "stichprobe.html"},
        {"TFormImportLagerausgang", "", "ausgang-datei.html"},
        {"FormsDBFilter", "", "export.html#filter"},
        {"dlgExportSave", "", "export.html#speichern"},
        {"ExportProgress", "", "export.html#speichern"},
        {"FormPreview", "", "vorschau.html"},
        {"OptionsDialog", "", "einstellungen.html"},
        {"PermitExpiryBox", "", "einstellungen.html#vorgaben"},
        {"BackupProgress", "", "datensicherung.html"},
        {"dlgBackupSave", "", "datensicherung.html"},
        {"dlgRestoreOpen", "", "datensicherung.html#wiederherstellen"},
        {"LoginDialog", "", "anmeldung.html"},
        {"FormDBSearch", "", "suchen.html"},
        {"FormDBColumn", "", "spalten.html"},
    };
    return map;
}

QString HelpPageFor(const QWidget* widget) {
    // Example: a dialog without an entry of its own, parented to the window named MainForm, gets
    // hauptfenster.html; with no matching window anywhere the overview is used.
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (w->isWindow())
            if (const char* page = OwnPage(w))
                return QString::fromLatin1(page);
    return QString::fromLatin1(kHelpOverview);
}

THelpWindow::THelpWindow(QWidget* owner) : QWidget(owner, Qt::Window) {
    EnsureResources();
    setObjectName("HelpWindow");
    setWindowTitle("Tessarel – Hilfe");
    setWindowIcon(Picture(picHelp));
    setAttribute(Qt::WA_DeleteOnClose);
    // An open manual is no reason to keep the program running.
    setAttribute(Qt::WA_QuitOnClose, false);
    // The newest window is the one ShowHelp and HelpKey reuse.
    Instance() = this;

    back_ = ToolButton("Zurück", "btnBack", QStyle::SP_ArrowBack, this);
    forward_ = ToolButton("Vor", "btnForward", QStyle::SP_ArrowForward, this);
    auto* overview = ToolButton("Übersicht", "btnOverview", QStyle::SP_DirHomeIcon, this);
    auto* close = ToolButton("Schließen", "btnClose", QStyle::SP_DialogCloseButton, this);
    back_->setToolTip("Zurück (Alt+Links)");
    forward_->setToolTip("Vor (Alt+Rechts)");
    overview->setToolTip("Übersicht mit dem Inhaltsverzeichnis");

    browser_ = new QTextBrowser(this);
    browser_->setObjectName("tbHelp");
    browser_->setOpenExternalLinks(true);
    browser_->setFrameShape(QFrame::NoFrame);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(6, 4, 6, 4);
    bar->setSpacing(2);
    bar->addWidget(back_);
    bar->addWidget(forward_);
    bar->addWidget(overview);
    bar->addStretch();
    bar->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(bar);
    layout->addWidget(browser_, 1);

    connect(back_, &QToolButton::clicked, browser_, &QTextBrowser::backward);
    connect(forward_, &QToolButton::clicked, browser_, &QTextBrowser::forward);
    connect(overview, &QToolButton::clicked, this, [this] { showPage(kHelpOverview); });
    connect(close, &QToolButton::clicked, this, &QWidget::close);
    connect(new QShortcut(QKeySequence::Back, this), &QShortcut::activated, browser_,
            &QTextBrowser::backward);
    connect(new QShortcut(QKeySequence::Forward, this), &QShortcut::activated, browser_,
            &QTextBrowser::forward);
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this,
            &QWidget::close);
    // The window title follows the page's document title, with the program's own when a page has
    // none.
    connect(browser_, &QTextBrowser::sourceChanged, this, [this] {
        const QString title = browser_->documentTitle();
        setWindowTitle(title.isEmpty() ? QString("Tessarel – Hilfe") : title);
        updateButtons();
    });
    connect(browser_, &QTextBrowser::historyChanged, this, &THelpWindow::updateButtons);

    resize(760, 640);
    // A saved placement wins; otherwise the window opens centred over its owner.
    if (!RestorePlacement(this, kSection, true))
        CenterWindow(this, owner);
    if (owner)
        owner->installEventFilter(this);
    updateButtons();
}

THelpWindow* THelpWindow::current() {
    return Instance();
}

// Page names are resolved inside the help resource folder, in the same form HelpPageMap uses.
void THelpWindow::showPage(const QString& page) {
    // A page with an anchor opens at that place, one without at its top.
    browser_->setSource(QUrl(QString::fromLatin1(kHelpFolder) + page));
}

QString THelpWindow::currentPage() const {
    const QUrl source = browser_->source();
    const QString page = source.fileName();
    // Returns the page in HelpPageMap's form, file name plus '#' and anchor when there is one.
    return source.hasFragment() ? page + '#' + source.fragment() : page;
}

void THelpWindow::updateButtons() {
    back_->setEnabled(browser_->isBackwardAvailable());
    forward_->setEnabled(browser_->isForwardAvailable());
}

void THelpWindow::adopt(QWidget* owner) {
    // Nothing to do when the owner is unchanged; the window cannot own itself.
    if (owner == parentWidget() || owner == this)
        return;
    // setParent hides a widget, so place and visibility are read first and restored after.
    const QRect place = geometry();
    const bool shown = isVisible();
    if (QWidget* old = parentWidget())
        old->removeEventFilter(this);
    // Passing the current flags keeps it a separate top-level window rather than a child painted
    // inside the owner.
    setParent(owner, windowFlags());
    if (owner)
        owner->installEventFilter(this);
    setGeometry(place);
    if (shown) {
        // Moving along must not take the keyboard from the window the user works in: a
        // scan would go into the manual.
        setAttribute(Qt::WA_ShowWithoutActivating, true);
        show();
        setAttribute(Qt::WA_ShowWithoutActivating, false);
    }
}

bool THelpWindow::eventFilter(QObject* watched, QEvent* event) {
    // The window it belongs to closes: the help window stays, over the window below. A
    // minimised window (a spontaneous hide) keeps it.
    if (watched == parentWidget() && event->type() == QEvent::Hide && !event->spontaneous()) {
        QWidget* owner = parentWidget();
        QWidget* next = QApplication::activeModalWidget();
        // Without a modal window to go to, the help passes to the lasting window under the owner's
        // parent.
        if (!next || next == owner)
            next = owner->parentWidget() ? LastingWindow(owner->parentWidget()) : nullptr;
        // When none is found adopt is not called and the window keeps its owner.
        if (next && next != owner)
            adopt(next);
    }
    return QWidget::eventFilter(watched, event);
}

void THelpWindow::closeEvent(QCloseEvent* event) {
    // Placement is saved on every close, under the same section the constructor restores from.
    SavePlacement(this, kSection, true);
    QWidget::closeEvent(event);
}

THelpWindow* ShowHelp(QWidget* from, const QString& page) {
    THelpWindow* help = THelpWindow::current();
    // F1 pressed inside the help window keeps its current owner and only changes the page.
    if (!help || !InHelp(from)) {
        QWidget* owner = QApplication::activeModalWidget();
        // The owner is the active modal window, or, when there is none or it is the help window,
        // the lasting window of the asking widget.
        if (!owner || owner == help)
            owner = LastingWindow(from);
        if (help)
            help->adopt(owner);
        else
            help = new THelpWindow(owner);
    }
    help->showPage(page);
    help->show();
    help->raise();
    // Raised and activated so the page is seen at once, unlike adopt's quiet moves.
    help->activateWindow();
    return help;
}

bool HelpKey::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Only plain F1; the keypad flag is ignored, any other modifier lets the key through.
        if (key->key() == Qt::Key_F1 && !(key->modifiers() & ~Qt::KeypadModifier)) {
            // The key reaches the window system's window first, then the focused control.
            QWidget* from = qobject_cast<QWidget*>(watched);
            if (!from)
                from = QApplication::focusWidget();
            if (!from)
                from = QApplication::activeWindow();
            if (!from)
                return false;
            // Repeats of a held F1 are swallowed without opening the page again.
            if (!key->isAutoRepeat())
                ShowHelp(from, HelpPageFor(from));
            return true;
        }
    } else if (event->type() == QEvent::Show) {
        // A modal window with a page of its own opens: the help window goes along, as it
        // could not be used beside it. Once the modal window is on the screen, so the
        // help window can belong to it.
        auto* window = qobject_cast<QWidget*>(watched);
        THelpWindow* help = THelpWindow::current();
        // Modal windows without a page of their own leave the help window where it is.
        if (help && help->isVisible() && window && window != help && window->isWindow() &&
            window->isModal() && OwnPage(window)) {
            // With window as the context the call is dropped if that window is deleted first; both
            // states are checked again because the event loop ran in between.
            QTimer::singleShot(0, window, [window] {
                if (THelpWindow* h = THelpWindow::current();
                    h && h->isVisible() && window->isVisible())
                    h->adopt(window);
            });
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tessarel
