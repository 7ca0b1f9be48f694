#pragma once
// The splash window at start and the about window: one borderless, stay-on-top window
// with the program name, version and database lines, a progress bar (splash) or an
// OK button (about).

#include <QDialog>

class QProgressBar;
class QPushButton;

namespace tessarel {

class SplashForm : public QDialog {
    Q_OBJECT
public:
    explicit SplashForm(QWidget* parent = nullptr);

    QProgressBar* progressBar() const { return progress_; }
    QPushButton* okButton() const { return ok_; }

    void reject() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QProgressBar* progress_ = nullptr;
    QPushButton* ok_ = nullptr;
};

// The one splash of the process: shown without blocking, bar at 0, no OK button.
void ShowSplash();
// Sets the bar, then waits `milliseconds` with events running.
void SplashProgress(int position, int milliseconds);
// Frees the splash when it exists (the main window's first showing calls it).
void CloseSplash();
// The splash while it exists, otherwise null.
SplashForm* CurrentSplash();
// A fresh about window, modal, with the OK button instead of the bar.
void ShowAbout(QWidget* owner = nullptr);

} // namespace tessarel
