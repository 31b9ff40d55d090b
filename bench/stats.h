// Figures over a bench's runs.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

// "min/median/max" of `v` with `decimals` places, or "-" without figures.
inline std::string minMedianMax(std::vector<double> v, int decimals = 2)
{
    if (v.empty())
        return "-";
    std::sort(v.begin(), v.end());
    char out[128];
    std::snprintf(out, sizeof out, "%.*f/%.*f/%.*f", decimals, v.front(), decimals, v[v.size() / 2], decimals,
                  v.back());
    return out;
}

// The same for one figure of each run.
template <class Run>
std::string minMedianMax(const std::vector<Run> &runs, double Run::*field, int decimals = 2)
{
    std::vector<double> v;
    for (const Run &r : runs)
        v.push_back(r.*field);
    return minMedianMax(std::move(v), decimals);
}
