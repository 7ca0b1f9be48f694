#pragma once
// The small progress window of the backup ("Verarbeite:", file name, bar, "Abbruch")
// and the backup action of the main window: save dialog, then packing with this window.

#include "app/Backup.h"

#include <QDialog>
#include <QElapsedTimer>

class QLabel;
class QProgressBar;
class QPushButton;

namespace tessarel {

class BackupProgress : public QDialog, public ZipProgress {
    Q_OBJECT
public:
    explicit BackupProgress(QWidget* owner);

    void started(int fileCount) override;
    void packing(int index, const QString& path) override;
    bool cancelled() override;
    void finished(bool complete) override;

protected:
    void reject() override; // Escape asks like "Abbruch"

private:
    void askCancel();
    void keepResponsive();

    QLabel* file_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QPushButton* abort_ = nullptr;
    QElapsedTimer sinceEvents_;
    bool cancel_ = false;
};

// Asks where to save, then packs the data folder with the progress window; the
// connections are closed around the packing. True when an archive was completed.
bool Backup(QWidget* owner, const BackupConnections& connections);

} // namespace tessarel
