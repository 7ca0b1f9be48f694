#pragma once
// Large, consistent ledgers for the listing benchmarks: 20 storekeepers (spread over the
// four stores), suppliers and recipients, 200 articles of 1 unit with NEM 0.125 to 5 kg,
// one package per 50 receipts (every third receipt scanned without a package), and
// `rows` receipts, in one of two profiles:
//  - stocked: about one receipt in ten is fully issued and one in ten half issued, each of
//    those with its issue row (about 200,000 issues for a million receipts, half of them
//    booked); 90 % of the units are in stock;
//  - realistic (how a store turns over): a decade of receipts of which 95 % are issued
//    and booked, 4.5 % issued and not yet booked (the open issues), and 0.5 % in stock
//    (a few thousand), a fifth of those partly used with a booked issue of the part.
// Remaining plus issued amounts always give the article's amounts, so `check-ledger` finds
// nothing in either.

#include "db/TDM.h"

#include "BenchTimer.h"

#include <QRandomGenerator>

#include <cstdio>

namespace tessarel::bench {

enum class LedgerProfile { Stocked, Realistic };

// "--ledger stocked|realistic" of a benchmark's arguments; stocked when missing.
inline LedgerProfile ProfileOf(const QStringList& args) {
    const int at = int(args.indexOf("--ledger"));
    return at >= 0 && args.value(at + 1) == "realistic" ? LedgerProfile::Realistic
                                                        : LedgerProfile::Stocked;
}

inline const char* ProfileName(LedgerProfile p) {
    return p == LedgerProfile::Realistic ? "realistic" : "stocked";
}

// Fills an empty data module's ledger; returns the number of issue rows written.
inline int FillLedger(TDM& dm, int rows, LedgerProfile profile = LedgerProfile::Stocked) {
    Connection& c = dm.Connection;
    Transaction t(c);
    QRandomGenerator rng(4711);
    const bool realistic = profile == LedgerProfile::Realistic;
    for (int i = 1; i <= 20; ++i) {
        Statement s(c, "INSERT INTO LAGERVERWALTER VALUES (?1, ?2, 'Hauptstraße ' || ?1, '8'||?1, "
                       "'Steinbruch Nord', 'Deutschland', 'DE-LV-' || ?1, ?1 % 4 + 1)");
        s.bind(1, i).bind(2, QString("Lagerverwalter %1").arg(i)).exec();
        Statement l(c, "INSERT INTO LIEFERANT VALUES (?1, ?2, 'Industriestraße ' || ?1, '5'||?1, "
                       "'Werkstadt', 'Deutschland', 'DE-LI-' || ?1)");
        l.bind(1, i).bind(2, QString("Sprengstoffwerk %1 GmbH").arg(i)).exec();
        Statement e(c, "INSERT INTO EMPFAENGER (ID, NAME, STRASSE, PLZ, ORT, LAND, "
                       "ERLAUBNIS_SPRENGG) VALUES (?1, ?2, 'Baustraße 1', '12345', 'Baustadt', "
                       "'Deutschland', 1)");
        e.bind(1, i).bind(2, QString("Sprengmeister %1").arg(i)).exec();
    }
    for (int i = 1; i <= 200; ++i) {
        Statement s(c, "INSERT INTO SPRENGMITTEL VALUES (?1, ?2, ?3, ?4, 1, ?5, 'KGM', '0081', "
                       "'1.1D')");
        s.bind(1, i)
            .bind(2, i % 4 + 1)
            .bind(3, QString("HC-%1").arg(i, 5, 10, QChar('0')))
            .bind(4, QString("Gelatinöser Sprengstoff Typ %1").arg(i))
            .bind(5, 0.125 * (i % 40 + 1))
            .exec();
    }
    for (int p = 1; p <= rows / 50; ++p) {
        Statement s(c, "INSERT INTO VERPACKUNG VALUES (?1, '2026-03-01 08:00:00', ?2)");
        s.bind(1, p).bind(2, QString("DE033PKG%1").arg(p, 12, 10, QChar('0'))).exec();
    }
    Statement in(c, "INSERT INTO LAGER VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, '2026-01-15')");
    Statement out(c, "INSERT INTO AUSGANG VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 'Baustelle')");
    int issues = 0;
    for (int i = 1; i <= rows; ++i) {
        const int article = int(rng.bounded(200)) + 1;
        const double nem = 0.125 * (article % 40 + 1);
        // What became of the unit. Stocked: 0 fully issued, 1 half issued, else in stock.
        // Realistic: by its place in the decade, the newest last: booked, open, in stock.
        int kind = int(rng.bounded(10));
        bool booked = false;
        if (realistic) {
            const double age = double(rows - i) / rows; // 0 for the newest receipt
            kind = age >= 0.05 ? 0 : age >= 0.005 ? 0 : (rng.bounded(5) == 0 ? 1 : 2);
            booked = age >= 0.05 || kind == 1;
        }
        const double left = kind == 0 ? 0.0 : (kind == 1 ? 0.5 : 1.0);
        // Stocked: receipts of one year. Realistic: ten years, oldest first.
        const QString day =
            realistic ? QDate(2016, 12, 1).addDays(qint64(3650.0 * i / rows)).toString("yyyy-MM-dd")
                      : QString("2026-%1-%2")
                            .arg(i % 12 + 1, 2, 10, QChar('0'))
                            .arg(i % 28 + 1, 2, 10, QChar('0'));
        in.bind(1, i)
            .bind(2, QString("%1 %2:15:00").arg(day).arg(i % 10 + 8, 2, 10, QChar('0')))
            .bind(3, QString("DE0338%1").arg(i, 15, 10, QChar('0')))
            .bind(4, article)
            .bind(5, left)
            .bind(6, nem * left)
            .bind(7, int(rng.bounded(20)) + 1)
            .bind(8, int(rng.bounded(20)) + 1)
            .bind(9, i % 3 == 0 ? 0 : i / 50 + 1);
        in.exec();
        in.reset();
        if (kind > 1)
            continue;
        ++issues;
        out.bind(1, issues)
            .bind(2, QString("%1 10:30:00").arg(day))
            .bind(3, 1.0 - left)
            .bind(4, nem * (1.0 - left))
            .bind(5, i)
            .bind(6, int(rng.bounded(20)) + 1)
            .bind(7, int(rng.bounded(20)) + 1)
            .bind(8, realistic ? int(booked) : issues % 2);
        out.exec();
        out.reset();
    }
    t.commit();
    return issues;
}

// Fills the ledger when it holds no receipt yet (a folder is filled once and reused).
inline void EnsureLedger(TDM& dm, int rows, LedgerProfile profile = LedgerProfile::Stocked) {
    Statement count(dm.Connection, "SELECT COUNT(*) FROM LAGER");
    if (!count.step() || count.int64(0) != 0)
        return;
    count.reset();
    WallTimer fill;
    const int issues = FillLedger(dm, rows, profile);
    std::printf("filled %d receipts and %d issues (%s) in %.1f s\n", rows, issues,
                ProfileName(profile), fill.seconds());
}

} // namespace tessarel::bench
