/*
 * Builds the common frame of a listing window and runs the long reads and sorts of its rows. The
 * constructor creates the window's actions and the grid. It wires the grid's context menu, double
 * click and title clicks to the listing's handlers, and hands the grid waitForJob as its job
 * waiter. A listing then calls buildHeader and buildNavigator before assemble, because assemble
 * places navigator_ and reads headerInfo_; addAfterNavigator and addBeforeDone insert into the
 * bottom row that assemble creates. waitForJob, cancelJob, reject and closeEvent share job_,
 * jobCancelled_ and closeAfterJob_, so closing the window during a job cancels it and closes once
 * it has stopped.
 */
#include "widgets/DBListing.h"

#include "base/Guards.h"
#include "base/SettingsFile.h"
#include "db/Dataset.h"
#include "widgets/ColumnChooser.h"
#include "widgets/DBGrid.h"
#include "widgets/DialogHeader.h"
#include "widgets/GridTools.h"
#include "widgets/SearchDialog.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tessarel {

namespace {

// Key in the window's settings section for the dataset's index field names: finish writes it and
// storedSortOrder reads it.
const char* const kIndexKey = "IndexFieldNames";

// One navigator button: its object name, which is also what navigate receives, a standard icon,
// and a text that replaces the icon when set.
struct NavButton {
    const char* name;
    QStyle::StandardPixmap icon;
    const char* text;
};

// The order here is the order of the buttons in the row and also the order in which buildNavigator
// reads the hints; the icon of an entry with a text is never used.
const NavButton kNavButtons[] = {
    {"nbFirst", QStyle::SP_MediaSkipBackward, nullptr},
    {"nbPrior", QStyle::SP_MediaSeekBackward, nullptr},
    {"nbNext", QStyle::SP_MediaSeekForward, nullptr},
    {"nbLast", QStyle::SP_MediaSkipForward, nullptr},
    {"nbInsert", QStyle::SP_CustomBase, "+"},
    {"nbDelete", QStyle::SP_CustomBase, "\u2212"},
    {"nbEdit", QStyle::SP_CustomBase, "\u270E"},
};

} // namespace

TFormDBListing::TFormDBListing(QWidget* owner, const QString& section, const QString& gridSection,
                               Dataset& dataset)
    : TMyForm(owner, section, true), listDataset_(dataset), gridSection_(gridSection) {
    setMinimumSize(850, 600);

    aRefresh_ = listAction("aRefresh", QStringLiteral("&Aktualisieren"), QKeySequence(Qt::Key_F5));
    aSearch_ = listAction("aSearch", QStringLiteral("&Suchen"), QKeySequence(Qt::Key_F3));
    aSpaltendarstellung_ =
        listAction("aSpaltendarstellung", QStringLiteral("S&paltendarstellung"), QKeySequence());
    aExport_ = listAction("aExport", QStringLiteral("&Exportieren"), QKeySequence());
    // Without text it serves only the copy shortcut; listAction adds it to the window, so the
    // shortcut works there.
    aCopy_ = listAction("aCopy", QString(), QKeySequence::Copy);
    connect(aRefresh_, &QAction::triggered, this, [this] { refreshExecute(); });
    connect(aSearch_, &QAction::triggered, this, &TFormDBListing::searchExecute);
    connect(aSpaltendarstellung_, &QAction::triggered, this, &TFormDBListing::columnsExecute);
    connect(aExport_, &QAction::triggered, this, [this] { exportExecute(); });
    connect(aCopy_, &QAction::triggered, this, &TFormDBListing::copyExecute);

    grid_ = new DBGrid(this);
    // The window handles titleClicked itself, so it can refuse while busy, pass Ctrl on to DoSort
    // and update its actions afterwards.
    grid_->setSortOnTitleClick(false);
    grid_->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu is built anew on each request from the window's own actions, so it shows their
    // enabled state at that moment; the listing's row actions come last, behind a separator, only
    // when there are any.
    connect(grid_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        menu.addAction(aExport_);
        menu.addAction(aSearch_);
        menu.addSeparator();
        menu.addAction(aRefresh_);
        menu.addSeparator();
        menu.addAction(aSpaltendarstellung_);
        if (!rowActions_.isEmpty()) {
            menu.addSeparator();
            for (QAction* a : rowActions_)
                menu.addAction(a);
        }
        // The grid reports the point in viewport coordinates, so it is mapped from the viewport
        // and not from the grid.
        menu.exec(grid_->viewport()->mapToGlobal(at));
    });
    connect(grid_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        // Only a data row (a title double click gives no index), and only where rows can
        // be edited or opened.
        if (QToolButton* edit = navButton("nbEdit"); index.isValid() && edit && !edit->isHidden())
            navigate(QStringLiteral("nbEdit"));
    });
    connect(grid_, &DBGrid::titleClicked, this,
            [this](const QString& field, Qt::KeyboardModifiers modifiers) {
                // Ignored while another action or a job is running, because waitForJob sets
                // ListBusy as well.
                if (ListBusy())
                    return;
                DoSort(*grid_, field, modifiers & Qt::ControlModifier);
                updateListActions();
            });
    // Sorts started by the grid go through waitForJob, so a long sort shows the progress row; the
    // grid gets false when the user cancelled.
    grid_->setJobWaiter([this](DatasetJob& job) { return waitForJob(job); });

    status_ = new QLabel(this);
    status_->setObjectName("DBStatusLabel");
    status_->setMinimumWidth(120);
    status_->setAlignment(Qt::AlignCenter);
    status_->setFrameShape(QFrame::StyledPanel);
}

TFormDBListing::~TFormDBListing() = default;

int& TFormDBListing::longJobMs() {
    // A function-local static shared by all listings and returned by reference, so tests can
    // change it; 500 ms by default.
    static int ms = 500;
    return ms;
}

QWidget* TFormDBListing::buildJobProgress() {
    progress_ = new QWidget(this);
    progress_->setObjectName("panelProgress");
    auto* row = new QHBoxLayout(progress_);
    row->setContentsMargins(12, 8, 12, 0);
    progressText_ = new QLabel(progress_);
    progressText_->setObjectName("lblProgress");
    progressBar_ = new QProgressBar(progress_);
    progressBar_->setObjectName("pbProgress");
    progressBar_->setRange(0, 0); // how many rows a select gives is known only at its end
    progressBar_->setTextVisible(false);
    auto* cancel = new QPushButton(QStringLiteral("&Abbrechen"), progress_);
    cancel->setObjectName("btnCancelJob");
    // Cancels the job but keeps the window open, unlike closing it.
    connect(cancel, &QPushButton::clicked, this, [this] { cancelJob(false); });
    row->addWidget(progressText_);
    row->addWidget(progressBar_, 1);
    row->addWidget(cancel);
    progress_->hide();
    return progress_;
}

void TFormDBListing::showJobProgress() {
    if (!job_)
        return;
    // A read shows its running row count in the default locale's digit grouping; a sort has no
    // count to show.
    progressText_->setText(
        job_->isSort()
            ? QStringLiteral("Die Datensätze werden sortiert …")
            : QStringLiteral("Datensätze gelesen: %1").arg(QLocale().toString(job_->rows())));
}

bool TFormDBListing::cancelJob(bool thenClose) {
    if (!job_)
        return false;
    // This only asks the job to stop; waitForJob's loop ends once waitFor(0) reports that the job
    // has stopped.
    job_->cancel();
    jobCancelled_ = true;
    // Or-ed in, so a later plain cancel does not undo an earlier request to close.
    closeAfterJob_ = closeAfterJob_ || thenClose;
    return true;
}

bool TFormDBListing::waitForJob(DatasetJob& job) {
    // A job that ends within longJobMs returns at once: no controls change, and job_ stays null.
    if (job.waitFor(longJobMs()))
        return true;
    // Set so that cancelJob, reject and closeEvent see the running job.
    job_ = &job;
    jobCancelled_ = false;
    // The rows being read or sorted are not there yet: the window's other controls wait.
    std::vector<QPointer<QWidget>> waiting;
    // Only enabled direct children are disabled, and only those are enabled again, so controls the
    // listing had disabled stay disabled; QPointer skips a child deleted meanwhile, and progress_
    // is left alone so "Abbrechen" stays usable.
    for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (w != progress_ && w->isEnabled()) {
            w->setEnabled(false);
            waiting.emplace_back(w);
        }
    // Busy while it runs, as the action that started it may already be.
    const bool wasBusy = ListBusy();
    // The previous value is restored afterwards rather than cleared, so the action that started
    // the job stays busy.
    ListBusy() = true;
    showJobProgress();
    progress_->show();
    // The nested loop keeps the window responsive; every 100 ms the timer refreshes the progress
    // text and ends the loop once the job has stopped.
    QEventLoop loop;
    QTimer poll;
    connect(&poll, &QTimer::timeout, &loop, [&] {
        showJobProgress();
        if (job.waitFor(0))
            loop.quit();
    });
    poll.start(100);
    loop.exec();
    progress_->hide();
    ListBusy() = wasBusy;
    for (const QPointer<QWidget>& w : waiting)
        if (w)
            w->setEnabled(true);
    // Cleared before the close is scheduled, so reject, when the single shot runs it, no longer
    // sees a job and goes on to finish.
    job_ = nullptr;
    const bool done = !jobCancelled_;
    if (closeAfterJob_)
        QTimer::singleShot(0, this, &TFormDBListing::reject);
    return done;
}

DialogHeader* TFormDBListing::buildHeader(const QString& line, const QString& info, int picture) {
    // The labels are renamed to the listing's names, and the info line is kept for
    // showRecordStatus and for the title font in assemble.
    auto* header = new DialogHeader(line, info, picture, QColor(0xea, 0xf1, 0xf8), this);
    if (auto* l = header->findChild<QLabel*>("lblHeaderLine"))
        l->setObjectName("panelHeaderText");
    headerInfo_ = header->findChild<QLabel*>("lblHeaderInfo");
    if (headerInfo_)
        headerInfo_->setObjectName("panelHeaderInfo");
    return header;
}

// hints needs one entry per kNavButtons entry, in that order; a click passes the button's object
// name to navigate.
QWidget* TFormDBListing::buildNavigator(const char* const hints[7], int buttonWidth, int spacing) {
    navigator_ = new QWidget(this);
    navigator_->setObjectName("DBNavigator");
    auto* row = new QHBoxLayout(navigator_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    int i = 0;
    for (const NavButton& b : kNavButtons) {
        auto* button = new QToolButton(navigator_);
        button->setObjectName(b.name);
        if (b.text) {
            button->setText(QString::fromUtf8(b.text));
            QFont f = button->font();
            f.setBold(true);
            // Text buttons are bold and 1.2 times larger, for example 9 pt becomes 10.8 pt.
            f.setPointSizeF(f.pointSizeF() * 1.2);
            button->setFont(f);
        } else {
            button->setIcon(style()->standardIcon(b.icon));
        }
        button->setToolTip(QString::fromUtf8(hints[i++]));
        button->setFixedSize(buttonWidth, 26);
        const QString name = QString::fromLatin1(b.name);
        connect(button, &QToolButton::clicked, this, [this, name] { navigate(name); });
        row->addWidget(button);
    }
    return navigator_;
}

QToolButton* TFormDBListing::navButton(const char* name) const {
    return navigator_ ? navigator_->findChild<QToolButton*>(name) : nullptr;
}

QAction* TFormDBListing::listAction(const char* name, const QString& text,
                                    const QKeySequence& key) {
    auto* a = new QAction(text, this);
    a->setObjectName(name);
    if (!key.isEmpty())
        a->setShortcut(key);
    // Together with addAction on the window, the shortcut fires wherever the focus is in the
    // window.
    a->setShortcutContext(Qt::WindowShortcut);
    addAction(a);
    return a;
}

QHBoxLayout* TFormDBListing::assemble(QWidget* header, QWidget* aboveGrid, int gridTopMargin) {
    done_ = new QPushButton(QStringLiteral("&Fertig"), this);
    done_->setObjectName("btnCancel");
    done_->setMinimumWidth(88);
    connect(done_, &QPushButton::clicked, this, &TFormDBListing::reject);

    bottom_ = new QHBoxLayout;
    bottom_->setContentsMargins(12, 8, 12, 12);
    bottom_->addWidget(navigator_);
    bottom_->addWidget(status_);
    bottom_->addStretch(1);
    bottom_->addWidget(done_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    auto* body = new QVBoxLayout;
    // The grid's body gets stretch 1 below, so it takes the spare height; the progress row sits
    // between the grid and the bottom row, hidden until a long job.
    body->setContentsMargins(12, gridTopMargin, 12, 0);
    body->setSpacing(0);
    if (aboveGrid)
        body->addWidget(aboveGrid);
    body->addWidget(grid_);
    layout->addLayout(body, 1);
    layout->addWidget(buildJobProgress());
    layout->addLayout(bottom_);

    if (headerInfo_) {
        // Only the point size is taken from the header's info line; the titles keep their own
        // family and weight.
        QFont f = grid_->horizontalHeader()->font();
        f.setPointSizeF(headerInfo_->font().pointSizeF());
        grid_->horizontalHeader()->setFont(f);
    }
    return bottom_;
}

void TFormDBListing::addAfterNavigator(QWidget* widget) {
    // Each call inserts directly after the navigator, so a widget added later stands before the
    // ones added earlier.
    bottom_->insertWidget(bottom_->indexOf(navigator_) + 1, widget);
}

void TFormDBListing::addBeforeDone(QWidget* widget, int spaceAfter) {
    // The widget takes the index of "Fertig" and its spacing takes the next index, so each new
    // widget stands after the earlier ones and directly before "Fertig".
    const int at = bottom_->indexOf(done_);
    bottom_->insertWidget(at, widget);
    bottom_->insertSpacing(at + 1, spaceAfter);
}

void TFormDBListing::showRecordStatus() {
    // One-based: current row 4 of 20 rows shows "5 / 20"; a closed dataset or no current row shows
    // nothing.
    const int row = listDataset_.isOpen() ? listDataset_.currentRow() : -1;
    status_->setText(row >= 0 ? QStringLiteral("%1 / %2").arg(row + 1).arg(listDataset_.rowCount())
                              : QString());
    if (headerInfo_)
        headerInfo_->setText(recordInfo());
}

bool TFormDBListing::restoreGridSettings() {
    // The result reports only the layout; the sort order is restored either way and drops a stale
    // order by itself.
    const bool stored = grid_->restoreLayout(AppSettings(), settingsSection() + gridSection_);
    grid_->restoreSortOrder(storedSortOrder());
    return stored;
}

QString TFormDBListing::storedSortOrder() const {
    return AppSettings().readString(settingsSection(), kIndexKey, QString());
}

void TFormDBListing::searchExecute() {
    if (ListBusy() || !aSearch_->isEnabled())
        return;
    ShowSearch(this, *grid_);
    updateListActions();
}

void TFormDBListing::columnsExecute() {
    if (ListBusy() || !aSpaltendarstellung_->isEnabled())
        return;
    ShowColumnChooser(this, *grid_, columnsHideId());
}

void TFormDBListing::copyExecute() {
    const QModelIndex index = grid_->currentIndex();
    // Copies the current cell's shown text only when the grid has the focus and the dataset stands
    // on a row.
    if (!listDataset_.isOpen() || listDataset_.currentRow() < 0 || !grid_->hasFocus() ||
        !index.isValid())
        return;
    QApplication::clipboard()->setText(index.data(Qt::DisplayRole).toString());
}

void TFormDBListing::finish() {
    // Runs once, although both reject and a listing's destructor call it.
    if (finished_)
        return;
    finished_ = true;
    AppSettings().writeString(settingsSection(), kIndexKey, listDataset_.indexFieldNames());
    // A listing whose dataset never opened keeps the layout of the last time.
    if (grid_->dataset())
        grid_->saveLayout(AppSettings(), settingsSection() + gridSection_);
    // The grid is detached first so that its model stops reading the dataset; then pending edits
    // are dropped, the index order is cleared so the rows come back in their select order, and the
    // dataset closes.
    grid_->setDataset(nullptr);
    listDataset_.cancel();
    listDataset_.setIndexFieldNames(QString());
    listDataset_.close();
}

void TFormDBListing::reject() {
    // During a job the window closes later, from waitForJob; when busy without a job of its own,
    // the request is ignored.
    if (cancelJob(true))
        return; // closes once the job has stopped
    if (ListBusy())
        return;
    finish();
    TMyForm::reject();
}

void TFormDBListing::closeEvent(QCloseEvent* event) {
    // Closing by the window frame follows the same rules as reject: a running job is cancelled and
    // a busy window stays open.
    if (cancelJob(true) || ListBusy()) {
        event->ignore();
        return;
    }
    TMyForm::closeEvent(event);
}

} // namespace tessarel
