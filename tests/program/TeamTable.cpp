// Makes table Dept, with its change notices, in the PostgreSQL database that
// the one argument (a libpq connection string) names: for the program tests
// of a team's cards.

#include "DataSetError.h"
#include "PgConnection.h"
#include "TeamCardTable.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    if (argc != 2)
        return 2;
    dataset::PgConnection connection;
    connection.ConnectionString = QString::fromLocal8Bit(argv[1]);
    try {
        store::createTeamCardTable(connection);
    } catch (const dataset::DataSetError &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
