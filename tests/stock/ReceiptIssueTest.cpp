// Receipt and issue of one scanned code: the rows written, the arithmetic of parts and
// packages, the messages for codes that cannot move, and the recipient check.

#include "StockLedger.h"
#include "base/AppPaths.h"
#include "base/Error.h"
#include "base/ProgramSettings.h"
#include "feem/CodeLists.h"

#include <QDir>

using namespace tessarel;
using namespace tessarel::test;

namespace {

// kScan is a raw scan with a "90" prefix and further fields around kCode. NormalizeScannedCode
// must reduce it to kCode.
const QString kCode = QStringLiteral("DE0338000196207005326");
const QString kScan = QStringLiteral("90DE0332508000196207005326240ABC1234567810L123");

class ReceiptIssueTest : public StockLedgerTest {};

// A raw scan and a typed code padded with blanks must both reduce to the same stored code.
TEST_F(ReceiptIssueTest, ReceiptStoresOneUnitOfTheArticleUnderTheTrimmedCode) {
    QString code;
    ASSERT_TRUE(NormalizeScannedCode(kScan, code));
    EXPECT_EQ(kCode, code);
    QString typed;
    ASSERT_TRUE(NormalizeScannedCode("  " + kCode + " ", typed));
    EXPECT_EQ(kCode, typed) << "blanks around a typed code";

    const int id = receive(code);
    // stock gives the remaining quantity and NEM. After a receipt these are the article's full
    // amounts, here those of kReel.
    EXPECT_EQ("500.0000 5.0000", stock(id));
    Statement s(dm->Connection, "SELECT PRODUKTCODE, ID_SPRENGMITTEL, ID_LAGERVERWALTER, "
                                "ID_LIEFERANT, ID_VERPACKUNG, EINGANG FROM LAGER WHERE ID=?1");
    s.bind(1, id);
    ASSERT_TRUE(s.step());
    EXPECT_EQ(kCode, s.text(0));
    EXPECT_EQ(kReel, s.int64(1));
    EXPECT_EQ(kStore, s.int64(2));
    EXPECT_EQ(kSupplier, s.int64(3));
    // Package 0 means the unit belongs to no package.
    EXPECT_EQ(0, s.int64(4));
    EXPECT_EQ("2026-12-13 10:00:00", s.text(5));
    // IDs come from the NEWNUMBER counter, so the next receipt gets exactly id + 1.
    EXPECT_EQ(id + 1, receive("DE0338000196207005327")) << "numbered from NEWNUMBER";
}

// Every input here is refused, and the out parameter keeps its previous value.
TEST_F(ReceiptIssueTest, ScansThatAreNoCodeAreRejectedWithoutWriting) {
    QString code = "unchanged";
    for (const QString& raw :
         {QString(), QString("   "), QString("123456789"), QString("90DE033250123"),
          QString(81, u'A'), QString("90DE033250") + QString(1990, u'7')})
        EXPECT_FALSE(NormalizeScannedCode(raw, code)) << raw.left(20).toStdString();
    EXPECT_EQ("unchanged", code);
    // The two short inputs and the two long ones beep, while empty and blank input are refused
    // silently. That gives four beeps for six inputs.
    EXPECT_EQ(4, prompter.beeps) << "too short twice, too long twice";
}

struct JunkCase {
    const char* name;
    const char* scan;
    int mode;     // NORMALIZE_CODE
    bool refused; // as no unit's code, with the label to scan
};

void PrintTo(const JunkCase& c, std::ostream* os) {
    *os << c.name;
}

class JunkScanTest : public StockLedgerTest, public ::testing::WithParamInterface<JunkCase> {};

TEST_P(JunkScanTest, OtherLabelsAreRefusedWithWhatToScanAndNothingIsStored) {
    const JunkCase& c = GetParam();
    // The mode is written to EINSTELLUNG and reloaded, so ReadScannedCode runs under this case's
    // setting.
    dm->Connection.exec(QStringLiteral("UPDATE EINSTELLUNG SET NORMALIZE_CODE=%1").arg(c.mode));
    LoadSettings(dm->dsEinstellung);
    const ScannedCode scanned = ReadScannedCode(QString::fromUtf8(c.scan));
    // The refusal text is non-empty exactly when the case expects a refusal.
    EXPECT_EQ(!scanned.refusal.isEmpty(), c.refused) << scanned.refusal.toStdString();
    if (c.refused) {
        EXPECT_FALSE(scanned.ok);
        EXPECT_TRUE(scanned.refusal.endsWith(
            "ist kein Produktcode einer Einheit (EAN der Verpackung?). Bitte den "
            "DataMatrix-Code der Einheit scannen."));
        QString code;
        EXPECT_FALSE(NormalizeScannedCode(QString::fromUtf8(c.scan), code));
    } else {
        EXPECT_TRUE(scanned.ok);
    }
    // A code list read from a file follows the same rule.
    EXPECT_EQ(CodesFromTexts({QString::fromUtf8(c.scan)}, c.mode).isEmpty(),
              c.refused || !QString::fromUtf8(c.scan).startsWith("90"));
}

// Digit-only labels of 8, 12, 13 and 14 digits are refused, even EAN-13 with mode 0, while 11 and
// 15 digits pass. A delivery-note text is refused only in mode 1. In the file-list check, an
// accepted entry is still dropped when it lacks the "90" prefix, so ShortForm yields an empty
// list.
INSTANTIATE_TEST_SUITE_P(
    Labels, JunkScanTest,
    ::testing::Values(
        JunkCase{"CartonEan13", "4006381333931", 1, true},
        JunkCase{"CartonEan13WithoutNormalising", "4006381333931", 0, true},
        JunkCase{"Ean8TooShortForACode", "40123455", 1, true},
        JunkCase{"UpcA12", "036000291452", 1, true}, JunkCase{"Gtin14", "14006381333938", 1, true},
        JunkCase{"FifteenDigits", "400638133393121", 1, false},
        JunkCase{"ElevenDigits", "40063813339", 1, false},
        JunkCase{"DeliveryNote", "Lieferschein 4711 XYZ", 1, true},
        JunkCase{"DeliveryNoteWithoutNormalising", "Lieferschein 4711 XYZ", 0, false},
        JunkCase{"RawScanWithBlanks", "90DE033 2508000196207005326240ABC1234567810L123", 1, false},
        JunkCase{"ShortForm", "DE0338000196207005326", 1, false},
        JunkCase{"RawScan", "90DE0332508000196207005326240ABC1234567810L123", 1, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusedReceipt {
    const char* name;
    QString code;
    int article;
    const char* message;
};

void PrintTo(const RefusedReceipt& c, std::ostream* os) {
    *os << c.name;
}

class RefusedReceiptTest : public ReceiptIssueTest,
                           public ::testing::WithParamInterface<RefusedReceipt> {};

// One unit and an empty package exist before each case. A refused receipt must leave LAGER with
// that single unit.
TEST_P(RefusedReceiptTest, StoresNothing) {
    receive(kCode);
    addPackage(5, "DE033PKG0000000001", {});
    const RefusedReceipt& c = GetParam();
    EXPECT_TRUE(errorOf([&] { receive(c.code, c.article); }).contains(c.message));
    EXPECT_EQ(1, count("LAGER"));
}

// kEmpty is an article whose quantity or NEM is 0, and article 99 does not exist.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedReceiptTest,
    ::testing::Values(RefusedReceipt{"AlreadyReceived", kCode, kReel,
                                     "Produktcode wurde bereits in die Datenbank eingetragen."},
                      RefusedReceipt{"PackageCode", "DE033PKG0000000001", kReel,
                                     "Der Produktcode entspricht einem Verpackungscode."},
                      RefusedReceipt{"ArticleWithoutAmounts", "DE0338000196207009999", kEmpty,
                                     "Menge oder NEM des Sprengmittels ist 0."},
                      RefusedReceipt{"UnknownArticle", "DE0338000196207009999", 99,
                                     "Das Sprengmittel 99 wurde nicht gefunden."}),
    [](const auto& info) { return std::string(info.param.name); });

// Issuing 100 of 500 moves 100 / 500 × 5 = 1 NEM. That leaves 400 and 4, which leftMenge and
// leftNem report in 1/10000 units. A second issue without an amount takes the whole rest as a new
// row. A third issue is refused because the unit is fully issued.
TEST_F(ReceiptIssueTest, IssueOfAPartLeavesTheRestIssuableAgain) {
    const int unit = receive(kCode);
    const IssueResult first = issue(kCode, 100);
    ASSERT_TRUE(first.stored);
    ASSERT_EQ(1u, first.rows.size());
    const IssuedRow& row = first.rows[0];
    EXPECT_EQ(unit, row.lagerId);
    EXPECT_EQ("100.0000 1.0000", issued(row.ausgangId));
    EXPECT_EQ("400.0000 4.0000", stock(unit));
    EXPECT_EQ(4000000, row.leftMenge);
    EXPECT_EQ(40000, row.leftNem);
    // The part dialog is asked once, and only for the issue dataset.
    EXPECT_EQ(std::vector<tDatasetType>{tdsLagerausgang}, questions.partialKinds);

    const IssueResult rest = issue(kCode);
    ASSERT_EQ(1u, rest.rows.size());
    EXPECT_EQ(row.ausgangId + 1, rest.rows[0].ausgangId) << "a second issue row";
    EXPECT_EQ("400.0000 4.0000", issued(rest.rows[0].ausgangId));
    EXPECT_EQ("0.0000 0.0000", stock(unit));
    Statement s(dm->Connection,
                "SELECT GEBUCHT, ID_EMPFAENGER, ID_AUSGEBER FROM AUSGANG WHERE ID=?1");
    s.bind(1, row.ausgangId);
    ASSERT_TRUE(s.step());
    EXPECT_EQ(0, s.int64(0));
    EXPECT_EQ(kRecipient, s.int64(1));
    EXPECT_EQ(kStore, s.int64(2));

    EXPECT_EQ("Produktcode wurde bereits komplett dem Lagerausgang hinzugefügt.",
              errorOf([&] { issue(kCode); }));
}

// The test tries zero, a negative amount and more than the stock. 499.999 is refused because the
// 0.001 left would carry 0.001 / 500 × 5 = 0.00001 NEM, which is 0 at four places. Cancelling the
// part dialog stores nothing.
TEST_F(ReceiptIssueTest, PartsThatTheRuleRefusesWriteNothing) {
    const int unit = receive(kCode);
    for (const double part : {0.0, -1.0, 500.0001, 499.999}) {
        EXPECT_FALSE(errorOf([&] { issue(kCode, part); }).isEmpty()) << part;
        EXPECT_EQ("500.0000 5.0000", stock(unit)) << part;
    }
    questions.cancelPart = true;
    EXPECT_FALSE(issue(kCode, 1).stored);
    EXPECT_EQ(0, count("AUSGANG"));
}

// A detonator is issued whole even when 0.5 is asked, and no dialog is shown. With the part
// setting at 0, a request for a part is refused and the sack keeps its full amounts.
TEST_F(ReceiptIssueTest, PiecesAndSubsetOffAreIssuedWholeOrRefusedWhenAPartIsRequired) {
    const int detonator = receive("DE0338000196207000001", kDetonator);
    EXPECT_EQ(1u, issue("DE0338000196207000001", 0.5).rows.size());
    EXPECT_TRUE(questions.partialKinds.empty()) << "no dialog for pieces";
    EXPECT_EQ("0.0000 0.0000", stock(detonator));

    setSubset(0);
    const int sack = receive("DE0338000196207000002", kSack);
    IssueRequest request{kStore, kRecipient, {}, "DE0338000196207000002", true, true};
    EXPECT_EQ("Teilmenge nicht möglich.", errorOf([&] { IssueCode(*dm, request, questions); }));
    EXPECT_EQ("25.0000 20.0000", stock(sack));
}

// A package whose units are all used up, an unknown code, and a unit whose article was deleted
// each get their own message. The orphan is reported as not found rather than fully issued, and
// its stock stays.
TEST_F(ReceiptIssueTest, CodesThatCannotBeIssuedSayWhy) {
    const int unit = receive(kCode);
    addPackage(5, "DE033PKG0000000001", {unit});
    issue(kCode);
    EXPECT_EQ("Der Produktcode entspricht einem Verpackungscode. Dazu wurden keine Artikel im "
              "Lagereingang gefunden.",
              errorOf([&] { issue("DE033PKG0000000001"); }));
    EXPECT_EQ("Der Produktcode wurde nicht gefunden.",
              errorOf([&] { issue("DE0338000196207009999"); }));
    // Stock left but the article gone: not "fully issued".
    const int orphan = receive("DE0338000196207000003", kSack);
    dm->Connection.exec("DELETE FROM SPRENGMITTEL WHERE ID=9");
    EXPECT_EQ("Der Produktcode wurde nicht gefunden.",
              errorOf([&] { issue("DE0338000196207000003"); }));
    EXPECT_EQ("25.0000 20.0000", stock(orphan));
}

// Unit a is used up, and b had 10 of 25 issued, so 15 remain with NEM 20 − 8 = 12. The question
// counts only b and c. A declined question stores nothing. After Yes, b and then c are issued with
// what each holds.
TEST_F(ReceiptIssueTest, PackageIssuesEveryUnitWithItsRemainderAfterTheQuestion) {
    const int a = receive("DE0338000196207000011", kSack);
    const int b = receive("DE0338000196207000012", kSack);
    const int c = receive("DE0338000196207000013", kSack);
    addPackage(5, "DE033PKG0000000001", {a, b, c});
    issue("DE0338000196207000011");     // used up
    issue("DE0338000196207000012", 10); // 15 kg and 12 kg NEM left

    const IssueResult declined = issue("DE033PKG0000000001");
    EXPECT_FALSE(declined.stored);
    EXPECT_EQ(2, declined.packageUnits);
    EXPECT_TRUE(
        prompter.lastText().contains("2 Artikel soll dem Lagerausgang hinzugefügt werden."));
    EXPECT_EQ(2, count("AUSGANG"));

    prompter.answer(mrYes);
    const IssueResult result = issue("DE033PKG0000000001");
    ASSERT_TRUE(result.stored);
    ASSERT_EQ(2u, result.rows.size());
    EXPECT_EQ(b, result.rows[0].lagerId);
    EXPECT_EQ("15.0000 12.0000", issued(result.rows[0].ausgangId));
    EXPECT_EQ(c, result.rows[1].lagerId);
    EXPECT_EQ("25.0000 20.0000", issued(result.rows[1].ausgangId));
    EXPECT_EQ("0.0000 0.0000", stock(b));
    EXPECT_EQ("0.0000 0.0000", stock(c));
}

// A package issue that asks for a quantity names the refusal in the question text and then writes
// no rows.
TEST_F(ReceiptIssueTest, PackageWithAQuantityWarnsAndRefusesAPart) {
    const int a = receive("DE0338000196207000011", kSack);
    const int b = receive("DE0338000196207000012", kSack);
    addPackage(5, "DE033PKG0000000001", {a, b});
    prompter.answer(mrYes);
    IssueRequest request{kStore, kRecipient, {}, "DE033PKG0000000001", true, true};
    EXPECT_EQ("Teilmenge nicht möglich.", errorOf([&] { IssueCode(*dm, request, questions); }));
    EXPECT_TRUE(prompter.lastText().contains("TEILMENGEN SIND NICHT MÖGLICH."));
    EXPECT_EQ(0, count("AUSGANG"));
}

// The first queued answer opens the recipient editor. The second declines the package question.
// The recipient correction is kept even though nothing is issued.
TEST_F(ReceiptIssueTest, RecipientCorrectionStaysAfterADeclinedPackageQuestion) {
    const int a = receive("DE0338000196207000011", kSack);
    addPackage(5, "DE033PKG0000000001", {a});
    questions.onEditRecipient = [&](int id) {
        Statement s(dm->Connection,
                    "UPDATE EMPFAENGER SET ERLAUBNIS_GUELTIG_BIS='2028-01-31' WHERE ID=?1");
        s.bind(1, id).exec();
        return true;
    };
    prompter.answer(mrYes); // "Direkt bearbeiten?"
    prompter.answer(mrNo);  // the package question
    EXPECT_FALSE(issue("DE033PKG0000000001", std::nullopt, kExpiredRecipient).stored);

    ASSERT_EQ(2u, prompter.shown.size());
    EXPECT_TRUE(prompter.shown[0].body.contains("Die Erlaubnis des Empfängers ist abgelaufen."));
    EXPECT_EQ(1, questions.recipientEdits);
    Statement s(dm->Connection, "SELECT ERLAUBNIS_GUELTIG_BIS FROM EMPFAENGER WHERE ID=3");
    ASSERT_TRUE(s.step());
    EXPECT_EQ("2028-01-31", s.text(0));
    EXPECT_EQ(0, count("AUSGANG"));
}

// Yes, Yes, No: the editor runs, the recipient is still expired, the question comes again and the
// editor runs a second time, then No stops the issue. Expiry counts as valid up to the end of the
// last day.
TEST_F(ReceiptIssueTest, ExpiredRecipientDeclinedOrNotCorrectedIssuesNothing) {
    receive(kCode);
    EXPECT_FALSE(issue(kCode, std::nullopt, kExpiredRecipient).stored) << "question answered No";
    prompter.answer(mrYes);
    prompter.answer(mrYes);
    questions.onEditRecipient = [](int) { return true; }; // saved, still expired
    prompter.answer(mrNo);
    EXPECT_FALSE(issue(kCode, std::nullopt, kExpiredRecipient).stored);
    EXPECT_EQ(2, questions.recipientEdits) << "asked again while still invalid";
    clock.set(QDateTime(QDate(2026, 12, 12), QTime(23, 59)));
    EXPECT_TRUE(issue(kCode, std::nullopt, kExpiredRecipient).stored) << "valid on its last day";
}

// The limit includes 60: 61 characters are refused and exactly 60 are stored.
TEST_F(ReceiptIssueTest, AReasonOverSixtyCharactersIsRefused) {
    receive(kCode);
    IssueRequest request{kStore, kRecipient, QString(61, u'x'), kCode};
    EXPECT_TRUE(errorOf([&] { IssueCode(*dm, request, questions); }).contains("60 Zeichen"));
    request.reason = QString(60, u'x');
    EXPECT_TRUE(IssueCode(*dm, request, questions).stored);
}

TEST_F(ReceiptIssueTest, OnlyADuplicateCodeIsReportedAsAlreadyReceived) {
    receive(kCode);
    dm->Connection.exec("UPDATE NEWNUMBER SET LASTNUMBER=0 WHERE TABLENAME='LAGER'");
    const QString message = errorOf([&] { receive("DE0338000196207005327"); });
    EXPECT_TRUE(message.contains("LAGER.ID")) << message.toStdString();
    EXPECT_EQ(1, count("LAGER"));
}

TEST_F(ReceiptIssueTest, AScanLogThatCannotBeWrittenFailsTheScan) {
    // A directory at the log file's path makes the scan log unwritable.
    ASSERT_TRUE(QDir().mkpath(Paths().scanLogFile())); // a folder where the file belongs
    QString code;
    EXPECT_THROW(NormalizeScannedCode(kScan, code), TessarelError);
    EXPECT_TRUE(code.isEmpty());
}

// Changing the article resets the receipt to that article's full 25 and 20 and keeps EINGANG.
// Saving again with the unchanged code is not a duplicate. A unit that already has an issue cannot
// be edited, and taking another unit's code is refused. Unit other keeps 20 and 16 after 5 were
// issued, because 5 / 25 × 20 = 4.
TEST_F(ReceiptIssueTest, EditedReceiptTakesTheArticlesFullAmountsUnlessIssued) {
    const int id = receive(kCode);
    const int other = receive("DE0338000196207000001", kSack);
    issue("DE0338000196207000001", 5);
    UpdateReceipt(*dm, id, {kStore, kSupplier, kSack, "DE0338000196207000002"});
    EXPECT_EQ("25.0000 20.0000", stock(id));
    Statement s(dm->Connection,
                "SELECT PRODUKTCODE, ID_SPRENGMITTEL, EINGANG FROM LAGER WHERE ID=?1");
    s.bind(1, id);
    ASSERT_TRUE(s.step());
    EXPECT_EQ("DE0338000196207000002", s.text(0));
    EXPECT_EQ(kSack, s.int64(1));
    EXPECT_EQ("2026-12-13 10:00:00", s.text(2));
    s.reset();
    UpdateReceipt(*dm, id, {kStore, kSupplier, kSack, "DE0338000196207000002"}); // same code

    EXPECT_EQ("DE0338000196207000001\r\rProduktcode wurde im Lagerausgang gefunden und kann "
              "deshalb nicht mehr bearbeitet werden.",
              errorOf([&] {
                  UpdateReceipt(*dm, other, {kStore, kSupplier, kSack, kCode});
              }));
    EXPECT_TRUE(errorOf([&] {
                    UpdateReceipt(*dm, id, {kStore, kSupplier, kSack, "DE0338000196207000001"});
                }).contains("Produktcode wurde bereits in die Datenbank eingetragen."));
    EXPECT_EQ("20.0000 16.0000", stock(other));
}

// An issue edit changes only issuer, recipient and reason. The row's unit, amounts and issue time
// stay as first written.
TEST_F(ReceiptIssueTest, EditedIssueTakesNewPartiesButKeepsItsUnitAndAmounts) {
    const int unit = receive(kCode);
    clock.set(QDateTime(QDate(2026, 12, 12), QTime(9, 0))); // the old recipient still valid
    const int id = issue(kCode, 100, kExpiredRecipient).rows.at(0).ausgangId;
    clock.set(QDateTime(QDate(2026, 12, 13), QTime(10, 0)));
    auto row = [&] {
        Statement s(dm->Connection, "SELECT ID_AUSGEBER, ID_EMPFAENGER, AUSGABEGRUND, "
                                    "ID_LAGEREINGANG, AUSGANG FROM AUSGANG WHERE ID=?1");
        s.bind(1, id);
        s.step();
        return QStringList{s.text(0), s.text(1), s.text(2), s.text(3), s.text(4)}.join('|');
    };

    // The recipient it went to is not checked again for another reason.
    EXPECT_TRUE(UpdateIssue(*dm, id, {kStore, kExpiredRecipient, "Steinbruch"}, questions));
    // The fields are issuer | recipient | reason | unit | issue time.
    EXPECT_EQ("1|3|Steinbruch|1|2026-12-12 09:00:00", row());
    EXPECT_TRUE(prompter.shown.empty());

    // A new recipient must be valid today; declining its correction changes nothing.
    dm->Connection.exec("UPDATE EMPFAENGER SET AUSWEIS_GUELTIG_BIS='2026-01-01' WHERE ID=2");
    // The new recipient's expired ID card is shown once. Without a correction the edit returns
    // false and the row is unchanged.
    EXPECT_FALSE(UpdateIssue(*dm, id, {kStore, kRecipient, "Baustelle"}, questions));
    ASSERT_EQ(1u, prompter.shown.size());
    EXPECT_TRUE(prompter.lastText().contains("Der Ausweis des Empfängers ist abgelaufen."));
    EXPECT_EQ("1|3|Steinbruch|1|2026-12-12 09:00:00", row());
    dm->Connection.exec("UPDATE EMPFAENGER SET AUSWEIS_GUELTIG_BIS=NULL WHERE ID=2");
    EXPECT_TRUE(UpdateIssue(*dm, id, {kStore, kRecipient, "Baustelle"}, questions));
    EXPECT_EQ("1|2|Baustelle|1|2026-12-12 09:00:00", row());
    EXPECT_EQ("100.0000 1.0000", issued(id));
    EXPECT_EQ("400.0000 4.0000", stock(unit));
}

struct RefusedIssueEdit {
    const char* name;
    int ausgangId;
    IssueEdit edit;
    const char* message;
};

void PrintTo(const RefusedIssueEdit& c, std::ostream* os) {
    *os << c.name;
}

class RefusedIssueEditTest : public ReceiptIssueTest,
                             public ::testing::WithParamInterface<RefusedIssueEdit> {};

// Two issues of 100 each: one stays open and the other is marked booked. Every refused edit must
// leave both rows with issuer 1, recipient 2 and no reason.
TEST_P(RefusedIssueEditTest, ChangesNothing) {
    receive(kCode);
    const int open = issue(kCode, 100).rows.at(0).ausgangId;
    const int booked = issue(kCode, 100).rows.at(0).ausgangId;
    dm->Connection.exec(QStringLiteral("UPDATE AUSGANG SET GEBUCHT=1 WHERE ID=%1").arg(booked));
    const RefusedIssueEdit& c = GetParam();
    // A case's ausgangId of 0 picks the open issue, a negative value picks the booked one, and any
    // other value such as 99 is used as given.
    const int id = c.ausgangId == 0 ? open : c.ausgangId < 0 ? booked : c.ausgangId;
    const QString message = errorOf([&] { UpdateIssue(*dm, id, c.edit, questions); });
    EXPECT_TRUE(message.contains(c.message)) << message.toStdString();
    Statement s(dm->Connection, "SELECT COUNT(*) FROM AUSGANG WHERE ID_AUSGEBER=1 AND "
                                "ID_EMPFAENGER=2 AND COALESCE(AUSGABEGRUND, '')=''");
    s.step();
    EXPECT_EQ(2, s.int64(0));
}

// ausgangId 0: the open issue, -1: the booked one.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedIssueEditTest,
    ::testing::Values(
        RefusedIssueEdit{"Booked", -1, {kStore, kRecipient, "x"}, "gebucht und kann deshalb"},
        RefusedIssueEdit{
            "Unknown", 99, {kStore, kRecipient, "x"}, "Der Lagerausgang 99 wurde nicht gefunden."},
        RefusedIssueEdit{
            "UnknownIssuer", 0, {5, kRecipient, "x"}, "Der Lagerverwalter 5 wurde nicht gefunden."},
        RefusedIssueEdit{
            "UnknownRecipient", 0, {kStore, 9, "x"}, "Der Empfänger 9 wurde nicht gefunden."},
        RefusedIssueEdit{
            "ReasonOverSixty", 0, {kStore, kRecipient, QString(61, u'x')}, "60 Zeichen"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
