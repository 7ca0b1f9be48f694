#pragma once
// Window position (and size where the window may be resized) kept in the settings file
// under the window's own section. The position is that of the window's area without the
// window manager's frame.

#include <QString>

class QWidget;

namespace tessarel {

// Moves the window to its stored place; false when none is stored (caller centres it).
bool RestorePlacement(QWidget* window, const QString& section, bool withSize);
// Stores the place in the settings file and writes the file to disk; called as each
// window closes.
void SavePlacement(const QWidget* window, const QString& section, bool withSize);

// Centres window over parent, or on its screen without one.
void CenterWindow(QWidget* window, const QWidget* parent = nullptr);

} // namespace tessarel
