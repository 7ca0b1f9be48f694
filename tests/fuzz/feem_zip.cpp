// libFuzzer target: any bytes as a zipped delivery file. The one XML entry is extracted
// into the folder given and nowhere else, then read; every failure is a refusal.

#include "base/Error.h"
#include "feem/FeemDocument.h"
#include "feem/FeemReader.h"
#include "feem/ReceiptImport.h"
#include "fuzz/FuzzFile.h"

#include <QDir>
#include <QFileInfo>

using namespace tessarel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString archive = fuzz::WriteInput("lieferung.zip", data, size);
    const QString folder = fuzz::WorkFolder() + QStringLiteral("/entpackt");
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    try {
        const QString xml = ExtractDeliveryFromZip(archive, folder);
        if (xml.isEmpty())
            return 0;
        if (QFileInfo(xml).absolutePath() != QFileInfo(folder).absoluteFilePath() ||
            QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size() !=
                1)
            abort(); // written beside the chosen folder, or more than the one entry
        TSummaryDataList list;
        ReadDeliveryContent(LoadShipment(xml), list);
    } catch (const TessarelError&) {
    }
    return 0;
}
