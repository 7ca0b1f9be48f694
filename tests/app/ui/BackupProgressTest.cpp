/*
 * Drives the backup progress window and the Backup and Restore actions. A ScriptedPrompter answers
 * every message box, and DialogDriver's WhenModal answers the save dialog. BackupWindow checks the
 * window after started(5) and the abort question. BackupAction checks what the save dialog offers
 * and that the connection hooks run close then reopen around the work. It also checks that a
 * restore asks with the backup's time and moves the old data folder aside. The backup folder and
 * the clock are process-wide, so tests reset them in SetUp, TearDown or right after use.
 */
#include "DialogDriver.h"

#include "app/ui/BackupProgress.h"
#include "base/AppPaths.h"
#include "base/Clock.h"
#include "db/TDM.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDataFolder.h"

#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace tessarel;
using tessarel::test::ScriptedPrompter;
using tessarel::test::TempDataFolder;

namespace {

class BackupWindow : public ::testing::Test {
protected:
    void SetUp() override {
        window.started(5);
        // Found by object name, so renaming the button breaks these tests.
        abort = window.findChild<QPushButton*>("btnAbbruch");
        ASSERT_NE(abort, nullptr);
    }
    TempDataFolder folder;
    ScriptedPrompter prompter;
    BackupProgress window{nullptr};
    QPushButton* abort = nullptr;
};

TEST_F(BackupWindow, ShowsItselfWithCaptionAndFileName) {
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowTitle(), "Tessarel V4.26 - Backup");
    window.packing(2, "/daten/Prints/Lager/Bestand.pdf");
    EXPECT_EQ(window.findChild<QProgressBar*>("pbProgress")->value(), 2);
    // The full path goes into the label's tooltip; only its end is checked.
    EXPECT_TRUE(window.findChild<QLabel*>("lblFile")->toolTip().endsWith("Bestand.pdf"));
}

TEST_F(BackupWindow, AbortAnsweredNoGoesOn) {
    prompter.answer(mrNo);
    QTest::mouseClick(abort, Qt::LeftButton);
    // Heading and body of the question are separated by a carriage return in the expected text.
    EXPECT_EQ(prompter.lastText(), "Vorgang soll abgebrochen werden.\rSind Sie sicher?");
    EXPECT_FALSE(window.cancelled());
    // After No the button stays enabled, so the user can ask again.
    EXPECT_TRUE(abort->isEnabled());
}

TEST_F(BackupWindow, AbortAnsweredYesStopsAndDisablesButton) {
    prompter.answer(mrYes);
    QTest::mouseClick(abort, Qt::LeftButton);
    EXPECT_TRUE(window.cancelled());
    EXPECT_FALSE(abort->isEnabled());
}

// The backup action after its question: save dialog, packing, reopened connections.
class BackupAction : public ::testing::Test {
protected:
    // The backup folder is remembered across calls within the process, so it is cleared before and
    // after each test.
    void SetUp() override { SetBackupDir({}); }
    void TearDown() override { SetBackupDir({}); }
    // Answers the next save dialog with file (empty: cancels it); records what it offered.
    void answerSaveDialog(const QString& file) {
        // WhenModal runs the lambda on the next modal QFileDialog. What it reads is kept in the
        // fixture for the checks after Backup returns.
        test::WhenModal<QFileDialog>(&context, [=, this](QFileDialog* dialog) {
            title = dialog->windowTitle();
            filters = dialog->nameFilters();
            suffix = dialog->defaultSuffix();
            offeredDir = dialog->directory().absolutePath();
            offeredName = dialog->selectedFiles().value(0);
            if (file.isEmpty()) {
                dialog->reject();
                return;
            }
            dialog->selectFile(file);
            QMetaObject::invokeMethod(dialog, "accept"); // protected, but a slot
        });
    }
    BackupConnections hooks() {
        // Only the first two hooks are set; they record their calls so the order close, reopen can
        // be checked.
        return {[this] { calls << "close"; }, [this] { calls << "reopen"; }, {}, {}};
    }

    TempDataFolder folder;
    ScriptedPrompter prompter;
    QObject context;
    QTemporaryDir out;
    QStringList calls;
    QString title, suffix, offeredDir, offeredName;
    QStringList filters;
};

TEST_F(BackupAction, OffersItsFolderAndNameThenTheLastChosenFolder) {
    EXPECT_EQ(BackupDir(), Paths().commonDocumentsDir); // before the first backup of a run
    QTemporaryDir offered;
    SetBackupDir(offered.path());
    // The fixed clock gives a known stamp for the offered file name. SetClock(nullptr) afterwards
    // restores the real clock before other tests run.
    FixedClock clock(QDateTime(QDate(2026, 12, 13), QTime(9, 5, 7)));
    SetClock(&clock);
    answerSaveDialog(out.path() + "/Sicherung.zip");
    EXPECT_TRUE(Backup(nullptr, hooks()));
    SetClock(nullptr);
    EXPECT_EQ(title, "Datensicherung speichern unter");
    EXPECT_EQ(filters, QStringList({"ZIP-Dateien (*.zip)"}));
    EXPECT_EQ(suffix, "zip");
    EXPECT_EQ(offeredDir, QDir(offered.path()).absolutePath());
    // The offered name is "Backup_", the program title and the clock's time as yyyyMMdd-HHmmss.
    EXPECT_EQ(QFileInfo(offeredName).fileName(), "Backup_Tessarel V4.26_20261213-090507.zip");
    EXPECT_EQ(calls, QStringList({"close", "reopen"}));
    EXPECT_TRUE(QFile::exists(out.path() + "/Sicherung.zip"));
    EXPECT_EQ(prompter.lastText(),
              "Datensicherung\rDie Datensicherung wurde erfolgreich durchgeführt.");

    // Even a cancelled second backup opens the dialog, now in the folder of the file chosen last,
    // not the one set before.
    answerSaveDialog({});
    EXPECT_FALSE(Backup(nullptr, hooks()));
    EXPECT_EQ(offeredDir, QDir(out.path()).absolutePath());
}

TEST_F(BackupAction, CancelledSaveDialogTouchesNothing) {
    answerSaveDialog({});
    EXPECT_FALSE(Backup(nullptr, hooks()));
    // Cancelling happens before any hook runs or any box is shown.
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_TRUE(prompter.shown.empty());
}

TEST_F(BackupAction, RestoreAsksWithTheBackupsDateAndPutsItBack) {
    FixedClock clock(QDateTime(QDate(2026, 12, 13), QTime(9, 5, 7)));
    SetClock(&clock);
    TDM ledger; // a real data.db, which the restore checks
    ledger.DataModuleCreate();
    // The data module is created on the temporary data folder, then its connections are closed
    // before the backup runs.
    ledger.CloseConnections();
    const QString archive = out.path() + "/Sicherung.zip";
    answerSaveDialog(archive);
    ASSERT_TRUE(Backup(nullptr, hooks()));
    // Boxes and hook calls from the backup are cleared so that only the restore's are counted.
    prompter.shown.clear();
    calls.clear();

    // The archive is handed over as the open dialog would (driving that plain Qt dialog
    // through its asynchronous directory model is not reliable offscreen).
    EXPECT_FALSE(Restore(nullptr, hooks(), archive)) << "the question is answered No";
    // No answer is scripted yet and the restore returns false, so neither hook is called.
    EXPECT_TRUE(calls.isEmpty());
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].caption, "Bestätigung");
    EXPECT_TRUE(prompter.shown[0].body.startsWith("Die Datensicherung vom 13.12.2026 09:05"))
        << prompter.shown[0].body.toStdString();

    // Once Yes is scripted, the restore runs between the two hooks.
    prompter.answer(mrYes);
    EXPECT_TRUE(Restore(nullptr, hooks(), archive));
    SetClock(nullptr);
    EXPECT_EQ(calls, QStringList({"close", "reopen"}));
    // The old data folder is kept under its name with "-vor-Wiederherstellung-" and the clock's
    // stamp appended.
    EXPECT_TRUE(QDir(Paths().dataDir + "-vor-Wiederherstellung-20261213-090507").exists());
    EXPECT_TRUE(prompter.lastText().startsWith("Wiederherstellen\rDie Datensicherung vom"));
}

} // namespace
