/*
 * A borderless, always-on-top dialog serves two uses: the start-up splash, shown without blocking
 * and advanced step by step, and a modal about window. The two differ only in which of the
 * progress bar or OK button is visible, and reject() reads that visibility to decide whether
 * Escape may close the window. The splash lives in one guarded pointer, so ShowSplash reuses an
 * existing window, and SplashProgress and CloseSplash do nothing once it is gone. ShowAbout builds
 * a separate window on the stack each time and never touches the shared pointer.
 */
#include "app/ui/SplashForm.h"

#include "base/Version.h"
#include "base/Wait.h"
#include "widgets/ButtonRow.h"
#include "widgets/PictureList.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace tessarel {

namespace {

// QPointer becomes null by itself when the window is destroyed, so the free functions below can
// test it instead of holding a dangling pointer.
QPointer<SplashForm> splash;

// Builds one white text line whose point size is the label's default times scale (2.4 gives the
// large product name). Plain text format keeps any "<" in a version string from being read as
// markup.
QLabel* Line(const QString& text, const char* name, qreal scale, bool bold, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    QFont f = label->font();
    f.setPointSizeF(f.pointSizeF() * scale);
    f.setBold(bold);
    label->setFont(f);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(pal);
    return label;
}

// adjustSize comes first so frameGeometry has the final size before it is centred on the primary
// screen's area without taskbars. Without a primary screen the window stays where it is.
void CenterOnScreen(QWidget* window) {
    window->adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect r = window->frameGeometry();
        r.moveCenter(screen->availableGeometry().center());
        window->move(r.topLeft());
    }
}

} // namespace

// The fixed 460 by 270 size leaves the layout no room to grow. Widgets and layouts are parented to
// this dialog, so they are freed with it.
SplashForm::SplashForm(QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Dialog) {
    setObjectName("SplashForm");
    setWindowTitle(kProductName);
    setWindowIcon(ApplicationIcon());
    setFixedSize(460, 270);

    auto* picture = new QLabel(this);
    picture->setObjectName("imgLogo");
    picture->setPixmap(ApplicationIcon().pixmap(96, 96));
    picture->setAlignment(Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    texts->addWidget(Line(kProductName, "lblProductName", 2.4, true, this));
    texts->addWidget(Line(QString("Version %1").arg(kFullVersion), "lblVersion", 1.1, true, this));
    texts->addSpacing(8);
    texts->addWidget(
        Line(QString("Database Version %1\nSQLite 3 Embedded\nCrypted").arg(kDatabaseVersion),
             "lblDatabase", 1.0, false, this));
    texts->addStretch();

    auto* top = new QHBoxLayout;
    top->setSpacing(24);
    top->addWidget(picture);
    top->addLayout(texts, 1);

    // The 0..100 range is set again by ShowSplash, so a reused splash starts from an empty bar.
    progress_ = new QProgressBar(this);
    progress_->setObjectName("pbProgress");
    progress_->setRange(0, 100);
    progress_->setValue(0);
    progress_->setTextVisible(false);
    progress_->setFixedHeight(14);

    ok_ = new QPushButton("&OK", this);
    ok_->setObjectName("btnOk");
    ok_->setDefault(true);
    ok_->setMinimumWidth(88);
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(ButtonSpacing(this));
    bottom->addWidget(progress_, 1);
    // Without the bar beside it (about window) the button keeps its size at the right.
    bottom->addWidget(ok_, 0, Qt::AlignRight);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 26, 28, 22);
    layout->addLayout(top, 1);
    layout->addLayout(bottom);
}

// The window is frameless, so it paints its own background: a vertical gradient over its whole
// height and a 2-pixel border inset by one pixel so the pen is not clipped.
void SplashForm::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(0x3b, 0x78, 0xc2));
    g.setColorAt(1, QColor(0x1d, 0x3f, 0x70));
    p.fillRect(rect(), g);
    p.setPen(QPen(QColor(0x14, 0x2c, 0x50), 2));
    p.drawRect(rect().adjusted(1, 1, -1, -1));
}

// Escape and the close request both arrive here. Returning without calling the base class leaves
// the splash open.
void SplashForm::reject() {
    // The counting splash stays until the main window takes over; only the about
    // window (no bar) closes with Escape.
    if (!progress_->isHidden())
        return;
    QDialog::reject();
}

// A second call while the splash exists resets the bar to 0 and shows the same window again.
// WA_DeleteOnClose frees the window if it is closed some other way, and the QPointer then turns
// null.
void ShowSplash() {
    if (!splash) {
        splash = new SplashForm;
        splash->setAttribute(Qt::WA_DeleteOnClose);
    }
    splash->progressBar()->setRange(0, 100);
    splash->progressBar()->setValue(0);
    splash->progressBar()->show();
    splash->okButton()->hide();
    CenterOnScreen(splash);
    splash->show();
    splash->raise();
}

// Waits even when no splash exists, so start-up timing stays the same with or without it.
void SplashProgress(int position, int milliseconds) {
    if (splash)
        splash->progressBar()->setValue(position);
    Wait(milliseconds);
}

// The pointer is cleared before the delete, so nothing that runs during destruction sees a
// half-destroyed splash.
void CloseSplash() {
    if (splash) {
        SplashForm* s = splash;
        splash = nullptr;
        s->hide();
        delete s;
    }
}

SplashForm* CurrentSplash() {
    return splash;
}

// exec() blocks until OK (accept) or Escape; the bar is hidden, so reject() lets Escape through.
// The window is destroyed when the function returns.
void ShowAbout(QWidget* owner) {
    SplashForm about(owner);
    about.progressBar()->hide();
    about.okButton()->show();
    CenterOnScreen(&about);
    about.exec();
}

} // namespace tessarel
