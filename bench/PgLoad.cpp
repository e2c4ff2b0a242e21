// How fast the card list is read from a PostgreSQL server: the list as the
// program loads it (a CardList on the server), and PgConnection's read into a
// row store (single-row mode), against libpq alone reading the same statement
// as COPY text, in single-row mode and as one whole result. The floor is the
// faster of libpq's COPY and single-row reads in the same run. The server is a
// private one, filled with the cards of bench-N.mdb.

#include "PgBench.h"

#include "BenchSupport.h"
#include "PgBenchServer.h"
#include "PgFloor.h"

#include "CardStore.h"
#include "CardTable.h"
#include "Connection.h"
#include "PgConnection.h"
#include "Query.h"
#include "RowStore.h"

#include <QCoreApplication>
#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <libpq-fe.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench {

namespace {
// Keeps the rows as a query does.
class StoreRows : public dataset::PgRowSink
{
public:
    void columns(const std::vector<dataset::PgColumn> &columns) override
    {
        rows.recycle(int(columns.size()));
    }
    void row(const dataset::RawValue *values) override { rows.append(values); }

    dataset::RowStore rows;
};

struct Method
{
    Method(const char *name, int serverPid, std::function<int()> read)
        : name(name), serverPid(serverPid), read(std::move(read))
    {
    }

    const char *name;
    int serverPid;
    std::function<int()> read;
    std::vector<double> wallMs;
    std::vector<double> cpuMs;
    std::vector<double> serverCpuMs;
};

} // namespace

int pgLoad(int count, const QString &cardFile)
{
    ensureBenchFile(count, cardFile);
    // The list's connection follows colleagues' notices through Qt's event
    // loop, which needs an application object.
    int argc = 1;
    char name[] = "namecards-bench";
    char *argv[] = {name, nullptr};
    const QCoreApplication application(argc, argv);
    const PgBenchServer server(cardFile);
    dataset::PgConnection connection;
    connection.ConnectionString = server.conninfo();
    connection.Open();

    PGconn *floorConn = PQconnectdb(server.conninfo().toUtf8().constData());
    const std::unique_ptr<PGconn, void (*)(PGconn *)> floorOwner(floorConn, PQfinish);
    if (PQstatus(floorConn) != CONNECTION_OK)
        throw std::runtime_error(PQerrorMessage(floorConn));
    const QByteArray statement = store::baseStatement.toUtf8();
    StoreRows kept;
    std::vector<Method> methods;
    const int floorPid = PQbackendPID(floorConn);
    methods.emplace_back("libpq COPY text", floorPid, [&] {
        return bench::pgFloorLoad(floorConn, statement, bench::PgReadMode::Copy);
    });
    methods.emplace_back("libpq single-row mode", floorPid, [&] {
        return bench::pgFloorLoad(floorConn, statement, bench::PgReadMode::SingleRow);
    });
    methods.emplace_back("libpq whole result", floorPid, [&] {
        return bench::pgFloorLoad(floorConn, statement, bench::PgReadMode::Whole);
    });
    // The card list as the program loads it.
    store::CardList list;
    list.setCardFile(server.conninfo());
    list.ReloadCards();
    methods.emplace_back("card list load", list.ADOConnection1->backendPid(), [&] {
        list.ReloadCards();
        return list.ADOQuery1->RecordCount();
    });
    methods.emplace_back("PgConnection::readRows into a RowStore", connection.backendPid(), [&] {
        connection.readRows(store::baseStatement, dataset::Params(), kept);
        return kept.rows.rowCount();
    });

    int rows = -1;
    for (int run = 0; run < runs; ++run) {
        for (Method &method : methods) {
            const double serverStart = processCpuMs(method.serverPid);
            const double cpuStart = bench::cpuMs(CLOCK_PROCESS_CPUTIME_ID);
            const auto start = std::chrono::steady_clock::now();
            const int read = method.read();
            method.wallMs.push_back(msSince(start));
            method.cpuMs.push_back(bench::cpuMs(CLOCK_PROCESS_CPUTIME_ID) - cpuStart);
            method.serverCpuMs.push_back(processCpuMs(method.serverPid) - serverStart);
            if (rows >= 0 && read != rows)
                throw std::runtime_error(std::string(method.name) + " read another number of rows");
            rows = read;
        }
    }

    const double floorWall = median(methods.front().wallMs);
    const double floorCpu = median(methods.front().cpuMs);
    std::printf("cards: %d\nrows read: %d\n", count, rows);
    std::printf("median of %d runs: wall ms, processor ms of this process and of the server "
                "process, each with its ratio to libpq's COPY read\n",
                runs);
    const double floorServer = median(methods.front().serverCpuMs);
    for (const Method &method : methods)
        std::printf("%s: %.1f ms, %.2f; %.1f ms, %.2f; %.0f ms, %.2f\n", method.name,
                    median(method.wallMs), median(method.wallMs) / floorWall, median(method.cpuMs),
                    median(method.cpuMs) / floorCpu, median(method.serverCpuMs),
                    median(method.serverCpuMs) / floorServer);
    // Against the faster of libpq's two ways of reading rows one at a time.
    const double floorMs = std::min(floorWall, median(methods[1].wallMs));
    std::printf("floor: %.1f ms\n", floorMs);
    std::printf("read ratio: %.2f\n", median(methods[4].wallMs) / floorMs);
    std::printf("load ratio: %.2f\n", median(methods[3].wallMs) / floorMs);
    return 0;
}

} // namespace bench
