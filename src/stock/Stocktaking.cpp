/*
 * Keeps a stocktaking's scans in INVENTUR_SCAN as they arrive and compares them with the stock
 * book on demand. BeginStocktaking yields the id the other calls take. AddStocktakeScan turns each
 * scan into one or more unit codes and records them. StocktakeFindings joins the scans against
 * LAGER to classify each one and lists the store's unscanned units. CloseStocktaking freezes those
 * findings into INVENTUR_BEFUND and stamps the close time; from then on the readers return the
 * kept rows and scans are refused.
 */
#include "stock/Stocktaking.h"

#include "base/Clock.h"
#include "base/Error.h"
#include "db/TDM.h"
#include "stock/StoredCodes.h"

namespace tessarel {

namespace {

// Indexed by the value of Finding, so the order must match the enum's: Finding(2) is written as
// the third word.
constexpr const char* kWords[] = {"VORHANDEN", "FEHLT", "ANDERES_LAGER", "AUSGEGEBEN", "UNBEKANNT"};

QString Now() {
    // A fixed-width, zero-padded stamp, so stored times sort as text in time order.
    return CurrentClock().now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Reverses kWords by linear search; a word not in the table yields nothing.
std::optional<Finding> FindingOf(const QString& word) {
    for (int i = 0; i < int(std::size(kWords)); ++i)
        if (word == QLatin1String(kWords[i]))
            return Finding(i);
    return std::nullopt;
}

// The units a package holds, by their codes; empty when the code names no package.
QStringList PackageUnits(TDM& dm, const QString& code) {
    // A unit belongs to a package through LAGER.ID_VERPACKUNG; the units come in row-id order.
    Statement s(dm.Connection, "SELECT we.PRODUKTCODE FROM VERPACKUNG vp JOIN LAGER we ON "
                               "we.ID_VERPACKUNG=vp.ID WHERE vp.VERPACKUNGSCODE=?1 ORDER BY we.ID");
    s.bind(1, code);
    QStringList units;
    while (s.step())
        units << s.text(0);
    return units;
}

std::vector<StocktakeFinding> KeptFindings(TDM& dm, qint64 id) {
    Statement s(dm.Connection, "SELECT BEFUND, PRODUKTCODE, ARTIKEL, LAGER, ID_LAGEREINGANG FROM "
                               "INVENTUR_BEFUND WHERE ID_INVENTUR=?1 ORDER BY ID");
    s.bind(1, id);
    std::vector<StocktakeFinding> findings;
    // A stored word that kWords does not hold is read as Unknown rather than failing.
    while (s.step())
        findings.push_back({FindingOf(s.text(0)).value_or(Finding::Unknown), s.text(1), s.text(2),
                            int(s.int64(3)), s.int64(4)});
    return findings;
}

} // namespace

QString FindingWord(Finding finding) {
    return QString::fromLatin1(kWords[int(finding)]);
}

qint64 BeginStocktaking(TDM& dm, int store, const QString& user) {
    // Zero or a negative store is refused before anything is read.
    if (store <= 0)
        throw TessarelError(QStringLiteral("Ungültiges Lager: %1").arg(store));
    Statement open(dm.Connection, "SELECT ID FROM INVENTUR WHERE LAGER=?1 AND ABGESCHLOSSEN IS "
                                  "NULL ORDER BY ID DESC LIMIT 1");
    open.bind(1, store);
    // Only the newest open stocktaking of the store is resumed, so a second call for the same
    // store returns the same id.
    if (open.step())
        return open.int64(0); // an interrupted one goes on with its scans
    Transaction transaction(dm.Connection);
    Statement insert(dm.Connection,
                     "INSERT INTO INVENTUR (LAGER, BEGONNEN, BENUTZER) VALUES (?1, ?2, ?3)");
    insert.bind(1, store).bind(2, Now()).bind(3, user.isEmpty() ? QVariant() : QVariant(user));
    insert.exec();
    // Read on the same connection inside the transaction, so the id is that of the row just
    // inserted.
    Statement last(dm.Connection, "SELECT last_insert_rowid()");
    last.step();
    const qint64 id = last.int64(0);
    transaction.commit();
    return id;
}

StocktakeInfo StocktakingInfo(TDM& dm, qint64 id) {
    Statement s(dm.Connection,
                "SELECT LAGER, BEGONNEN, ABGESCHLOSSEN, BENUTZER FROM INVENTUR WHERE ID=?1");
    s.bind(1, id);
    // An unknown id throws, which also rejects scans and findings for stocktakings that do not
    // exist.
    if (!s.step())
        throw TessarelError(QStringLiteral("Inventur %1 gibt es nicht.").arg(id));
    return {id, int(s.int64(0)), s.text(1), s.text(2), s.text(3)};
}

std::vector<StocktakeInfo> ClosedStocktakings(TDM& dm, int store) {
    Statement s(dm.Connection, "SELECT ID, BEGONNEN, ABGESCHLOSSEN, BENUTZER FROM INVENTUR WHERE "
                               "LAGER=?1 AND ABGESCHLOSSEN IS NOT NULL ORDER BY ID DESC");
    s.bind(1, store);
    std::vector<StocktakeInfo> closed;
    while (s.step())
        closed.push_back({s.int64(0), store, s.text(1), s.text(2), s.text(3)});
    return closed;
}

StocktakeScan AddStocktakeScan(TDM& dm, qint64 id, const QString& raw) {
    StocktakeScan result;
    // A blank scan is neither taken nor refused: taken is false and refusal stays empty.
    if (raw.trimmed().isEmpty())
        return result;
    if (!StocktakingInfo(dm, id).closed.isEmpty())
        throw TessarelError(QStringLiteral("Die Inventur %1 ist abgeschlossen.").arg(id));
    QString code;
    // A rejected code is returned untaken; when no reason came back, a generic one naming the
    // trimmed text is set.
    if (!StoredOrScannedCode(dm, raw, code, &result.refusal)) {
        if (result.refusal.isEmpty())
            result.refusal = QStringLiteral("%1 ist kein gültiger Produktcode.").arg(raw.trimmed());
        return result;
    }
    const QStringList units = PackageUnits(dm, code);
    // A package code counts all its units; any other code counts itself, even when no unit is
    // stored under it, so it can later show as Unknown.
    result.package = !units.isEmpty();
    result.codes = result.package ? units : QStringList{code};
    // Each scan is kept at once: an interrupted stocktaking loses none.
    Transaction transaction(dm.Connection);
    Statement insert(dm.Connection, "INSERT OR IGNORE INTO INVENTUR_SCAN (ID_INVENTUR, "
                                    "PRODUKTCODE, ZEIT) VALUES (?1, ?2, ?3)");
    const QString now = Now();
    for (const QString& unit : result.codes) {
        insert.bind(1, id).bind(2, unit).bind(3, now);
        insert.exec();
        // When the table rejects the pair as already present, INSERT OR IGNORE changes no row and
        // the unit counts as repeated, yet the scan is still taken. Example: a package of 3 units,
        // 1 already scanned, gives 3 codes and repeated 1.
        if (dm.Connection.changes() == 0)
            ++result.repeated;
        insert.reset();
    }
    transaction.commit();
    result.taken = true;
    return result;
}

std::vector<StocktakeFinding> StocktakeFindings(TDM& dm, qint64 id) {
    const StocktakeInfo info = StocktakingInfo(dm, id);
    // Once closed, the kept findings are returned, so a closed stocktaking reads the same however
    // the stock has changed since.
    if (!info.closed.isEmpty())
        return KeptFindings(dm, id);
    std::vector<StocktakeFinding> findings;
    Statement scanned(dm.Connection,
                      "SELECT s.PRODUKTCODE, we.ID, we.LAGER_NEM > 0, lv.LAGER, sm.ARTIKEL FROM "
                      "INVENTUR_SCAN s LEFT JOIN LAGER we ON we.PRODUKTCODE=s.PRODUKTCODE LEFT "
                      "JOIN LAGERVERWALTER lv ON lv.ID=we.ID_LAGERVERWALTER LEFT JOIN SPRENGMITTEL "
                      "sm ON sm.ID=we.ID_SPRENGMITTEL WHERE s.ID_INVENTUR=?1 ORDER BY s.ID");
    scanned.bind(1, id);
    while (scanned.step()) {
        StocktakeFinding f;
        f.code = scanned.text(0);
        // A code with no LAGER row leaves lagerId 0, which marks it Unknown before anything else
        // is looked at.
        f.lagerId = scanned.value(1).isNull() ? 0 : scanned.int64(1);
        f.store = int(scanned.int64(3));
        f.article = scanned.text(4);
        if (!f.lagerId)
            f.finding = Finding::Unknown;
        else if (scanned.int64(2) == 0)
            f.finding = Finding::Issued;
        else
            f.finding = f.store == info.store ? Finding::Present : Finding::OtherStore;
        findings.push_back(f);
    }
    Statement missing(dm.Connection,
                      "SELECT we.PRODUKTCODE, we.ID, sm.ARTIKEL FROM LAGER we JOIN LAGERVERWALTER "
                      "lv ON lv.ID=we.ID_LAGERVERWALTER LEFT JOIN SPRENGMITTEL sm ON "
                      "sm.ID=we.ID_SPRENGMITTEL WHERE we.LAGER_NEM>0 AND lv.LAGER=?2 AND NOT "
                      "EXISTS (SELECT 1 FROM INVENTUR_SCAN s WHERE s.ID_INVENTUR=?1 AND "
                      "s.PRODUKTCODE=we.PRODUKTCODE) ORDER BY we.PRODUKTCODE");
    // Missing units have NEM left, a storekeeper in this store and no scan in this stocktaking;
    // they follow all scans, sorted by code.
    missing.bind(1, id).bind(2, info.store);
    while (missing.step())
        findings.push_back(
            {Finding::Missing, missing.text(0), missing.text(2), info.store, missing.int64(1)});
    return findings;
}

StocktakeCounts CountFindings(const std::vector<StocktakeFinding>& findings) {
    StocktakeCounts c;
    for (const StocktakeFinding& f : findings) {
        switch (f.finding) {
        case Finding::Present:
            ++c.present;
            break;
        case Finding::Missing:
            ++c.missing;
            // continue skips the scanned count, so scanned covers every finding but Missing: 4
            // Present, 1 Unknown and 2 Missing give scanned 5.
            continue; // not scanned
        case Finding::OtherStore:
            ++c.otherStore;
            break;
        case Finding::Issued:
            ++c.issued;
            break;
        case Finding::Unknown:
            ++c.unknown;
            break;
        }
        ++c.scanned;
    }
    return c;
}

std::vector<StocktakeFinding> CloseStocktaking(TDM& dm, qint64 id) {
    const StocktakeInfo info = StocktakingInfo(dm, id);
    // Closing twice writes nothing the second time and returns what the first one kept.
    if (!info.closed.isEmpty())
        return KeptFindings(dm, id);
    Transaction transaction(dm.Connection);
    // Computed inside the write transaction, so the kept rows and the closing stamp describe the
    // same state of the book.
    const std::vector<StocktakeFinding> findings = StocktakeFindings(dm, id);
    Statement insert(dm.Connection,
                     "INSERT INTO INVENTUR_BEFUND (ID_INVENTUR, BEFUND, PRODUKTCODE, ARTIKEL, "
                     "LAGER, ID_LAGEREINGANG) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    for (const StocktakeFinding& f : findings) {
        // Empty article, store 0 and lagerId 0 are written as NULL.
        insert.bind(1, id)
            .bind(2, FindingWord(f.finding))
            .bind(3, f.code)
            .bind(4, f.article.isEmpty() ? QVariant() : QVariant(f.article))
            .bind(5, f.store ? QVariant(f.store) : QVariant())
            .bind(6, f.lagerId ? QVariant(f.lagerId) : QVariant());
        insert.exec();
        insert.reset();
    }
    // Setting ABGESCHLOSSEN is what makes every later call treat the stocktaking as closed.
    Statement close(dm.Connection, "UPDATE INVENTUR SET ABGESCHLOSSEN=?2 WHERE ID=?1");
    close.bind(1, id).bind(2, Now());
    close.exec();
    transaction.commit();
    return findings;
}

} // namespace tessarel
