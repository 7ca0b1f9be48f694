/*
 * Turns SQLite's English messages into German sentences for the error box. GermanDatabaseText
 * tries case-insensitive regular expressions for the messages that carry a name first, then
 * compares the text with the fixed message of each listed result code. FailureText and
 * ShownErrorText build on it, putting the German explanation and the original text in separate
 * paragraphs divided by "\r\r".
 */
#include "base/ErrorTexts.h"

#include <QRegularExpression>

#include <sqlite3.h>

namespace tessarel {

namespace {

// SQLite reports its general failures with the fixed text of the result code
// (sqlite3_errstr); the specific ones below carry a name after a fixed start.
struct CodeText {
    // An SQLite primary result code whose fixed text sqlite3_errstr gives.
    int code;
    // The German sentence shown instead.
    const char* german;
};

// Compared only after no pattern matched.
constexpr CodeText kCodeTexts[] = {
    {SQLITE_ERROR, "Die Datenbank hat einen Befehl des Programms zurückgewiesen."},
    {SQLITE_INTERNAL, "In der Datenbank ist ein interner Fehler aufgetreten."},
    {SQLITE_PERM, "Der Zugriff auf die Datenbankdatei wurde verweigert."},
    {SQLITE_ABORT, "Der Datenbankbefehl wurde abgebrochen."},
    {SQLITE_BUSY, "Die Datenbank ist durch einen anderen Zugriff gesperrt."},
    {SQLITE_LOCKED, "Eine Tabelle der Datenbank ist durch einen anderen Zugriff gesperrt."},
    {SQLITE_NOMEM, "Für die Datenbank ist nicht genug Arbeitsspeicher frei."},
    {SQLITE_READONLY, "Die Datenbankdatei ist schreibgeschützt; es kann nichts gespeichert "
                      "werden."},
    {SQLITE_INTERRUPT, "Der Datenbankbefehl wurde unterbrochen."},
    {SQLITE_IOERR, "Die Datenbankdatei konnte nicht gelesen oder geschrieben werden "
                   "(Ein-/Ausgabefehler des Datenträgers oder der Netzwerkverbindung)."},
    {SQLITE_CORRUPT, "Die Datenbankdatei ist beschädigt."},
    {SQLITE_FULL, "Der Datenträger der Datenbank ist voll."},
    {SQLITE_CANTOPEN, "Die Datenbankdatei kann nicht geöffnet werden."},
    {SQLITE_PROTOCOL, "Die Datenbankdatei konnte nicht gesperrt werden."},
    {SQLITE_SCHEMA, "Der Aufbau der Datenbank hat sich während des Zugriffs geändert."},
    {SQLITE_TOOBIG, "Ein Wert ist zu groß für die Datenbank."},
    {SQLITE_CONSTRAINT, "Der Datensatz verletzt eine Regel der Datenbank."},
    {SQLITE_MISMATCH, "Ein Wert hat nicht den Datentyp, den die Datenbank erwartet."},
    {SQLITE_MISUSE, "Die Datenbank wurde vom Programm falsch angesprochen."},
    {SQLITE_NOLFS, "Die Datenbankdatei ist für dieses System zu groß."},
    {SQLITE_AUTH, "Der Zugriff auf die Datenbank wurde nicht erlaubt."},
    {SQLITE_RANGE, "Das Programm hat einen Wert an eine falsche Stelle der Datenbank gegeben."},
    {SQLITE_NOTADB, "Die Datei ist keine Datenbank dieses Programms, oder ihr Schlüssel "
                    "passt nicht."},
};

// One regular expression and the German sentence shown when it matches.
struct PatternText {
    const char* pattern; // matched case-insensitively against the whole text
    const char* german;  // %1: the name the message carries
};

// The patterns are anchored with ^ and $, so only a whole message matches; for example "NOT NULL
// constraint failed: Artikel.Name" gives "Das Feld Artikel.Name darf nicht leer sein.".
const PatternText kPatternTexts[] = {
    {"^UNIQUE constraint failed: (.+)$", "Ein Datensatz mit diesem Wert (%1) ist bereits "
                                         "eingetragen."},
    {"^NOT NULL constraint failed: (.+)$", "Das Feld %1 darf nicht leer sein."},
    {"^CHECK constraint failed: (.+)$", "Ein Wert verletzt die Regel %1 der Datenbank."},
    {"^FOREIGN KEY constraint failed$", "Der Datensatz verweist auf einen Datensatz, den es "
                                        "nicht gibt, oder wird noch von anderen verwendet."},
    {"^no such table: (.+)$", "Die Tabelle %1 fehlt in der Datenbank."},
    {"^no such column: (.+)$", "Die Spalte %1 fehlt in der Datenbank."},
    {"^table (\\S+) has no column named .+$", "Der Tabelle %1 fehlt eine Spalte."},
    {"^(?:near \".*\": )?syntax error$", "Ein Datenbankbefehl des Programms ist fehlerhaft."},
    {"^cannot (?:start|commit|rollback) .*transaction.*$",
     "Die Transaktion der Datenbank ist in einem ungültigen Zustand."},
    {"^file is encrypted or is not a database$",
     "Die Datei ist keine Datenbank dieses Programms, oder ihr Schlüssel passt nicht."},
};

} // namespace

QString GermanDatabaseText(const QString& libraryText) {
    const QString text = libraryText.trimmed();
    if (text.isEmpty())
        return {};
    for (const PatternText& p : kPatternTexts) {
        // The expression is built again on every call and for every pattern.
        const QRegularExpression re(QString::fromLatin1(p.pattern),
                                    QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch m = re.match(text);
        if (m.hasMatch())
            return m.lastCapturedIndex() >= 1 ? QString(p.german).arg(m.captured(1))
                                              : QString(p.german);
    }
    for (const CodeText& c : kCodeTexts) {
        // sqlite3_errstr gives the fixed English text of the code, so "attempt to write a readonly
        // database" matches SQLITE_READONLY.
        if (text.compare(QString::fromUtf8(sqlite3_errstr(c.code)), Qt::CaseInsensitive) == 0)
            return QString(c.german);
    }
    return {};
}

// Three forms: the heading alone for an empty reason, the heading plus the raw reason for an
// unknown text, and for an SQLite text the heading, the German explanation, then the original
// labelled "Meldung der Datenbank".
QString FailureText(const QString& what, const QString& error) {
    const QString reason = error.trimmed();
    if (reason.isEmpty())
        return what;
    const QString german = GermanDatabaseText(reason);
    if (german.isEmpty())
        return what + "\r\r" + reason;
    return what + "\r\r" + german + "\r\rMeldung der Datenbank: " + reason;
}

// The German explanation is looked up once here and again inside FailureText.
QString ShownErrorText(const QString& error) {
    if (GermanDatabaseText(error).isEmpty())
        return error;
    return FailureText("Der Zugriff auf die Datenbank ist fehlgeschlagen.", error);
}

} // namespace tessarel
