/*
 * Checks the settings file: its default content against a golden fixture, resetting it, and
 * reading and rewriting the DefaultDir key that names the data folder. ReadDefaultDir gives the
 * key's value as written apart from surrounding blanks, or the given fallback; DataDirFromSettings
 * gives the folder that value resolves to. WriteDefaultDir changes that one line, and the cases
 * expect every other byte, the line ends and the encoding to stay. ScriptedPrompter collects the
 * messages the code under test shows, so the tests can count and read them.
 */
#include "base/SettingsFile.h"
#include "base/AppPaths.h"
#include "support/FileBytes.h"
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

// TESSAREL_FIXTURES is a string literal joined to the file name at compile time.
QByteArray Golden() {
    return ReadBytes(TESSAREL_FIXTURES "/Tessarel.ini.default");
}

TEST(DefaultSettings, MatchTheGoldenFileByteForByte) {
    // Stops on an empty fixture, so the byte comparison below always has content to compare
    // against.
    ASSERT_FALSE(Golden().isEmpty());
    EXPECT_EQ(DefaultSettingsContent(), Golden());
}

TEST(DefaultSettings, AreWhatTheIniWriterWritesBack) {
    IniFile ini;
    // Parsing and serializing the defaults must give the same bytes, so the writer adds, drops or
    // reorders nothing; the lookup shows that a section name with umlauts and a backslash is
    // found.
    ini.parse(DefaultSettingsContent());
    EXPECT_EQ(ini.serialize(), DefaultSettingsContent());
    EXPECT_EQ(ini.readString(QString::fromUtf8("formlagerbestände\\TFormDBLagerListingDBGrid"),
                             "DBGrid.NEM"),
              "8,64,NEM");
}

TEST(ResetSettings, ReplacesTheFileAndKeepsTheMovedDataFolder) {
    TempDataFolder folder("moved/data");
    ScriptedPrompter prompter;
    const QString dataDir = folder.root() + "/moved/data";
    ASSERT_EQ(Paths().dataDir, dataDir);
    // A window position saved before the reset must be gone afterwards, while a key from the
    // defaults becomes readable.
    AppSettings().writeString("MainForm\\", "Left", "77");
    SaveAppSettings();

    ResetSettings(true);

    QByteArray expected = Golden();
    // The expected file is the golden one with the folder line put right after its first line end:
    // if that line held ten characters, indexOf gives 10 and the insertion starts at 12.
    expected.insert(expected.indexOf("\r\n") + 2, "DefaultDir=" + dataDir.toLatin1() + "\r\n");
    EXPECT_EQ(ReadBytes(Paths().settingsFile()), expected);
    EXPECT_FALSE(AppSettings().sectionExists("MainForm\\"));
    EXPECT_EQ(
        AppSettings().readInteger("FormLieferanten\\TFormDBDatasetListingDBGrid", "ColCount", 0),
        6);
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].caption, "Information");
    EXPECT_EQ(prompter.lastText(), QString::fromUtf8("Einstellungen erfolgreich zurückgesetzt."));
    EXPECT_EQ(prompter.shown[0].type, mtInformation);

    // With false no further message is shown; the count stays at one.
    ResetSettings(false);
    EXPECT_EQ(prompter.shown.size(), 1u);
}

TEST(ResetSettings, AFailedWriteIsNotReportedAsSuccess) {
    TempDataFolder folder;
    ScriptedPrompter prompter;
    // A folder in the place of the file cannot be replaced by a file.
    QFile::remove(Paths().settingsFile());
    ASSERT_TRUE(QDir().mkpath(Paths().settingsFile()));

    ResetSettings(true);

    // The reset must report the failure once, under the caption Fehler, and not show the success
    // message.
    ASSERT_EQ(prompter.shown.size(), 1u);
    EXPECT_EQ(prompter.shown[0].caption, "Fehler");
    EXPECT_EQ(prompter.shown[0].heading, "Einstellungen konnten nicht zurückgesetzt werden.");
}

TEST(StartFolders, WithoutDefaultDirTheProgramDataFolderIsUsedAndWritten) {
    TempDataFolder folder;
    EXPECT_EQ(Paths().dataDir, Paths().programDataDir);
    // Reading the file back gives the program data folder rather than the fallback, so starting
    // without DefaultDir wrote the key.
    EXPECT_EQ(ReadDefaultDir(Paths().settingsFile(), "none"), Paths().programDataDir);
}

TEST(StartFolders, TrailingDelimiterOfDefaultDirIsDropped) {
    TempDataFolder folder("moved/data/");
    EXPECT_EQ(Paths().dataDir, folder.root() + "/moved/data");
    // The line already names the folder in use, so it stays as the user wrote it.
    EXPECT_EQ(ReadDefaultDir(Paths().settingsFile(), "none"), folder.root() + "/moved/data/");
    // DataDirFromSettings resolves the same line to the folder without its trailing slash,
    // matching Paths().dataDir above.
    EXPECT_EQ(DataDirFromSettings(Paths().settingsFile(), "none"), folder.root() + "/moved/data");
}

TEST(WriteDefaultDir, KeepsOtherSectionsAndTheWindowsCopyInStep) {
    TempDataFolder folder;
    AppSettings().writeString("MainForm\\", "Left", "5");
    WriteDefaultDir(Paths().settingsFile(), "/elsewhere");
    SaveAppSettings(); // must not bring back the old folder
    EXPECT_EQ(ReadDefaultDir(Paths().settingsFile(), "none"), "/elsewhere");
    // Reading the file fresh shows the window key, so the save kept both it and the folder written
    // before it.
    EXPECT_EQ(IniFile(Paths().settingsFile()).readString("MainForm\\", "Left"), "5");
}

TEST(WriteDefaultDir, AFolderLatin1CannotSpellTurnsTheFileIntoUtf8) {
    QTemporaryDir dir;
    const QString file = dir.path() + "/Tessarel.ini";
    WriteDefaultDir(file, "/home/user/data");
    // A folder Latin-1 can spell gives a plain file with no byte order mark and with CRLF line
    // ends.
    EXPECT_EQ(ReadBytes(file), QByteArray("[Settings]\r\nDefaultDir=/home/user/data\r\n"));
    WriteDefaultDir(file, QString::fromUtf8("/home/Дмитрий/data"));
    EXPECT_EQ(ReadDefaultDir(file, "none"), QString::fromUtf8("/home/Дмитрий/data"));
    // The Cyrillic folder turns the whole file into UTF-8 behind a byte order mark.
    EXPECT_EQ(ReadBytes(file), "\xEF\xBB\xBF[Settings]\r\nDefaultDir=/home/Дмитрий/data\r\n");
}

struct DefaultDirCase {
    const char* name;
    // Null and empty differ here: QByteArray() is null and means no file, while "" would write an
    // empty file.
    QByteArray content; // null: no file
    QString expected;
};
void PrintTo(const DefaultDirCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadDefaultDirTest : public ::testing::TestWithParam<DefaultDirCase> {};

TEST_P(ReadDefaultDirTest, GivesValueOrDefault) {
    QTemporaryDir dir;
    const QString file = dir.path() + "/Tessarel.ini";
    // Only a non-null content writes a file, which is how MissingFile covers a settings file that
    // does not exist.
    if (!GetParam().content.isNull()) {
        ASSERT_TRUE(WriteBytes(file, GetParam().content));
    }
    EXPECT_EQ(ReadDefaultDir(file, "/default"), GetParam().expected);
}

// The cases show that section and key names match regardless of case, LF line ends are read, a
// value of blanks counts as missing, surrounding blanks are dropped, inner blanks and a trailing
// backslash are kept, and a lone byte 0xFC, not valid UTF-8, is read as Latin-1 ü.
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

// Settings files as editors on Windows and Linux save them. Each is read, then given
// another data folder; only the DefaultDir line may differ afterwards.
QByteArray Latin1(const char16_t* text) {
    return QString::fromUtf16(text).toLatin1();
}
QByteArray Utf8(const char16_t* text) {
    return QString::fromUtf16(text).toUtf8();
}
QByteArray Utf8Bom(const char16_t* text) {
    return "\xEF\xBB\xBF" + Utf8(text);
}
// Writes the byte order mark for the chosen order, then each UTF-16 code unit as two bytes; for ü
// (0x00FC) that is FC 00 little-endian and 00 FC big-endian. The loop stops at the terminating
// zero.
QByteArray Utf16(const char16_t* text, bool littleEndian) {
    QByteArray out(littleEndian ? "\xFF\xFE" : "\xFE\xFF");
    for (const char16_t* c = text; *c; ++c) {
        const char lo = char(*c & 0xFF), hi = char(*c >> 8);
        out.append(littleEndian ? lo : hi).append(littleEndian ? hi : lo);
    }
    return out;
}

struct SettingsFileCase {
    const char* name;
    QByteArray before;
    QString readsAs; // "<ini>" stands for the folder of the settings file
    QString newDir;  // empty: the folder it reads as
    QByteArray after;
};

void PrintTo(const SettingsFileCase& c, std::ostream* os) {
    *os << c.name;
}

class SettingsFileEncodings : public ::testing::TestWithParam<SettingsFileCase> {};

TEST_P(SettingsFileEncodings, KeepEveryByteButTheDefaultDirLine) {
    const SettingsFileCase& c = GetParam();
    QTemporaryDir dir;
    // The file sits one folder down, so a relative DefaultDir such as ../Lager still resolves
    // inside the temporary folder.
    const QString file = dir.path() + "/Tessarel/Tessarel.ini";
    ASSERT_TRUE(WriteBytes(file, c.before));
    QString readsAs = c.readsAs;
    if (readsAs.startsWith("<ini>"))
        readsAs = QDir::cleanPath(readsAs.replace("<ini>", dir.path() + "/Tessarel"));

    EXPECT_EQ(DataDirFromSettings(file, "/default"), readsAs);
    // An empty newDir writes back the folder the file already names, which the InUse cases expect
    // to leave the line untouched.
    const QString newDir = c.newDir.isEmpty() ? readsAs : c.newDir;
    WriteDefaultDir(file, newDir);
    // The written bytes are compared in full, so a changed line end, encoding or other line fails
    // here; the read after it shows the new value resolves.
    EXPECT_EQ(ReadBytes(file), c.after);
    EXPECT_EQ(DataDirFromSettings(file, "/default"), newDir);
}

// Before and after differ only in the DefaultDir value; the comment line and the section with an
// umlaut must pass through unchanged in either byte order.
const char16_t kUtf16Before[] = u"; Lagerbuch Nord\r\n[Settings]\r\nDefaultDir=/srv/Lagerbücher\r\n"
                                u"[FormEmpfänger\\TFormDBDatasetListingDBGrid]\r\nColCount=6\r\n";
const char16_t kUtf16After[] = u"; Lagerbuch Nord\r\n[Settings]\r\nDefaultDir=/srv/Lager Süd\r\n"
                               u"[FormEmpfänger\\TFormDBDatasetListingDBGrid]\r\nColCount=6\r\n";

// In the repeated-keys case only the first DefaultDir of the first Settings section is read and
// replaced: its leading blanks and the spaces around = stay, its trailing blanks go, and the later
// key, the second settings section and the missing final line end are kept. A missing key goes
// after the section's last key, before the blank line, with the file's LF ends. A missing section
// is added after a line end and a blank line, in CRLF. Quotes are dropped when a new folder is
// written.
INSTANTIATE_TEST_SUITE_P(
    Files, SettingsFileEncodings,
    ::testing::Values(
        SettingsFileCase{"Utf8BomBeforeTheHeader",
                         Utf8Bom(u"[Settings]\r\nDefaultDir=/srv/Lagerbücher\r\n"),
                         QString::fromUtf8("/srv/Lagerbücher"), QString::fromUtf8("/srv/Lager Süd"),
                         Utf8Bom(u"[Settings]\r\nDefaultDir=/srv/Lager Süd\r\n")},
        SettingsFileCase{"Utf16LittleEndian", Utf16(kUtf16Before, true),
                         QString::fromUtf8("/srv/Lagerbücher"), QString::fromUtf8("/srv/Lager Süd"),
                         Utf16(kUtf16After, true)},
        SettingsFileCase{"Utf16BigEndian", Utf16(kUtf16Before, false),
                         QString::fromUtf8("/srv/Lagerbücher"), QString::fromUtf8("/srv/Lager Süd"),
                         Utf16(kUtf16After, false)},
        SettingsFileCase{"Utf8WithUmlautsAndLinuxLineEnds",
                         Utf8(u"[Settings]\nDefaultDir=/srv/Lagerbücher\n[MainForm\\]\nLeft=5\n"),
                         QString::fromUtf8("/srv/Lagerbücher"), QString::fromUtf8("/srv/Lager Süd"),
                         Utf8(u"[Settings]\nDefaultDir=/srv/Lager Süd\n[MainForm\\]\nLeft=5\n")},
        SettingsFileCase{
            "Latin1WithUmlauts",
            Latin1(u"[Settings]\r\nDefaultDir=/srv/Lagerbücher\r\n[FormEmpfänger]\r\n"),
            QString::fromUtf8("/srv/Lagerbücher"), QString::fromUtf8("/srv/Lager Süd"),
            Latin1(u"[Settings]\r\nDefaultDir=/srv/Lager Süd\r\n[FormEmpfänger]\r\n")},
        SettingsFileCase{
            "Latin1WithAFolderOnlyUtf8CanSpell",
            Latin1(u"[Settings]\r\nDefaultDir=/srv/alt\r\n[FormEmpfänger]\r\nA=1\r\n"), "/srv/alt",
            QString::fromUtf8("/srv/Дмитрий"),
            Utf8Bom(u"[Settings]\r\nDefaultDir=/srv/Дмитрий\r\n[FormEmpfänger]\r\nA=1\r\n")},
        SettingsFileCase{"CommentsUnknownLinesAndRepeatedKeys",
                         "; vom Administrator\r\nVorspann=1\r\n  [Settings]\r\n; alter Ordner\r\n"
                         "  DefaultDir = /srv/alt  \r\nUnbekannt\r\nDefaultDir=/srv/zweiter\r\n\r\n"
                         "[Other]\r\nX=1\r\n[settings]\r\nMore=2",
                         "/srv/alt", "/srv/neu",
                         "; vom Administrator\r\nVorspann=1\r\n  [Settings]\r\n; alter Ordner\r\n"
                         "  DefaultDir = /srv/neu\r\nUnbekannt\r\nDefaultDir=/srv/zweiter\r\n\r\n"
                         "[Other]\r\nX=1\r\n[settings]\r\nMore=2"},
        SettingsFileCase{"QuotedFolder", "[Settings]\r\nDefaultDir=\"/srv/Lager Nord\"\r\n",
                         "/srv/Lager Nord", "/srv/neu", "[Settings]\r\nDefaultDir=/srv/neu\r\n"},
        SettingsFileCase{"QuotedFolderInUseStaysAsWritten",
                         "[Settings]\r\nDefaultDir=\"/srv/Lager Nord/\"\r\n", "/srv/Lager Nord", "",
                         "[Settings]\r\nDefaultDir=\"/srv/Lager Nord/\"\r\n"},
        SettingsFileCase{"RelativeFolder", "[Settings]\r\nDefaultDir=../Lager\r\n",
                         "<ini>/../Lager", "/srv/neu", "[Settings]\r\nDefaultDir=/srv/neu\r\n"},
        SettingsFileCase{"RelativeFolderInUseStaysAsWritten", "[Settings]\nDefaultDir=Daten\n",
                         "<ini>/Daten", "", "[Settings]\nDefaultDir=Daten\n"},
        SettingsFileCase{"KeyMissingInItsSection", "[Settings]\nOther=1\n\n[B]\nY=2\n", "/default",
                         "/srv/neu", "[Settings]\nOther=1\nDefaultDir=/srv/neu\n\n[B]\nY=2\n"},
        SettingsFileCase{
            "SectionMissing", "; nur Fenster\r\n[B]\r\nY=2", "/default", "/srv/neu",
            "; nur Fenster\r\n[B]\r\nY=2\r\n\r\n[Settings]\r\nDefaultDir=/srv/neu\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
