// libFuzzer target: any bytes as an .xlsx code list. Column A is read or the file refused
// with a message; never a crash, never more than the size cap in memory.

#include "base/Error.h"
#include "feem/CodeLists.h"
#include "fuzz/FuzzFile.h"

using namespace tessarel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = fuzz::WriteInput("codes.xlsx", data, size);
    try {
        CodesFromTexts(ReadXlsxColumnA(path), 1);
    } catch (const TessarelError&) {
    }
    return 0;
}
