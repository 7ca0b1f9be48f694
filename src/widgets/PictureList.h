#pragma once
// The program's 64-pixel pictures (buttons of the main window, dialog headers, the icon
// of each dataset kind), addressed by their fixed index, plus a few single pictures.

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace tessarel {

inline constexpr int kPictureCount = 30;

// Indexes used by name in the shell's own windows.
enum PictureIndex : int {
    picAbout = 9,
    picGear = 10,
    picExit = 11,
    picUserLock = 17,
    picFloppyDisk = 18,
    picHelp = 20,
};

// The picture's name ("bomb64", "gear64", ...); empty outside 0 .. kPictureCount - 1.
QString PictureName(int index);
// The picture at index; a null icon outside the list.
QIcon Picture(int index);
QPixmap PicturePixmap(int index, int size = 64);

// The stop sign of the stop boxes and the program's own window icon.
QIcon StopPicture();
QIcon ApplicationIcon();
// The picture of a message box by its type (MsgType of base/Prompter.h), drawn like the
// rest of the program's pictures; a null icon for a type without one.
QIcon MessagePicture(int type);

// Makes the compiled-in resources (pictures, help page) available; cheap after the first call.
void EnsureResources();

} // namespace tessarel
