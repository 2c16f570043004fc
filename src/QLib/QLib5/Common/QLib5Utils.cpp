/*
 * Reads a monotonic clock in nanoseconds and holds one process-wide list of timing records that
 * can be reset and printed.
 */
#include "QLib/QLib5/Common/QLib5Utils.h"

#include <chrono>

namespace QLib5Utils {
int64_t GetNanoSeconds()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

double NanoToSeconds(int64_t ANanoSeconds)
{
    return double(ANanoSeconds) / 1e9;
}
}

void TTimerRec::Clear()
{
    // The assignment below resets all fields, so the ID is kept aside and put back.
    const int32_t id = ID;
    *this = TTimerRec();
    ID = id;
}

QString TTimerRec::Text() const
{
    return QString::asprintf("%d: Count=%d Sum=%.3f Mean=%.3f ", ID, Count, SumSec, Mean);
}

std::vector<TTimerRec>& QLTimerRecs()
{
    static std::vector<TTimerRec> recs;
    return recs;
}
