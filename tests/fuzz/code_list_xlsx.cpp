// libFuzzer target: any bytes as an .xlsx code list. Column A is read or the file refused
// with a message; never a crash, never more than the size cap in memory.

#include "fuzz/FuzzFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return tessarel::fuzz::ReadCodeSheet("codes.xlsx", tessarel::ReadXlsxColumnA, data, size);
}
