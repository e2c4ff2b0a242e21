/*
 * Throttles Progress calls: set() reports only once done reaches m_next, and each report moves
 * m_next a thousandth of the total further. Without a Progress, m_next starts at the largest
 * qint64, so set() never reports.
 */
#include "Progress.h"

#include <algorithm>
#include <limits>

namespace cardfile {

ProgressMeter::ProgressMeter(const Progress &progress, qint64 total)
    : m_progress(progress), m_total(total),
      m_next(progress ? 0 : std::numeric_limits<qint64>::max())
{
}

void ProgressMeter::setTotal(qint64 total)
{
    m_total = total;
}

bool ProgressMeter::tell(qint64 done)
{
    if (!m_progress)
        return true;
    // With a total of 5000, the next report comes 5 steps on; below 1000, every step.
    m_next = done + std::max<qint64>(1, m_total / 1000);
    return m_progress(m_total > 0 ? std::min(done, m_total) : done, m_total);
}

void ProgressMeter::report(qint64 done)
{
    if (!tell(done))
        throw Cancelled();
}

} // namespace cardfile
