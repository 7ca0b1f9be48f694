#pragma once
// Realistic raw GS1 DataMatrix scans as a hand scanner types them, for the benchmarks.

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

namespace tessarel::bench {

class ScanGenerator {
public:
    explicit ScanGenerator(uint64_t seed = 20240611) : rng_(seed) {}

    // The scan of unit number `serial`: the same serial always gives the same scan.
    std::string scan(uint64_t serial) {
        std::mt19937_64 r(serial * 0x9E3779B97F4A7C15ull);
        const std::string unique = digits(r, 16);
        const std::string article = Join({"ART", digits(r, 8)});
        const std::string batch = Join({"L", digits(r, 5)});
        switch (r() % 10) {
        case 0: // separators between the fields
            return Join({"90DE033250", unique, "#240", article, "#10", batch});
        case 1:
            return Join({"90FR010250", unique, "240", digits(r, 8), "10", batch});
        case 2:
            return Join({"90CZ010250", unique, "240ABC-", digits(r, 5), "3050"});
        case 3:
            return Join({"90CH010#91", article, "#250", unique, "#10", batch});
        case 4:
            return Join({"90IT065250", unique, "240", article});
        default:
            return Join({"90DE033250", unique, "240", article, "10", batch});
        }
    }

    // Serial of the next line of a log in which about `share` of the lines repeat an
    // earlier scan, chosen uniformly among those written so far.
    uint64_t nextSerial(double share) {
        if (issued_ > 0 && std::uniform_real_distribution<>(0, 1)(rng_) < share)
            return std::uniform_int_distribution<uint64_t>(0, issued_ - 1)(rng_);
        return issued_++;
    }

private:
    static std::string Join(std::initializer_list<std::string_view> parts) {
        std::string s;
        for (std::string_view p : parts)
            s.append(p);
        return s;
    }

    static std::string digits(std::mt19937_64& r, int n) {
        std::string s(n, '0');
        for (char& c : s)
            c = char('0' + r() % 10);
        return s;
    }

    std::mt19937_64 rng_;
    uint64_t issued_ = 0;
};

} // namespace tessarel::bench
