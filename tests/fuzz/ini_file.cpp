// libFuzzer target: any bytes as a settings or messages file. Parsing must not fail, and
// after one write and read the file must be stable: what is written is read back unchanged.

#include "base/IniFile.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tessarel::IniFile ini;
    ini.parse(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    for (const QString& section : ini.sections())
        for (const QString& key : ini.keys(section)) {
            ini.readInteger(section, key, 0);
            ini.readBool(section, key, false);
        }
    // The first write may still fold line breaks inside names into blanks, which the next
    // read trims; from then on the content must not change.
    ini.parse(ini.serialize());
    const QByteArray once = ini.serialize();
    ini.parse(once);
    if (ini.serialize() != once)
        abort();
    return 0;
}
