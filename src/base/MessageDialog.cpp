/*
 * Routes every message and question box through the current Prompter. MessageDialog splits the
 * text into heading and body, applies and stores remembered answers by message number, then lets
 * the Prompter show the box. ShowMessageBox, AskYesNo and the ShowErrorMessage overloads all end
 * in MessageDialog. Error overloads first turn an exception into its German text.
 */
#include "base/MessageDialog.h"

#include "base/Error.h"
#include "base/ErrorTexts.h"
#include "base/RememberedAnswers.h"
#include "base/TextTools.h"

namespace tessarel {

namespace {

bool IsBlankOrBreak(QChar c) {
    return c == u' ' || c == u'\r' || c == u'\n';
}

} // namespace

int MessageDialog(const QString& caption, const QString& text, DialogButtons buttons, int type,
                  int number) {
    Prompter& prompter = CurrentPrompter();
    prompter.bringToFront();

    // The program's texts are written as heading, "\r\r", explanation.
    DialogRequest request;
    request.caption = caption;
    request.buttons = buttons;
    request.type = type;
    // Example: "Speichern?\r\rDaten gehen verloren" gives the heading "Speichern?". Everything
    // after the first CR, trimmed of blanks and line breaks, becomes the body "Daten gehen
    // verloren".
    const qsizetype cr = text.indexOf(u'\r');
    request.heading = cr < 0 ? text : text.left(cr);
    if (cr >= 0)
        request.body = TrimIf(QStringView(text).mid(cr + 1), IsBlankOrBreak).toString();

    if (number > 0) {
        int remembered = mrNone;
        // When ReadRememberedAnswer returns false, no box is shown. The value it left in
        // remembered, mrNone unless it set one, is returned at once.
        if (!ReadRememberedAnswer(number, remembered))
            return remembered;
        request.showRememberBox = true;
    }

    // The wait window is closed only when a box is really shown, so a remembered answer leaves it
    // open.
    prompter.closeWaitWindow();
    // The beep belongs to the stop box, so an answer given from memory stays silent.
    if (type == mtStop)
        prompter.beep();
    const DialogReply reply = prompter.showDialog(request);

    // Only Ok and Yes are stored, so a No is asked again next time.
    if (number > 0 && reply.remember && (reply.result == mrOk || reply.result == mrYes))
        WriteRememberedAnswer(number, reply.result);
    return reply.result;
}

void ShowMessageBox(const QString& caption, const QString& text, int number, int type) {
    // Every Prompter shows a box of its own, so there is no plainer box to fall back to.
    MessageDialog(caption, text, DialogButtons::Ok, type, number);
}

bool AskYesNo(const QString& caption, const QString& text, int number, int type) {
    return MessageDialog(caption, text, DialogButtons::YesNo, type, number) == mrYes;
}

void ShowErrorMessage(const QString& message) {
    CurrentPrompter().restoreCursor();
    if (!message.isEmpty())
        ShowMessageBox("Fehler", ShownErrorText(message), 0, mtError);
}

void ShowErrorMessage(const std::exception& error) {
    ShowErrorMessage(ErrorMessageOf(error));
}

void ShowErrorMessage(const QString& what, const std::exception& error) {
    CurrentPrompter().restoreCursor();
    ShowMessageBox("Fehler", FailureText(what, ErrorMessageOf(error)), 0, mtError);
}

QString ErrorMessageOf(const std::exception& error) {
    // The program's own errors carry a German message. Any other exception's what() is read as
    // UTF-8.
    if (const auto* own = dynamic_cast<const TessarelError*>(&error))
        return own->message();
    return QString::fromUtf8(error.what());
}

} // namespace tessarel
