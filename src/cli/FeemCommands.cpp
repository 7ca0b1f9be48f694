/*
 * Reads delivery files (.xml, or a zip holding one) for two commands: a dump that needs no
 * database and prints the parsed content as tab-separated tagged records, and an import that books
 * the delivery as a stock receipt. Both resolve the XML through XmlFileOf, whose unpacked file
 * lives in a QTemporaryDir that must stay alive while the file is read. The import parses its
 * options into ImportArgs, turns them into a FeemCreatingPolicy, and then runs reading, party
 * resolution and ImportReceipt inside one StockTransaction. That transaction is committed only
 * when units were imported and no dry run was asked for. All text goes through the FeemOutput
 * callbacks, so the Cmd wrappers print to the terminal while other callers can collect the lines.
 * Exit codes are 0 done, 1 failed, 2 usage.
 */
#include "cli/FeemCommands.h"

#include "base/AppPaths.h"
#include "base/Error.h"
#include "cli/CliCommon.h"
#include "db/TDM.h"
#include "feem/FeemPolicy.h"
#include "feem/ReceiptImport.h"
#include "stock/StockTransaction.h"
#include "stock/StoreLimits.h"

#include <QTemporaryDir>

#include <algorithm>
#include <optional>

namespace tessarel::cli {

namespace {

// Printed through ForTerminal by CmdFeemDump when --help appears; its record tags match those
// written by Dump and DumpCanonical.
const char* const kDumpHelp =
    "Aufruf: tessarel-cli feem-dump [--canonical] DATEI\n"
    "Lieferdatei (.xml oder .zip) lesen, wie der Import sie sieht, ohne Datenbank.\n"
    "Ausgabe: SHIPMENT, HEADER, VARIANT, SENDER, RECEIVER, LINE, SKIPLINE, UNIT, ITEM;\n"
    "mit --canonical sortiert und ohne IDs: PACKAGE<TAB>Verpackungscode<TAB>Anzahl und\n"
    "ITEM<TAB>Verpackungscode<TAB>Produktcode<TAB>Herstellercode<TAB>Artikel<TAB>NEM<TAB>\n"
    "Einheit<TAB>Produktionsdatum<TAB>UN-Nummer<TAB>Risiko.";
const char* const kImportHelp =
    "Aufruf: tessarel-cli feem-import-receipt DATEI --storekeeper ID|from-file\n"
    "                           --supplier ID|from-file [--create-missing]\n"
    "                           [--accept-unknown-format] [--dry-run]\n"
    "Lieferdatei als Lagereingang einlesen, alles oder nichts. from-file: Lagerverwalter aus\n"
    "Receiver, Lieferant aus Sender der Datei. Unbekannte Parteien und Sprengmittel nur mit\n"
    "--create-missing (nach den Regeln der Editoren, in derselben Transaktion).\n"
    "Ausgabe: IMPORTED<TAB>Artikel<TAB>Verpackungen, dann LAGER<TAB>ID<TAB>Code<TAB>"
    "ID_VERPACKUNG.";

// The tag is used as given, and each field passes through TsvText before all are joined with tabs;
// for example, tag LINE with fields a and b gives LINE<TAB>a<TAB>b when TsvText leaves them
// unchanged.
QString Tabbed(const QString& tag, const QStringList& fields) {
    QStringList all{tag};
    for (const QString& f : fields)
        all << TsvText(f);
    return all.join(u'\t');
}

// Writes six fields in a fixed order, shared by the SENDER and RECEIVER records so both have the
// same columns.
QString Address(const char* tag, const FeemAddress& a) {
    return Tabbed(QString::fromLatin1(tag),
                  {a.Code, a.Name, a.Address, a.Zipcode, a.City, a.Country});
}

// A format error adds its detail after a "\r\r" break, another TessarelError gives only its
// message, and any other exception falls back to what() decoded in the local 8-bit encoding.
QString ErrorText(const std::exception& e) {
    if (const auto* f = dynamic_cast<const FeemFormatError*>(&e))
        return ForTerminal(f->message() + "\r\r" + f->detail());
    if (const auto* t = dynamic_cast<const TessarelError*>(&e))
        return ForTerminal(t->message());
    return QString::fromLocal8Bit(e.what());
}

// The XML file to read: the file itself, or the chosen entry of a zip archive unpacked
// into the temporary folder. Empty after reporting when a zip holds none.
QString XmlFileOf(const QString& file, QTemporaryDir& temp, const FeemOutput& output) {
    // A file whose name is not a zip name is read as it is.
    if (!IsZipFileName(file))
        return file;
    // The extracted path lies inside temp, so the caller has to keep temp alive until it has
    // finished reading this file.
    const QString xml = ExtractDeliveryFromZip(file, temp.path());
    if (xml.isEmpty())
        output.err(ForTerminal(QStringLiteral("Warnung: ") + QString::fromUtf8(kNoXmlInZipText)));
    return xml;
}

// Raw form, in file order and with the file's IDs, for inspecting one file.
void Dump(const TSummaryDataList& list, const FeemOutput& output) {
    const auto& o = output.out;
    o(Tabbed("SHIPMENT", {list.FileVersion, list.FileType, list.FileCreator, list.Hash}));
    o(Tabbed("HEADER", {list.MessageID, list.MessageTime, list.MessageType, list.ShipmentNumber,
                        list.DeliveryNoteNumber, list.ExpectedDeliveryDate}));
    // KnownFormat is written as KNOWN or UNKNOWN and TotalNew as 1 or 0.
    o(Tabbed("VARIANT", {list.KnownFormat ? "KNOWN" : "UNKNOWN", list.TotalNew ? "1" : "0"}));
    o(Address("SENDER", list.Sender));
    o(Address("RECEIVER", list.Receiver));
    for (const TSummaryDataItem& l : list.Lines)
        o(Tabbed("LINE", {l.PSN, l.SID, l.ProductCode, l.ProductName, l.UnitOfMeasure,
                          QString::number(l.Quantity), FeemAmountText(l.FileNEM),
                          FeemAmountText(l.Total), FeemAmountText(l.Length), l.ProductionDate,
                          l.UNNumber, l.RiskIdentifikation, l.VPE}));
    // Lines the reader skipped are listed with their reason rather than dropped silently.
    for (const FeemSkippedLine& s : list.Skipped)
        o(Tabbed("SKIPLINE", {s.PSN, s.SID, s.reason}));
    // A loose unit prints XX where its PSN would be; UNIT carries the count of its items, which
    // follow directly as ITEM records, so a reader can group them.
    for (const TUnitDataItem& p : list.UnitsData) {
        o(Tabbed("UNIT", {p.IsLoose ? QStringLiteral("XX") : p.PSN, p.UID, p.SID,
                          QString::number(p.UnitItems.size())}));
        for (const TUnitDataItem& u : p.UnitItems)
            o(Tabbed("ITEM", {u.PSN, u.UID, u.SID}));
    }
}

// Items take their line fields from Lines by the index u.Line through at(), which throws
// std::out_of_range for an index outside Lines; RunFeemDump turns that into exit 1. Loose units
// get an empty package code.
void DumpCanonical(const TSummaryDataList& list, const FeemOutput& output) {
    QStringList lines;
    for (const TUnitDataItem& p : list.UnitsData) {
        const QString package = p.IsLoose ? QString() : p.Code();
        lines << Tabbed("PACKAGE", {package, QString::number(p.UnitItems.size())});
        for (const TUnitDataItem& u : p.UnitItems) {
            const TSummaryDataItem& l = list.Lines.at(size_t(u.Line));
            lines << Tabbed("ITEM", {package, u.Code(), l.ProductCode, l.ProductName,
                                     FeemAmountText(l.FileNEM), l.UnitOfMeasure, l.ProductionDate,
                                     l.UNNumber, l.RiskIdentifikation});
        }
    }
    std::sort(lines.begin(), lines.end());
    for (const QString& line : std::as_const(lines))
        output.out(line);
}

// Warnings go to err so they never mix with the records on out.
void Warnings(const TSummaryDataList& list, const FeemOutput& output) {
    for (const QString& w : list.QuantityWarnings)
        output.err(QStringLiteral("Warnung: ") + w);
}

// Storekeeper and supplier stay text because either may be "from-file"; they are converted with
// toInt only when they are not.
struct ImportArgs {
    QString file;
    QString storekeeper, supplier;
    bool createMissing = false, acceptUnknown = false, dryRun = false;
};

// A party given as "from-file" or as a positive ID.
bool PartyValue(const QString& value, const char* option, QString& error) {
    bool ok = false;
    // toInt returns 0 and clears ok for non-numbers, so "abc", "0" and "-2" all fail, and the
    // message names the option that was wrong.
    if (value == u"from-file" || (value.toInt(&ok) > 0 && ok))
        return true;
    error = QStringLiteral("%1 erwartet eine ID oder from-file.").arg(QString::fromLatin1(option));
    return false;
}

// args is a copy, so the caller's list stays whole and can be parsed again. Flags are taken first
// and the two options next, so exactly one argument, the file, must remain. A leftover word
// beginning with '-' is an unknown option and is reported with the file message.
std::optional<ImportArgs> ParseImport(QStringList args, QString& error) {
    ImportArgs a;
    a.createMissing = TakeFlag(args, "--create-missing");
    a.acceptUnknown = TakeFlag(args, "--accept-unknown-format");
    a.dryRun = TakeFlag(args, "--dry-run");
    // Both options are required, and a missing one gives the same message whichever it is.
    if (!TakeOption(args, "--storekeeper", a.storekeeper) ||
        !TakeOption(args, "--supplier", a.supplier)) {
        error = QStringLiteral("--storekeeper und --supplier sind anzugeben.");
        return std::nullopt;
    }
    // Values are checked only after both are present; the storekeeper is checked first, so its
    // error is the one reported when both are bad.
    if (!PartyValue(a.storekeeper, "--storekeeper", error) ||
        !PartyValue(a.supplier, "--supplier", error))
        return std::nullopt;
    if (args.size() != 1 || args.first().startsWith(u'-')) {
        error = QStringLiteral("Genau eine DATEI ist anzugeben.");
        return std::nullopt;
    }
    a.file = args.first();
    return a;
}

bool ParseDump(QStringList args, bool& canonical, QString& file, QString& error) {
    canonical = TakeFlag(args, "--canonical");
    if (args.size() != 1 || args.first().startsWith(u'-')) {
        error = QStringLiteral("Aufruf: tessarel-cli feem-dump [--canonical] DATEI");
        return false;
    }
    file = args.first();
    return true;
}

} // namespace

// Never touches the database. Usage errors return 2; an empty XML path, a read error or any other
// std::exception returns 1 after a message on err.
int RunFeemDump(const QStringList& args, const FeemOutput& output) {
    bool canonical = false;
    QString file, error;
    if (!ParseDump(args, canonical, file, error)) {
        output.err(error);
        return 2;
    }
    try {
        // temp is declared inside the try so it lives until the records are printed.
        QTemporaryDir temp;
        const QString xml = XmlFileOf(file, temp, output);
        if (xml.isEmpty())
            return 1;
        TSummaryDataList list;
        list.Filename = xml;
        ReadDeliveryContent(LoadShipment(xml), list);
        // Quantity warnings go out before the records.
        Warnings(list, output);
        if (canonical)
            DumpCanonical(list, output);
        else
            Dump(list, output);
        return 0;
    } catch (const std::exception& e) {
        output.err(ErrorText(e));
        return 1;
    }
}

// Flow: parse, resolve the XML, then read, resolve parties and import inside one transaction.
// After a commit come the result lines, the store-limit warning, the summary and the copy into the
// imports folder.
int RunFeemImportReceipt(TDM& dm, const QStringList& args, const FeemOutput& output) {
    QString error;
    const std::optional<ImportArgs> a = ParseImport(args, error);
    if (!a) {
        output.err(error);
        return 2;
    }
    const QString header = QString::fromUtf8(kReceiptImportHeader);
    try {
        QTemporaryDir temp;
        const QString xml = XmlFileOf(a->file, temp, output);
        if (xml.isEmpty())
            return 1;
        FeemPolicyOptions options;
        // The from-file choices go to the policy so it takes the parties from the file's receiver
        // and sender.
        options.receiverFromFile = a->storekeeper == u"from-file";
        options.senderFromFile = a->supplier == u"from-file";
        options.createMissing = a->createMissing;
        options.acceptUnknownFormat = a->acceptUnknown;
        // With createMissing set, the policy may create parties and articles; this happens inside
        // the transaction below, so they are kept only on commit.
        FeemCreatingPolicy policy(dm, options);
        ReceiptImportResult result;
        // Declared outside the block because the store-limit check after the commit needs it.
        int storekeeper = 0;
        {
            // Parties and articles created for the file are stored with it or not at all.
            StockTransaction transaction(dm.Connection);
            TSummaryDataList list;
            try {
                // FeemDeclined means the format was unknown and not accepted; the return leaves
                // the block before commit and gives exit 1.
                ReadDelivery(dm, xml, policy, FeemAction::Receipt, list);
            } catch (const FeemDeclined&) {
                output.err(ForTerminal(QStringLiteral("Warnung: ") +
                                       QString::fromUtf8(kFeemFormatUnknownText) +
                                       QStringLiteral("\r\rTrotzdem fortfahren? Nein "
                                                      "(--accept-unknown-format)")));
                return 1;
            }
            Warnings(list, output);
            // With from-file, the IDs the read resolved (ReceiverID, SenderID) are used; otherwise
            // the number PartyValue already checked.
            storekeeper = options.receiverFromFile ? list.ReceiverID : a->storekeeper.toInt();
            const int supplier = options.senderFromFile ? list.SenderID : a->supplier.toInt();
            result = ImportReceipt(dm, list, storekeeper, supplier);
            // When no unit was imported, the run warns and returns before the commit, giving exit
            // 1.
            if (result.units < 1) {
                output.err(ForTerminal(QStringLiteral("Warnung: %1\r\r%2")
                                           .arg(header, QString::fromUtf8(kNothingImportedText))));
                return 1;
            }
            // In a dry run the whole import happens in the transaction but commit is skipped, so
            // the rows printed below show what would have been stored.
            if (!a->dryRun)
                transaction.commit();
        }
        // One IMPORTED summary line, then one LAGER line per imported row with its stock ID, code
        // and package ID.
        output.out(QStringLiteral("IMPORTED\t%1\t%2").arg(result.units).arg(result.packages));
        for (const ReceiptImportRow& r : result.rows)
            output.out(QStringLiteral("LAGER\t%1\t%2\t%3")
                           .arg(r.lagerId)
                           .arg(TsvText(r.code))
                           .arg(r.packageId));
        // A dry run stops here, before the store-limit warning and the file copy, since nothing
        // was stored.
        if (a->dryRun) {
            output.err(QStringLiteral("Probelauf: nichts gespeichert."));
            return 0;
        }
        // Every unit of the file went to the one storekeeper, so to his store.
        if (const QString warning = StoreLimitWarning(dm, StoreOfStorekeeper(dm, storekeeper));
            !warning.isEmpty())
            output.err(warning);
        output.err(ForTerminal(
            QStringLiteral("Information: %1\r\r%2").arg(header, ReceiptImportedText(result))));
        // The copy comes after the commit, so a failure here is only a warning and the exit code
        // stays 0.
        try {
            CloneXMLFile(Paths().importsDir, xml);
        } catch (const std::exception& e) {
            output.err(QStringLiteral("Warnung: Die Kopie der Lieferdatei in den Importordner "
                                      "ist misslungen; der Import ist gespeichert. ") +
                       ErrorText(e));
        }
        return 0;
    } catch (const std::exception& e) {
        output.err(ErrorText(e));
        return 1;
    }
}

namespace {

// Sends out to standard output and err to standard error, one line per call.
FeemOutput StandardFeemOutput() {
    return {[](const QString& line) { PrintOut(line); },
            [](const QString& line) { PrintErr(line); }};
}

} // namespace

// --help anywhere in the arguments wins over every other argument.
int CmdFeemDump(QStringList args) {
    if (args.contains("--help")) {
        PrintOut(ForTerminal(kDumpHelp));
        return 0;
    }
    return RunFeemDump(args, StandardFeemOutput());
}

// Parsing first lets usage errors return 2 without starting the ledger; RunFeemImportReceipt then
// parses the same list again.
int CmdFeemImportReceipt(QStringList args) {
    if (args.contains("--help")) {
        PrintOut(ForTerminal(kImportHelp));
        return 0;
    }
    QString error;
    if (!ParseImport(args, error)) {
        PrintErr(error);
        return 2;
    }
    auto dm = StartLedger();
    if (!dm)
        return 1;
    const int code = RunFeemImportReceipt(*dm, args, StandardFeemOutput());
    // The data module is released before FinishFolders runs, the same order Command keeps in the
    // issue commands.
    dm.reset();
    FinishFolders();
    return code;
}

} // namespace tessarel::cli
