/*
 * Implements two commands over the ledger's journal: trace, which shows the events of one unit,
 * and journal, which shows the raw journal entries, optionally limited to a range of days. Frame
 * wraps LedgerCommand with a CommandOutput and Print, so each command needs only a help text, a
 * usage check and a run. Trace returns 3 when the unit has no events. The journal run turns --from
 * and --to into a WHERE clause with numbered placeholders, and ReadJournal passes the entries one
 * at a time to a callback that formats them as tab-separated lines.
 */
#include "cli/JournalCommands.h"

#include "cli/CliCommon.h"
#include "db/Journal.h"
#include "db/TDM.h"
#include "stock/UnitTrace.h"

namespace tessarel::cli {

namespace {

// The help text for trace. The PERSON column is filled differently depending on the kind of event.
const char* const kTraceHelp =
    "Aufruf: tessarel-cli trace CODE\n"
    "Der Lebenslauf einer Einheit (gespeicherter Produktcode oder Scan) aus dem Journal,\n"
    "TAB-getrennt mit den Spalten ZEIT VORGANG MENGE NEM LAGER PERSON BELEG, je Vorgang\n"
    "eine Zeile in zeitlicher Folge. VORGANG: ANFANGSBESTAND, EINGANG, AUSGANG, RUECKGABE,\n"
    "BUCHUNG, ENTBUCHUNG, AENDERUNG, LOESCHUNG. PERSON: Lieferant beim Eingang, Empfänger\n"
    "bei Ausgängen, sonst wer die Zeile geändert hat. Rückgabewert 3, wenn das Lagerbuch\n"
    "den Code nie geführt hat.";

// The help text for journal. Both dates are included, which RunJournal achieves by making the
// upper bound the day after --to.
const char* const kJournalHelp =
    "Aufruf: tessarel-cli journal [--from DATUM] [--to DATUM]\n"
    "Die Einträge des Journals in ihrer Folge, TAB-getrennt mit den Spaltennamen zuerst:\n"
    "NR ZEIT BENUTZER VORGANG TABELLE ZEILE LAGER_ID PRODUKTCODE VORHER NACHHER BELEG\n"
    "EREIGNIS HASH. VORHER und NACHHER sind die Zeile vor und nach der Änderung\n"
    "(FELD=Wert;..., Mengen in 1/10000). --from und --to (TT.MM.JJJJ oder JJJJ-MM-TT)\n"
    "begrenzen auf Tage, beide eingeschlossen.";

// Exactly one argument is accepted, and it must not look like an option.
QString TraceUsage(const QStringList& args) {
    if (args.size() != 1 || args.first().startsWith(QLatin1String("--")))
        return QStringLiteral("Genau ein CODE erwartet.");
    return {};
}

// An invalid, default-constructed QDate means there is no bound on that side.
struct JournalRange {
    QDate from, to;
};

// Empty when the arguments are fine; the range is filled in.
QString JournalUsage(QStringList args, JournalRange& range) {
    QString from, to;
    if (TakeOption(args, "--from", from)) {
        range.from = ParseCliDate(from);
        if (!range.from.isValid())
            return QStringLiteral("Datum als TT.MM.JJJJ oder JJJJ-MM-TT erwartet: %1").arg(from);
    }
    if (TakeOption(args, "--to", to)) {
        range.to = ParseCliDate(to);
        if (!range.to.isValid())
            return QStringLiteral("Datum als TT.MM.JJJJ oder JJJJ-MM-TT erwartet: %1").arg(to);
    }
    if (!args.isEmpty())
        return QStringLiteral("Unbekanntes Argument: %1").arg(args.first());
    if (range.from.isValid() && range.to.isValid() && range.from > range.to)
        return QStringLiteral("--from liegt nach --to.");
    return {};
}

QString Tsv(const QStringList& fields) {
    QStringList escaped;
    for (const QString& f : fields)
        escaped << TsvText(f);
    return escaped.join(u'\t');
}

// The run is called with the same args that the usage check saw; the lambda captures them by
// reference for the duration of the call.
int Frame(const QStringList& args, const char* help,
          const std::function<QString(const QStringList&)>& usage,
          const std::function<int(TDM&, const QStringList&, CommandOutput&)>& run) {
    return LedgerCommand(args, help, usage, [&](TDM& dm) {
        CommandOutput output;
        return Print(output, run(dm, args, output));
    });
}

} // namespace

int RunTrace(TDM& dm, const QStringList& args, CommandOutput& output) {
    if (const QString error = TraceUsage(args); !error.isEmpty()) {
        output.err << error;
        return 2;
    }
    // TraceUnit is given the text exactly as typed; the help says it may be a stored product code
    // or a scan.
    const UnitTrace trace = TraceUnit(dm, args.first());
    // A unit with no events gets exit code 3 and a message on standard error, and no header line
    // is written.
    if (trace.events.empty()) {
        output.err << QStringLiteral("Der Produktcode %1 wurde im Lagerbuch nie geführt.")
                          .arg(args.first());
        return 3;
    }
    // The header comes from UnitTraceColumns, and each row from UnitEventFields.
    output.out << UnitTraceColumns().join(u'\t');
    for (const UnitEvent& e : trace.events)
        output.out << Tsv(UnitEventFields(e));
    return 0;
}

int CmdTrace(QStringList args) {
    return Frame(args, kTraceHelp, TraceUsage, RunTrace);
}

int RunJournal(TDM& dm, const QStringList& args, CommandOutput& output) {
    JournalRange range;
    if (const QString error = JournalUsage(args, range); !error.isEmpty()) {
        output.err << error;
        return 2;
    }
    QStringList where;
    QVariantList values;
    // Each placeholder number is the size of values right after the append, so the numbers follow
    // whichever bounds are present. With only --to, the clause is "ZEIT < ?1".
    if (range.from.isValid()) {
        values << range.from.toString(QStringLiteral("yyyy-MM-dd"));
        where << QStringLiteral("ZEIT >= ?%1").arg(values.size());
    }
    if (range.to.isValid()) {
        // The upper bound is the day after --to, compared with "<", so entries at any time on the
        // --to day are included.
        values << range.to.addDays(1).toString(QStringLiteral("yyyy-MM-dd"));
        where << QStringLiteral("ZEIT < ?%1").arg(values.size());
    }
    output.out << QStringLiteral("NR\tZEIT\tBENUTZER\tVORGANG\tTABELLE\tZEILE\tLAGER_ID\t"
                                 "PRODUKTCODE\tVORHER\tNACHHER\tBELEG\tEREIGNIS\tHASH");
    // With no bounds the clause text is empty, so every entry is read.
    ReadJournal(dm.Connection,
                where.isEmpty() ? QString() : QStringLiteral("WHERE ") + where.join(" AND "),
                values, [&](const JournalEntry& e) {
                    // A LAGER_ID of 0 gives an empty cell. The callback returns true for every
                    // entry.
                    output.out << Tsv(
                        {QString::number(e.nr), e.time, e.user, e.action, e.table,
                         QString::number(e.row), e.lagerId ? QString::number(e.lagerId) : QString(),
                         e.code, e.before, e.after, e.document, QString::number(e.event), e.hash});
                    return true;
                });
    return 0;
}

// The usage check fills a range that is then thrown away; RunJournal parses the arguments again
// into its own range.
int CmdJournal(QStringList args) {
    return Frame(
        args, kJournalHelp,
        [](const QStringList& a) {
            JournalRange range;
            return JournalUsage(a, range);
        },
        RunJournal);
}

} // namespace tessarel::cli
