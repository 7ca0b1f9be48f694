#pragma once
// Base of the program's larger windows (listings, imports, preview). Keeps the window's
// position, size and maximised state in its section of the settings file, and handles a
// minimise without hiding anything: a modal window that is hidden ends its dialog, so the
// main window is minimised instead and the dialog goes down with it.

#include <QDialog>
#include <QString>

namespace tessarel {

class TMyForm : public QDialog {
    Q_OBJECT
public:
    // section: the window's section in the settings file ("FormLieferanten"); empty keeps
    // nothing. withSize: the window may be resized, so its size and state are kept too.
    TMyForm(QWidget* parent, const QString& section, bool withSize = true);

    const QString& settingsSection() const { return section_; }
    // Writes position, size and state to the settings copy (also done when it closes).
    void savePlacement();
    // The window minimised in place of this one: the application's main window.
    static QWidget* mainWindow();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void done(int result) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QString section_;
    bool withSize_;
    bool restored_ = false;
};

} // namespace tessarel
