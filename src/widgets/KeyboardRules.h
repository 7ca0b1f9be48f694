#pragma once
// Rules for the keyboard that hold in every window of the program.

class QObject;

namespace tessarel {

// An Alt+letter that no button or label of the window claims is dropped instead of typing
// its letter into the field that has the focus: a stray Alt+F reaching for "Fertig" must
// not add an "f" to a product code. AltGr (Ctrl+Alt on Windows) still types, so "@" and
// "€" stay reachable. Installed once on the application.
void InstallKeyboardRules(QObject* application);

} // namespace tessarel
