#include "BenchFind.h"

#include "BenchSupport.h"
#include "CardFind.h"
#include "CardSort.h"
#include "CardStore.h"
#include "CardTable.h"
#include "FindFields.h"
#include "FindRunner.h"
#include "RowStore.h"
#include "Statement.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <sqlite3.h>
#include <stdexcept>
#include <vector>

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

// The keystrokes of a find: each text as the box holds it after a key.
const QStringList typed{QStringLiteral("w"),  QStringLiteral("wj"),   QStringLiteral("wjg"),
                        QStringLiteral("北"), QStringLiteral("北京"), QStringLiteral("6275")};

struct Database
{
    explicit Database(const QString &path)
    {
        if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) !=
            SQLITE_OK) {
            sqlite3_close_v2(db);
            throw std::runtime_error("cannot open the bench file");
        }
    }
    ~Database() { sqlite3_close_v2(db); }
    sqlite3 *db = nullptr;
};

// The live cards as the card list holds them: "select * from Dept where
// del='否'" into a row store, each value as text or NULL. (The list keeps its
// row store to itself; the engine is handed this one instead.)
void loadRows(sqlite3 *db, dataset::RowStore &rows)
{
    dataset::Statement stmt(db, store::baseStatement.toUtf8());
    const int columns = sqlite3_column_count(stmt);
    rows.clear(columns);
    std::vector<dataset::RawValue> values(static_cast<std::size_t>(columns));
    while (stmt.step()) {
        for (int c = 0; c < columns; ++c) {
            const bool isNull = sqlite3_column_type(stmt, c) == SQLITE_NULL;
            values[std::size_t(c)] = {isNull ? std::string_view() : stmt.utf8(c), isNull,
                                      dataset::StoredType::Text};
        }
        rows.append(values.data());
    }
    rows.releaseSpare();
}

// The plain-text part of a find with SQLite alone: the live cards with the
// term in any of the fourteen fields.
int likeFloor(sqlite3 *db, const QString &term)
{
    QStringList conditions;
    for (const dataset::FieldDef &column : store::cardColumns())
        if (column.fieldName != QLatin1String("Del"))
            conditions.append(column.fieldName + QStringLiteral(" like ?1"));
    const QString sql = QStringLiteral("select ID from Dept where del='否' and (%1)")
                            .arg(conditions.join(QStringLiteral(" or ")));
    dataset::Statement stmt(db, sql.toUtf8());
    const QByteArray pattern = (QLatin1Char('%') + term + QLatin1Char('%')).toUtf8();
    stmt.bindText(1, pattern.constData(), int(pattern.size()));
    int rows = 0;
    while (stmt.step())
        ++rows;
    return rows;
}

// The memory this process holds, and its peak since the last mark: the heap
// handed back first, so that only what is in use counts.
class MemoryWatch
{
public:
    MemoryWatch()
    {
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5"; // resets the peak (VmHWM)
        m_start = statusKiB("VmRSS");
    }
    double peakGrowthMiB() const { return double(statusKiB("VmHWM") - m_start) / 1024.0; }
    double heldGrowthMiB() const
    {
        malloc_trim(0);
        return double(statusKiB("VmRSS") - m_start) / 1024.0;
    }

private:
    long m_start = 0;
};

// The longest gap between the timer events of an event loop that types the
// keystrokes into a FindRunner, as the find box would: first each after the
// last one's cards came back, then all of them 30 ms apart, newer ones
// cancelling older ones. The first find builds the index, on the worker.
double longestStall(const dataset::RowStore &rows)
{
    std::unique_ptr<QCoreApplication> app;
    int argc = 1;
    char name[] = "namecards-bench";
    char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        app = std::make_unique<QCoreApplication>(argc, argv);

    cardfind::CardFind engine(rows, cardfind::FindFields::afterKey());
    cardfind::FindRunner runner(engine);
    QEventLoop loop;
    double longest = 0;
    auto last = Clock::now();
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, &loop, [&] {
        const auto now = Clock::now();
        longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
    });

    // First each keystroke once the last one's cards are back, then the
    // sequence three times over at 30 ms a key.
    bool rushing = false;
    int step = 0;
    QTimer rush;
    rush.setInterval(30);
    QObject::connect(&rush, &QTimer::timeout, &loop, [&] {
        runner.request(typed[step++ % typed.size()]);
        if (step == 3 * typed.size())
            rush.stop();
    });
    QObject::connect(&runner, &cardfind::FindRunner::found, &loop, [&](const QString &text) {
        if (!rushing && step < typed.size()) {
            runner.request(typed[step++]);
        } else if (!rushing) {
            rushing = true;
            step = 0;
            rush.start();
        } else if (!rush.isActive() && text == typed.last()) {
            loop.quit();
        }
    });
    ticker.start();
    last = Clock::now();
    runner.request(typed[step++]);
    loop.exec();
    return longest;
}

} // namespace

int find(int count, const QString &benchFile)
{
    ensureBenchFile(count, benchFile);
    const Database database(benchFile);
    dataset::RowStore rows;
    loadRows(database.db, rows);

    std::atomic<bool> never{false};
    std::vector<std::vector<double>> ours(std::size_t(typed.size()));
    std::vector<std::size_t> found(std::size_t(typed.size()));
    double buildMs = 0;
    double peakMiB = 0;
    double heldMiB = 0;
    double indexMiB = 0;
    {
        const MemoryWatch memory;
        cardfind::CardFind engine(rows, cardfind::FindFields::afterKey());
        auto start = Clock::now();
        engine.prepare(never);
        buildMs = msSince(start);
        cardfind::CardFind::Rows rowsFound;
        for (int run = 0; run < runs; ++run) {
            for (int k = 0; k < typed.size(); ++k) {
                start = Clock::now();
                engine.find(typed[k], rowsFound, never, never);
                ours[std::size_t(k)].push_back(msSince(start));
                found[std::size_t(k)] = rowsFound->size();
            }
        }
        rowsFound.reset();
        peakMiB = memory.peakGrowthMiB();
        heldMiB = memory.heldGrowthMiB();
        indexMiB = mib(double(engine.bytes()));
    }

    std::vector<std::vector<double>> floor(std::size_t(typed.size()));
    std::vector<int> floorFound(std::size_t(typed.size()));
    for (int run = 0; run < runs; ++run) {
        for (int k = 0; k < typed.size(); ++k) {
            const auto start = Clock::now();
            floorFound[std::size_t(k)] = likeFloor(database.db, typed[k]);
            floor[std::size_t(k)].push_back(msSince(start));
        }
    }
    const double stall = longestStall(rows);

    std::printf("cards: %d\n", count);
    std::printf("live cards: %d\n", rows.rowCount());
    std::printf("find index built at the first find: %.1f ms\n", buildMs);
    std::vector<double> oursMedians;
    std::vector<double> floorMedians;
    for (int k = 0; k < typed.size(); ++k) {
        oursMedians.push_back(median(ours[std::size_t(k)]));
        floorMedians.push_back(median(floor[std::size_t(k)]));
        std::printf("\"%s\": %.1f ms, %zu found; LIKE %.1f ms, %d found by text\n",
                    typed[k].toUtf8().constData(), oursMedians.back(), found[std::size_t(k)],
                    floorMedians.back(), floorFound[std::size_t(k)]);
    }
    const double findMedian = median(oursMedians);
    std::printf("memory held by the index and the last result: %.1f MiB counted, %.1f MiB "
                "resident\n",
                indexMiB, heldMiB);
    std::printf("find median: %.1f ms\n", findMedian);
    std::printf("find ratio: %.3f\n", findMedian / median(floorMedians));
    std::printf("longest stall: %.1f ms\n", stall);
    std::printf("find memory: %.1f MiB\n", peakMiB);
    return 0;
}

int sort(int count, const QString &benchFile)
{
    ensureBenchFile(count, benchFile);
    dataset::RowStore rows;
    {
        const Database database(benchFile);
        loadRows(database.db, rows);
    }
    const cardfind::FindFields fields = cardfind::FindFields::afterKey();
    std::atomic<bool> never{false};

    // The find index and the sort together, as when the user sorts the list
    // the find box shows.
    const MemoryWatch memory;
    cardfind::CardFind finder(rows, fields);
    finder.prepare(never);

    // The first sort sets up the collation; each fresh engine does it again
    // (ICU keeps only its own data from the first).
    std::vector<double> firstMs;
    for (int run = 0; run < runs; ++run) {
        cardfind::CardSort fresh(rows, fields);
        const auto start = Clock::now();
        fresh.order(cardfind::FindFields::name, false, never);
        firstMs.push_back(msSince(start));
    }

    cardfind::CardSort sorter(rows, fields);
    sorter.order(cardfind::FindFields::name, false, never);
    const QStringList captions = [] {
        QStringList list;
        for (const dataset::FieldDef &column : store::cardColumns())
            list.append(column.searchCaption);
        return list;
    }();
    double slowest = 0;
    std::printf("cards: %d\n", count);
    std::printf("live cards: %d\n", rows.rowCount());
    for (int run = 0; run < runs; ++run)
        std::printf("first sort by 姓名, run %d: %.1f ms\n", run + 1, firstMs[std::size_t(run)]);
    for (int field = 0; field < cardfind::FindFields::count; ++field) {
        std::vector<double> up;
        std::vector<double> upCpu;
        std::vector<double> down;
        for (int run = 0; run < 3; ++run) {
            sorter.reset();
            auto start = Clock::now();
            const double cpuStart = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
            sorter.order(field, false, never);
            up.push_back(msSince(start));
            upCpu.push_back(cpuMs(CLOCK_PROCESS_CPUTIME_ID) - cpuStart);
            start = Clock::now();
            sorter.order(field, true, never);
            down.push_back(msSince(start));
        }
        slowest = std::max(slowest, median(up));
        std::printf("%s: ascending %.1f ms (processor %.1f ms, both threads), then descending "
                    "%.1f ms\n",
                    captions[field].toUtf8().constData(), median(up), median(upCpu), median(down));
    }
    std::printf("order kept by the sort: %.1f MiB\n", mib(double(sorter.bytes())));
    std::printf("sort first: %.1f ms\n", median(firstMs));
    std::printf("sort later: %.1f ms\n", slowest);
    std::printf("find memory: %.1f MiB\n", memory.peakGrowthMiB());
    return 0;
}

} // namespace bench
