// tessarel-cli feem-dump and feem-import-receipt: the dump of a delivery file against its
// golden output, and one session of imports against its transcript.

#include "cli/FeemCommands.h"
#include "base/AppPaths.h"
#include "stock/StoreLimits.h"
#include "support/DataModuleFixture.h"
#include "support/ZipArchives.h"

#include <QFile>

using namespace tessarel;
using namespace tessarel::test;

namespace {

const QString kFixtures = QStringLiteral(TESSAREL_FIXTURES "/feem/");

// Uses EXPECT rather than ASSERT because the function returns a value. A missing fixture fails the
// test, and the comparison then runs against an empty string.
QString Golden(const QString& name) {
    QFile f(kFixtures + name);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    return QString::fromUtf8(f.readAll());
}

// output() hands out callbacks that capture this, so a Captured must outlive every call that
// writes through them.
struct Captured {
    QStringList out, err;
    int code = -1;
    cli::FeemOutput output() {
        return {[this](const QString& l) { out << l; }, [this](const QString& l) { err << l; }};
    }
};

TEST(FeemDumpCommand, MatchesTheGoldenOutputs) {
    Captured plain;
    plain.code = cli::RunFeemDump({kFixtures + "lieferung_32.xml"}, plain.output());
    EXPECT_EQ(0, plain.code);
    EXPECT_EQ(QStringList(), plain.err);
    // The golden files end with a newline, so one is appended after joining the lines.
    EXPECT_EQ(Golden("lieferung_32.dump.txt"), plain.out.join(u'\n') + u'\n');
    Captured canonical;
    canonical.code =
        cli::RunFeemDump({"--canonical", kFixtures + "lieferung_32.xml"}, canonical.output());
    EXPECT_EQ(Golden("lieferung_32.canonical.txt"), canonical.out.join(u'\n') + u'\n');
}

TEST(FeemDumpCommand, RefusesWhatIsNoDeliveryFile) {
    Captured run;
    run.code = cli::RunFeemDump({kFixtures + "lieferung_32.dump.txt"}, run.output());
    EXPECT_EQ(1, run.code);
    ASSERT_FALSE(run.err.isEmpty());
    // The error text begins with the format message followed by a blank line.
    EXPECT_TRUE(run.err.first().startsWith("XML-Format unbekannt\n\n"));
    Captured usage;
    EXPECT_EQ(2, cli::RunFeemDump({}, usage.output()));
}

class FeemImportCommandTest : public DataModuleTest {
protected:
    int run(const QStringList& args) {
        // Each run appends to the transcript: a "$" line with the fixtures folder cut from the
        // arguments, then the output lines, then each error prefixed "! " with its newlines
        // written as \n so it stays on one line, then the exit code.
        transcript << "$ feem-import-receipt " + args.join(u' ').replace(kFixtures, QString());
        Captured r;
        const int code = cli::RunFeemImportReceipt(*dm, args, r.output());
        transcript << r.out;
        for (const QString& e : std::as_const(r.err))
            transcript << "! " + QString(e).replace(u'\n', QLatin1String("\\n"));
        transcript << QStringLiteral("exit %1").arg(code);
        return code;
    }
    // Counts LAGER, VERPACKUNG, SPRENGMITTEL, LIEFERANT and LAGERVERWALTER in that order, so
    // "32/3/2/1/1" means 32 receipts, 3, 2, 1 and 1 rows in the others.
    QString rows() {
        Statement s(dm->Connection,
                    "SELECT (SELECT COUNT(*) FROM LAGER), (SELECT COUNT(*) FROM VERPACKUNG), "
                    "(SELECT COUNT(*) FROM SPRENGMITTEL), (SELECT COUNT(*) FROM LIEFERANT), "
                    "(SELECT COUNT(*) FROM LAGERVERWALTER)");
        s.step();
        return QStringLiteral("%1/%2/%3/%4/%5")
            .arg(s.int64(0))
            .arg(s.int64(1))
            .arg(s.int64(2))
            .arg(s.int64(3))
            .arg(s.int64(4));
    }
    QStringList transcript;
};

TEST_F(FeemImportCommandTest, SessionOfImportsMatchesItsTranscript) {
    const QString file = kFixtures + "lieferung_32.xml";
    const QStringList parties{"--storekeeper", "from-file", "--supplier", "from-file"};
    // Without --create-missing, the parties named in the file are unknown: exit 1 and no rows.
    // With --dry-run the import exits 0 and still writes nothing.
    EXPECT_EQ(1, run(QStringList{file} + parties));
    EXPECT_EQ("0/0/0/0/0", rows());
    EXPECT_EQ(0, run(QStringList{file} + parties + QStringList{"--create-missing", "--dry-run"}));
    EXPECT_EQ("0/0/0/0/0", rows());
    EXPECT_EQ(0, run(QStringList{file} + parties + QStringList{"--create-missing"}));
    EXPECT_EQ("32/3/2/1/1", rows());
    // A real import also keeps a copy of the delivery file in the imports folder.
    EXPECT_TRUE(QFile::exists(Paths().importsDir + "/lieferung_32.xml"));

    const QString archive = QDir(folder.root()).filePath("lieferung.zip");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The archive holds the delivery under an upper-case name next to a second .xml entry. The run
    // exits 1 and the counts stay as they were.
    MakeArchive(archive, {{"Lieferung.XML", f.readAll()}, {"alt/a.xml", "x"}});
    EXPECT_EQ(1, run({archive, "--storekeeper", "1", "--supplier", "1"}));
    EXPECT_EQ("32/3/2/1/1", rows());
    // A missing --supplier and a non-numeric --storekeeper are usage errors, exit 2.
    EXPECT_EQ(2, run({file, "--storekeeper", "1"}));
    EXPECT_EQ(2, run({file, "--storekeeper", "x", "--supplier", "1"}));
    // The temporary folder is replaced by DATA, so the golden transcript does not depend on where
    // the folder was created.
    transcript.replaceInStrings(QDir(folder.root()).path(), "DATA");
    EXPECT_EQ(Golden("import_session.txt"), transcript.join(u'\n') + u'\n');
}

TEST_F(FeemImportCommandTest, UnknownFormatIsReadOnlyWhenAccepted) {
    QFile in(kFixtures + "lieferung_32.xml");
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QByteArray bytes = in.readAll();
    // Replacing the name of the producing program inside the file makes the format unknown to the
    // importer.
    bytes.replace("EXPEDO Lagerlogistik 3.1", "Fremdprogramm 1.0");
    const QString file = QDir(folder.root()).filePath("fremd.xml");
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    out.close();
    const QStringList args{file,         "--storekeeper", "from-file",
                           "--supplier", "from-file",     "--create-missing"};
    Captured refused;
    EXPECT_EQ(1, cli::RunFeemImportReceipt(*dm, args, refused.output()));
    ASSERT_FALSE(refused.err.isEmpty());
    EXPECT_TRUE(refused.err.first().startsWith("Warnung: XML-Format unbekannt"));
    EXPECT_EQ("0/0/0/0/0", rows());
    Captured accepted;
    // The same arguments plus --accept-unknown-format import the whole delivery.
    EXPECT_EQ(0, cli::RunFeemImportReceipt(*dm, args + QStringList{"--accept-unknown-format"},
                                           accepted.output()));
    EXPECT_EQ("32/3/2/1/1", rows());
}

// What arrived is stored whatever the store's limit; the limit only warns.
TEST_F(FeemImportCommandTest, ADeliveryOverItsStoresLimitIsStoredWithAWarning) {
    dm->Connection.exec("INSERT INTO LAGERVERWALTER (ID,NAME,STRASSE,PLZ,ORT,LAGER) VALUES "
                        "(1,'Lager Nord','Weg 1','12345','Nordstadt',1);"
                        "INSERT INTO LIEFERANT (ID,NAME) VALUES (1,'Sprengstoffwerk');");
    SetStoreLimit(*dm, 1, 1, std::nullopt); // 0,0001 kg
    Captured r;
    EXPECT_EQ(0, cli::RunFeemImportReceipt(*dm,
                                           {kFixtures + "lieferung_32.xml", "--storekeeper", "1",
                                            "--supplier", "1", "--create-missing"},
                                           r.output()));
    EXPECT_TRUE(rows().startsWith("32/")) << rows().toStdString();
    // Exactly one warning line is written for store 1, even though 32 receipts go into it.
    EXPECT_EQ(r.err.filter("Warnung: Lager 1 ist über seiner Grenze: Bestand ").size(), 1)
        << r.err.join(u'\n').toStdString();
}

} // namespace
