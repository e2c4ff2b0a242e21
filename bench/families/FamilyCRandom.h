#pragma once

#include <cstdint>
#include <initializer_list>
#include <random>
#include <vector>

namespace bench::familyc {

// Random choices that come out the same on every platform: the engine's
// output is fixed by the standard, the distributions (which are not) are
// done here.
class Dice
{
public:
    explicit Dice(unsigned seed) : engine(seed) {}

    // An integer in [0, n).
    int below(int n) { return int(std::uint32_t(engine()) % std::uint32_t(n)); }
    // An integer in [low, high].
    int between(int low, int high) { return low + below(high - low + 1); }
    double real(double low, double high)
    {
        return low + (high - low) * (double(std::uint32_t(engine())) / 4294967296.0);
    }
    bool chance(double p) { return double(std::uint32_t(engine())) < p * 4294967296.0; }
    // An index drawn with the given weights.
    int weighted(std::initializer_list<int> weights)
    {
        int total = 0;
        for (int weight : weights)
            total += weight;
        int left = below(total);
        int index = 0;
        for (int weight : weights) {
            if (left < weight)
                return index;
            left -= weight;
            ++index;
        }
        return index - 1;
    }
    template <typename T> const T &pick(const std::vector<T> &list)
    {
        return list[std::size_t(below(int(list.size())))];
    }

private:
    std::mt19937 engine;
};

} // namespace bench::familyc
