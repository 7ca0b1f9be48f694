// libFuzzer target: any bytes as a text file of scanned codes. The first byte picks the
// normalisation mode; every code taken is a full code of more than 15 characters.

#include "feem/CodeLists.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace tessarel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const QStringList codes = CodesFromTexts(TextLines(bytes), data[0] % 2);
    for (const QString& code : codes)
        if (code.size() <= 15 || code != code.trimmed())
            abort();
    return 0;
}
