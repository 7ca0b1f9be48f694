/*
 * Supplies the data a printout reads besides its template. ReportVariables copies the printout
 * state, settings and operator identity into a table keyed by upper-case name when it is built.
 * DatasetRows passes dataset fields through and adds computed fields: the exempt-recipient block,
 * and the amounts a receipt held when received. Those amounts are worked out from one grouped
 * query over AUSGANG, run the first time they are asked for. LogoPictures turns a template picture
 * tag into a LOGOS image, shrinks oversized ones and caches the result per ID.
 */
#include "reports/ReportVariables.h"

#include "base/FileTools.h"
#include "base/ProgramSettings.h"
#include "db/Connection.h"
#include "db/Dataset.h"
#include "db/TDM.h"
#include "reports/ReportExpression.h"

namespace tessarel::report {

namespace {
// A NULL field gives an empty string, so a missing address part leaves a gap in the block instead
// of failing.
QString Text(const RowSource& rows, qsizetype row, const char* field) {
    const QVariant v = rows.value(row, QString::fromLatin1(field));
    return v.isNull() ? QString() : v.toString();
}

// A logo larger than this (in pixels) is scaled down once: no template box needs more,
// and a huge picture would otherwise be drawn and embedded at full size on every page.
constexpr int kLargestLogoSide = 2400;
} // namespace

// Same layout as ExemptRecipientText, with the engine's field references in place of one row's
// values and lines separated by \r.
QString ExemptRecipientTemplateText() {
    return QStringLiteral("[ReportDataset.\"EMPFAENGER\"], [ReportDataset.\"EMPFAENGER_STRASSE\"]"
                          "\r[ReportDataset.\"EMPFAENGER_PLZ\"] [ReportDataset.\"EMPFAENGER_ORT\"]"
                          "\r") +
           QString::fromUtf8(kNoPermitNeeded);
}

// Every value is fixed here, so the state must be filled in before construction and later changes
// are not seen; the decimals are clamped and then stored quoted, e.g. 3 becomes the text "'3'".
ReportVariables::ReportVariables(const ReportState& state, const ProgramSettings& settings,
                                 const OperatorIdentity& identity, const QString& appTitle)
    : decimalsMenge_(ClampDecimals(settings.decimalsMenge)),
      decimalsNem_(ClampDecimals(settings.decimalsNem)) {
    // Names are stored upper-case and variable() trims and upper-cases the asked name, so " number
    // " and "NUMBER" both find "Number".
    const auto set = [this](const char* name, const QString& value) {
        values_.insert(QString::fromLatin1(name).toUpper(), value);
    };
    set("Proginfo", appTitle + u'\r' + QString::fromUtf8(kMakerLine));
    set("Number", state.docNumber);
    set("BetreiberAdressblock", identity.addressBlock());
    set("BetreiberErlaubnisblock", identity.permitBlock());
    set("BetreiberName", identity.name);
    set("BetreiberStrasse", identity.strasse);
    set("BetreiberPLZ", identity.plz);
    set("BetreiberOrt", identity.ort);
    set("BetreiberLand", identity.land);
    set("BetreiberErlaubnis", identity.erlaubnis);
    set("BetreiberErlaubnis_Aussteller", identity.erlaubnisAussteller);
    set("BetreiberErlaubnis_Datum", identity.erlaubnisDatum.isValid()
                                        ? identity.erlaubnisDatum.toString("dd.MM.yyyy")
                                        : QString());
    set("FooterMiddleHeader", settings.footerMiddleHeader);
    set("FooterMiddleBlock", settings.footerMiddle);
    set("FooterRightHeader", settings.footerRightHeader);
    set("FooterRightBlock", settings.footerRight);
    set("EinheitNEM", QStringLiteral("kg"));
    set("Lagerzusatzinfo", state.lagerzusatzinfo);
    set("Lagerinfo", state.lagerInfo);
    set("Journal", state.journal);
    set("DecimalsMenge", QStringLiteral("'%1'").arg(decimalsMenge_));
    set("DecimalsNEM", QStringLiteral("'%1'").arg(decimalsNem_));
}

// Unknown names give false and leave value as it was.
bool ReportVariables::variable(const QString& name, QVariant& value) const {
    const auto it = values_.constFind(name.trimmed().toUpper());
    if (it == values_.constEnd())
        return false;
    value = *it;
    return true;
}

// The exempt text is computed for each row before the dataset is asked. The received fields are
// computed only when the dataset gives NULL for them and a connection was passed.
QVariant DatasetRows::value(qsizetype row, const QString& field) const {
    if (field.compare(QLatin1String(kExemptTextField), Qt::CaseInsensitive) == 0) {
        const QString text = ExemptRecipientText(*this, row);
        return text.isEmpty() ? QVariant() : QVariant(text);
    }
    QVariant v = rows_.value(row, field);
    if (v.isNull() && connection_) {
        if (field.compare(QLatin1String(kReceivedMengeField), Qt::CaseInsensitive) == 0)
            return received(row, false);
        if (field.compare(QLatin1String(kReceivedNemField), Qt::CaseInsensitive) == 0)
            return received(row, true);
    }
    return v;
}

// NULL when the remaining amount or the ID is NULL. Otherwise the result is the remaining amount
// plus the issued sum, and a receipt with no issues adds 0.
QVariant DatasetRows::received(qsizetype row, bool nem) const {
    const std::optional<Amount> left =
        AmountFromStored(rows_.value(row, QString::fromLatin1(nem ? "LAGER_NEM" : "LAGER_MENGE")));
    const QVariant id = rows_.value(row, QStringLiteral("ID"));
    if (!left || id.isNull())
        return {};
    // One query reads the issued sums of every receipt, and later rows reuse the hash; e.g. issues
    // of 0.3 and 0.2 sum to 3000 + 2000 = 5000.
    if (!issued_) {
        issued_.emplace();
        // Summed in whole 1/10000 units, so a thousand small issues add up exactly.
        Statement s(*connection_,
                    "SELECT ID_LAGEREINGANG, SUM(CAST(ROUND(AUSGANG_MENGE*10000) AS INTEGER)), "
                    "SUM(CAST(ROUND(AUSGANG_NEM*10000) AS INTEGER)) FROM AUSGANG "
                    "GROUP BY ID_LAGEREINGANG");
        while (s.step())
            issued_->insert(s.int64(0), {s.int64(1), s.int64(2)});
    }
    const auto it = issued_->constFind(id.toLongLong());
    const Amount out = it == issued_->constEnd() ? 0 : (nem ? it->second : it->first);
    return AmountToDouble(*left + out);
}

// Only the value 1 counts; NULL or any other number means a permit is needed.
bool IsExemptRecipient(const RowSource& rows, qsizetype row) {
    const QVariant v = rows.value(row, QStringLiteral("ERLAUBNIS_SPRENGG"));
    return !v.isNull() && v.toInt() == 1;
}

QString ExemptRecipientText(const RowSource& rows, qsizetype row) {
    if (!IsExemptRecipient(rows, row))
        return {};
    const QString plz = Text(rows, row, "EMPFAENGER_PLZ");
    const QString ort = Text(rows, row, "EMPFAENGER_ORT");
    return Text(rows, row, "EMPFAENGER") + QStringLiteral(", ") +
           Text(rows, row, "EMPFAENGER_STRASSE") + u'\r' + plz + u' ' + ort + u'\r' +
           QString::fromUtf8(kNoPermitNeeded);
}

// The tag must trim to a positive whole number; "0", "-1" or "logo" give a null image without
// touching the database.
QImage LogoPictures::picture(const QString& name) const {
    bool ok = false;
    const int id = name.trimmed().toInt(&ok);
    return ok && id > 0 ? load(id) : QImage();
}

// Null results are cached too, so each ID is fetched at most once per LogoPictures object; scaling
// keeps the aspect ratio, e.g. 4800×1200 becomes 2400×600.
QImage LogoPictures::load(int id) const {
    const auto it = cache_.constFind(id);
    if (it != cache_.constEnd())
        return *it;
    QImage image;
    try {
        QString hex;
        if (dm_.ConnectionLogos.isOpen() && dm_.GetIcon(id, hex))
            image = HexToImage(hex);
    } catch (const std::exception&) {
        image = QImage(); // a broken picture is left out, the printout goes on
    }
    if (!image.isNull() && std::max(image.width(), image.height()) > kLargestLogoSide)
        image = image.scaled(kLargestLogoSide, kLargestLogoSide, Qt::KeepAspectRatio,
                             Qt::SmoothTransformation);
    cache_.insert(id, image);
    return image;
}

} // namespace tessarel::report
