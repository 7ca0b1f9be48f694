#pragma once
// The small progress window of the backup and the restore ("Verarbeite:", file name, bar,
// "Abbruch") and the two actions of the main window that use it.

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
    // title: the window caption; "<program title> - Backup" when empty.
    explicit BackupProgress(QWidget* owner, const QString& title = {});

    void started(int fileCount) override;
    void packing(int index, const QString& path) override;
    void checking(int index, const QString& entry) override;
    bool cancelled() override;
    void finished(bool complete) override;

protected:
    void reject() override; // Escape asks like "Abbruch"

private:
    void askCancel();
    void keepResponsive();

    void showFile(const QString& caption, int index, const QString& path);

    QLabel* caption_ = nullptr;
    QLabel* file_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QPushButton* abort_ = nullptr;
    QElapsedTimer sinceEvents_;
    bool cancel_ = false;
};

// Asks where to save, then packs the data folder with the progress window; the
// connections are closed around the packing. True when an archive was completed.
bool Backup(QWidget* owner, const BackupConnections& connections);

// Asks for a backup archive, checks it, asks whether to restore it (naming its date), then
// restores it with the progress window; the connections are closed around it with the
// data folder kept locked. True when restored. A given archive skips the open dialog.
bool Restore(QWidget* owner, const BackupConnections& connections, QString archive = {});

} // namespace tessarel
