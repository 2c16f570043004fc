#pragma once
// The high-resolution clock of the generation-5 library and the timing
// records that measure sections of code.
#include <QString>
#include <cstdint>
#include <vector>

namespace QLib5Utils {
// Nanoseconds of a monotonic clock (any start point).
int64_t GetNanoSeconds();
// Seconds between two readings of GetNanoSeconds.
double NanoToSeconds(int64_t ANanoSeconds);
}

struct TTimerRec {
    int32_t StartCount = 0;
    int32_t ID = 0;
    int64_t Sum = 0;   // nanoseconds
    int32_t Count = 0;
    int64_t Start = 0;
    double SumSec = 0;
    double Mean = 0;

    void Clear();   // everything but ID
    QString Text() const;
};

// Process-wide timing records; nothing fills them by default.
std::vector<TTimerRec>& QLTimerRecs();
