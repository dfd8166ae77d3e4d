#pragma once

#include <algorithm>
#include <vector>

// The figures every benchmark prints of a series of measurements or ratios.
struct Summary {
    double median, min, max;
};

inline Summary summarize(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.front(), v.back()};
}
