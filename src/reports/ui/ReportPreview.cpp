/*
 * Shows a session's prepared pages in a scrolling dialog with zoom, text search, page navigation,
 * printing and PDF export, and gives the program's windows functions that run a printout into it.
 * PreviewCanvas arranges the pages in a grid from the scale and column count that ReportPreview
 * works out. It paints only the pages inside the exposed area, taking their images from a small
 * most-recently-used cache in the owner. The current page is derived from the vertical scroll
 * position, and updateControls copies it into the spin box and buttons with signals blocked. The
 * zoom choice is read when the dialog is built and written when it closes. The wrappers at the end
 * show any exception from a printout in an error box.
 */
#include "reports/ui/ReportPreview.h"

#include "base/Error.h"
#include "base/MessageDialog.h"
#include "db/TDM.h"
#include "reports/StocktakeReport.h"
#include "reports/UnitTraceReport.h"

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPaintEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSpinBox>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

namespace tessarel::report {

namespace {
// Serves as the margin around the grid and the space between pages. pageAtY splits it in half to
// decide which row a y position belongs to.
constexpr int kGap = 12;           // pixels around and between pages
// Once this count is exceeded, the least recently used image is dropped. Any change of scale
// empties the whole cache.
constexpr std::size_t kCached = 8; // rasterised pages kept
// These must stay in ascending order, because the zoom step in the constructor stops at the first
// larger factor and keeps the last smaller one.
const double kFactors[] = {0.5, 0.75, 1.0, 1.5, 2.0, 3.0};

// The button is not auto-default, so pressing Enter in the search field does not click it. Buttons
// with one or two characters, such as "–" or "|<", are capped at three widths of "M" plus 8
// pixels.
QPushButton* ToolButton(const QString& text, const char* name, const QString& hint,
                        QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setToolTip(hint);
    b->setAutoDefault(false);
    b->setFocusPolicy(Qt::TabFocus);
    b->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    // Symbol buttons stay narrow; texts take what they need.
    if (text.size() <= 2)
        b->setMaximumWidth(b->fontMetrics().horizontalAdvance(QStringLiteral("M")) * 3 + 8);
    else
        b->setMaximumWidth(b->sizeHint().width());
    return b;
}
} // namespace

// The scrolled surface: paints the pages that intersect what is in view, nothing else.
class PreviewCanvas : public QWidget {
public:
    explicit PreviewCanvas(ReportPreview* owner) : QWidget(owner), owner_(owner) {}

    // The page size in pixels is rounded up. The row count rounds up too, so 5 pages in 2 columns
    // give 3 rows. The grid is centred when the viewport is wider, and the canvas is never
    // narrower than the viewport.
    void arrange(double scale, int columns, int viewportWidth) {
        const QSizeF page = owner_->session_.pages().pageSize();
        pageSize_ =
            QSize(int(std::ceil(page.width() * scale)), int(std::ceil(page.height() * scale)));
        columns_ = std::max(1, columns);
        const int count = owner_->session_.pages().pageCount();
        const int rows = (count + columns_ - 1) / columns_;
        const int width = columns_ * (pageSize_.width() + kGap) + kGap;
        left_ = std::max(0, (viewportWidth - width) / 2);
        resize(std::max(width, viewportWidth), rows * (pageSize_.height() + kGap) + kGap);
        update();
    }
    // Pages run left to right and then down the rows. With 3 columns, page index 4 lands in row 1,
    // column 1.
    QRect pageRect(int index) const {
        const int row = index / columns_, column = index % columns_;
        return {left_ + kGap + column * (pageSize_.width() + kGap),
                kGap + row * (pageSize_.height() + kGap), pageSize_.width(), pageSize_.height()};
    }
    // Returns the first page of the row at y, with the row boundary in the middle of the gap. For
    // a page 100 pixels high, y 117 gives row 0 and y 118 gives row 1. The result is clamped to
    // the last page, and to 0 when there are no pages.
    int pageAtY(int y) const {
        const int row = std::max(0, y - kGap / 2) / (pageSize_.height() + kGap);
        return std::clamp(row * columns_, 0, std::max(0, owner_->session_.pages().pageCount() - 1));
    }

protected:
    // Starts at the row of the exposed top and stops at the first page below the exposed bottom.
    // Pages in a row that miss the exposed area are skipped. Find hits are stored in page points,
    // so each is multiplied by the scale before it is filled.
    void paintEvent(QPaintEvent* event) override {
        QPainter p(this);
        p.fillRect(event->rect(), QColor(0x80, 0x80, 0x80));
        const int count = owner_->session_.pages().pageCount();
        const double scale = owner_->scale();
        const int first = pageAtY(event->rect().top());
        for (int i = first; i < count; ++i) {
            const QRect r = pageRect(i);
            if (r.top() > event->rect().bottom())
                break;
            if (!r.intersects(event->rect()))
                continue;
            p.fillRect(r.translated(2, 2), QColor(0x40, 0x40, 0x40));
            p.drawImage(r.topLeft(), owner_->pageImage(i));
            if (i == owner_->foundPage_) {
                for (const QRectF& f : owner_->found_)
                    p.fillRect(QRectF(r.left() + f.left() * scale, r.top() + f.top() * scale,
                                      f.width() * scale, f.height() * scale),
                               QColor(255, 220, 0, 110));
            }
        }
    }

private:
    ReportPreview* owner_;
    QSize pageSize_{1, 1};
    int columns_ = 1;
    int left_ = 0;
};

// The printer page is set from the report's page size in points. A landscape report is given as
// its transposed size with Landscape orientation, so the printer's page comes out the same shape
// as the report.
ReportPreview::ReportPreview(PreviewSession& session, QWidget* parent)
    : TMyForm(parent, QStringLiteral("FormPreview")), session_(session),
      printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
    setObjectName("FormPreview");
    setWindowTitle(QStringLiteral("Vorschau – %1").arg(session.documentNumber()));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    resize(900, 700);

    const QSizeF page = session.pages().pageSize();
    if (page.width() > page.height()) {
        printer_->setPageSize(QPageSize(page.transposed(), QPageSize::Point));
        printer_->setPageOrientation(QPageLayout::Landscape);
    } else {
        printer_->setPageSize(QPageSize(page, QPageSize::Point));
        printer_->setPageOrientation(QPageLayout::Portrait);
    }
    printer_->setDocName(session.documentNumber());

    auto* bar = new QHBoxLayout;
    bar->setSpacing(4);
    auto* print = ToolButton("&Drucken", "btnPrint", "Drucken", this);
    auto* pdf = ToolButton("&PDF", "btnPdf", "PDF speichern unter", this);
    auto* setup = ToolButton("Seite &einrichten", "btnPageSetup", "Seite einrichten", this);
    auto* zoomOut = ToolButton("–", "btnZoomOut", "Verkleinern", this);
    auto* zoomIn = ToolButton("+", "btnZoomIn", "Vergrößern", this);
    zoomBox_ = new QComboBox(this);
    zoomBox_->setObjectName("cbZoom");
    // The fitted modes carry their mode name as item data and the fixed sizes carry a double; the
    // activated handler tells them apart by that type.
    zoomBox_->addItem("Ganze Seite", ZoomModeName(ZoomMode::WholePage));
    zoomBox_->addItem("Seitenbreite", ZoomModeName(ZoomMode::PageWidth));
    zoomBox_->addItem("Mehrere Seiten", ZoomModeName(ZoomMode::ManyPages));
    for (const double f : kFactors)
        zoomBox_->addItem(QStringLiteral("%1 %").arg(int(f * 100)), f);
    findEdit_ = new QLineEdit(this);
    findEdit_->setObjectName("edFind");
    findEdit_->setPlaceholderText("Suchen");
    findEdit_->setClearButtonEnabled(true);
    findEdit_->setMinimumWidth(140);
    findEdit_->setMaximumWidth(200);
    auto* find = ToolButton("&Suchen", "btnFind", "Suchen", this);
    auto* firstPage = ToolButton("|<", "btnFirstPage", "Erste Seite", this);
    auto* priorPage = ToolButton("<", "btnPriorPage", "Vorherige Seite", this);
    pageBox_ = new QSpinBox(this);
    pageBox_->setObjectName("edPage");
    // The minimum of 1 keeps the range valid even for a report without pages.
    pageBox_->setRange(1, std::max(1, session.pages().pageCount()));
    // With tracking off, typing "12" does not jump to page 1 on the first digit; the value only
    // changes on Enter or when focus leaves.
    pageBox_->setKeyboardTracking(false);
    pageCount_ = new QLabel(QStringLiteral("von %1").arg(session.pages().pageCount()), this);
    pageCount_->setObjectName("lblPages");
    auto* nextPage = ToolButton(">", "btnNextPage", "Nächste Seite", this);
    auto* lastPage = ToolButton(">|", "btnLastPage", "Letzte Seite", this);
    auto* close = ToolButton("S&chließen", "btnClose", "Vorschau schließen", this);
    for (QWidget* w : std::initializer_list<QWidget*>{print, pdf, setup})
        bar->addWidget(w);
    bar->addSpacing(12);
    for (QWidget* w : std::initializer_list<QWidget*>{zoomOut, zoomBox_, zoomIn})
        bar->addWidget(w);
    bar->addSpacing(12);
    bar->addWidget(findEdit_);
    bar->addWidget(find);
    bar->addSpacing(12);
    for (QWidget* w : std::initializer_list<QWidget*>{firstPage, priorPage, pageBox_, pageCount_,
                                                      nextPage, lastPage})
        bar->addWidget(w);
    bar->addStretch();
    bar->addWidget(close);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName("sbPreview");
    scroll_->setWidgetResizable(false);
    scroll_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    canvas_ = new PreviewCanvas(this);
    scroll_->setWidget(canvas_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(bar);
    // The note uses "\r" as a line break, as the message texts here do; in a single label line it
    // is turned into spaces.
    const QString note = CurrentReportState().templateNote;
    if (!note.isEmpty()) {
        auto* line = new QLabel(QString(note).replace(u'\r', u' '), this);
        line->setObjectName("lblNote");
        line->setWordWrap(true);
        line->setStyleSheet("QLabel { background: #fff4c2; padding: 4px; }");
        layout->addWidget(line);
    }
    layout->addWidget(scroll_, 1);

    // print and pageSetup go through these members. print goes on only when this returns true, and
    // the dialog's page range is limited to the report's pages.
    askPrint = [this](QPrinter& printer) {
        QPrintDialog dialog(&printer, this);
        dialog.setMinMax(1, session_.pages().pageCount());
        return dialog.exec() == QDialog::Accepted;
    };
    askPageSetup = [this](QPrinter& printer) {
        QPageSetupDialog dialog(&printer, this);
        dialog.exec();
    };

    connect(print, &QPushButton::clicked, this, &ReportPreview::print);
    // When askSaveName is empty, SavePdfAs shows its own file dialog.
    connect(pdf, &QPushButton::clicked, this, [this] { SavePdfAs(session_, this, askSaveName); });
    connect(setup, &QPushButton::clicked, this, &ReportPreview::pageSetup);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // activated fires only on a choice by the user, never on the index updateControls sets.
    // Choosing a fitted mode keeps the current factor in zoom_.zoom.
    connect(zoomBox_, &QComboBox::activated, this, [this](int index) {
        const QVariant data = zoomBox_->itemData(index);
        if (data.typeId() == QMetaType::Double)
            setZoom({data.toDouble(), ZoomMode::Default});
        else
            setZoom({zoom_.zoom, ZoomModeFromName(data.toString())});
    });
    // In a fitted mode the pixel scale is turned back into a factor by dividing by dpi/72. At 96
    // dpi a scale of 2.0 is factor 1.5, so "+" gives 2.0 and "–" gives 1.0. The epsilon stops a
    // step from landing on the size already shown. At either end, next stays at now.
    const auto step = [this](bool up) {
        // From a fitted mode the steps start at the size it shows now.
        const double now =
            zoom_.mode == ZoomMode::Default ? zoom_.zoom : scale() / (logicalDpiX() / 72.0);
        double next = now;
        for (const double f : kFactors)
            if (up ? f > now + 1e-6 : f < now - 1e-6) {
                next = f;
                if (up)
                    break;
            }
        setZoom({next, ZoomMode::Default});
    };
    connect(zoomIn, &QPushButton::clicked, this, [step] { step(true); });
    connect(zoomOut, &QPushButton::clicked, this, [step] { step(false); });
    connect(find, &QPushButton::clicked, this, [this] { findNext(findEdit_->text()); });
    connect(findEdit_, &QLineEdit::returnPressed, this, [this] { findNext(findEdit_->text()); });
    auto* findKey = new QShortcut(QKeySequence::Find, this);
    connect(findKey, &QShortcut::activated, this, [this] {
        findEdit_->setFocus();
        findEdit_->selectAll();
    });
    connect(firstPage, &QPushButton::clicked, this, [this] { goToPage(0); });
    connect(priorPage, &QPushButton::clicked, this, [this] { goToPage(currentPage() - 1); });
    connect(nextPage, &QPushButton::clicked, this, [this] { goToPage(currentPage() + 1); });
    connect(lastPage, &QPushButton::clicked, this,
            [this] { goToPage(session_.pages().pageCount() - 1); });
    // The jump is skipped when the page is already current, so scrolling within a page is not
    // reset to that page's top.
    connect(pageBox_, &QSpinBox::valueChanged, this, [this](int value) {
        if (value - 1 != currentPage())
            goToPage(value - 1);
    });
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { updateControls(); });

    // The saved zoom must be in place before the first relayout, which depends on it.
    zoom_ = ReadPreviewZoom();
    relayout();
    updateControls();
}

ReportPreview::~ReportPreview() = default;

// Returns pixels per report point. The width always leaves room for a vertical scroll bar, and
// both sides are at least 50. For A4 (595×842 points) with w 760 and h 576, WholePage gives
// min(1.277, 0.684) = 0.684. In Default mode the factor is converted using the screen's dpi.
double ReportPreview::scale() const {
    const QSizeF page = session_.pages().pageSize();
    const QSize view = scroll_->viewport()->size();
    const double w =
        std::max(50, view.width() - 2 * kGap - scroll_->verticalScrollBar()->sizeHint().width());
    const double h = std::max(50, view.height() - 2 * kGap);
    switch (zoom_.mode) {
    case ZoomMode::WholePage:
        return std::min(w / page.width(), h / page.height());
    case ZoomMode::PageWidth:
        return w / page.width();
    case ZoomMode::ManyPages:
        // Two rows of pages in view, as many side by side as the width takes.
        return std::min((h - kGap) / 2 / page.height(), w / page.width());
    case ZoomMode::Default:
        break;
    }
    return zoom_.zoom * logicalDpiX() / 72.0;
}

// The current page is taken before relayout resizes the canvas, which moves the scroll position;
// the view then returns to that page. The factor is kept between 0.1 and 10.
void ReportPreview::setZoom(const PreviewZoom& zoom) {
    const int page = currentPage();
    zoom_ = zoom;
    zoom_.zoom = std::clamp(zoom_.zoom, 0.1, 10.0);
    relayout();
    goToPage(page);
}

// Only ManyPages uses more than one column: as many pages plus gaps as fit the width. With a
// viewport 800 wide and pages 196 pixels wide, that is (800−12)/208 = 3 columns.
void ReportPreview::relayout() {
    const double s = scale();
    const QSizeF page = session_.pages().pageSize();
    const int viewWidth = scroll_->viewport()->width();
    int columns = 1;
    if (zoom_.mode == ZoomMode::ManyPages)
        columns = std::max(1, int((viewWidth - kGap) / (page.width() * s + kGap)));
    canvas_->arrange(s, columns, viewWidth);
    updateControls();
}

// Only the fitted modes depend on the viewport size. The relayout waits for the next event loop
// pass, when the viewport has its new size, and the canvas_ check skips it until the canvas
// exists.
void ReportPreview::resizeEvent(QResizeEvent* event) {
    TMyForm::resizeEvent(event);
    if (zoom_.mode != ZoomMode::Default && canvas_)
        QTimer::singleShot(0, this, [this] { relayout(); });
}

// Cached images are valid for one scale only, and any change of scale clears them. A hit is moved
// to the front of the list. A new image is rendered at the device pixel ratio so it stays sharp on
// high-density screens. The painter is scaled so paintPage draws in points, and the inner block
// ends painting before the image is stored.
QImage ReportPreview::pageImage(int index) {
    const double s = scale();
    if (std::abs(s - cachedScale_) > 1e-9) {
        cache_.clear();
        cachedScale_ = s;
    }
    for (auto it = cache_.begin(); it != cache_.end(); ++it)
        if (it->first == index) {
            cache_.splice(cache_.begin(), cache_, it);
            return cache_.front().second;
        }
    const QSizeF page = session_.pages().pageSize();
    const qreal dpr = devicePixelRatioF();
    QImage image(
        QSize(int(std::ceil(page.width() * s * dpr)), int(std::ceil(page.height() * s * dpr))),
        QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.scale(s, s);
        session_.pages().paintPage(index, p);
    }
    ++rasterised_;
    cache_.emplace_front(index, image);
    if (cache_.size() > kCached)
        cache_.pop_back();
    return image;
}

// The page is read at the scroll position plus the top gap, that is, at the top edge of the first
// page in view.
int ReportPreview::currentPage() const {
    const QScrollBar* bar = scroll_->verticalScrollBar();
    // Scrolled to the end, the last page is the one in view even when its top cannot
    // reach the top of the window.
    if (bar->maximum() > 0 && bar->value() >= bar->maximum())
        return std::max(0, session_.pages().pageCount() - 1);
    return canvas_->pageAtY(bar->value() + kGap);
}

// The index is clamped, so the prior/next buttons at either end stay on the first or last page.
// The scroll goes to the gap above the page; the scroll bar limits values past its maximum.
void ReportPreview::goToPage(int index) {
    const int count = session_.pages().pageCount();
    if (count <= 0)
        return;
    index = std::clamp(index, 0, count - 1);
    scroll_->verticalScrollBar()->setValue(canvas_->pageRect(index).top() - kGap);
    updateControls();
}

// Returns until the page box exists. The blocker keeps the spin box from calling goToPage. Next
// and Last are also disabled at the scroll end, where the last page can be in view without
// reaching the top.
void ReportPreview::updateControls() {
    if (!pageBox_)
        return;
    const int page = currentPage();
    const int count = session_.pages().pageCount();
    {
        const QSignalBlocker block(pageBox_);
        pageBox_->setValue(page + 1);
    }
    const auto enable = [this](const char* name, bool on) {
        if (auto* b = findChild<QPushButton*>(name))
            b->setEnabled(on);
    };
    const int max = scroll_->verticalScrollBar()->maximum();
    const bool atEnd = scroll_->verticalScrollBar()->value() >= max;
    enable("btnFirstPage", page > 0);
    enable("btnPriorPage", page > 0);
    enable("btnNextPage", page < count - 1 && !atEnd);
    enable("btnLastPage", page < count - 1 && !atEnd);
    enable("btnPrint", count > 0);
    enable("btnPdf", count > 0);
    const QSignalBlocker block(zoomBox_);
    if (zoom_.mode == ZoomMode::Default) {
        // Only a factor from the list matches exactly; any other factor is shown as its rounded
        // percentage text.
        const int i = zoomBox_->findData(zoom_.zoom);
        if (i >= 0) {
            zoomBox_->setCurrentIndex(i);
        } else {
            zoomBox_->setEditText(QStringLiteral("%1 %").arg(qRound(zoom_.zoom * 100)));
        }
    } else {
        zoomBox_->setCurrentIndex(zoomBox_->findData(ZoomModeName(zoom_.mode)));
    }
}

// The search wraps around the document and stops at the first page with hits, highlighting all of
// that page's hits. With 5 pages, repeating the same text after a hit on page index 4 starts again
// at page 0. When nothing is found, including in a report without pages, the highlight is cleared
// and a message is shown.
bool ReportPreview::findNext(const QString& text) {
    const QString wanted = text.trimmed();
    if (wanted.isEmpty())
        return false;
    const int count = session_.pages().pageCount();
    // A new text starts at the page in view; the same text goes on after the last find.
    const int start = wanted == foundText_ && foundPage_ >= 0 ? foundPage_ + 1 : currentPage();
    for (int n = 0; n < count; ++n) {
        const int page = (start + n) % count;
        const QList<QRectF> hits = session_.pages().findText(page, wanted);
        if (!hits.isEmpty()) {
            foundText_ = wanted;
            foundPage_ = page;
            found_ = hits;
            goToPage(page);
            canvas_->update();
            return true;
        }
    }
    foundPage_ = -1;
    found_.clear();
    canvas_->update();
    ShowMessageBox("Information",
                   QStringLiteral("Suchen\r\r\"%1\" wurde nicht gefunden.").arg(wanted), 0,
                   mtInformation);
    return false;
}

void ReportPreview::print() {
    if (!askPrint || !askPrint(*printer_))
        return;
    printTo(*printer_);
}

// The printer's pages are 1-based, and a fromPage of 0 means all pages. A range of 2–9 on 5 pages
// prints indexes 1 to 4, and the end never comes before the start. One uniform scale maps report
// points to the printable area. session_.printed() runs only after the printer has accepted the
// job.
void ReportPreview::printTo(QPrinter& printer) {
    const ReportPages& pages = session_.pages();
    int from = 0, to = pages.pageCount() - 1;
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        from = std::max(0, printer.fromPage() - 1);
        to = std::min(to, std::max(from, printer.toPage() - 1));
    }
    QPainter painter;
    if (!painter.begin(&printer)) {
        ShowMessageBox("Fehler",
                       "Ausgabe nicht möglich\r\rDer Drucker konnte nicht angesprochen werden.", 0,
                       mtError);
        return;
    }
    const QSizeF page = pages.pageSize();
    const QRectF area = printer.pageLayout().paintRectPixels(printer.resolution());
    // The report keeps its own page; on other paper it is scaled to fit, never cut.
    const double s = std::min(area.width() / page.width(), area.height() / page.height());
    for (int i = from; i <= to; ++i) {
        if (i > from)
            printer.newPage();
        painter.save();
        painter.scale(s, s);
        pages.paintPage(i, painter);
        painter.restore();
    }
    if (!painter.end()) {
        ShowMessageBox("Fehler",
                       "Ausgabe nicht möglich\r\rDer Druckauftrag wurde nicht angenommen.", 0,
                       mtError);
        return;
    }
    session_.printed();
}

void ReportPreview::pageSetup() {
    if (askPageSetup)
        askPageSetup(*printer_);
}

// Static, so a caller without a preview can use it. Without askSaveName, a file dialog opens in
// the proposed name's folder with that name selected. ".pdf" is added when missing, in any letter
// case. A failure to save ends in an error box; after a success the user is asked whether to open
// the file.
void ReportPreview::SavePdfAs(PreviewSession& session, QWidget* parent,
                              const std::function<QString(const QString&)>& askSaveName) {
    const QString proposal = session.proposedSaveName();
    QString name;
    if (askSaveName) {
        name = askSaveName(proposal);
    } else {
        QFileDialog dialog(parent, "PDF speichern unter", QFileInfo(proposal).absolutePath(),
                           "PDF-Dateien (*.pdf)");
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix("pdf");
        dialog.selectFile(QFileInfo(proposal).fileName());
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            name = dialog.selectedFiles().first();
    }
    if (name.isEmpty())
        return;
    if (!name.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        name += QStringLiteral(".pdf");
    try {
        session.saveCopy(name);
    } catch (const std::exception& e) {
        ShowMessageBox("Fehler", PrintErrorText(ErrorMessageOf(e)), 0, mtError);
        return;
    }
    if (AskYesNo("Bestätigung",
                 QStringLiteral("PDF-Export\r\r%1 erfolgreich gespeichert.\r\rErgebnis sofort "
                                "anzeigen?")
                     .arg(QFileInfo(name).fileName()),
                 0, mtQuestion))
        QDesktopServices::openUrl(QUrl::fromLocalFile(name));
}

// The zoom is saved however the dialog closes, whether accepted or rejected.
void ReportPreview::done(int result) {
    WritePreviewZoom(zoom_);
    TMyForm::done(result);
}

// The wait cursor set by PrintFromListing is removed before the modal dialog opens. onShow runs
// once exec's event loop is running; the timer belongs to the preview, so it cannot fire after the
// preview is gone.
void WindowPreviewer::showPreview(PreviewSession& session) {
    if (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    ReportPreview preview(session, parent_);
    if (onShow)
        QTimer::singleShot(0, &preview, [this, &preview] { onShow(preview); });
    preview.exec();
}

// The current modal window, when there is one, becomes the parent so the save dialog opens on top
// of it.
void WindowPreviewer::offerSaveAs(PreviewSession& session) {
    QWidget* parent = QApplication::activeModalWidget();
    ReportPreview::SavePdfAs(session, parent ? parent : parent_);
}

} // namespace tessarel::report

namespace tessarel {

namespace {
// Runs one printout in the preview; a failure is shown as every printout's is.
void InPreview(QWidget* owner, const std::function<void(report::ReportPreviewer&)>& print) {
    // The previewer lives only for this call, so the preview's modal loop has ended when print
    // returns.
    report::WindowPreviewer previewer(owner);
    try {
        print(previewer);
    } catch (const std::exception& e) {
        ShowMessageBox("Fehler", report::PrintErrorText(ErrorMessageOf(e)), 0, mtError);
    }
}
} // namespace

void PrintUnitTraceWindow(QWidget* owner, TDM& dm, const UnitTrace& trace) {
    InPreview(owner, [&](report::ReportPreviewer& p) { report::PrintUnitTrace(dm, trace, p); });
}

void PrintStocktakeRecordWindow(QWidget* owner, TDM& dm, qint64 id) {
    InPreview(owner, [&](report::ReportPreviewer& p) { report::PrintStocktakeRecord(dm, id, p); });
}

void PrintLossReportWindow(QWidget* owner, TDM& dm, qint64 id) {
    InPreview(owner, [&](report::ReportPreviewer& p) { report::PrintLossReport(dm, id, p); });
}

// The wait cursor is shown and events are processed, so the cursor is visible during the
// preparation. Both the error path and the normal path restore it only while an override is still
// active, because showPreview may already have removed it.
void PrintFromListing(QWidget* owner, TDM& dm, int printTag, tDatasetType kind, int view, int store,
                      const std::vector<qint64>& markedIds) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QApplication::processEvents();
    report::WindowPreviewer previewer(owner);
    report::PrintRequest request;
    request.printTag = printTag;
    request.kind = kind;
    request.view = view;
    request.store = store;
    request.markedIds = markedIds;
    try {
        report::PrintReport(dm, request, previewer);
    } catch (const std::exception& e) {
        if (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        ShowMessageBox("Fehler", report::PrintErrorText(ErrorMessageOf(e)), 0, mtError);
        return;
    }
    if (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

} // namespace tessarel
