#pragma once

#include <algorithm>
#include <cstdlib>
#include <vector>

// The figures every benchmark prints of a series of measurements or ratios.
struct Summary {
    double median, min, max;
};

inline Summary summarize(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.front(), v.back()};
}

// A whole number from the environment variable `name`; `fallback` when it is not set or empty.
inline int envOr(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}
