/*
 * Shows backup and restore progress by serving the ZipProgress callbacks from a small
 * always-on-top dialog. The call order is started, then packing or checking once per entry, with
 * cancelled polled in between, and finished at the end. The cancel flag is set only by askCancel,
 * from the button or from Escape, and the next cancelled() call hands it to the packer. Events are
 * processed at most about every 40 ms, so the window stays responsive without slowing the work.
 * Backup and Restore pick the archive with a file dialog, remember its folder and pass a local
 * progress window to the code that does the work.
 */
#include "app/ui/BackupProgress.h"

#include "app/Restore.h"
#include "base/AppPaths.h"
#include "base/Error.h"
#include "base/MessageDialog.h"
#include "base/Wait.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessarel {

BackupProgress::BackupProgress(QWidget* owner, const QString& title)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowStaysOnTopHint) {
    setObjectName("BackupProgress");
    setWindowTitle(title.isEmpty() ? QString("%1 - Backup").arg(Paths().appTitle) : title);
    setFixedWidth(420);

    caption_ = new QLabel("Verarbeite:", this);
    caption_->setObjectName("lblVerarbeite");
    file_ = new QLabel("Datenaufbereitung ...", this);
    file_->setObjectName("lblFile");
    file_->setTextFormat(Qt::PlainText);
    file_->setMinimumWidth(1);
    // With the Ignored width policy, a long path cannot widen the fixed-width window; showFile
    // shortens the path to fit instead.
    file_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    bar_ = new QProgressBar(this);
    bar_->setObjectName("pbProgress");
    // A 0..0 range shows a busy bar until started sets the real range.
    bar_->setRange(0, 0);
    bar_->setValue(0);
    bar_->setTextVisible(false);
    abort_ = new QPushButton("Abbruch", this);
    abort_->setObjectName("btnAbbruch");
    abort_->setMinimumWidth(88);
    connect(abort_, &QPushButton::clicked, this, &BackupProgress::askCancel);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(abort_);
    buttons->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->addWidget(caption_);
    layout->addWidget(file_);
    layout->addSpacing(4);
    layout->addWidget(bar_);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    // Starting the timer here means the first cancelled() call measures from construction.
    sinceEvents_.start();
}

void BackupProgress::started(int fileCount) {
    cancel_ = false;
    abort_->setEnabled(true);
    // The indices are 0-based, so 5 files give a range of 0..4. A fileCount of 0 or 1 gives 0..0,
    // which leaves the busy bar showing, and the window then stays hidden.
    bar_->setRange(0, std::max(0, fileCount - 1));
    bar_->setValue(0);
    if (fileCount > 1) {
        adjustSize();
        if (QWidget* owner = parentWidget())
            move(owner->frameGeometry().center() - rect().center());
        show();
        raise();
    }
    // Runs even when the window stays hidden, so pending events are still handled.
    keepResponsive();
}

void BackupProgress::packing(int index, const QString& path) {
    showFile("Verarbeite:", index, path);
}

void BackupProgress::checking(int index, const QString& entry) {
    showFile("Prüfe:", index, entry);
}

void BackupProgress::showFile(const QString& caption, int index, const QString& path) {
    caption_->setText(caption);
    const QString shown = QDir::toNativeSeparators(path);
    // The text is shortened in the middle to the label's current width; the tooltip keeps the full
    // path.
    file_->setText(file_->fontMetrics().elidedText(shown, Qt::ElideMiddle, file_->width()));
    file_->setToolTip(shown);
    bar_->setValue(index);
    Wait(10);
}

bool BackupProgress::cancelled() {
    // Asked many times per file while libzip writes; the window is kept alive without
    // spending the packing time on event processing.
    if (sinceEvents_.elapsed() >= 40)
        keepResponsive();
    return cancel_;
}

void BackupProgress::finished(bool complete) {
    if (complete) {
        // The bar is filled before the pause so the end can be seen; only a visible window pauses.
        bar_->setValue(bar_->maximum());
        keepResponsive();
        if (isVisible())
            Wait(500);
    }
    // Hidden after both a completed and a stopped run.
    hide();
}

void BackupProgress::reject() {
    // Replaces QDialog's close on Escape. Once a cancel has been confirmed, the button is disabled
    // and Escape does nothing.
    if (abort_->isEnabled())
        askCancel();
}

void BackupProgress::askCancel() {
    cancel_ = AskYesNo("Bestätigung", "Vorgang soll abgebrochen werden.\r\rSind Sie sicher?", 0,
                       mtQuestion);
    // A confirmed cancel disables the button until the next started() enables it again.
    abort_->setEnabled(!cancel_);
}

void BackupProgress::keepResponsive() {
    QCoreApplication::processEvents();
    sinceEvents_.restart();
}

bool Backup(QWidget* owner, const BackupConnections& connections) {
    QFileDialog dialog(owner, "Datensicherung speichern unter", BackupDir(), "ZIP-Dateien (*.zip)");
    dialog.setObjectName("dlgBackupSave");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix("zip");
    dialog.selectFile(ProposedBackupName());
    // Closing the dialog without a choice returns false, and the backup folder stays as it was.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    const QString target = dialog.selectedFiles().constFirst();
    // The folder is remembered before packing starts, so it is kept even when the backup fails.
    SetBackupDir(QFileInfo(target).absolutePath());

    // The progress window lives only for this call.
    BackupProgress progress(owner);
    return BackupDataFolder(target, progress, connections);
}

bool Restore(QWidget* owner, const BackupConnections& connections, QString archive) {
    if (archive.isEmpty()) {
        QFileDialog dialog(owner, "Datensicherung wiederherstellen", BackupDir(),
                           "ZIP-Dateien (*.zip)");
        dialog.setObjectName("dlgRestoreOpen");
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return false;
        archive = dialog.selectedFiles().constFirst();
    }
    // A given archive's folder is remembered as well.
    SetBackupDir(QFileInfo(archive).absolutePath());

    BackupArchiveInfo info;
    try {
        // An unreadable archive is reported and ends the restore before the question is asked.
        info = ReadBackupArchive(archive);
    } catch (const TessarelError& e) {
        ShowErrorMessage(e.message());
        return false;
    }
    // The question is built from the archive's information and the current data folder.
    if (!AskYesNo("Bestätigung", RestoreQuestion(info, Paths().dataDir), 0, mtQuestion))
        return false;
    BackupProgress progress(owner, QString("%1 - Wiederherstellung").arg(Paths().appTitle));
    return RestoreWithConnections(archive, progress, connections);
}

} // namespace tessarel
