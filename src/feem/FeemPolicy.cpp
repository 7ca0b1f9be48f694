/*
 * Implements the windowless read policy and the two insert helpers it uses. Whether a file's party
 * is read, how an ambiguous match is settled, and whether unknown parties and articles may be
 * created all come from the FeemPolicyOptions given at construction. Each insert helper runs the
 * editors' check first, then draws the next ID from GetNextNumber and inserts the row. createParty
 * and createArticle record every ID they create in createdParties and createdArticles. Every
 * refusal is a thrown TessarelError carrying a German message.
 */
#include "feem/FeemPolicy.h"

#include "base/Amount.h"
#include "db/TDM.h"

#include <QStringList>

namespace tessarel {

QString RoleName(FeemRole role) {
    // FeemRole::Receiver maps to the storekeeper name, and every other role maps to the supplier
    // name.
    return role == FeemRole::Receiver ? QStringLiteral("Lagerverwalter")
                                      : QStringLiteral("Lieferant");
}

namespace {

// Joins the reasons with single spaces in the order given; an empty list yields an empty string.
QString Reasons(const QList<FieldProblem>& problems) {
    QStringList reasons;
    for (const FieldProblem& p : problems)
        reasons.append(p.reason);
    return reasons.join(QStringLiteral(" "));
}

} // namespace

int InsertPartyRow(TDM& dm, FeemRole role, const AddressInput& input) {
    const AddressCheck check = CheckAddress(input);
    // The check runs before GetNextNumber and before the insert, so input that is refused reaches
    // neither of them.
    if (!check.ok)
        throw TessarelError(QStringLiteral("%1 kann nicht angelegt werden: %2")
                                .arg(RoleName(role), Reasons(check.problems)));
    const bool storekeeper = role == FeemRole::Receiver;
    const int id = dm.GetNextNumber(dm.Connection, storekeeper ? "LAGERVERWALTER" : "LIEFERANT");
    // Only the storekeeper table has the LAGER column, and new storekeepers always get 1 there.
    Statement insert(dm.Connection,
                     storekeeper ? "INSERT INTO LAGERVERWALTER (ID, NAME, STRASSE, PLZ, ORT, LAND, "
                                   "KENNUNG, LAGER) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 1)"
                                 : "INSERT INTO LIEFERANT (ID, NAME, STRASSE, PLZ, ORT, LAND, "
                                   "KENNUNG) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    // Binding indexes match the placeholders ?1 to ?7, and every text is stored trimmed.
    insert.bind(1, id)
        .bind(2, input.name.trimmed())
        .bind(3, input.strasse.trimmed())
        .bind(4, input.plz.trimmed())
        .bind(5, input.ort.trimmed())
        .bind(6, input.land.trimmed())
        .bind(7, input.kennung.trimmed());
    insert.exec();
    return id;
}

int InsertArticleRow(TDM& dm, const ArticleInput& input) {
    const ArticleCheck check = CheckArticle(input);
    if (!check.ok)
        throw TessarelError(QStringLiteral("Sprengmittel kann nicht angelegt werden: %1")
                                .arg(Reasons(check.problems)));
    const int id = dm.GetNextNumber(dm.Connection, "SPRENGMITTEL");
    Statement insert(
        dm.Connection,
        "INSERT INTO SPRENGMITTEL (ID, ID_KATEGORIE, HERSTELLERCODE, ARTIKEL, MENGE, "
        "NEM, MASSEINHEIT, UNNUMMER, RISIKOIDENTIFIKATION) VALUES (?1, ?2, ?3, ?4, ?5, "
        "?6, ?7, ?8, ?9)");
    // MENGE comes from the input, while NEM and MASSEINHEIT come from the check result, so the
    // stored values are the ones CheckArticle derived; UN number and risk identification are
    // stored untrimmed.
    insert.bind(1, id)
        .bind(2, input.categoryId)
        .bind(3, input.herstellercode.trimmed())
        .bind(4, input.artikel.trimmed())
        .bind(5, AmountToDouble(input.menge))
        .bind(6, AmountToDouble(check.nem))
        .bind(7, check.masseinheit)
        .bind(8, input.unnummer)
        .bind(9, input.risikoidentifikation);
    insert.exec();
    return id;
}

bool FeemCreatingPolicy::fromFile(FeemRole role) {
    return role == FeemRole::Receiver ? options_.receiverFromFile : options_.senderFromFile;
}

int FeemCreatingPolicy::pickParty(FeemRole role, const std::vector<int>& ids) {
    // With a single ID, or when ambiguity is allowed, the first ID wins; ids must not be empty
    // because front() is called on it.
    if (ids.size() > 1 && options_.ambiguousIsError) {
        QStringList list;
        for (int id : ids)
            list.append(QString::number(id));
        // The message lists every matching ID, for example "ID 4, 9".
        throw TessarelError(QStringLiteral("%1 nicht eindeutig\r\rDie Adresse der Datei passt zu "
                                           "mehreren Einträgen (ID %2).")
                                .arg(RoleName(role), list.join(QStringLiteral(", "))));
    }
    return ids.front();
}

int FeemCreatingPolicy::createParty(FeemRole role, const AddressInput& prefill) {
    // Refuses before anything is written; the message shows the trimmed name, street and postcode
    // of the file's address.
    if (!options_.createMissing)
        throw TessarelError(
            QStringLiteral("%1 unbekannt\r\r%1 \"%2, %3, %4\" im Datenbestand nicht gefunden.")
                .arg(RoleName(role), prefill.name.trimmed(), prefill.strasse.trimmed(),
                     prefill.plz.trimmed()));
    const int id = InsertPartyRow(dm_, role, prefill);
    // An ID is recorded only after InsertPartyRow returned, because that function throws on any
    // refusal.
    createdParties.push_back(id);
    return id;
}

int FeemCreatingPolicy::createArticle(const ArticleInput& prefill) {
    // Unlike the party message, this one shows the manufacturer code untrimmed.
    if (!options_.createMissing)
        throw TessarelError(QStringLiteral("Sprengmittel unbekannt\r\rSprengmittel mit Produktcode "
                                           "\"%1\" im Datenbestand nicht gefunden.")
                                .arg(prefill.herstellercode));
    const int id = InsertArticleRow(dm_, prefill);
    createdArticles.push_back(id);
    return id;
}

} // namespace tessarel
