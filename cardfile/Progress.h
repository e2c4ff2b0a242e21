#pragma once

#include "Abort.h"

#include <QtGlobal>
#include <functional>

namespace cardfile {

// How far a long operation has come, done out of total (total is 0 while the
// amount is not known), and the caller's answer whether to go on: false
// cancels the operation, which undoes what it wrote and throws Cancelled. It
// is called on the thread that runs the operation.
using Progress = std::function<bool(qint64 done, qint64 total)>;

// An operation cancelled through its Progress: nothing it would have written
// is left behind.
class Cancelled : public dataset::Abort
{
public:
    const char *what() const noexcept override { return "Operation cancelled"; }
};

// Calls a Progress from a loop, not at every step: when done has moved by a
// thousandth of the total since the last call (by one step while the total is
// not known). An empty Progress is never called.
class ProgressMeter
{
public:
    explicit ProgressMeter(const Progress &progress, qint64 total = 0);

    // Where the operation stands; throws Cancelled when the Progress answers
    // false.
    void set(qint64 done)
    {
        if (done >= m_next)
            report(done);
    }
    void setTotal(qint64 total);
    // Reports done now, whatever it moved by; false when cancelled. For loops
    // that must not throw (a callback of SQLite's).
    bool tell(qint64 done);

private:
    void report(qint64 done);

    const Progress &m_progress;
    qint64 m_total;
    qint64 m_next;
};

} // namespace cardfile
