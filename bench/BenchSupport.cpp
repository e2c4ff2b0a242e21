/*
 * Shared helpers of the benches: making the bench card file once, reading memory figures from
 * /proc, timing in wall and processor milliseconds, medians, and a floor read of rows through
 * SQLite. StallWatch pairs a 1 ms QTimer with a QElapsedTimer so that, between start and stop, the
 * largest gap between timer calls is kept. idleStall runs it for a second of idle loop beside a
 * spinning thread, giving a baseline for the stalls the other benches measure.
 */
#include "BenchSupport.h"

#include "BenchCards.h"
#include "Statement.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sqlite3.h>
#include <stdexcept>
#include <thread>

namespace bench {

void ensureBenchFile(int count, const QString &path)
{
    if (QFileInfo::exists(path))
        return;
    std::printf("making %s\n", qPrintable(QFileInfo(path).fileName()));
    std::fflush(stdout);
    // The cards are written under a .part name and renamed only when complete, so an interrupted
    // run leaves nothing under the final name for the exists check above to accept.
    const QString partial = path + QStringLiteral(".part");
    QFile::remove(partial);
    writeBenchCards(partial, count);
    if (!QFile::rename(partial, path))
        throw std::runtime_error("cannot rename the new card file");
}

long statusKiB(const std::string &key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, key.size() + 1, key + ":") == 0)
            return std::strtol(line.c_str() + key.size() + 1, nullptr, 10);
    return -1;
}

double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

double cpuMs(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    // For an even count this is the upper middle value: sorted 1, 2, 3, 4 gives index 2 and
    // returns 3. values must not be empty.
    return values[values.size() / 2];
}

double mib(double bytes)
{
    return bytes / (1024.0 * 1024.0);
}

int floorLoad(sqlite3 *db, const QString &statement)
{
    const dataset::Statement stmt(db, statement.toUtf8());
    const int columns = sqlite3_column_count(stmt);
    int rows = 0;
    std::size_t checksum = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c) {
            const unsigned char *text = sqlite3_column_text(stmt, c);
            checksum += std::size_t(sqlite3_column_bytes(stmt, c)) + (text ? text[0] : 0);
        }
        ++rows;
    }
    // Keeps the reads from being optimised away.
    if (checksum == 1)
        std::fputc('\0', stderr);
    return rows;
}

StallWatch::StallWatch()
{
    m_timer.setInterval(1);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        const qint64 now = m_clock.nsecsElapsed();
        m_longestNs = std::max(m_longestNs, now - m_lastNs);
        m_lastNs = now;
    });
}

void StallWatch::start()
{
    m_longestNs = 0;
    m_clock.start();
    m_lastNs = 0;
    m_timer.start();
}

double StallWatch::stop()
{
    m_timer.stop();
    // Counts the gap from the last timer call up to now, so a stall still going on at stop is
    // included.
    m_longestNs = std::max(m_longestNs, m_clock.nsecsElapsed() - m_lastNs);
    return double(m_longestNs) / 1e6;
}

double idleStall(StallWatch &watch)
{
    std::atomic<bool> done{false};
    // The volatile counter keeps the loop from being dropped, so one core stays busy until done is
    // set.
    std::thread busy([&done] {
        volatile unsigned long spins = 0;
        while (!done.load())
            spins = spins + 1;
    });
    QEventLoop loop;
    QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    watch.start();
    loop.exec();
    const double longest = watch.stop();
    done.store(true);
    busy.join();
    return longest;
}

} // namespace bench
