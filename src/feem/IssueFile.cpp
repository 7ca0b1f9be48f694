#include "feem/IssueFile.h"

#include "base/Error.h"
#include "base/ProgramSettings.h"
#include "feem/ReceiptImport.h"
#include "stock/StoredCodes.h"

namespace tessarel {

namespace {

// Units and packages in the order the reader keeps them: packages in file order, each
// with its units, the loose units last.
IssueFileCodes CodesOf(const TSummaryDataList& list) {
    IssueFileCodes codes;
    for (const TUnitDataItem& package : list.UnitsData) {
        if (!package.IsLoose)
            codes.packages << package.Code();
        for (const TUnitDataItem& unit : package.UnitItems)
            codes.units << unit.Code();
    }
    return codes;
}

// A code list shown as the reader shows loose units: one pseudo-package "XX".
void ListOfLooseUnits(const QStringList& codes, TSummaryDataList& list) {
    TUnitDataItem loose;
    loose.PSN = QStringLiteral("XX");
    loose.IsLoose = true;
    for (const QString& code : codes) {
        TUnitDataItem unit;
        unit.PSN = code.left(5);
        unit.UID = code.mid(5, 255);
        loose.UnitItems.push_back(unit);
    }
    list.UnitsData.push_back(std::move(loose));
}

} // namespace

IssueFile ReadIssueFile(TDM& dm, const QString& path, FeemReadPolicy& policy,
                        const QString& unpackFolder) {
    IssueFile file;
    file.kind = IssueFileKindOf(path);
    switch (file.kind) {
    case IssueFileKind::Zip:
    case IssueFileKind::Xml:
        file.xmlPath =
            file.kind == IssueFileKind::Zip ? ExtractDeliveryFromZip(path, unpackFolder) : path;
        if (file.xmlPath.isEmpty())
            throw TessarelError(QString::fromUtf8(kNoXmlInZipText));
        try {
            ReadDelivery(dm, file.xmlPath, policy, FeemAction::Issue, file.list);
        } catch (const FeemFormatError&) {
            throw;
        } catch (const FeemDeclined&) {
            throw;
        } catch (const TessarelError& e) {
            // A code named twice would be issued twice: the whole file is refused.
            if (e.message().endsWith(QLatin1String("ist in der Datei mehrfach enthalten.")))
                throw TessarelError(QString::fromUtf8(kIssueRefusedText) + e.message());
            throw;
        }
        file.codes = CodesOf(file.list);
        break;
    case IssueFileKind::Txt:
    case IssueFileKind::Xlsx:
    case IssueFileKind::Xls: {
        StoredCodeLookup stored(dm);
        file.codes.units =
            CodesFromTexts(ReadCodeListTexts(path), CurrentSettings().normalizeCode,
                           [&](const QString& code) { return stored.contains(code); });
        ListOfLooseUnits(file.codes.units, file.list);
        break;
    }
    default:
        throw TessarelError(QString::fromUtf8(kInvalidFileText));
    }
    if (file.codes.units.isEmpty())
        throw TessarelError(QString::fromUtf8(kNoCodesFoundText));
    return file;
}

} // namespace tessarel
