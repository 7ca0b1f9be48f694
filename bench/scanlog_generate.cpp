// Writes a scan log of realistic raw scans with repeated scans spread over the file.
// Usage: scanlog_generate FILE [LINES=5000000] [DUPLICATE_SHARE=0.3]

#include "ScanGenerator.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [LINES] [DUPLICATE_SHARE]\n", argv[0]);
        return 2;
    }
    const long long lines = argc > 2 ? std::atoll(argv[2]) : 5000000;
    const double share = argc > 3 ? std::atof(argv[3]) : 0.3;
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    tessarel::bench::ScanGenerator gen;
    long long repeats = 0;
    uint64_t distinct = 0;
    for (long long i = 0; i < lines; ++i) {
        // distinct is one past the highest serial seen so far, and a serial below it counts as a
        // repeat. For serials 0, 1, 0, 2 this gives one repeat and a distinct count of 3.
        const uint64_t serial = gen.nextSerial(share);
        if (serial < distinct)
            ++repeats;
        else
            distinct = serial + 1;
        // Lines end in \r\n. The file is opened in binary mode, so the bytes are written
        // unchanged.
        const std::string line = gen.scan(serial) + "\r\n";
        std::fwrite(line.data(), 1, line.size(), out);
    }
    // Buffered write errors can first show up when the file is closed, so the result of fclose is
    // checked.
    if (std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    std::printf("%lld lines, %llu distinct, %lld repeated (%.1f %%)\n", lines,
                (unsigned long long)distinct, repeats, 100.0 * double(repeats) / double(lines));
    return 0;
}
