#include "app/ui/QtPrompter.h"

#include "widgets/ButtonRow.h"
#include "widgets/PictureList.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessarel {

namespace {

// The program's texts break lines with "\r"; labels show them as plain text so that
// names out of the data can never be taken for markup.
QLabel* TextLabel(const QString& text, const char* name, QWidget* parent) {
    QString shown = text;
    shown.replace("\r\n", "\n").replace('\r', '\n');
    auto* label = new QLabel(shown, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QPushButton* Button(const QString& caption, const char* name, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setMinimumWidth(88);
    button->setAutoDefault(true);
    return button;
}

QWidget* OwnerWindow(QWidget* mainWindow) {
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    if (QWidget* active = QApplication::activeWindow())
        return active;
    return mainWindow && mainWindow->isVisible() ? mainWindow : nullptr;
}

} // namespace

MessageBoxDialog::MessageBoxDialog(const DialogRequest& request, QWidget* parent)
    : QDialog(parent) {
    setObjectName("MessageBoxDialog");
    setWindowTitle(request.caption);
    // A box of fixed size: title and close button only, no minimise or maximise.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);

    auto* content = new QWidget(this);
    content->setObjectName("pnlContent");
    content->setAutoFillBackground(true);
    QPalette pal = content->palette();
    pal.setColor(QPalette::Window, Qt::white);
    content->setPalette(pal);

    auto* iconLabel = new QLabel(content);
    iconLabel->setObjectName("lblIcon");
    const QIcon icon = MessagePicture(request.type);
    if (!icon.isNull())
        iconLabel->setPixmap(icon.pixmap(48, 48));
    iconLabel->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    iconLabel->setFixedWidth(56);

    QLabel* heading = TextLabel(request.heading, "lblHeading", content);
    QFont headingFont = heading->font();
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.35);
    heading->setFont(headingFont);
    QPalette headingPal = heading->palette();
    headingPal.setColor(QPalette::WindowText, QColor(0x1f, 0x4e, 0x99));
    heading->setPalette(headingPal);

    QLabel* body = TextLabel(request.body, "lblBody", content);
    body->setVisible(!request.body.isEmpty());
    // Wrapped labels ask for as little width as they can; a box reads better wider.
    for (QLabel* l : {heading, body})
        l->setMinimumWidth(360);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(12);
    texts->addWidget(heading);
    texts->addWidget(body);
    texts->addStretch();

    auto* contentLayout = new QHBoxLayout(content);
    contentLayout->setContentsMargins(16, 18, 20, 18);
    contentLayout->setSpacing(12);
    contentLayout->addWidget(iconLabel);
    contentLayout->addLayout(texts, 1);

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(16, 10, 16, 12);
    footer->setSpacing(ButtonSpacing(this));
    if (request.showRememberBox) {
        remember_ = new QCheckBox("&Immer zustimmen", this);
        remember_->setObjectName("chkRemember");
        footer->addWidget(remember_);
    }
    footer->addStretch();
    if (request.buttons == DialogButtons::YesNo) {
        question_ = true;
        QPushButton* yes = Button("&Ja", "btnYes", this);
        QPushButton* no = Button("&Nein", "btnNo", this);
        footer->addWidget(yes);
        footer->addWidget(no);
        connect(yes, &QPushButton::clicked, this, [this] { finishWith(mrYes); });
        connect(no, &QPushButton::clicked, this, [this] { finishWith(mrNo); });
        // A question that changes data must not be confirmed by a stray Enter.
        no->setDefault(true);
        no->setFocus();
    } else {
        QPushButton* ok = Button("&OK", "btnOk", this);
        footer->addWidget(ok);
        connect(ok, &QPushButton::clicked, this, [this] { finishWith(mrOk); });
        ok->setDefault(true);
        ok->setFocus();
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(content, 1);
    layout->addLayout(footer);

    setMaximumWidth(680);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void MessageBoxDialog::keyPressEvent(QKeyEvent* event) {
    const bool alone = (event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) == 0;
    if (question_ && alone && (event->key() == Qt::Key_J || event->key() == Qt::Key_N)) {
        event->accept();
        finishWith(event->key() == Qt::Key_J ? mrYes : mrNo);
        return;
    }
    QDialog::keyPressEvent(event);
}

void MessageBoxDialog::finishWith(int result) {
    result_ = result;
    done(result);
}

DialogReply MessageBoxDialog::reply() const {
    return {result_, remember_ != nullptr && remember_->isChecked()};
}

DialogReply QtPrompter::showDialog(const DialogRequest& request) {
    // A box shown during a long action would otherwise inherit its wait cursor.
    QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    MessageBoxDialog dialog(request, OwnerWindow(mainWindow_));
    dialog.exec();
    QGuiApplication::restoreOverrideCursor();
    return dialog.reply();
}

void QtPrompter::beep() {
    QApplication::beep();
}

void QtPrompter::bringToFront() {
    if (!mainWindow_ || !mainWindow_->isVisible())
        return;
    if (mainWindow_->isMinimized())
        mainWindow_->setWindowState(mainWindow_->windowState() & ~Qt::WindowMinimized);
    // The user works in the modal window on top, if there is one: raising the main window
    // would put it in front of that window.
    QWidget* modal = QApplication::activeModalWidget();
    BringWindowToFront(modal ? modal : mainWindow_.data());
}

void QtPrompter::restoreCursor() {
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}

void QtPrompter::setWaitCursor(bool on) {
    if (on)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else if (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}

bool BringWindowToFront(QWidget* window) {
    // A window not shown yet (the main window while the splash still counts) stays hidden.
    if (!window || !window->isVisible())
        return false;
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->raise();
    window->activateWindow();
    return window->isActiveWindow();
}

} // namespace tessarel
