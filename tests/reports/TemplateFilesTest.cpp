// The template files in the reports folder: defaults written when missing, the user's
// changes recognised and kept, broken and foreign files told apart.

#include "reports/TemplateFiles.h"
#include "base/Clock.h"
#include "base/Error.h"
#include "reports/ReportFixture.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace tessarel;
using namespace tessarel::report;
using namespace tessarel::test;

namespace {

class TemplateFilesTest : public ::testing::Test {
protected:
    // Resets the clock after every test so no code keeps pointing at a FixedClock that was a local
    // of a test that has already ended.
    void TearDown() override { SetClock(nullptr); }
    // Every test gets a fresh QTemporaryDir as its reports folder, and every helper addresses
    // files by bare name inside it.
    QString path(const QString& name) const { return QDir(dir.path()).filePath(name); }
    // Truncate makes each write replace the whole file. A failing ASSERT_TRUE here leaves only
    // this helper, not the calling test.
    void write(const QString& name, const QByteArray& content) const {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }
    // A file that cannot be opened reads as an empty QByteArray, so it compares unequal to any
    // non-empty expected content.
    QByteArray read(const QString& name) const {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Gives back only the state; tests that need the reported problem call CheckTemplate
    // themselves.
    TemplateState state(const QString& name) const { return CheckTemplate(dir.path(), name).state; }
    QTemporaryDir dir;
};

// One user file exists beforehand, so the install writes every other default: with N names, N - 1
// are written. A second run finds nothing missing and returns an empty list.
TEST_F(TemplateFilesTest, InstallsMissingDefaultsAndNeverReplaces) {
    write("Verbrauch.fr3", "<mein/>");
    const QStringList written = InstallTemplates(dir.path());
    EXPECT_EQ(written.size(), TemplateFileNames().size() - 1);
    EXPECT_FALSE(written.contains("Verbrauch.fr3"));
    EXPECT_EQ(read("Verbrauch.fr3"), "<mein/>");
    EXPECT_EQ(read("Ausgabeschein.fr3"), DefaultTemplate("Ausgabeschein.fr3"));
    EXPECT_EQ(state("Ausgabeschein.fr3"), TemplateState::BuiltIn);
    EXPECT_TRUE(InstallTemplates(dir.path()).isEmpty());
}

TEST_F(TemplateFilesTest, TellsTheStatesApart) {
    EXPECT_EQ(state("Lagerbestand.fr3"), TemplateState::Missing);
    QByteArray changed = DefaultTemplate("Lagerbestand.fr3");
    changed.replace("Lagerbestand", "Bestandsliste");
    write("Lagerbestand.fr3", changed);
    EXPECT_EQ(state("Lagerbestand.fr3"), TemplateState::Customised);
    // The default with every "\n" turned into "\r\n" is still BuiltIn, because the comparison
    // ignores line ends.
    write("Lagerbestand.fr3", DefaultTemplate("Lagerbestand.fr3").replace("\n", "\r\n"));
    EXPECT_EQ(state("Lagerbestand.fr3"), TemplateState::BuiltIn) << "line ends do not count";
    write("Lagerbestand.fr3",
          TemplateWith("<band kind=\"data\" height=\"5\">\n<bild/>\n</band>\n"));
    // The unknown <bild/> element inside a data band makes the file Broken, and problem.line
    // points at that element in the wrapped template.
    const TemplateStatus broken = CheckTemplate(dir.path(), "Lagerbestand.fr3");
    EXPECT_EQ(broken.state, TemplateState::Broken);
    EXPECT_EQ(broken.problem.line, 6);
    // An XML file with a TfrxReport root counts as another program's format, not as broken.
    write("Lagerbestand.fr3", "<?xml version=\"1.0\"?><TfrxReport/>");
    EXPECT_EQ(state("Lagerbestand.fr3"), TemplateState::Foreign);
}

TEST_F(TemplateFilesTest, PrintingNeverUsesAnEmptyTemplate) {
    // Missing: the default is written and used.
    LoadedTemplate missing = LoadTemplateForPrinting(path("Ausgabeschein.fr3"));
    EXPECT_EQ(missing.report.title, "Ausgabeschein");
    EXPECT_TRUE(missing.note.isEmpty());
    EXPECT_EQ(read("Ausgabeschein.fr3"), DefaultTemplate("Ausgabeschein.fr3"));
    // Another program's file: the default for this printout, the file stays.
    write("Verbrauch.fr3", "<?xml version=\"1.0\"?><TfrxReport/>");
    LoadedTemplate foreign = LoadTemplateForPrinting(path("Verbrauch.fr3"));
    // For a foreign file the title comes from this printout's built-in default, which differs from
    // the file name.
    EXPECT_EQ(foreign.report.title, "Verbrauchsnachweis");
    EXPECT_TRUE(foreign.note.contains("fremdes Format"));
    EXPECT_EQ(read("Verbrauch.fr3"), "<?xml version=\"1.0\"?><TfrxReport/>");
    // Broken: refused with file, line and reason.
    write("Lagerausgang.fr3", TemplateWith("<band kind=\"data\" height=\"5\">\n<txt/>\n</band>\n"));
    // try/FAIL is used instead of EXPECT_THROW so that the exact message, with file, line and
    // reason, can be checked.
    try {
        LoadTemplateForPrinting(path("Lagerausgang.fr3"));
        FAIL() << "a broken template must not print";
    } catch (const TessarelError& e) {
        EXPECT_EQ(e.message(), "Berichtsvorlage Lagerausgang.fr3 ist fehlerhaft (Zeile 6: "
                               "unbekanntes Element <txt>).");
    }
}

TEST_F(TemplateFilesTest, MissingTemplateInAReadOnlyFolderUsesTheBuiltInCopy) {
    const QString locked = path("gesperrt");
    ASSERT_TRUE(QDir().mkpath(locked));
    // Owner read and execute only: the folder can be listed but nothing can be created in it.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
    // If a probe write still succeeds, folder permissions are not enforced for this user, and the
    // test cannot show the fallback.
    if (QFile f(locked + "/probe"); f.open(QIODevice::WriteOnly))
        GTEST_SKIP() << "running with rights that ignore folder permissions";
    const LoadedTemplate t = LoadTemplateForPrinting(locked + "/Lagereingang.fr3");
    EXPECT_EQ(t.report.title, QString::fromUtf8("Lagereingänge"));
    EXPECT_FALSE(t.note.isEmpty());
    // Write permission is given back so that QTemporaryDir can remove the folder afterwards.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// RestoreTemplate returns the path of the backup it made, or an empty string when there was
// nothing of the user's to keep.
TEST_F(TemplateFilesTest, RestoreKeepsTheUsersFile) {
    // A fixed time of 2024-03-05 14:07:09 makes the backup suffix predictable:
    // ".bak-20240305-140709".
    FixedClock clock(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));
    SetClock(&clock);
    EXPECT_EQ(RestoreTemplate(dir.path(), "Ausgabeschein.fr3"), "") << "nothing to keep";
    EXPECT_EQ(RestoreTemplate(dir.path(), "ausgabeschein.fr3"), "") << "already the default";
    write("Ausgabeschein.fr3", "eigene Fassung 1");
    const QString first = RestoreTemplate(dir.path(), "Ausgabeschein.fr3");
    EXPECT_EQ(first, path("Ausgabeschein.fr3.bak-20240305-140709"));
    write("Ausgabeschein.fr3", "eigene Fassung 2");
    const QString second = RestoreTemplate(dir.path(), "Ausgabeschein.fr3");
    // A second backup in the same second gets "-2" added instead of overwriting the first one.
    EXPECT_EQ(second, path("Ausgabeschein.fr3.bak-20240305-140709-2")) << "same second";
    EXPECT_EQ(read("Ausgabeschein.fr3.bak-20240305-140709"), "eigene Fassung 1");
    EXPECT_EQ(read("Ausgabeschein.fr3.bak-20240305-140709-2"), "eigene Fassung 2");
    EXPECT_EQ(read("Ausgabeschein.fr3"), DefaultTemplate("Ausgabeschein.fr3"));
    // A name that is not one of the templates is an error.
    EXPECT_THROW(RestoreTemplate(dir.path(), "Rechnung.fr3"), TessarelError);
}

} // namespace
