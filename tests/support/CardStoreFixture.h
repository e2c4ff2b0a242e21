#pragma once

#include "PgTestServer.h"
#include "TestSupport.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTestData>
#include <memory>
#include <vector>

// The cards of a test on either store: a temporary card file, or table Dept in
// a temporary database of the test run's PostgreSQL server. A test that runs
// on both takes the store from a column of its data, so that each row names
// the store it failed on.
namespace storetest {

// The store names a test's data rows give the fixture.
inline const QString sqlite = QStringLiteral("sqlite");
inline const QString postgresql = QStringLiteral("postgresql");
inline const QStringList stores{sqlite, postgresql};

// The data of a test that takes nothing but the store: a column "store" with
// a row for each.
void addStoreRows();

// A row of a test's data for the store, tagged "store: name", for a test whose
// fixture takes its store from the tag (currentStore()).
QTestData &newRow(const QString &store, const char *name);
// The store that the running data row's tag names: the tag is the store's
// name or begins with it and ": ". A row of no store runs on a file.
QString currentStore();

class CardStoreFixture
{
public:
    // Table Dept holding the cards, each Name, Dept, JPhone, JAddress, City,
    // all live, with keys 1, 2, ... in this order. A test that stops its own
    // server gives that server's folder.
    explicit CardStoreFixture(const QString &store, const QList<QStringList> &cards = {},
                              const QString &server = QString());
    // Table Dept holding the cards as they are, NULLs and flags included,
    // with keys 1, 2, ... in this order.
    CardStoreFixture(const QString &store, const std::vector<testsupport::Card> &cards);

    bool isServer() const { return m_database != nullptr; }
    // What the program opens: the file's path, or libpq's key=value form.
    QString cardFile(const QString &user = QStringLiteral("postgres"),
                     const QString &extra = QString()) const;
    // The data layer's connection string for the cards.
    QString connectionString() const;

    // Every row of a select, each value as text, NULL as testsupport::null;
    // read through the store's own library. A failure fails the test.
    QList<QStringList> rows(const QString &sql) const;
    // Runs one or more statements (";" between them).
    void exec(const QString &sql) const;
    // The rows as text: values joined by "|", rows by "\n".
    QString select(const QString &sql) const;
    // Every row of Dept in the order it was stored, to see whether anything
    // was written.
    QString dump() const
    {
        return select(isServer() ? QStringLiteral("select * from Dept order by ID")
                                 : QStringLiteral("select * from Dept order by rowid"));
    }

    pgtest::TempDatabase &database() { return *m_database; }

private:
    std::unique_ptr<testsupport::TempCardFile> m_file;
    std::unique_ptr<pgtest::TempDatabase> m_database;
};

} // namespace storetest
