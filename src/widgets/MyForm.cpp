#include "widgets/MyForm.h"

#include "base/SettingsFile.h"
#include "widgets/WindowPlacement.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QShowEvent>
#include <QTimer>

namespace tessarel {

namespace {
const char* kStateKey = "WindowState";
constexpr int kMaximised = 2;
} // namespace

TMyForm::TMyForm(QWidget* parent, const QString& section, bool withSize)
    : QDialog(parent), section_(section), withSize_(withSize) {
    if (withSize)
        setWindowFlag(Qt::WindowMinMaxButtonsHint, true);
}

QWidget* TMyForm::mainWindow() {
    // The program's main window is a plain top-level window, not necessarily a QMainWindow:
    // the one visible normal window that is no dialog.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (!w->parentWidget() && w->isVisible() && !qobject_cast<QDialog*>(w) &&
            w->windowType() == Qt::Window)
            return w;
    return nullptr;
}

void TMyForm::showEvent(QShowEvent* event) {
    if (!restored_ && !event->spontaneous()) {
        restored_ = true;
        if (section_.isEmpty() || !RestorePlacement(this, section_, withSize_))
            CenterWindow(this, parentWidget());
        if (withSize_ && !section_.isEmpty() &&
            AppSettings().readInteger(section_, kStateKey, 0) == kMaximised)
            setWindowState(windowState() | Qt::WindowMaximized);
    }
    QDialog::showEvent(event);
}

void TMyForm::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    if (isMinimized()) {
        QWidget* main = mainWindow();
        if (main && main != this && main != window()) {
            // Undo the minimise of this window and take the whole program down instead.
            setWindowState(windowState() & ~Qt::WindowMinimized);
            main->showMinimized();
        }
    } else if (isVisible() && !(windowState() & Qt::WindowMinimized)) {
        QTimer::singleShot(0, this, [this] {
            raise();
            activateWindow();
        });
    }
}

void TMyForm::savePlacement() {
    if (section_.isEmpty())
        return;
    if (withSize_)
        AppSettings().writeInteger(section_, kStateKey, isMaximized() ? kMaximised : 0);
    // A maximised window keeps the place it will return to.
    if (!isMaximized())
        SavePlacement(this, section_, withSize_);
}

void TMyForm::done(int result) {
    savePlacement();
    QDialog::done(result);
}

void TMyForm::closeEvent(QCloseEvent* event) {
    QDialog::closeEvent(event);
    if (event->isAccepted())
        savePlacement();
}

} // namespace tessarel
