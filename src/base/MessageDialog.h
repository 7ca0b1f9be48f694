#pragma once
// The message and question boxes through which the whole program talks to the user.
// Holds the text split and the remembered-answer rules; the showing is the Prompter's.

#include "base/Prompter.h"

#include <QString>
#include <exception>

namespace tessarel {

class TessarelError;

// The common dialog: returns the DialogResult (mrNone when no dialog is available).
// number > 0 offers "Immer zustimmen" and applies/stores remembered answers.
int MessageDialog(const QString& caption, const QString& text, DialogButtons buttons, int type,
                  int number);

// An OK box ("Fehler"/mtError, "Warnung"/mtWarning, "Information"/mtInformation).
void ShowMessageBox(const QString& caption, const QString& text, int number, int type);

// A Yes/No question (caption "Bestätigung", default No); true for Yes.
bool AskYesNo(const QString& caption, const QString& text, int number, int type);

// Resets the cursor and shows the error's text under "Fehler" when it is not empty. A
// database library's English text is put into German words first (ErrorTexts.h).
void ShowErrorMessage(const QString& message);
void ShowErrorMessage(const std::exception& error);
// The same for a failed action: what is the German sentence saying what failed and where;
// the error's own text follows as the reason.
void ShowErrorMessage(const QString& what, const std::exception& error);

// The text an exception carries (its German message, or what() for foreign ones).
QString ErrorMessageOf(const std::exception& error);

} // namespace tessarel
