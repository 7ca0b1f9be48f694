// tessarel-cli templates: the listing of the five templates and restores, as golden output.

#include "cli/TemplateCommands.h"
#include "base/AppPaths.h"
#include "base/Clock.h"
#include "cli/DataCommands.h"
#include "support/TempDataFolder.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace tessarel;
using namespace tessarel::test;

namespace {

// Every test gets a fresh temporary data folder and a fixed clock. Standard output is captured
// around each command so that its printed lines can be compared whole.
class TemplateCommandsTest : public ::testing::Test {
protected:
    // The fixed clock is installed before init, and init's own output is captured and thrown away
    // so that it cannot leak into a test's capture.
    void SetUp() override {
        SetClock(&clock);
        testing::internal::CaptureStdout();
        ASSERT_EQ(cli::CmdInit({}), 0);
        testing::internal::GetCapturedStdout();
    }
    // Removes the fixed clock so that later tests see the real time again.
    void TearDown() override { SetClock(nullptr); }
    // Returns what the command printed on standard output and hands back its exit code through the
    // reference.
    QString run(const QStringList& args, int& exitCode) {
        testing::internal::CaptureStdout();
        exitCode = cli::CmdTemplates(args);
        return QString::fromStdString(testing::internal::GetCapturedStdout());
    }
    // Writes straight into the reports folder, creating it first, to stand for a template edited
    // or replaced outside the program.
    void write(const QString& name, const QByteArray& content) {
        QDir().mkpath(Paths().reportsDir);
        QFile f(QDir(Paths().reportsDir).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }
    TempDataFolder folder;
    // This fixed time is what gives the backup file its "-20240305-140709" suffix further down.
    FixedClock clock{QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9))};
};

// Takes one data folder through every state: all templates missing, all restored, three replaced
// by hand, and one restored again.
TEST_F(TemplateCommandsTest, ListsRestoresAndChecks) {
    int code = -1;
    // Right after init each template reports as missing, and listing still exits with 0.
    EXPECT_EQ(run({}, code), "Ausgabeschein.fr3: fehlt\n"
                             "Verbrauch.fr3: fehlt\n"
                             "Lagerausgang.fr3: fehlt\n"
                             "Lagereingang.fr3: fehlt\n"
                             "Lagerbestand.fr3: fehlt\n"
                             "Verlauf.fr3: fehlt\n"
                             "Inventur.fr3: fehlt\n"
                             "Verlustanzeige.fr3: fehlt\n");
    EXPECT_EQ(code, 0);

    // "--restore-all" prints one restored line per template and then reports each of them as built
    // in.
    EXPECT_EQ(run({"--restore-all"}, code), "Ausgabeschein.fr3: wiederhergestellt\n"
                                            "Verbrauch.fr3: wiederhergestellt\n"
                                            "Lagerausgang.fr3: wiederhergestellt\n"
                                            "Lagereingang.fr3: wiederhergestellt\n"
                                            "Lagerbestand.fr3: wiederhergestellt\n"
                                            "Verlauf.fr3: wiederhergestellt\n"
                                            "Inventur.fr3: wiederhergestellt\n"
                                            "Verlustanzeige.fr3: wiederhergestellt\n"
                                            "Ausgabeschein.fr3: eingebaut\n"
                                            "Verbrauch.fr3: eingebaut\n"
                                            "Lagerausgang.fr3: eingebaut\n"
                                            "Lagereingang.fr3: eingebaut\n"
                                            "Lagerbestand.fr3: eingebaut\n"
                                            "Verlauf.fr3: eingebaut\n"
                                            "Inventur.fr3: eingebaut\n"
                                            "Verlustanzeige.fr3: eingebaut\n");

    // An element the format does not know, on the third line of the file.
    write("Verbrauch.fr3", "<?xml version=\"1.0\"?>\n<tessarel-report>\n<bild/>\n"
                           "</tessarel-report>\n");
    // A root element other than tessarel-report, reported as a foreign format.
    write("Lagerausgang.fr3", "<?xml version=\"1.0\"?><TfrxReport/>");
    // A well-formed template with its own title, reported as customised.
    write("Lagerbestand.fr3", "<?xml version=\"1.0\"?>\n<tessarel-report title=\"Mein "
                              "Bestand\"/>\n");
    EXPECT_EQ(run({"--check"}, code),
              "Ausgabeschein.fr3: eingebaut\n"
              "Verbrauch.fr3: fehlerhaft (Zeile 3: unbekanntes Element <bild>)\n"
              "Lagerausgang.fr3: fremdes Format\n"
              "Lagereingang.fr3: eingebaut\n"
              "Lagerbestand.fr3: angepasst\n"
              "Verlauf.fr3: eingebaut\n"
              "Inventur.fr3: eingebaut\n"
              "Verlustanzeige.fr3: eingebaut\n");
    // Only the faulty template makes this 3: once it is restored, the foreign and customised files
    // that remain give 0.
    EXPECT_EQ(code, 3);

    // Restoring over an existing file first moves it aside, with the clock's time in the new name.
    const QString backup = QDir(Paths().reportsDir).filePath("Verbrauch.fr3.bak-20240305-140709");
    // The lower-case name still selects Verbrauch.fr3; only the first two lines of output are
    // compared.
    EXPECT_EQ(run({"--restore", "verbrauch"}, code).section('\n', 0, 1),
              "Verbrauch.fr3: wiederhergestellt\nSicherung: " + backup);
    EXPECT_TRUE(QFile::exists(backup));
    // Lagerausgang.fr3 is still foreign and Lagerbestand.fr3 still customised, yet the check now
    // passes.
    run({"--check"}, code);
    EXPECT_EQ(code, 0) << "nothing broken any more";
}

// Each misuse exits with 2, prints nothing on standard output and writes no template.
TEST_F(TemplateCommandsTest, UsageErrors) {
    int code = -1;
    // Standard error is captured over all three runs and searched once at the end.
    testing::internal::CaptureStderr();
    EXPECT_EQ(run({"--restore", "Rechnung"}, code), "");
    EXPECT_EQ(code, 2);
    // A single restore and "--restore-all" together are refused.
    run({"--restore", "Verbrauch", "--restore-all"}, code);
    EXPECT_EQ(code, 2);
    run({"--bogus"}, code);
    EXPECT_EQ(code, 2);
    const QString err = QString::fromStdString(testing::internal::GetCapturedStderr());
    EXPECT_TRUE(err.contains("Unbekannte Berichtsvorlage: Rechnung"));
    // Init creates no templates and every run here was refused, so Verbrauch.fr3 must still be
    // absent.
    EXPECT_FALSE(QFile::exists(QDir(Paths().reportsDir).filePath("Verbrauch.fr3")));
}

} // namespace
