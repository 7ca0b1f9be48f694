#pragma once
// A small ledger for report tests: one store, a recipient who needs a permit, one who does
// not (with brackets in the name), four issues, and an engine that lays out one page per
// two rows without reading any template, so runs can be followed without fonts.

#include "db/Connection.h"
#include "db/TDM.h"
#include "masterdata/OperatorIdentity.h"
#include "reports/ReportRun.h"
#include "support/DataModuleFixture.h"

#include <QDir>
#include <QFile>
#include <QPainter>

namespace tessarel::test {

// Pages that draw a frame only and know no text but their own page number.
class FramePages : public report::ReportPages {
public:
    explicit FramePages(int count) : count_(count) {}
    int pageCount() const override { return count_; }
    QSizeF pageSize() const override { return {595.0, 842.0}; }
    void paintPage(int index, QPainter& painter) const override {
        painter.drawRect(QRectF(20 + index, 20, 100, 50));
    }
    // Each page holds the one text "Seite N".
    QList<QRectF> findText(int index, const QString& text, Qt::CaseSensitivity cs) const override {
        if (text.compare(QStringLiteral("Seite %1").arg(index + 1), cs) == 0)
            return {QRectF(20, 20, 100, 50)};
        return {};
    }

private:
    int count_;
};

// The operator of the printouts, with brackets in the name that must print as typed.
inline OperatorIdentity Operator(const QString& permit) {
    OperatorIdentity o;
    o.name = "Steinbruch [Number] GmbH";
    o.strasse = "Bergweg 5";
    o.plz = "01067";
    o.ort = "Dresden";
    o.land = "Deutschland";
    o.erlaubnis = permit;
    o.erlaubnisDatum = QDate(2025, 4, 1);
    o.erlaubnisAussteller = "Landesdirektion";
    return o;
}

// What the fake engine saw of a run.
struct EngineCall {
    QString templatePath;
    QList<qint64> ids; // the rows' IDs in print order
    QString number;    // [Number]
    QString lagerzusatzinfo, lagerinfo;
    bool exemptRecipient = false;
    int decimalsMenge = -1;
};

// A previewer that "prints" a given number of times and may save a copy.
struct ScriptedPreviewer : report::ReportPreviewer {
    void showPreview(report::PreviewSession& session) override {
        ++shown;
        for (int i = 0; i < prints; ++i)
            printResults.push_back(session.printed());
        if (!saveAs.isEmpty())
            session.saveCopy(saveAs);
    }
    void offerSaveAs(report::PreviewSession&) override { ++offers; }
    int prints = 0;
    QString saveAs;
    int shown = 0;
    int offers = 0;
    std::vector<bool> printResults;
};

class ReportLedgerTest : public DataModuleTest {
protected:
    void SetUp() override {
        DataModuleTest::SetUp();
        dm->Connection.exec(
            "INSERT INTO LAGERVERWALTER (ID,NAME,STRASSE,PLZ,ORT,LAGER) VALUES "
            "(1,'Lager Nord','Weg 1','12345','Nordstadt',1),"
            "(4,'Lager Süd','Weg 4','45678','Südstadt',2);"
            "INSERT INTO LIEFERANT (ID,NAME) VALUES (1,'Sprengstoffwerk');"
            "INSERT INTO EMPFAENGER (ID,NAME,STRASSE,PLZ,ORT,ERLAUBNIS,ERLAUBNIS_SPRENGG) VALUES "
            "(2,'Bau GmbH','Str. 2','22222','Ort','E-77',0),"
            "(3,'[BetreiberName] & Söhne','Str. 3','33333','Dorf',NULL,1);"
            "INSERT INTO SPRENGMITTEL (ID,ID_KATEGORIE,HERSTELLERCODE,ARTIKEL,MENGE,NEM) VALUES "
            "(7,1,'EM25','Emulsion 25 kg',25,20);"
            "INSERT INTO LAGER (ID,EINGANG,PRODUKTCODE,ID_SPRENGMITTEL,LAGER_MENGE,LAGER_NEM,"
            "ID_LAGERVERWALTER,ID_LIEFERANT,ID_VERPACKUNG) VALUES "
            "(11,'2026-12-01 08:00:00','CODE11',7,25,20,1,1,0),"
            "(12,'2026-12-01 08:00:00','CODE12',7,0,0,1,1,0),"
            "(13,'2026-12-01 08:00:00','CODE13',7,0,0,1,1,0),"
            "(14,'2026-12-01 08:00:00','CODE14',7,0,0,1,1,0),"
            "(15,'2026-12-01 08:00:00','CODE15',7,0,0,1,1,0);"
            // Issue 23 is older than 22; 24 shares 22's second; 25 is booked; 26 goes to the
            // recipient who needs no permit.
            "INSERT INTO AUSGANG (ID,AUSGANG,AUSGANG_MENGE,AUSGANG_NEM,ID_LAGEREINGANG,"
            "ID_EMPFAENGER,ID_AUSGEBER,GEBUCHT) VALUES "
            "(22,'2026-12-10 09:00:00',25,20,12,2,1,0),"
            "(23,'2026-12-09 09:00:00',25,20,13,2,1,0),"
            "(24,'2026-12-10 09:00:00',25,20,14,2,1,0),"
            "(25,'2026-12-10 10:00:00',25,20,15,2,1,1),"
            "(26,'2026-12-11 10:00:00',25,20,15,3,1,0);");
        LoadSettings(dm->dsEinstellung);
        report::CurrentReportState() = {};
        report::SetReportEngine([this](const QString& path, const report::ReportInputs& in,
                                       const report::TemplateAdjustments& adjust) {
            EngineCall call;
            call.templatePath = path;
            for (qsizetype r = 0; r < in.rows->rowCount(); ++r)
                call.ids << in.rows->value(r, "ID").toLongLong();
            QVariant v;
            if (in.variables->variable("Number", v))
                call.number = v.toString();
            if (in.variables->variable("Lagerzusatzinfo", v))
                call.lagerzusatzinfo = v.toString();
            if (in.variables->variable("Lagerinfo", v))
                call.lagerinfo = v.toString();
            call.exemptRecipient = adjust.exemptRecipient;
            call.decimalsMenge = in.quantityDecimals;
            calls.push_back(call);
            return std::make_unique<FramePages>(int(in.rows->rowCount() + 1) / 2 + 1);
        });
    }
    void TearDown() override {
        report::SetReportEngine({});
        DataModuleTest::TearDown();
    }

    // Writes a small file as an earlier one found under a name.
    static void WriteFile(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    static QByteArray ReadAll(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The PDF files under a folder, relative to it, sorted.
    static QStringList FilesUnder(const QString& folder) {
        QStringList files;
        const QDir root(folder);
        for (const QString& year : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            for (const QString& f : QDir(root.filePath(year)).entryList(QDir::Files | QDir::Hidden))
                files << year + "/" + f;
        files.sort();
        return files;
    }

    std::vector<EngineCall> calls;
    ScriptedPreviewer previewer;
};

} // namespace tessarel::test
