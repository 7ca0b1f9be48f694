// libFuzzer target: any bytes as a delivery file. Loading and reading may refuse, never
// crash; a file that was read is written as a pass-on writes it, and that text must load
// again and read to the same lines and units.

#include "base/Error.h"
#include "feem/FeemDocument.h"
#include "feem/FeemReader.h"

#include <QByteArray>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace tessarel;

namespace {

// What must survive writing: the lines and every unit with its package and line.
QStringList Units(const TSummaryDataList& list) {
    QStringList units{QString::number(list.Lines.size())};
    for (const TUnitDataItem& p : list.UnitsData)
        for (const TUnitDataItem& u : p.UnitItems)
            units << (p.IsLoose ? QString() : p.Code()) + u'|' + u.Code() + u'|' +
                         QString::number(u.Line);
    return units;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    FeemDocument document;
    try {
        document = LoadShipmentFromBytes(bytes);
    } catch (const TessarelError&) {
        return 0;
    }
    TSummaryDataList list;
    bool read = true;
    try {
        ReadDeliveryContent(document, list);
    } catch (const TessarelError&) {
        read = false;
    }
    const QByteArray written = ShipmentText(document);
    FeemDocument again;
    try {
        again = LoadShipmentFromBytes(written);
    } catch (const TessarelError&) {
        abort(); // a file this program wrote that it refuses to read
    }
    if (read) {
        TSummaryDataList second;
        try {
            ReadDeliveryContent(again, second);
        } catch (const TessarelError&) {
            abort();
        }
        if (Units(second) != Units(list))
            abort();
    }
    return 0;
}
