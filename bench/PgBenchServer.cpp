/*
 * Starts a private PostgreSQL server through the pg-server script, creates the team card table on
 * it, and fills that table from a bench card file. The server is removed when the object ends. The
 * folder that the script's start call prints is kept; it is the host in conninfo and the argument
 * of remove. Filling reads the card file with SQLite and streams its rows to the server in COPY
 * text form.
 */
#include "PgBenchServer.h"

#include "BenchSupport.h"
#include "CardTable.h"
#include "PgConnection.h"
#include "Statement.h"
#include "TeamCardTable.h"

#include <QProcess>
#include <QStringList>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <libpq-fe.h>
#include <memory>
#include <sqlite3.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace bench {

namespace {

// Runs the script with no time limit, its error output going to this process's. A crash or a
// non-zero exit throws with the arguments; otherwise the trimmed standard output is returned.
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

// A value in COPY's text format.
void appendCopyValue(QByteArray &line, const char *text, int size)
{
    // A null pointer, which SQLite gives for a NULL column, becomes COPY's \N marker. Every other
    // value is written byte by byte, with backslash, tab, newline and carriage return escaped so
    // none of them can split a value or a row.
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
    // Closes the card file on every exit, throws included.
    const std::unique_ptr<sqlite3, int (*)(sqlite3 *)> owner(db, sqlite3_close_v2);
    // One column list serves both the select and the COPY, so the values of each line come in the
    // COPY's column order.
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
    // Every result after the end of the copy is read, not just the first, so the connection is
    // idle again before any error is thrown.
    while (PGresult *result = PQgetResult(conn)) {
        failed = failed || PQresultStatus(result) != PGRES_COMMAND_OK;
        PQclear(result);
    }
    if (failed)
        throw std::runtime_error(PQerrorMessage(conn));
}

} // namespace

PgBenchServer::PgBenchServer(const QString &cardFile)
    : m_folder(runScript({QStringLiteral("start")}))
{
    // A constructor that throws runs no destructor, so the server started above is removed here
    // before the exception goes on.
    try {
        dataset::PgConnection connection;
        connection.ConnectionString = conninfo();
        // The table as a team's card file has it on a server.
        store::createTeamCardTable(connection);
        const auto filling = std::chrono::steady_clock::now();
        fill(connection.handle(), cardFile);
        // Moves the serial sequence of ID to the largest copied ID, so rows inserted later with a
        // default ID get keys after the copied ones.
        connection.exec(QStringLiteral(
            "SELECT setval(pg_get_serial_sequence('dept', 'id'), max(ID)) FROM Dept"));
        connection.exec(QStringLiteral("VACUUM ANALYZE Dept"));
        std::printf("filled the server in %.1f s\n", msSince(filling) / 1000.0);
    } catch (...) {
        runScript({QStringLiteral("remove"), m_folder});
        throw;
    }
}

PgBenchServer::~PgBenchServer()
{
    // A destructor must not throw, so a failing remove is only reported.
    try {
        runScript({QStringLiteral("remove"), m_folder});
    } catch (const std::runtime_error &error) {
        std::fprintf(stderr, "%s\n", error.what());
    }
}

QString PgBenchServer::conninfo() const
{
    return QStringLiteral("host=%1 port=5432 dbname=postgres user=postgres").arg(m_folder);
}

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
    // Ticks become ms through the system's ticks per second: 250 ticks at 100 per second give 2500
    // ms.
    return ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

} // namespace bench
