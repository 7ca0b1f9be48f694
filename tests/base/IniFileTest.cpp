/*
 * Tests IniFile, which reads and writes settings files made of sections of key=value lines.
 * Parsing keeps the file's lines, so an edit changes only its own lines. Section and key names
 * compare without regard to case but keep the spelling first seen. When writing fails, save keeps
 * the old file and leaves nothing else behind. saveChanges re-reads the file and applies only this
 * object's edits on top of what another writer stored meanwhile. A missing, empty or unreadable
 * file loads as empty, so every read falls back to its default.
 */
#include "base/IniFile.h"
#include "base/SafeFile.h"
#include "support/FileBytes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <gtest/gtest.h>

using namespace tessarel;
using tessarel::test::ReadBytes;
using tessarel::test::WriteBytes;

namespace {

class IniFileTest : public ::testing::Test {
protected:
    QString file(const QString& name) const { return dir.path() + "/" + name; }
    QTemporaryDir dir;
};

TEST_F(IniFileTest, RoundTripKeepsUmlautSectionBackslashAndCrLf) {
    const QString section = QString::fromUtf8("FormLagereingänge\\TFormDBLagerListingDBGrid");
    IniFile ini;
    ini.setPath(file("sub/folder/Tessarel.ini")); // parent folders do not exist yet
    ini.writeString(section, "DBGrid.ID", "0,50,ID");
    ini.writeInteger(section, "ColCount", 1);
    // save creates the missing parent folders.
    ASSERT_TRUE(ini.save());

    // Lines end in CR LF, the umlaut is written as one byte rather than as the two bytes of UTF-8,
    // and the backslash in the section name stays as it is.
    EXPECT_EQ(ReadBytes(ini.path()),
              QByteArray("[FormLagereing\xE4nge\\TFormDBLagerListingDBGrid]\r\n"
                         "DBGrid.ID=0,50,ID\r\n"
                         "ColCount=1\r\n"));
    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(QDir(file("sub/folder")).entryList(QDir::Files), QStringList{"Tessarel.ini"});

    // Reading the file back gives the same section name and the same bytes, so the single-byte
    // form is read the way it is written.
    const IniFile reread(ini.path());
    EXPECT_EQ(reread.sections(), QStringList{section});
    EXPECT_EQ(reread.serialize(), ini.serialize());
}

TEST_F(IniFileTest, NamesCompareIgnoringCaseAndKeepTheirSpelling) {
    IniFile ini;
    ini.parse("[MainForm\\]\r\nLeft=10\r\n");
    // Case is ignored for both the section and the key, including a section name that ends in a
    // backslash.
    EXPECT_EQ(ini.readInteger("mainform\\", "LEFT", -1), 10);
    EXPECT_TRUE(ini.valueExists(QString::fromUtf8("MAINFORM\\"), "left"));

    ini.parse(QByteArray("[FormEmpf\xE4nger]\r\nA=1\r\n"));
    // Ignoring case covers umlauts too: Ä in the lookup matches the ä read from the file.
    EXPECT_EQ(ini.readString(QString::fromUtf8("formempfÄnger"), "a"), "1");

    // Writing through another spelling updates the entry and keeps the first spelling.
    ini.writeString(QString::fromUtf8("FORMEMPFÄNGER"), "a", "2");
    EXPECT_EQ(ini.serialize(), QByteArray("[FormEmpf\xE4nger]\r\nA=2\r\n"));
}

TEST_F(IniFileTest, ReadingFollowsTheProfileFunctions) {
    IniFile ini;
    ini.parse("Before=ignored\n"
              "[A]\n"
              "  Key = x  y \r\n"
              "NoEquals\n"
              "=empty key\n"
              "Path=C:\\Daten\\ \n"
              "Quoted= \"a b\" \n"
              "Half=\"a\n"
              "[B]\n"
              "K=b\n"
              "[a]\n"
              "Key=second\n"
              "More=1\n"
              "[broken\n"
              "Lost=1\n");
    // Lines before the first section, lines without =, and an empty key are dropped. A second [a]
    // adds its keys to A, so Key keeps its first value and More joins A. A line opening with [ but
    // never closed is no section, and the keys after it are lost.
    EXPECT_EQ(ini.sections(), (QStringList{"A", "B"}));
    // Blanks around key and value are cut but inner ones are kept. A trailing backslash stays, and
    // double quotes are removed only when they enclose the whole value.
    EXPECT_EQ(ini.readString("A", "Key"), "x  y");
    EXPECT_EQ(ini.readString("A", "Path"), "C:\\Daten\\");
    EXPECT_EQ(ini.readString("A", "Quoted"), "a b");
    EXPECT_EQ(ini.readString("A", "Half"), "\"a");
    EXPECT_EQ(ini.keys("A"), (QStringList{"Key", "Path", "Quoted", "Half", "More"}));
    EXPECT_FALSE(ini.valueExists("A", "Before"));
    EXPECT_FALSE(ini.valueExists("A", "Lost"));
}

TEST_F(IniFileTest, LineBreaksInValuesCannotForgeEntries) {
    IniFile ini;
    ini.setPath(file("x.ini"));
    // A line break inside a written value must not become a new line in the file, so the reread
    // file still has one section with one key.
    ini.writeString("S", "K", "a\r\n[Evil]\r\nDefaultDir=/tmp");
    ASSERT_TRUE(ini.save());
    const IniFile reread(ini.path());
    EXPECT_EQ(reread.sections(), QStringList{"S"});
    EXPECT_EQ(reread.keys("S"), QStringList{"K"});
}

TEST_F(IniFileTest, DeleteAndErase) {
    IniFile ini;
    ini.parse("[A]\r\nX=1\r\nY=2\r\n[B]\r\nZ=3\r\n");
    // deleteKey and eraseSection ignore case as well.
    ini.deleteKey("a", "x");
    ini.eraseSection("b");
    EXPECT_EQ(ini.serialize(), QByteArray("[A]\r\nY=2\r\n"));
}

TEST_F(IniFileTest, BoolAndIntegerTexts) {
    IniFile ini;
    // readBool accepts true, yes, y and 1, and false, no, n and 0, without regard to case.
    // Anything else, such as maybe, gives the default, as does a non-numeric value read as an
    // integer.
    ini.parse("[S]\nT1=TRUE\nT2=yes\nT3=Y\nT4=1\nF1=False\nF2=no\nF3=n\nF4=0\nBad=maybe\nNum=-7\n");
    for (const char* key : {"T1", "T2", "T3", "T4"})
        EXPECT_TRUE(ini.readBool("S", key, false)) << key;
    for (const char* key : {"F1", "F2", "F3", "F4"})
        EXPECT_FALSE(ini.readBool("S", key, true)) << key;
    EXPECT_TRUE(ini.readBool("S", "Bad", true));
    EXPECT_EQ(ini.readInteger("S", "Num", 0), -7);
    EXPECT_EQ(ini.readInteger("S", "Bad", 42), 42);

    ini.writeBool("S", "W", true);
    EXPECT_TRUE(ini.readBool("S", "W", false));
}

// Writing X replaces everything after the =, including its trailing comment. Deleting Z keeps B's
// header line with its CR LF.
TEST_F(IniFileTest, EditsTouchOnlyTheirOwnLines) {
    IniFile ini;
    ini.parse("; Kopf\n"
              "[A]\n"
              "X = 1 ; alt\n"
              "x=second\n"
              "; Ende von A\n"
              "\n"
              "[B]\r\n"
              "Z=3\r\n"
              "[C]\n"
              "Last=1");
    ini.writeString("a", "X", "2");   // the first of two equal keys, blanks kept
    ini.writeString("A", "Y", "new"); // after the section's last key, not after its comment
    ini.deleteKey("B", "Z");
    ini.writeString("C", "More", "4"); // the last line gets the file's line end first
    // A new section goes at the end, after an empty line.
    ini.writeString("D", "K", "v");
    EXPECT_EQ(ini.serialize(), QByteArray("; Kopf\n"
                                          "[A]\n"
                                          "X = 2\n"
                                          "x=second\n"
                                          "Y=new\n"
                                          "; Ende von A\n"
                                          "\n"
                                          "[B]\r\n"
                                          "[C]\n"
                                          "Last=1\n"
                                          "More=4\n"
                                          "\n"
                                          "[D]\n"
                                          "K=v\n"));
    // Erasing A also removes its trailing comment and the empty line, so the head comment is
    // followed directly by [B].
    ini.eraseSection("A");
    EXPECT_EQ(ini.serialize().left(12), QByteArray("; Kopf\n[B]\r\n"));
}

TEST_F(IniFileTest, AFailedWriteKeepsTheOldFileAndSaysWhy) {
    IniFile ini;
    ini.setPath(file("Tessarel.ini"));
    ini.writeString("Settings", "DefaultDir", "/alt");
    ASSERT_TRUE(ini.save());
    ini.writeString("Settings", "DefaultDir", "/neu");
    // InjectFileFault makes a write fail with ENOSPC, as on a full disk. ClearFileFaults lifts it
    // so that the checks below and later tests can use files normally.
    InjectFileFault(FileOp::Write, 1, ENOSPC);
    EXPECT_FALSE(ini.save());
    ClearFileFaults();
    // errorText names the file. The unchanged old content, and a folder with no other file, show
    // that the failed save left nothing behind.
    EXPECT_TRUE(ini.errorText().contains("Tessarel.ini")) << ini.errorText().toStdString();
    EXPECT_EQ(ReadBytes(ini.path()), QByteArray("[Settings]\r\nDefaultDir=/alt\r\n"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"Tessarel.ini"});
}

TEST_F(IniFileTest, SavingChangesKeepsWhatAnotherWriterChangedMeanwhile) {
    const QString path = file("Tessarel.ini");
    ASSERT_TRUE(WriteBytes(path, "[Settings]\r\nDefaultDir=/alt\r\n[MainForm\\]\r\nLeft=1\r\n"));
    // windows reads the file before the other writer changes it, so its only edit is Left=5.
    IniFile windows(path);
    windows.writeInteger("MainForm\\", "Left", 5);
    ASSERT_TRUE(WriteBytes(path, "; Hand\r\n[Settings]\r\nDefaultDir=/neu\r\n"
                                 "[MainForm\\]\r\nLeft=1\r\nTop=2\r\n"));
    // saveChanges re-reads the file, so the hand-written comment, the new DefaultDir and Top all
    // survive and only Left is replaced. Afterwards the object holds the merged content, as the
    // Top read shows.
    ASSERT_TRUE(windows.saveChanges());
    EXPECT_EQ(ReadBytes(path), QByteArray("; Hand\r\n[Settings]\r\nDefaultDir=/neu\r\n"
                                          "[MainForm\\]\r\nLeft=5\r\nTop=2\r\n"));
    EXPECT_EQ(windows.readInteger("MainForm\\", "Top", 0), 2);

    // Nothing changed since: the file is not written again.
    ASSERT_TRUE(WriteBytes(path, "[Settings]\r\n"));
    ASSERT_TRUE(windows.saveChanges());
    // With no pending edits, saveChanges returns true without touching the file, even though the
    // file now differs from the object.
    EXPECT_EQ(ReadBytes(path), QByteArray("[Settings]\r\n"));
}

struct BadFile {
    const char* name;
    QByteArray content; // null: the file does not exist
};
void PrintTo(const BadFile& c, std::ostream* os) {
    *os << c.name;
}

class IniFileBadContent : public ::testing::TestWithParam<BadFile> {};

TEST_P(IniFileBadContent, LoadsAsEmptyWithDefaults) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/Tessarel.ini";
    // A null QByteArray means no file at all, which differs from the empty content written in the
    // Empty case.
    if (!GetParam().content.isNull()) {
        ASSERT_TRUE(WriteBytes(path, GetParam().content));
    }
    IniFile ini(path);
    EXPECT_TRUE(ini.sections().isEmpty());
    EXPECT_EQ(ini.readString("Settings", "DefaultDir", "def"), "def");
    EXPECT_EQ(ini.readInteger("ModalResults", "Box300", -1), -1);
    // readBool gives its default when the key is absent.
    EXPECT_TRUE(ini.readBool("S", "K", true));
}

INSTANTIATE_TEST_SUITE_P(
    Files, IniFileBadContent,
    ::testing::Values(BadFile{"Missing", QByteArray()}, BadFile{"Empty", QByteArray("")},
                      BadFile{"Garbage",
                              QByteArray("\x00\xff\xfe[\x01=\x02\n\x7f\x80\r\r\n[\x00", 15)},
                      BadFile{"NoSection", QByteArray("DefaultDir=/x\r\nBox300=6\r\n")}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
