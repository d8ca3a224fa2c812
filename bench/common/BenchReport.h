// Shared bits of the benchmark programs: the one result line every benchmark prints, and small statistics.
//
// Result line (scripts/bench collects every line that starts with "BENCH "):
//   BENCH <name> ours=<number><unit> baseline=<number><unit> ratio=<number> goal=<text>
// Goal texts: "<=1.3x" compares the ratio, "<=20us" compares our figure, "==0" compares our figure.
#pragma once

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace hbbench {

// Direct client-role connections of a benchmark name the caller as the data server names the demo
// administrator's requests (see docs/security.md); without it the row rules show them no vehicles.
inline constexpr const char* kMainAdminSettings =
    "set hb.app_user_id = '900'; set hb.app_user_name = 'admin'; set hb.login_domain = 'MAIN'; "
    "set hb.domain_id = '2'; set hb.all_domains = '1'";

inline void report(const char* name, double ours, double baseline, const char* unit, const char* goal)
{
    const double ratio = baseline > 0 ? ours / baseline : 0.0;
    std::printf("BENCH %s ours=%.3f%s baseline=%.3f%s ratio=%.3f goal=%s\n", name, ours, unit, baseline, unit, ratio,
                goal);
    std::fflush(stdout);
}

// The p-th percentile (0..100) of samples, nearest rank; 0 for no samples. Sorts the vector.
inline double percentile(std::vector<double>& samples, double p)
{
    if (samples.empty())
        return 0.0;
    std::sort(samples.begin(), samples.end());
    size_t rank = size_t(p / 100.0 * double(samples.size()) + 0.5);
    rank = std::clamp<size_t>(rank, 1, samples.size());
    return samples[rank - 1];
}

inline double median(std::vector<double> samples)
{
    return percentile(samples, 50.0);
}

// Resident set size of a process in KiB from /proc/<pid>/status, -1 when it cannot be read.
inline long residentKiB(long pid)
{
    std::ifstream in("/proc/" + (pid > 0 ? std::to_string(pid) : std::string("self")) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return -1;
}

} // namespace hbbench
