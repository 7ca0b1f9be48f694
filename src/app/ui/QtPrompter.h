#pragma once
// The desktop program's answer to core's questions: real modal boxes with a large
// heading, the body below, the type's icon, OK or Yes/No (No as default) and, for
// numbered questions, the check box "Immer zustimmen".

#include "base/Prompter.h"

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QLabel;
class QPushButton;

namespace tessarel {

// The box itself, kept separate so the prompter stays a thin adapter. Controls are
// named lblIcon, lblHeading, lblBody, chkRemember, btnOk, btnYes and btnNo.
class MessageBoxDialog : public QDialog {
    Q_OBJECT
public:
    MessageBoxDialog(const DialogRequest& request, QWidget* parent);
    DialogReply reply() const;

protected:
    // A question is answered by J or N typed alone as well, as on the desktop a storekeeper
    // knows: the letters of its buttons.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void finishWith(int result);

    QCheckBox* remember_ = nullptr;
    bool question_ = false;
    int result_ = mrCancel;
};

class QtPrompter : public Prompter {
public:
    DialogReply showDialog(const DialogRequest& request) override;
    void beep() override;
    void bringToFront() override;
    void restoreCursor() override;
    void setWaitCursor(bool on) override;

    // The window that boxes belong to and that is raised before each box.
    void setMainWindow(QWidget* window) { mainWindow_ = window; }

private:
    QPointer<QWidget> mainWindow_;
};

// Restores a minimised window, raises and activates it; true when it is active afterwards.
// A hidden window is left hidden (false).
bool BringWindowToFront(QWidget* window);

} // namespace tessarel
