// tessarel-cli report: usage errors, refused selections, and the lines and files of a run
// (through an engine that lays out frames only; the rendered texts are checked with the
// real templates elsewhere).

#include "cli/ReportCommands.h"
#include "base/AppPaths.h"
#include "masterdata/OperatorIdentity.h"
#include "reports/ReportFixture.h"
#include "reports/ReportLedger.h"

#include <QFile>

using namespace tessarel;
using namespace tessarel::test;

namespace {

// Fixture for the report command. run() gathers the two output streams into out and err. `calls`,
// from ReportLedgerTest, records what reached the engine.
class ReportCommand : public ReportLedgerTest {
protected:
    int run(const QStringList& args) {
        out.clear();
        err.clear();
        return cli::RunReport(
            *dm, args, {[&](const QString& l) { out << l; }, [&](const QString& l) { err << l; }});
    }
    QStringList out, err;
};

// A usage error case: its name for gtest, and the arguments.
struct UsageCase {
    const char* name;
    QStringList args;
};
void PrintTo(const UsageCase& c, std::ostream* os) {
    *os << c.name;
}
class ReportUsage : public ReportCommand, public ::testing::WithParamInterface<UsageCase> {};

} // namespace

// A usage error exits with 2 and one message, before the engine is called or anything is printed.
TEST_P(ReportUsage, StopsBeforeAnythingIsWritten) {
    EXPECT_EQ(run(GetParam().args), 2);
    EXPECT_EQ(err.size(), 1);
    EXPECT_TRUE(out.isEmpty());
    EXPECT_TRUE(calls.empty());
}

// Each case carries --archive, except the two about --archive or --out themselves, so that only
// the named fault is wrong. Views above 2 and stores above 4 are out of range here.
INSTANTIATE_TEST_SUITE_P(
    Errors, ReportUsage,
    ::testing::Values(UsageCase{"NoKind", {}}, UsageCase{"UnknownKind", {"rechnung", "--archive"}},
                      UsageCase{"SlipWithoutIds", {"ausgabeschein", "--archive"}},
                      UsageCase{"BadId", {"verbrauch", "--ids", "22,x", "--archive"}},
                      UsageCase{"ViewOnStock", {"lagerbestand", "--view", "1", "--archive"}},
                      UsageCase{"StoreOnReceipts", {"lagereingang", "--store", "2", "--archive"}},
                      UsageCase{"ViewOutOfRange", {"lagerausgang", "--view", "3", "--archive"}},
                      UsageCase{"StoreOutOfRange", {"lagerbestand", "--store", "5", "--archive"}},
                      UsageCase{"IdsOnAList", {"lagerausgang", "--ids", "22", "--archive"}},
                      UsageCase{"NeitherArchiveNorOut", {"lagerbestand"}},
                      UsageCase{"ForceWithoutOut", {"lagerbestand", "--archive", "--force"}},
                      UsageCase{"UnknownOption", {"lagerbestand", "--archive", "--sort", "ID"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The three lines are the number, the page count and the archive path. The number is the type
// prefix plus the clock's second, and the file sits in that year's folder. The engine gets the IDs
// as 23, 22, 24, not in the order given.
TEST_F(ReportCommand, ArchiveRunsLikeAPrintedPreviewAndNeverReplaces) {
    EXPECT_EQ(run({"ausgabeschein", "--ids", "24,22,23", "--archive"}), 0)
        << err.join("\n").toStdString();
    const QString archive = Paths().printsAusgabescheineDir + "/2026/AS20261213-100000.pdf";
    EXPECT_EQ(out, (QStringList{"Nummer: AS20261213-100000", "Seiten: 3", "Archiv: " + archive}));
    EXPECT_TRUE(QFile::exists(archive));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].ids, (QList<qint64>{23, 22, 24}));

    // A second run in the same second gets "-2" appended instead of overwriting the first archive.
    EXPECT_EQ(run({"ausgabeschein", "--ids", "22", "--archive"}), 0);
    EXPECT_EQ(out.value(0), "Nummer: AS20261213-100000-2") << "same second, its own copy";
}

// View 1 of the receipt list passes IDs 12 to 15 and the caption "Komplett entnommen". Without
// options the issue list takes only open issues, so 25 is left out. Store 2 is passed by name even
// though it holds no stock.
TEST_F(ReportCommand, ListsTakeTheViewAndTheStore) {
    EXPECT_EQ(run({"lagereingang", "--view", "1", "--archive"}), 0);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].ids, (QList<qint64>{12, 13, 14, 15}));
    EXPECT_EQ(calls[0].lagerzusatzinfo, "Komplett entnommen");
    EXPECT_TRUE(out.value(0).startsWith("Nummer: LK2026"));
    EXPECT_EQ(run({"lagerausgang", "--archive"}), 0);
    EXPECT_EQ(calls.back().ids, (QList<qint64>{22, 23, 24, 26})) << "open issues only";
    EXPECT_EQ(run({"lagerbestand", "--store", "2", "--archive"}), 0);
    EXPECT_EQ(calls.back().lagerinfo, "Lager2");
    EXPECT_TRUE(calls.back().ids.isEmpty()) << "no stock in store 2";
}

// Any non-open issue (25) or a mix of issues that do not fit together (22 with 26) fails with exit
// 1. The engine is never reached and no file appears.
TEST_F(ReportCommand, BookedOrMixedIssuesAreRefused) {
    EXPECT_EQ(run({"verbrauch", "--ids", "22,25", "--archive"}), 1);
    EXPECT_EQ(err, QStringList{"Ausgabe nicht möglich\n\nLagerausgang 25 ist nicht offen."});
    EXPECT_EQ(run({"ausgabeschein", "--ids", "22,26", "--out", folder.root() + "/x.pdf"}), 1);
    ASSERT_EQ(err.size(), 1);
    EXPECT_TRUE(err[0].startsWith("Ausgabe nicht möglich\n\nDie markierten Datensätze sind "
                                  "nicht konform."));
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(QFile::exists(folder.root() + "/x.pdf"));
}

// Without --force an existing file is kept and the run exits with 1. With --force, ".pdf" is added
// to the bare name and the file is replaced by a PDF. --out writes no archive copy.
TEST_F(ReportCommand, OutReplacesAnExistingFileOnlyWithForce) {
    const QString target = folder.root() + "/Bestand.pdf";
    WriteFile(target, "old");
    EXPECT_EQ(run({"lagerbestand", "--out", target}), 1);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(run({"lagerbestand", "--out", folder.root() + "/Bestand", "--force"}), 0);
    EXPECT_EQ(out, (QStringList{"Nummer: LB20261213-100000", "Seiten: 2", "Datei: " + target}));
    EXPECT_TRUE(ReadAll(target).startsWith("%PDF-"));
    EXPECT_TRUE(QDir(Paths().printsLagerDir + "/2026").isEmpty()) << "--out alone archives nothing";
}

namespace {

// Runs the real engine over the shipped templates, for the operator below.
class ReportGolden : public ReportCommand {
protected:
    // Saving the operator identity here puts it in the database before any report in these tests
    // runs.
    void SetUp() override {
        ReportCommand::SetUp();
        report::SetReportEngine({});
        OperatorIdentity o = Operator("E-123");
        o.erlaubnisAussteller = "Landesdirektion Sachsen";
        SaveOperatorIdentity(dm->Connection, o);
    }
    // The PDF's text, one line per printed line with runs of blanks made one, so the
    // comparison does not hang on column positions.
    static QString Text(const QString& pdf) {
        QStringList lines;
        for (const QString& line : PdfText(pdf).split(u'\n')) {
            const QString simple = line.simplified();
            if (!simple.isEmpty())
                lines << simple;
        }
        return lines.join(u'\n') + u'\n';
    }
    // An unreadable golden file gives an empty string, so the comparison fails.
    static QString Golden(const char* name) {
        QFile f(QStringLiteral(TESSAREL_FIXTURES "/cli/") + name);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
};

} // namespace

// The slip for issue 26 is archived, and its extracted text must match the golden text line by
// line.
TEST_F(ReportGolden, SlipForARecipientWithoutPermitReadsAsTyped) {
    ASSERT_EQ(run({"ausgabeschein", "--ids", "26", "--archive"}), 0)
        << err.join("\n").toStdString();
    EXPECT_EQ(Text(Paths().printsAusgabescheineDir + "/2026/AS20261213-100000.pdf"),
              Golden("report_ausgabeschein.txt"));
}

// The receipt list for view 1 goes straight to --out and is compared the same way.
TEST_F(ReportGolden, ReceiptListOfTakenUnits) {
    ASSERT_EQ(run({"lagereingang", "--view", "1", "--out", folder.root() + "/liste.pdf"}), 0);
    EXPECT_EQ(Text(folder.root() + "/liste.pdf"), Golden("report_lagereingang.txt"));
}

// A .fr3 file with foreign XML, given as the template, does not fail the run. One hint line naming
// the foreign format goes to err, and the archived PDF still contains "Lagerbestand".
TEST_F(ReportGolden, ATemplateOfAnotherFormatPrintsTheBuiltInOneAndSaysSo) {
    const QString foreign = folder.root() + "/Lagerbestand.fr3";
    WriteFile(foreign, "<?xml version=\"1.0\"?><TfrxReport Version=\"6.9\"/>");
    ASSERT_EQ(run({"lagerbestand", "--template", foreign, "--archive"}), 0);
    ASSERT_EQ(err.size(), 1);
    EXPECT_TRUE(err[0].startsWith("Hinweis: Berichtsvorlage")) << err[0].toStdString();
    EXPECT_TRUE(err[0].contains("fremdes Format"));
    EXPECT_TRUE(
        PdfText(Paths().printsLagerDir + "/2026/LB20261213-100000.pdf").contains("Lagerbestand"));
}
