#pragma once
// A small ledger for tests of stock movements: one store, one supplier, a valid and an
// expired recipient, and articles of each kind (a 500 m reel of 5 kg NEM, a detonator
// counted in pieces, a 25 kg sack of 20 kg NEM, an article without amounts).

#include "base/Error.h"
#include "base/ProgramSettings.h"
#include "db/Connection.h"
#include "db/TDM.h"
#include "stock/Issue.h"
#include "stock/Receipt.h"
#include "support/DataModuleFixture.h"

#include <functional>
#include <optional>

namespace tessarel::test {

inline constexpr int kReel = 7, kDetonator = 8, kSack = 9, kEmpty = 10;
inline constexpr int kStore = 1, kSupplier = 1, kRecipient = 2, kExpiredRecipient = 3;

// Answers the questions of a movement from a script; package questions go to the Prompter.
struct ScriptedQuestions : StockQuestions {
    bool EditRecipient(int id) override {
        ++recipientEdits;
        return onEditRecipient ? onEditRecipient(id) : false;
    }
    bool EditTeilmenge(tDatasetType kind, TCodeTransferList& list) override {
        partialKinds.push_back(kind);
        if (cancelPart)
            return false;
        if (part)
            list.SetMenge(0, *part, 0);
        return true;
    }
    std::function<bool(int)> onEditRecipient;
    std::optional<double> part; // the quantity typed into the partial dialog
    bool cancelPart = false;
    int recipientEdits = 0;
    std::vector<tDatasetType> partialKinds;
};

class StockLedgerTest : public DataModuleTest {
protected:
    void SetUp() override {
        DataModuleTest::SetUp();
        dm->Connection.exec(
            "INSERT INTO LAGERVERWALTER (ID,NAME,STRASSE,PLZ,ORT,LAGER) VALUES "
            "(1,'Lager Nord','Weg 1','12345','Nordstadt',1);"
            "INSERT INTO LIEFERANT (ID,NAME) VALUES (1,'Sprengstoffwerk');"
            "INSERT INTO EMPFAENGER (ID,NAME,STRASSE,PLZ,ORT,ERLAUBNIS_GUELTIG_BIS,"
            "AUSWEIS_GUELTIG_BIS,ERLAUBNIS_SPRENGG) VALUES "
            "(2,'Bau GmbH','Str. 2','22222','Ort','2027-12-31','2027-06-30',0),"
            "(3,'Alt GmbH','Str. 3','33333','Ort','2026-12-12','2027-06-30',0);"
            "INSERT INTO SPRENGMITTEL (ID,ID_KATEGORIE,HERSTELLERCODE,ARTIKEL,MENGE,NEM) VALUES "
            "(7,2,'SZ12','Sprengschnur 12 g/m',500,5),"
            "(8,3,'ZD1','Zünder',1,0.5),"
            "(9,1,'EM25','Emulsion 25 kg',25,20),"
            "(10,1,'LEER','Ohne Mengen',0,0);");
        LoadSettings(dm->dsEinstellung);
    }

    int receive(const QString& code, int article = kReel) {
        return ReceiveCode(*dm, {kStore, kSupplier, article, code});
    }
    IssueResult issue(const QString& code, std::optional<double> part = std::nullopt,
                      int recipient = kRecipient) {
        questions.part = part;
        IssueRequest request;
        request.issuer = kStore;
        request.recipient = recipient;
        request.code = code;
        request.teilmenge = part.has_value();
        return IssueCode(*dm, request, questions);
    }
    void setSubset(int subset) {
        dm->Connection.exec(QStringLiteral("UPDATE EINSTELLUNG SET SUBSET=%1").arg(subset));
        LoadSettings(dm->dsEinstellung);
    }
    // LAGER_MENGE and LAGER_NEM as text with 4 decimals, "-" for a missing row.
    QString stock(int lagerId) { return amounts("LAGER", "LAGER_MENGE", "LAGER_NEM", lagerId); }
    QString issued(int ausgangId) {
        return amounts("AUSGANG", "AUSGANG_MENGE", "AUSGANG_NEM", ausgangId);
    }
    qint64 count(const char* table) {
        Statement s(dm->Connection, Fmt("SELECT COUNT(*) FROM %s", {table}));
        s.step();
        return s.int64(0);
    }
    void addPackage(int id, const QString& code, const std::vector<int>& units) {
        Statement p(dm->Connection,
                    "INSERT INTO VERPACKUNG (ID, EINGANG, VERPACKUNGSCODE) VALUES (?1, "
                    "'2026-12-01 08:00:00', ?2)");
        p.bind(1, id).bind(2, code).exec();
        for (const int unit : units) {
            Statement u(dm->Connection, "UPDATE LAGER SET ID_VERPACKUNG=?1 WHERE ID=?2");
            u.bind(1, id).bind(2, unit).exec();
        }
    }

    // The message an action fails with, "<no error>" when it succeeds.
    QString errorOf(const std::function<void()>& action) {
        try {
            action();
        } catch (const TessarelError& e) {
            return e.message();
        }
        return "<no error>";
    }

    ScriptedQuestions questions;

private:
    QString amounts(const char* table, const char* menge, const char* nem, int id) {
        Statement s(dm->Connection, Fmt("SELECT %s, %s FROM %s WHERE ID=?1", {menge, nem, table}));
        s.bind(1, id);
        if (!s.step())
            return "-";
        return QString::number(s.real(0), 'f', 4) + " " + QString::number(s.real(1), 'f', 4);
    }
};

} // namespace tessarel::test
