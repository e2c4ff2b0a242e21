#pragma once

#include "Card.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace pgtest {
class TempDatabase;
}
namespace testsupport {
class TempCardFile;
}

namespace testsupport {

// The stores a card-file test runs on, as the names of its "store" column.
inline const QStringList cardStores{QStringLiteral("sqlite"), QStringLiteral("postgresql")};

// Cards on one store for one test: a temporary card file, or table Dept in a
// temporary database of the test server (NAMECARDS_PG_SERVER), made as the
// program makes a team's table. The cards get the keys 1, 2, ... in their
// order on either store.
class TempCardStore
{
public:
    TempCardStore(const QString &store, const std::vector<cardfile::Card> &cards = {});
    ~TempCardStore();
    TempCardStore(const TempCardStore &) = delete;
    TempCardStore &operator=(const TempCardStore &) = delete;

    bool isServer() const { return m_database != nullptr; }
    // What the operations take: the file's path or the connection string.
    QString path() const;
    // Every row of a select statement, each value as text, NULL as
    // testsupport::null.
    QList<QStringList> rows(const QString &sql) const;
    void exec(const QString &sql) const;
    // Every card, all fifteen columns, in key order.
    std::vector<cardfile::Card> cards() const;
    // Changes when anything stored changes: the file's bytes, the server's
    // rows of table Dept.
    QByteArray digest() const;

private:
    std::unique_ptr<TempCardFile> m_file;
    std::unique_ptr<pgtest::TempDatabase> m_database;
};

} // namespace testsupport
