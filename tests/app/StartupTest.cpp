// The start when the settings file names a data folder that holds no data.db: a new,
// empty ledger only after the user agreed, never silently beside the real one.

#include "app/Startup.h"
#include "base/AppPaths.h"
#include "base/SettingsFile.h"
#include "support/FileBytes.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDataFolder.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace tessarel;
using tessarel::test::ReadBytes;
using tessarel::test::ScriptedPrompter;
using tessarel::test::TempDataFolder;
using tessarel::test::WriteBytes;

namespace {

// One start scenario: the InitFolders mode, what is on disk beforehand, the scripted answer and
// the expected outcome and box captions.
struct MissingLedgerCase {
    const char* name;
    MissingLedger missing;
    bool settingsFile; // false: the first start on this machine
    bool database;     // data.db is in the folder named
    int answer;        // to the question, when one is asked
    bool started;
    QStringList captions; // of the boxes shown, in order
};

// Lets gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const MissingLedgerCase& c, std::ostream* os) {
    *os << c.name;
}

class MissingLedgerTest : public ::testing::TestWithParam<MissingLedgerCase> {};

TEST_P(MissingLedgerTest, AsksOrRefusesBeforeMakingANewLedger) {
    const MissingLedgerCase& c = GetParam();
    TempDataFolder folder;
    const QString settings = Paths().settingsFile();
    // The folder has a non-ASCII name with a space, and the boxes must show it with native
    // separators.
    const QString elsewhere = folder.root() + "/Lager Süd";
    // Removing the file first lets settingsFile=false stand for a first start. Otherwise
    // WriteDefaultDir points the file at a folder that does not exist yet.
    QFile::remove(settings);
    if (c.settingsFile)
        WriteDefaultDir(settings, elsewhere);
    const QString dataDir = c.settingsFile ? elsewhere : Paths().programDataDir;
    if (c.database) {
        ASSERT_TRUE(WriteBytes(dataDir + "/data.db", "x"));
    }
    // Taken before InitFolders so that a refused start can be shown to leave the file exactly as
    // it was.
    const QByteArray settingsBefore = ReadBytes(settings);
    ScriptedPrompter prompter;
    // The scripted answer is used only if a question box is shown.
    prompter.answer(c.answer);

    EXPECT_EQ(InitFolders(c.missing), c.started);

    QStringList captions;
    for (const DialogRequest& r : prompter.shown)
        captions << r.caption;
    EXPECT_EQ(captions, c.captions);
    // Every box shown, whether question, information or error, must name the folder in its heading
    // or body.
    for (const DialogRequest& r : prompter.shown)
        EXPECT_TRUE(r.heading.contains(QDir::toNativeSeparators(dataDir)) ||
                    r.body.contains(QDir::toNativeSeparators(dataDir)))
            << "the box names the folder: " << r.heading.toStdString();
    // In Ask mode the first box, if any, must be the Yes/No question with this exact wording.
    if (c.missing == MissingLedger::Ask && !prompter.shown.empty()) {
        const DialogRequest& question = prompter.shown.front();
        EXPECT_EQ(question.buttons, DialogButtons::YesNo);
        EXPECT_EQ(question.heading, QString("Im Datenordner %1 wurde keine Datenbank gefunden.")
                                        .arg(QDir::toNativeSeparators(dataDir)));
        EXPECT_EQ(question.body, "Neue, leere Datenbank anlegen?");
    }
    // After a start the folder is in use, its reports folder exists and the settings still name
    // it.
    if (c.started) {
        EXPECT_EQ(Paths().dataDir, dataDir);
        EXPECT_TRUE(QDir(Paths().reportsDir).exists());
        EXPECT_EQ(DataDirFromSettings(settings, "none"), dataDir);
    } else {
        // Nothing is made in the wrong folder and the settings file still names it.
        EXPECT_FALSE(QDir(dataDir).exists());
        EXPECT_EQ(ReadBytes(settings), settingsBefore);
    }
}

const QStringList kNone;
const QStringList kQuestion{"Bestätigung"};

// Ask with No shows the question, then an information box, and does not start. A present database
// or a first start shows no box. Refuse shows only an error box, and Create starts without asking.
INSTANTIATE_TEST_SUITE_P(
    Starts, MissingLedgerTest,
    ::testing::Values(
        MissingLedgerCase{"AskedAndYes", MissingLedger::Ask, true, false, mrYes, true, kQuestion},
        MissingLedgerCase{"AskedAndNo",
                          MissingLedger::Ask,
                          true,
                          false,
                          mrNo,
                          false,
                          {"Bestätigung", "Information"}},
        MissingLedgerCase{"DatabaseThere", MissingLedger::Ask, true, true, mrNo, true, kNone},
        MissingLedgerCase{"FirstStartOnTheMachine", MissingLedger::Ask, false, false, mrNo, true,
                          kNone},
        MissingLedgerCase{"Refused", MissingLedger::Refuse, true, false, mrYes, false, {"Fehler"}},
        MissingLedgerCase{"Created", MissingLedger::Create, true, false, mrNo, true, kNone}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
