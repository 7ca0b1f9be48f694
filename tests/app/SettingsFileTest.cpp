/*
 * Checks the settings file helpers against a fixture holding the default settings. The default
 * content must equal that fixture byte for byte, and it must come back unchanged after an IniFile
 * parse and serialize. ResetSettings must rewrite the file but keep DefaultDir, show one box only
 * when asked to report, and not report success when the write fails. ReadDefaultDir and
 * WriteDefaultDir are tested on missing files, blanks, the case of section and key, Latin-1 bytes
 * and trailing delimiters. Tests that read Paths() or AppSettings() first set up a TempDataFolder.
 */
#include "app/SettingsFile.h"
#include "FileBytes.h"
#include "app/AppPaths.h"
#include "support/ScriptedPrompter.h"
#include "support/TempDataFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tessarel;
using tessarel::test::ReadBytes;
using tessarel::test::ScriptedPrompter;
using tessarel::test::TempDataFolder;
using tessarel::test::WriteBytes;

namespace {

// An empty result means the fixture was not found, which the first test catches before it
// compares.
QByteArray Golden() {
    return ReadBytes(TESSAREL_FIXTURES "/Tessarel.ini.default");
}

TEST(DefaultSettings, MatchTheGoldenFileByteForByte) {
    ASSERT_FALSE(Golden().isEmpty());
    EXPECT_EQ(DefaultSettingsContent(), Golden());
}

TEST(DefaultSettings, AreWhatTheIniWriterWritesBack) {
    IniFile ini;
    // A parse followed by serialize must give back the same bytes, so the default content is
    // already in the form the writer produces. The lookup shows that a section name with non-ASCII
    // letters and a backslash reads back as stored.
    ini.parse(DefaultSettingsContent());
    EXPECT_EQ(ini.serialize(), DefaultSettingsContent());
    EXPECT_EQ(ini.readString(QString::fromUtf8("formlagerbestände\\TFormDBLagerListingDBGrid"),
                             "DBGrid.NEM"),
              "8,64,NEM");
}

TEST(ResetSettings, ReplacesTheFileAndKeepsTheMovedDataFolder) {
    // With a relative path, TempDataFolder makes DefaultDir name that folder under its root, as
    // the assert on Paths().dataDir shows.
    TempDataFolder folder("moved/data");
    ScriptedPrompter prompter;
    const QString dataDir = folder.root() + "/moved/data";
    ASSERT_EQ(Paths().dataDir, dataDir);
    // A stray MainForm section is saved first so the reset has something to remove.
    AppSettings().writeString("MainForm\\", "Left", "77");
    SaveAppSettings();

    // true asks ResetSettings to report through the prompter. The false call at the end must add
    // no box.
    ResetSettings(true);

    QByteArray expected = Golden();
    // The expected file is the fixture with a DefaultDir line inserted right after its first CRLF,
    // so the moved folder survives the reset. For a root /tmp/x the inserted line is
    // DefaultDir=/tmp/x/moved/data followed by CRLF.
    expected.insert(expected.indexOf("\r\n") + 2, "DefaultDir=" + dataDir.toLatin1() + "\r\n");
    EXPECT_EQ(ReadBytes(Paths().settingsFile()), expected);
    // The in-memory settings are reloaded too: the stray section is gone and a fixture value
    // (ColCount 6) is readable.
    EXPECT_FALSE(AppSettings().sectionExists("MainForm\\"));
    EXPECT_EQ(
        AppSettings().readInteger("FormLieferanten\\TFormDBDatasetListingDBGrid", "ColCount", 0),
        6);
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].caption, "Information");
    EXPECT_EQ(prompter.lastText(), QString::fromUtf8("Einstellungen erfolgreich zurückgesetzt."));
    EXPECT_EQ(prompter.shown[0].type, mtInformation);

    ResetSettings(false);
    EXPECT_EQ(prompter.shown.size(), 1u);
}

TEST(ResetSettings, AFailedWriteIsNotReportedAsSuccess) {
    TempDataFolder folder;
    ScriptedPrompter prompter;
    // A folder in the place of the file cannot be replaced by a file.
    QFile::remove(Paths().settingsFile());
    // mkpath puts a directory at the settings path, so the write inside ResetSettings fails. The
    // one box shown must carry the error caption, not the success text.
    ASSERT_TRUE(QDir().mkpath(Paths().settingsFile()));

    ResetSettings(true);

    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].caption, "Fehler");
    EXPECT_EQ(prompter.shown[0].heading, "Einstellungen konnten nicht zurückgesetzt werden.");
}

TEST(StartFolders, WithoutDefaultDirTheProgramDataFolderIsUsedAndWritten) {
    TempDataFolder folder;
    // With no DefaultDir, the data folder falls back to programDataDir and that value is written
    // back, so ReadDefaultDir returns it instead of the fallback "none".
    EXPECT_EQ(Paths().dataDir, Paths().programDataDir);
    EXPECT_EQ(ReadDefaultDir(Paths().settingsFile(), "none"), Paths().programDataDir);
}

TEST(StartFolders, TrailingDelimiterOfDefaultDirIsDropped) {
    // ReadDefaultDir keeps a trailing delimiter (see the TrailingDelimiterKept case), so the slash
    // here must be dropped when the folder is taken up at start, both in Paths() and in the stored
    // value.
    TempDataFolder folder("moved/data/");
    EXPECT_EQ(Paths().dataDir, folder.root() + "/moved/data");
    EXPECT_EQ(ReadDefaultDir(Paths().settingsFile(), "none"), folder.root() + "/moved/data");
}

TEST(WriteDefaultDir, KeepsOtherSectionsAndTheWindowsCopyInStep) {
    TempDataFolder folder;
    AppSettings().writeString("MainForm\\", "Left", "5");
    // WriteDefaultDir changes the file while AppSettings still holds its own copy. The later save
    // must neither restore the old folder nor lose MainForm.
    WriteDefaultDir(Paths().settingsFile(), "/elsewhere");
    SaveAppSettings(); // must not bring back the old folder
    EXPECT_EQ(ReadDefaultDir(Paths().settingsFile(), "none"), "/elsewhere");
    EXPECT_EQ(IniFile(Paths().settingsFile()).readString("MainForm\\", "Left"), "5");
}

TEST(WriteDefaultDir, LeavesAFolderLatin1CannotSpellUnwritten) {
    QTemporaryDir dir;
    const QString file = dir.path() + "/Tessarel.ini";
    WriteDefaultDir(file, "/home/user/data");
    // This name has letters outside Latin-1, so nothing is written and the first value stays.
    WriteDefaultDir(file, QString::fromUtf8("/home/Дмитрий/data"));
    EXPECT_EQ(ReadDefaultDir(file, "none"), "/home/user/data");
}

// One table row: the raw file bytes and what ReadDefaultDir must return with "/default" as its
// fallback.
struct DefaultDirCase {
    const char* name;
    QByteArray content; // null: no file
    QString expected;
};

class ReadDefaultDirTest : public ::testing::TestWithParam<DefaultDirCase> {};

TEST_P(ReadDefaultDirTest, GivesValueOrDefault) {
    QTemporaryDir dir;
    const QString file = dir.path() + "/Tessarel.ini";
    // A null QByteArray means no file at all, which is not the same as an empty file.
    if (!GetParam().content.isNull()) {
        ASSERT_TRUE(WriteBytes(file, GetParam().content));
    }
    EXPECT_EQ(ReadDefaultDir(file, "/default"), GetParam().expected);
}

// The cases show that section and key match regardless of case and bare LF works. Missing or blank
// values fall back, and surrounding blanks are trimmed while inner ones stay. A trailing backslash
// is kept, and byte 0xFC reads as Latin-1 ü. Each case's name becomes its test name.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadDefaultDirTest,
    ::testing::Values(DefaultDirCase{"MissingFile", QByteArray(), "/default"},
                      DefaultDirCase{"MissingKey", "[Settings]\r\nOther=1\r\n", "/default"},
                      DefaultDirCase{"Empty", "[Settings]\r\nDefaultDir=\r\n", "/default"},
                      DefaultDirCase{"OnlyBlanks", "[Settings]\r\nDefaultDir=   \t \r\n",
                                     "/default"},
                      DefaultDirCase{"InnerBlanksKept", "[settings]\ndefaultdir=/mnt/Lager Daten\n",
                                     "/mnt/Lager Daten"},
                      DefaultDirCase{"SurroundingBlanksDropped",
                                     "[Settings]\r\nDefaultDir=  /data  \r\n", "/data"},
                      DefaultDirCase{"TrailingDelimiterKept",
                                     "[Settings]\r\nDefaultDir=D:\\Daten\\\r\n", "D:\\Daten\\"},
                      DefaultDirCase{"Latin1", "[Settings]\r\nDefaultDir=/m\xFCll\r\n",
                                     QString::fromUtf8("/müll")}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
