// libFuzzer target: any bytes as an .xls code list (the BIFF reader). Column A is read or
// the file refused with a message; never a crash.

#include "fuzz/FuzzFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return tessarel::fuzz::ReadCodeSheet("codes.xls", tessarel::ReadXlsColumnA, data, size);
}
