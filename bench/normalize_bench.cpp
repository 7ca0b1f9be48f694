// Throughput of product-code normalisation on realistic raw scans of every site layout.
// Usage: normalize_bench [SCANS=200000] [ROUNDS=10]

#include "ScanGenerator.h"
#include "codes/ProductCode.h"

#include <QString>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

// All scans are made before any timing, from serials 0 to count − 1, and every round uses the same
// list.
int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 200000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 10;
    tessarel::bench::ScanGenerator gen;
    std::vector<QString> scans;
    scans.reserve(count);
    for (int i = 0; i < count; ++i)
        scans.push_back(QString::fromStdString(gen.scan(uint64_t(i))));

    // Wall-clock time over every round. The accepted total is printed, so each call's result is
    // used. With 200000 scans and 10 rounds in 2 s, n is 2000000, which gives 1000000 scans/s and
    // 1.00 us per scan.
    auto measure = [&](const char* what, auto&& normalize) {
        long long accepted = 0;
        const auto start = std::chrono::steady_clock::now();
        for (int r = 0; r < rounds; ++r)
            for (const QString& scan : scans)
                accepted += normalize(scan) ? 1 : 0;
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double n = double(count) * rounds;
        std::printf("%-14s %.0f scans/s (%.2f us per scan, %lld accepted)\n", what, n / s,
                    1e6 * s / n, accepted);
    };
    measure("NormalizeScan",
            [](const QString& scan) { return tessarel::NormalizeScan(scan, 1).accepted; });
    measure("NormalizeCode", [](const QString& scan) {
        // Copies are passed to NormalizeCode, so the stored scans stay unchanged whatever the call
        // does to its arguments, and every round starts from the raw text.
        QString code = scan;
        QString herstellercode;
        return tessarel::NormalizeCode(code, herstellercode, 1, false, false);
    });
    return 0;
}
