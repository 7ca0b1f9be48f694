// libFuzzer target: any bytes as an .xls code list (the BIFF reader). Column A is read or
// the file refused with a message; never a crash.

#include "base/Error.h"
#include "feem/CodeLists.h"
#include "fuzz/FuzzFile.h"

using namespace tessarel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = fuzz::WriteInput("codes.xls", data, size);
    try {
        CodesFromTexts(ReadXlsColumnA(path), 1);
    } catch (const TessarelError&) {
    }
    return 0;
}
