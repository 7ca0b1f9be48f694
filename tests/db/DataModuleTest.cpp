// The data module at start: fresh folders, encryption, second user, bad files, the
// settings row switch, and the LOGOS clean-up.

#include "base/AppPaths.h"
#include "base/Error.h"
#include "base/ProgramSettings.h"
#include "db/TDM.h"
#include "support/DataModuleFixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

using namespace tessarel;
using namespace tessarel::test;

namespace {

// Returns the first column of the first row as an integer, or -1 when no row comes back, which
// tells "no row" apart from a count of 0.
qint64 Count(Connection& c, const QString& sql) {
    Statement s(c, sql);
    return s.step() ? s.int64(0) : -1;
}

QByteArray FileBytes(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// An unencrypted SQLite file begins with the header text "SQLite format 3"; an encrypted one does
// not.
bool LooksPlain(const QString& path) {
    return FileBytes(path).startsWith("SQLite format 3");
}

// Writes a database file with the given statements, plain or under the program's key.
void MakeDatabase(const QString& path, const QString& script, bool encrypted) {
    Connection c;
    // Without encryption the file is opened with an empty key and stays a plain database.
    c.open(path, encrypted ? DatabaseKey() : QByteArray(), false);
    c.exec(script);
}

// Like the helper of the lock tests, but the command-line arguments are passed on to
// DataModuleCreate.
QString StartError(const QStringList& arguments = {}) {
    TDM dm;
    try {
        dm.DataModuleCreate(arguments);
    } catch (const TessarelError& e) {
        return e.message();
    }
    return {};
}

} // namespace

class FreshDataModuleTest : public DataModuleTest {};

TEST_F(FreshDataModuleTest, CreatesEncryptedFilesWithDefaults) {
    // A first start in an empty folder writes both files encrypted.
    EXPECT_FALSE(LooksPlain(Paths().databaseFile()));
    EXPECT_FALSE(LooksPlain(Paths().logosFile()));
    EXPECT_GT(QFileInfo(Paths().databaseFile()).size(), 0);

    Statement cat(dm->Connection, "SELECT ID, KATEGORIE, EINHEIT FROM KATEGORIE ORDER BY ID");
    QStringList categories;
    // Each category row becomes "ID|KATEGORIE|EINHEIT" so the whole table compares in one check.
    while (cat.step())
        categories << QString("%1|%2|%3").arg(cat.int64(0)).arg(cat.text(1), cat.text(2));
    EXPECT_EQ(categories, (QStringList{"1|Sprengstoff (Kg)|kg", "2|Sprengstoff (m)|m",
                                       "3|Zündmittel (Stk)|Stk", "4|Sprengstoff (Stk)|Stk"}));

    Statement set(dm->Connection, "SELECT DATABASEVERSION, LOGIN, LOGINUSER, DECIMALS_MENGE, "
                                  "DECIMALS_NEM, SUBSET, NORMALIZE_CODE, FOOTER_MIDDLE_HEADER, "
                                  "FOOTER_MIDDLE, FOOTER_RIGHT_HEADER FROM EINSTELLUNG");
    ASSERT_TRUE(set.step());
    // Index order follows the SELECT list: 0 is DATABASEVERSION, 1 LOGIN, 2 LOGINUSER and so on.
    EXPECT_EQ(set.int64(0), 9);
    EXPECT_EQ(set.int64(1), 0);
    EXPECT_TRUE(set.isNull(2));
    EXPECT_EQ(set.int64(3), 3);
    EXPECT_EQ(set.int64(4), 3);
    EXPECT_EQ(set.int64(5), 1);
    EXPECT_EQ(set.int64(6), 1);
    EXPECT_EQ(set.text(7), "Bankverbindung");
    EXPECT_TRUE(set.isNull(8));
    EXPECT_EQ(set.text(9), "Information");
    // The settings table holds exactly one row.
    EXPECT_FALSE(set.step());

    Statement logos(dm->ConnectionLogos, "SELECT ID, NAME, ICONHEX FROM LOGOS ORDER BY ID");
    QStringList names;
    while (logos.step()) {
        names << QString("%1 %2").arg(logos.int64(0)).arg(logos.text(1));
        // Default logos carry names only, no icon data.
        EXPECT_TRUE(logos.isNull(2));
    }
    EXPECT_EQ(names, (QStringList{"10 Ausgabeschein", "20 Verbrauch", "40 Lagerbestand",
                                  "50 Lagereingang", "60 Lagerausgang"}));

    EXPECT_EQ(Count(dm->Connection, "SELECT COUNT(*) FROM LAGERTEMP"), 0);
    // NEWNUMBER keeps the last ID given out per table: KATEGORIE starts at 4 because of the four
    // default categories, every other table at 0.
    Statement nn(dm->Connection, "SELECT TABLENAME, LASTNUMBER FROM NEWNUMBER ORDER BY TABLENAME");
    QStringList counters;
    while (nn.step())
        counters << QString("%1=%2").arg(nn.text(0)).arg(nn.int64(1));
    EXPECT_EQ(counters,
              (QStringList{"AUSGANG=0", "EMPFAENGER=0", "KATEGORIE=4", "LAGER=0",
                           "LAGERVERWALTER=0", "LIEFERANT=0", "SPRENGMITTEL=0", "VERPACKUNG=0"}));
    // schemaVersion() agrees with DATABASEVERSION 9 in the settings row.
    EXPECT_EQ(dm->schemaVersion(), 9);
    // CurrentSettings() shows the values of the row just checked, e.g. three decimals for
    // quantities.
    EXPECT_EQ(CurrentSettings().decimalsMenge, 3);
    EXPECT_EQ(CurrentSettings().footerRightHeader, "Information");
}

TEST_F(FreshDataModuleTest, SecondUserOfTheFolderIsRefused) {
    // The fixture's dm still holds the folder, so another start is refused until it is destroyed.
    EXPECT_EQ(StartError(), "Tessarel\r\rDatenbank wird von einem anderen Benutzer bearbeitet.");
    dm.reset();
    EXPECT_EQ(StartError(), "");
}

TEST_F(FreshDataModuleTest, ResetLoginOnlyAsFirstArgumentInAnyCase) {
    dm->Connection.exec("UPDATE EINSTELLUNG SET LOGIN=1, LOGINUSER='Chef'");
    // -RESETLOGIN as second argument is ignored and LOGIN stays 1.
    Restart({"--foo", "-RESETLOGIN"});
    EXPECT_EQ(CurrentSettings().login, 1);
    // Lower case in first place resets LOGIN to 0 but keeps LOGINUSER.
    Restart({"-resetlogin"});
    EXPECT_EQ(CurrentSettings().login, 0);
    EXPECT_EQ(CurrentSettings().loginUser, "Chef");
}

TEST_F(FreshDataModuleTest, CapitalisesCountriesAtStart) {
    // Two countries stored in lower case, one starting with a non-ASCII letter.
    dm->Connection.exec("INSERT INTO LIEFERANT (ID, NAME, LAND) VALUES (1, 'A', 'österreich');"
                        "INSERT INTO LIEFERANT (ID, NAME, LAND) VALUES (2, 'B', 'frankreich');");
    Restart();
    Statement s(dm->Connection, "SELECT LAND FROM LIEFERANT ORDER BY ID");
    ASSERT_TRUE(s.step());
    EXPECT_EQ(s.text(0), "österreich"); // SQLite's UPPER only knows A-Z
    ASSERT_TRUE(s.step());
    EXPECT_EQ(s.text(0), "Frankreich");
}

TEST(DataModuleFilesTest, PlainFilesAreEncryptedOnOpen) {
    TempDataFolder folder;
    MakeDatabase(Paths().databaseFile(),
                 "CREATE TABLE LIEFERANT (ID int(11) NOT NULL PRIMARY KEY,NAME varchar(60) NOT "
                 "NULL,STRASSE varchar(30),PLZ varchar(7),ORT varchar(30),LAND varchar(30),KENNUNG "
                 "varchar(20),UNIQUE(NAME, STRASSE, PLZ, ORT));"
                 "INSERT INTO LIEFERANT (ID, NAME) VALUES (7, 'Sprengstoffwerk');",
                 false);
    // The logos file holds only an unrelated table; the start must still end with the five default
    // logos in it.
    MakeDatabase(Paths().logosFile(), "CREATE TABLE X (A int);", false);
    ASSERT_TRUE(LooksPlain(Paths().databaseFile()));
    {
        TDM dm;
        dm.DataModuleCreate();
        EXPECT_EQ(Count(dm.Connection, "SELECT COUNT(*) FROM LIEFERANT WHERE ID=7"), 1);
    }
    EXPECT_FALSE(LooksPlain(Paths().databaseFile()));
    EXPECT_FALSE(LooksPlain(Paths().logosFile()));
    // The temporary .encrypting file used while encrypting must not be left behind.
    EXPECT_FALSE(QFile::exists(Paths().databaseFile() + ".encrypting"));
    TDM again;
    again.DataModuleCreate();
    EXPECT_EQ(Count(again.Connection, "SELECT COUNT(*) FROM LIEFERANT WHERE ID=7"), 1);
    EXPECT_EQ(Count(again.ConnectionLogos, "SELECT COUNT(*) FROM LOGOS"), 5);
    // The encrypted copy is a new file, so it gets 4096-byte pages, not those of the plain
    // original.
    EXPECT_EQ(again.Connection.settings().cipherPageSize, 4096) << "the copy is a new file";
}

// Files that cannot be started from must stay byte for byte as they were.
struct BadFileCase {
    const char* name;
    std::function<void(const QString& path)> make;
    const char* expectedStart;
    // When true, the message must name the file as damaged and mention the backup.
    bool damaged = false; // the text names the file as damaged and points to the backup
};
void PrintTo(const BadFileCase& c, std::ostream* os) {
    *os << c.name;
}

class BadDataFileTest : public ::testing::TestWithParam<BadFileCase> {};

TEST_P(BadDataFileTest, RefusedAndLeftUnchanged) {
    TempDataFolder folder;
    // The case writes the file, and its bytes are kept to compare after the failed start.
    GetParam().make(Paths().databaseFile());
    const QByteArray before = FileBytes(Paths().databaseFile());
    const QString error = StartError();
    EXPECT_TRUE(error.startsWith(GetParam().expectedStart)) << error.toStdString();
    if (GetParam().damaged) {
        EXPECT_TRUE(error.startsWith("Tessarel\r\rDie Datenbank " +
                                     QDir::toNativeSeparators(Paths().databaseFile()) +
                                     " ist beschädigt oder keine Datenbank dieses Programms"))
            << error.toStdString();
        EXPECT_TRUE(error.contains("Datensicherung")) << error.toStdString();
    }
    EXPECT_EQ(FileBytes(Paths().databaseFile()), before);
    EXPECT_FALSE(QFile::exists(Paths().databaseFile() + ".encrypting"));
    // A second start must fail with the same text; if the first had kept the lock, it would get
    // the other-user text instead.
    EXPECT_EQ(StartError(), error) << "the lock must be released after a failed start";
}

// A ledger as a first start leaves it, then changed by `spoil`.
std::function<void(const QString&)> Spoiled(std::function<void(QByteArray&)> spoil,
                                            const QString& moreRows = {}) {
    // Creates a full ledger with one supplier plus any moreRows, closes it so the file is
    // complete, then overwrites the file with the spoiled bytes.
    return [spoil, moreRows](const QString& path) {
        {
            TDM dm;
            dm.DataModuleCreate();
            dm.Connection.exec("INSERT INTO LIEFERANT (ID, NAME) VALUES (1, 'Werk');" + moreRows);
        }
        QByteArray bytes = FileBytes(path);
        spoil(bytes);
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
    };
}

// Inverts count bytes from offset on by XOR with 0xFF: a 0x00 becomes 0xFF; offset 2 * 1024 + 100
// is byte 2148, inside the third 1,024-byte page.
void FlipBytes(QByteArray& bytes, int offset, int count) {
    for (int i = 0; i < count; ++i)
        bytes[offset + i] = char(bytes[offset + i] ^ 0xFF);
}

// A settings table reporting database version 4, written plain or encrypted by the last two cases.
const char* const kVersion4 =
    "CREATE TABLE EINSTELLUNG (DATABASEVERSION int(4),LOGIN int(1),LOGINUSER varchar(60),"
    "LOGINPASSWORD varchar(60),DECIMALS_MENGE int(1),DECIMALS_NEM int(1),SUBSET int(1),"
    "NORMALIZE_CODE int(1),FOOTER_MIDDLE_HEADER varchar(60),FOOTER_MIDDLE varchar(255),"
    "FOOTER_RIGHT_HEADER varchar(60),FOOTER_RIGHT varchar(255));"
    "INSERT INTO EINSTELLUNG (DATABASEVERSION, LOGIN) VALUES (4, 0);";

// Each case names the file state, its maker, the start the message must have, and whether it must
// read as damaged.
INSTANTIATE_TEST_SUITE_P(
    Files, BadDataFileTest,
    ::testing::Values(
        BadFileCase{"RandomBytes",
                    [](const QString& path) {
                        QFile f(path);
                        f.open(QIODevice::WriteOnly);
                        QByteArray junk;
                        // Fixed pseudo-random bytes, the same on every run, filling 8 KiB.
                        for (int i = 0; i < 8192; ++i)
                            junk.append(char((i * 7919 + 13) % 251));
                        f.write(junk);
                    },
                    "Tessarel\r\rDie Datenbank", true},
        BadFileCase{"ByteFlippedOnFirstPage", Spoiled([](QByteArray& b) { FlipBytes(b, 600, 1); }),
                    "Tessarel\r\r", true},
        BadFileCase{"EightBytesFlippedOnThirdPage",
                    Spoiled([](QByteArray& b) { FlipBytes(b, 2 * 1024 + 100, 8); }), "Tessarel\r\r",
                    true},
        BadFileCase{"ByteFlippedOnLastPage",
                    Spoiled([](QByteArray& b) { FlipBytes(b, int(b.size()) - 500, 1); }),
                    "Tessarel\r\r", true},
        // A start reads only the edges of the receipts; a page in their middle is found
        // only by reading every page before anything is written.
        BadFileCase{"ByteFlippedInTheMiddleOfTheReceipts",
                    Spoiled([](QByteArray& b) { FlipBytes(b, int(b.size() * 0.6), 1); },
                            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE "
                            "i < 3000) INSERT INTO LAGER SELECT i, '2024-03-05 10:00:00', "
                            "printf('DE0338000%012d', i), 1, 1, 2.5, 1, 1, 0, '' FROM n;"),
                    "Tessarel\r\r", true},
        BadFileCase{"Truncated", Spoiled([](QByteArray& b) { b.truncate(b.size() / 2); }),
                    "Tessarel\r\r", true},
        BadFileCase{"TextFile",
                    [](const QString& path) {
                        QFile f(path);
                        f.open(QIODevice::WriteOnly);
                        // A short text file in place of the ledger.
                        f.write("Lagerbuch 2024\r\nNur eine Notiz, keine Datenbank.\r\n");
                    },
                    "Tessarel\r\r", true},
        BadFileCase{"LogosFileInItsPlace",
                    [](const QString& path) {
                        {
                            // A first start creates both files; the ledger is then replaced by a
                            // copy of the logos file.
                            TDM dm;
                            dm.DataModuleCreate();
                        }
                        QFile::remove(path);
                        QFile::copy(Paths().logosFile(), path);
                    },
                    "Tessarel\r\r", true},
        BadFileCase{"EmptyBesideTheLogos", Spoiled([](QByteArray& b) { b.clear(); }),
                    "Tessarel\r\r", true},
        // The failure comes at the numbering pass, after the tables were created and
        // LAGERTEMP was reset: all of it is rolled back.
        BadFileCase{"NumberingPassFails",
                    [](const QString& path) {
                        // An encrypted file whose LAGER has no ID column, so the start gets past
                        // table creation and fails when it numbers the rows.
                        MakeDatabase(path, "CREATE TABLE LAGER (CODE varchar(80));", true);
                    },
                    "Tessarel\r\rDie Datenbank "},
        BadFileCase{"EmptyAfterTheWindowsWereUsed",
                    [](const QString& path) {
                        // An empty ledger beside a settings file that already has window positions
                        // is refused, unlike the empty file in a fresh folder below.
                        QFile(path).open(QIODevice::WriteOnly);
                        QFile ini(Paths().settingsFile());
                        ini.open(QIODevice::Append);
                        ini.write("[TFormMain]\r\nLeft=10\r\n");
                    },
                    "Tessarel\r\r", true},
        BadFileCase{"OtherKey",
                    [](const QString& path) {
                        Connection c;
                        // An encrypted database that the program's own key cannot open.
                        c.open(path, "not-our-key", false);
                        c.exec("CREATE TABLE T (A int); INSERT INTO T VALUES (1);");
                    },
                    "Tessarel\r\rDie Datenbank", true},
        BadFileCase{"EncryptedVersion4",
                    [](const QString& path) { MakeDatabase(path, kVersion4, true); },
                    "Datenbankversion V4 wird nicht mehr unterstützt!\r\rWenden Sie sich an Ihren "
                    "Softwarelieferant."},
        BadFileCase{"PlainVersion4",
                    [](const QString& path) { MakeDatabase(path, kVersion4, false); },
                    "Datenbankversion V4 wird nicht mehr unterstützt!"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DataModuleFilesTest, EmptyFileInAFreshFolderStartsANewLedger) {
    TempDataFolder folder;
    ScriptedPrompter prompter;
    // An empty data.db with nothing else in the folder counts as a first start and becomes a new
    // ledger.
    QFile(Paths().databaseFile()).open(QIODevice::WriteOnly);
    EXPECT_EQ(StartError(), "");
    EXPECT_GT(QFileInfo(Paths().databaseFile()).size(), 0);
}

TEST(DataModuleFilesTest, OldLogosAreRenamed) {
    TempDataFolder folder;
    // Logos under their earlier names: 20 and 50 are renamed, 30 disappears, 60 is added, and 10
    // keeps its icon data "AB".
    MakeDatabase(Paths().logosFile(),
                 "CREATE TABLE LOGOS (ID int(11) NOT NULL PRIMARY KEY,NAME varchar(60) NOT NULL,"
                 "ICONHEX text);"
                 "INSERT INTO LOGOS VALUES (10, 'Ausgabeschein', 'AB');"
                 "INSERT INTO LOGOS VALUES (20, 'Eigenbedarf', NULL);"
                 "INSERT INTO LOGOS VALUES (30, 'Rechnung', NULL);"
                 "INSERT INTO LOGOS VALUES (50, 'Wareneingang', NULL);",
                 true);
    TDM dm;
    dm.DataModuleCreate();
    Statement s(dm.ConnectionLogos, "SELECT ID, NAME, IFNULL(ICONHEX,'') FROM LOGOS ORDER BY ID");
    QStringList rows;
    while (s.step())
        rows << QString("%1 %2 %3").arg(s.int64(0)).arg(s.text(1), s.text(2));
    EXPECT_EQ(rows, (QStringList{"10 Ausgabeschein AB", "20 Verbrauch ", "50 Lagereingang ",
                                 "60 Lagerausgang "}));
}
