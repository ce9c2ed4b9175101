#pragma once

// One row of a benchmark's table: a figure's min / median / max over the repetitions.

#include <algorithm>
#include <cstdio>
#include <vector>

namespace quorvel::bench {

inline void printSpread(const char* name, std::vector<double> values)
{
    if (values.empty()) {
        return;
    }
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    const double median = values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    std::printf("%-44s %10.1f %10.1f %10.1f\n", name, values.front(), median, values.back());
}

inline void printSpreadHeader(int repetitions)
{
    std::printf("%d repetitions; min / median / max\n\n", repetitions);
    std::printf("%-44s %10s %10s %10s\n", "figure", "min", "median", "max");
}

} // namespace quorvel::bench
