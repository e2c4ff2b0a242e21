#pragma once

#include <QString>

struct pg_conn;

namespace bench {

// A private PostgreSQL server for a bench (scripts/pg-server.sh), holding the
// cards of a bench card file in table Dept of its database "postgres". The
// server is stopped and its folder removed with the object, also when the
// bench fails.
class PgBenchServer
{
public:
    // Starts the server and copies every card of cardFile, with its key, into
    // table Dept (COPY). Throws std::runtime_error when a step fails.
    explicit PgBenchServer(const QString &cardFile);
    ~PgBenchServer();
    PgBenchServer(const PgBenchServer &) = delete;
    PgBenchServer &operator=(const PgBenchServer &) = delete;

    // libpq's key=value form for the server's superuser and database.
    QString conninfo() const;

private:
    QString m_folder;
};

// The processor time a process of this machine has used, in ms, from /proc:
// ticks of 10 ms.
double processCpuMs(int pid);

} // namespace bench
