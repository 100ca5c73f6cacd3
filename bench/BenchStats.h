/*
 * Summarises timings from a sorted by-value copy, leaving the caller's order intact; no samples
 * give zeros.
 */
#pragma once

#include <algorithm>
#include <vector>

// Median, 99th percentile and mean of a set of timings.
struct Stats
{
    double median = 0;
    double p99 = 0;
    double mean = 0;
};

inline Stats stats(std::vector<double> samples)
{
    Stats result;
    if (samples.empty())
        return result;
    std::sort(samples.begin(), samples.end());
    // An even count takes the upper middle value, index 2 of 4.
    result.median = samples[samples.size() / 2];
    // Up to 100 samples this is the largest; 200 give index 198.
    result.p99 = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
    double sum = 0;
    for (double sample : samples)
        sum += sample;
    result.mean = sum / samples.size();
    return result;
}
