#include "widgets/WindowPlacement.h"

#include "base/SettingsFile.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace tessarel {

bool RestorePlacement(QWidget* window, const QString& section, bool withSize) {
    IniFile& ini = AppSettings();
    if (!ini.valueExists(section, "Left") || !ini.valueExists(section, "Top"))
        return false;
    QPoint at(ini.readInteger(section, "Left", 0), ini.readInteger(section, "Top", 0));
    // A place on a screen that is gone would hide the window.
    bool visible = false;
    for (const QScreen* screen : QGuiApplication::screens())
        visible = visible || screen->availableGeometry().contains(at + QPoint(40, 20));
    if (!visible)
        return false;
    if (withSize) {
        const int w = ini.readInteger(section, "Width", 0);
        const int h = ini.readInteger(section, "Height", 0);
        if (w > 0 && h > 0)
            window->resize(w, h);
    }
    // The place is the window's own area, without the frame the window manager puts
    // around it: stored and restored alike, it does not wander by a title bar each time.
    window->setGeometry(QRect(at, window->size()));
    return true;
}

void SavePlacement(const QWidget* window, const QString& section, bool withSize) {
    IniFile& ini = AppSettings();
    const QPoint at = window->geometry().topLeft();
    ini.writeInteger(section, "Left", at.x());
    ini.writeInteger(section, "Top", at.y());
    if (withSize) {
        ini.writeInteger(section, "Width", window->width());
        ini.writeInteger(section, "Height", window->height());
    }
    // Written at once: a program that ends without closing its main window (killed,
    // power cut, session logout) would otherwise forget every window moved before.
    SaveAppSettings();
}

void CenterWindow(QWidget* window, const QWidget* parent) {
    QRect area;
    if (parent && parent->isVisible())
        area = parent->frameGeometry();
    else if (const QScreen* screen =
                 window->screen() ? window->screen() : QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    QRect r = window->frameGeometry();
    r.moveCenter(area.center());
    window->move(r.topLeft());
}

} // namespace tessarel
