#pragma once
// Answers the user told the program to remember ("Immer zustimmen"), kept in
// messages.ini, section "ModalResults", key "Box%d".

namespace tessarel {

// True when no answer is remembered (the caller must ask); otherwise false with result set.
bool ReadRememberedAnswer(int number, int& result);
// Stores result; a result of 0 deletes the key. Errors are ignored.
void WriteRememberedAnswer(int number, int result);
// Deletes messages.ini and says "Alle Fragen werden wieder gestellt.".
void ForgetRememberedAnswers();

} // namespace tessarel
