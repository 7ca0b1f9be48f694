/*
 * Checks how error texts from the database library become German messages. Each parameter case
 * runs a failing statement on an in-memory database and catches the TessarelError it raises. The
 * message goes to GermanDatabaseText, which must give a German explanation, and to FailureText,
 * which joins the action's sentence, that explanation and the library's own line. A file that is
 * no database is checked when it is opened, and the program's own German texts must pass
 * unchanged.
 */
#include "base/ErrorTexts.h"
#include "base/Error.h"
#include "db/Connection.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tessarel;

namespace {

// german is a QString, so the test can join it directly with the library's message when it builds
// FailureText's expected text.
struct LibraryCase {
    const char* name;
    const char* sql; // run on a fresh database that holds table T (ID unique, NAME not null)
    QString german;
};

void PrintTo(const LibraryCase& c, std::ostream* os) {
    *os << c.name;
}

class FromTheLibrary : public ::testing::TestWithParam<LibraryCase> {};

// The texts come from SQLite itself, so a wording that changes with the library shows here.
TEST_P(FromTheLibrary, GetsAGermanExplanationAndKeepsItsOwnLine) {
    Connection db;
    db.open(":memory:", {}, true);
    // The one row, with CODE X, is what the Unique case collides with.
    db.exec("CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME TEXT NOT NULL, CODE TEXT UNIQUE);"
            "INSERT INTO T VALUES (1, 'A', 'X');");
    // library stays empty if no exception is raised; the ASSERT then ends the case before any text
    // is compared against an empty message.
    QString library;
    try {
        db.exec(GetParam().sql);
    } catch (const TessarelError& e) {
        library = e.message();
    }
    ASSERT_FALSE(library.isEmpty()) << "no error";
    EXPECT_EQ(GermanDatabaseText(library), GetParam().german) << library.toStdString();
    // Each block is separated by two carriage returns, and the library text comes last behind its
    // own label.
    EXPECT_EQ(FailureText("Der Lagereingang konnte nicht gespeichert werden.", library),
              "Der Lagereingang konnte nicht gespeichert werden.\r\r" + GetParam().german +
                  "\r\rMeldung der Datenbank: " + library);
}

// ReadOnly turns on query_only in the same exec, so the DELETE is refused. COMMIT without a BEGIN
// gives the transaction-state error.
INSTANTIATE_TEST_SUITE_P(
    Sqlite, FromTheLibrary,
    ::testing::Values(
        LibraryCase{"Unique", "INSERT INTO T VALUES (2, 'B', 'X')",
                    "Ein Datensatz mit diesem Wert (T.CODE) ist bereits eingetragen."},
        LibraryCase{"NotNull", "INSERT INTO T VALUES (2, NULL, 'Y')",
                    "Das Feld T.NAME darf nicht leer sein."},
        LibraryCase{"NoTable", "SELECT * FROM LAGER", "Die Tabelle LAGER fehlt in der Datenbank."},
        LibraryCase{"NoColumn", "SELECT MENGE FROM T", "Die Spalte MENGE fehlt in der Datenbank."},
        LibraryCase{"Syntax", "SELEKT 1", "Ein Datenbankbefehl des Programms ist fehlerhaft."},
        LibraryCase{"ReadOnly", "PRAGMA query_only=ON; DELETE FROM T",
                    "Die Datenbankdatei ist schreibgeschützt; es kann nichts gespeichert "
                    "werden."},
        LibraryCase{"NoTransaction", "COMMIT",
                    "Die Transaktion der Datenbank ist in einem ungültigen Zustand."}),
    [](const auto& info) { return std::string(info.param.name); });

// A file of 4096 x bytes cannot be opened as a database. The German text covers both a foreign
// file and a key that does not fit, so one message serves both.
TEST(FromTheLibrary, FileThatIsNoDatabase) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/data.db";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    file.close();
    Connection db;
    QString library;
    try {
        db.open(path, {}, true);
    } catch (const TessarelError& e) {
        library = e.message();
    }
    EXPECT_EQ(GermanDatabaseText(library),
              "Die Datei ist keine Datenbank dieses Programms, oder ihr Schlüssel passt nicht.")
        << library.toStdString();
}

// GermanDatabaseText returns an empty string for texts it does not know. ShownErrorText and
// FailureText then show such texts unchanged, with no database line added.
TEST(OwnTexts, StayAsTheyAre) {
    const QString own = "Keine Verbindung zur Datenbank.";
    EXPECT_TRUE(GermanDatabaseText(own).isEmpty());
    EXPECT_EQ(ShownErrorText(own), own);
    EXPECT_EQ(FailureText("Die Liste \"Lieferanten\" konnte nicht geöffnet werden.", own),
              "Die Liste \"Lieferanten\" konnte nicht geöffnet werden.\r\r" + own);
    // A library text without a named action still gets a German heading.
    EXPECT_TRUE(ShownErrorText("database is locked")
                    .startsWith("Der Zugriff auf die Datenbank ist fehlgeschlagen.\r\rDie "
                                "Datenbank ist durch einen anderen Zugriff gesperrt."));
}

} // namespace
