#pragma once
// How core talks to the user in the middle of an operation. The desktop program answers
// with Qt dialogs, the tests with scripted answers, the command-line tool with its flags.
// Core never shows a window itself.

#include <QString>

namespace tessarel {

// Icon/kind of a box, numbered as the message types the program has always used.
enum MsgType : int {
    mtNone = 0,
    mtError = 16,
    mtStop = 22, // stop sign, preceded by a beep
    mtQuestion = 32,
    mtWarning = 48,
    mtInformation = 64,
};

enum class DialogButtons { Ok, YesNo };

// Dialog results, numbered as stored in messages.ini.
enum DialogResult : int {
    mrNone = 0, // no dialog available
    mrOk = 1,
    mrCancel = 2, // cancelled or closed
    mrYes = 6,
    mrNo = 7,
};

struct DialogRequest {
    QString caption; // window caption: "Fehler", "Warnung", "Information", "Bestätigung"
    QString heading; // first line of the text, shown large
    QString body;    // the rest of the text, may be empty
    DialogButtons buttons = DialogButtons::Ok;
    int type = mtNone;
    bool showRememberBox = false; // "Immer zustimmen"
};

struct DialogReply {
    int result = mrCancel;
    bool remember = false; // state of "Immer zustimmen"
};

class Prompter {
public:
    virtual ~Prompter() = default;
    // Shows one modal box and returns its result.
    virtual DialogReply showDialog(const DialogRequest& request) = 0;
    // The system beep (stop boxes, rejected scans).
    virtual void beep() {}
    // Brings the program's window to the front before a box is shown.
    virtual void bringToFront() {}
    // Closes an open wait window (activity indicator) before a box is shown.
    virtual void closeWaitWindow() {}
    // Puts the mouse cursor back to the arrow (error boxes after a failed action).
    virtual void restoreCursor() {}
    // Wait cursor on/off around longer database work.
    virtual void setWaitCursor(bool /*on*/) {}
};

// Answers every box with "cancelled" (No for questions); used until a real one is set.
class SilentPrompter : public Prompter {
public:
    DialogReply showDialog(const DialogRequest&) override { return {mrCancel, false}; }
};

// The process-wide prompter; SetPrompter(nullptr) returns to the silent one.
Prompter& CurrentPrompter();
void SetPrompter(Prompter* prompter);

// Shows the wait cursor for the lifetime of the guard, restored on every path.
class WaitCursor {
public:
    WaitCursor() { CurrentPrompter().setWaitCursor(true); }
    ~WaitCursor() { CurrentPrompter().setWaitCursor(false); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace tessarel
