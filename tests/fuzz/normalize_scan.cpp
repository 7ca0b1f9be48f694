// libFuzzer target: any scanned or typed text through the code normalisation. The first
// byte picks the mode, the rest is the scan as UTF-8 (invalid sequences become U+FFFD, as
// they would from a keyboard wedge).

#include "codes/ProductCode.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const int mode = data[0] % 3;
    const QString scan =
        QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const tessarel::NormalizedScan r = tessarel::NormalizeScan(scan, mode);
    // A scan rejected for its length is never also accepted.
    if (r.tooShort && r.accepted)
        abort();
    // Only mode 1 rewrites; the other modes only check the length.
    if (mode != 1 && r.code != scan)
        abort();
    return 0;
}
