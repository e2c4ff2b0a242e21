// namecards-bench-pg: how fast the card list is read from a PostgreSQL server:
// through PgConnection into a row store, as a query keeps its rows (read as
// COPY text, and with a parameter in single-row mode), against libpq alone
// reading the same statement as COPY text, in single-row mode and as one
// whole result. The floor is the faster of libpq's COPY and single-row reads
// in the same run. The server is a private one (scripts/pg-server.sh),
// filled with the cards of bench-N.mdb.

#include "BenchSupport.h"
#include "PgFloor.h"

#include "CardStore.h"
#include "CardTable.h"
#include "DataSetError.h"
#include "PgConnection.h"
#include "RowStore.h"
#include "Statement.h"
#include "TeamCardTable.h"

#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <libpq-fe.h>
#include <memory>
#include <sqlite3.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using bench::median;
using bench::msSince;
using bench::runs;

QString runScript(const QStringList &arguments)
{
    QProcess script;
    script.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    script.start(QStringLiteral(NAMECARDS_PG_SCRIPT), arguments);
    if (!script.waitForFinished(-1) || script.exitStatus() != QProcess::NormalExit ||
        script.exitCode() != 0)
        throw std::runtime_error("pg-server.sh " + arguments.join(QLatin1Char(' ')).toStdString() +
                                 " failed");
    return QString::fromUtf8(script.readAllStandardOutput()).trimmed();
}

// A private server, removed with the object.
class Server
{
public:
    Server() : m_folder(runScript({QStringLiteral("start")})) {}
    ~Server()
    {
        try {
            runScript({QStringLiteral("remove"), m_folder});
        } catch (const std::runtime_error &error) {
            std::fprintf(stderr, "%s\n", error.what());
        }
    }
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    QString conninfo() const
    {
        return QStringLiteral("host=%1 port=5432 dbname=postgres user=postgres").arg(m_folder);
    }

private:
    QString m_folder;
};

// A value in COPY's text format.
void appendCopyValue(QByteArray &line, const char *text, int size)
{
    if (!text) {
        line += "\\N";
        return;
    }
    for (int i = 0; i < size; ++i) {
        switch (text[i]) {
        case '\\':
            line += "\\\\";
            break;
        case '\t':
            line += "\\t";
            break;
        case '\n':
            line += "\\n";
            break;
        case '\r':
            line += "\\r";
            break;
        default:
            line += text[i];
        }
    }
}

// Copies every card of the card file, with its ID, into table Dept on the
// server in one COPY.
void fill(PGconn *conn, const QString &cardFile)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(cardFile.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const std::unique_ptr<sqlite3, int (*)(sqlite3 *)> owner(db, sqlite3_close_v2);
    QStringList columns{QStringLiteral("ID")};
    for (const dataset::FieldDef &column : store::cardColumns())
        columns.append(column.fieldName);
    const QString names = columns.join(QLatin1Char(','));
    const dataset::Statement cards(
        db, QStringLiteral("select %1 from Dept order by ID").arg(names).toUtf8(),
        QStringLiteral("read the bench cards"));
    const QByteArray copy = QStringLiteral("COPY Dept (%1) FROM STDIN").arg(names).toUtf8();
    PGresult *started = PQexec(conn, copy.constData());
    const bool copying = PQresultStatus(started) == PGRES_COPY_IN;
    PQclear(started);
    if (!copying)
        throw std::runtime_error(PQerrorMessage(conn));
    QByteArray line;
    while (sqlite3_step(cards) == SQLITE_ROW) {
        line.clear();
        for (int c = 0; c < int(columns.size()); ++c) {
            if (c > 0)
                line += '\t';
            appendCopyValue(line, reinterpret_cast<const char *>(sqlite3_column_text(cards, c)),
                            sqlite3_column_bytes(cards, c));
        }
        line += '\n';
        if (PQputCopyData(conn, line.constData(), int(line.size())) != 1)
            throw std::runtime_error(PQerrorMessage(conn));
    }
    if (PQputCopyEnd(conn, nullptr) != 1)
        throw std::runtime_error(PQerrorMessage(conn));
    bool failed = false;
    while (PGresult *result = PQgetResult(conn)) {
        failed = failed || PQresultStatus(result) != PGRES_COMMAND_OK;
        PQclear(result);
    }
    if (failed)
        throw std::runtime_error(PQerrorMessage(conn));
}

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

// The processor time a process has used, from /proc (the server runs on this
// machine); ticks of 10 ms.
double processCpuMs(int pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The fields after the command name, which is in parentheses: the 12th
    // and 13th of them are the user and system ticks.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 1; i <= 13 && fields >> field; ++i)
        if (i >= 12)
            ticks += std::stod(field);
    return ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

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

int load(int count)
{
    const QString cardFile = QStringLiteral("bench-%1.mdb").arg(count);
    bench::ensureBenchFile(count, cardFile);
    const Server server;
    dataset::PgConnection connection;
    connection.ConnectionString = server.conninfo();
    store::createTeamCardTable(connection);
    const auto filling = std::chrono::steady_clock::now();
    fill(connection.handle(), cardFile);
    connection.exec(
        QStringLiteral("SELECT setval(pg_get_serial_sequence('dept', 'id'), max(ID)) FROM Dept"));
    connection.exec(QStringLiteral("VACUUM ANALYZE Dept"));
    std::printf("filled the server in %.1f s\n", msSince(filling) / 1000.0);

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
    methods.emplace_back("PgConnection::readRows into a RowStore", connection.backendPid(), [&] {
        connection.readRows(store::baseStatement, dataset::Params(), kept);
        return kept.rows.rowCount();
    });
    // The same statement with its flag as a parameter, which readRows reads
    // in single-row mode.
    methods.emplace_back("PgConnection::readRows into a RowStore, single rows",
                         connection.backendPid(), [&] {
                             connection.readRows(QStringLiteral("select * from Dept where del=$1"),
                                                 {store::liveFlag}, kept);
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
    std::printf("read ratio: %.2f\n", median(methods[3].wallMs) / floorMs);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    bool ok = false;
    const int count = arguments.size() == 4 && arguments[1] == QLatin1String("load") &&
                              arguments[2] == QLatin1String("--cards")
                          ? arguments[3].toInt(&ok)
                          : 0;
    if (!ok || count <= 0) {
        std::fprintf(stderr,
                     "usage: namecards-bench-pg load --cards N\n"
                     "  Makes bench-N.mdb in the current folder if it is missing, copies its\n"
                     "  cards into a private PostgreSQL server, then times reading the live\n"
                     "  cards through PgConnection into a row store against libpq alone\n"
                     "  reading the same statement as COPY text, in single-row mode and as\n"
                     "  one whole result; the floor is the faster of the first two.\n");
        return 2;
    }
    try {
        return load(count);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "namecards-bench-pg: %s\n", error.what());
        return 1;
    }
}
