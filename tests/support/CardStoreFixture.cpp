#include "CardStoreFixture.h"

#include <QTest>

#include "CardStore.h"
#include "CardTable.h"
#include "Params.h"
#include "PgConnection.h"
#include "TeamCardTable.h"

#include <vector>

namespace storetest {

void addStoreRows()
{
    QTest::addColumn<QString>("store");
    for (const QString &store : stores)
        QTest::newRow(qPrintable(store)) << store;
}

QTestData &newRow(const QString &store, const char *name)
{
    return QTest::addRow("%s: %s", qPrintable(store), name);
}

QString currentStore()
{
    const QString tag = QString::fromUtf8(QTest::currentDataTag());
    for (const QString &store : stores)
        if (tag == store || tag.startsWith(store + QLatin1String(": ")))
            return store;
    return sqlite;
}

CardStoreFixture::CardStoreFixture(const QString &store, const QList<QStringList> &cards,
                                   const QString &server)
{
    if (store == sqlite) {
        std::vector<testsupport::Card> fileCards;
        for (const QStringList &c : cards)
            fileCards.push_back(testsupport::card({{"Name", c[0]},
                                                   {"Dept", c[1]},
                                                   {"JPhone", c[2]},
                                                   {"JAddress", c[3]},
                                                   {"City", c[4]},
                                                   {"Del", QStringLiteral("否")}}));
        m_file = std::make_unique<testsupport::TempCardFile>(fileCards);
        return;
    }
    m_database =
        std::make_unique<pgtest::TempDatabase>(server.isEmpty() ? pgtest::sharedServer() : server);
    dataset::PgConnection pg;
    pg.ConnectionString = m_database->conninfo();
    // The table a team's card file has on a server.
    store::createTeamCardTable(pg);
    for (const QStringList &c : cards)
        pg.exec(QStringLiteral("insert into Dept (Name, Dept, JPhone, JAddress, City) "
                               "values ($1, $2, $3, $4, $5)"),
                {c[0], c[1], c[2], c[3], c[4]});
}

CardStoreFixture::CardStoreFixture(const QString &store,
                                   const std::vector<testsupport::Card> &cards)
{
    if (store == sqlite) {
        m_file = std::make_unique<testsupport::TempCardFile>(cards);
        return;
    }
    m_database = std::make_unique<pgtest::TempDatabase>();
    dataset::PgConnection pg;
    pg.ConnectionString = m_database->conninfo();
    store::createTeamCardTable(pg);
    QStringList names;
    QStringList marks;
    for (const dataset::FieldDef &column : store::cardColumns()) {
        names.append(column.fieldName);
        marks.append(QStringLiteral("$%1").arg(marks.size() + 1));
    }
    const QString insert = QStringLiteral("insert into Dept (%1) values (%2)")
                               .arg(names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
    for (const testsupport::Card &card : cards) {
        dataset::Params values;
        for (const testsupport::CardValue &value : card) {
            if (value)
                values.add(*value);
            else
                values.addNull();
        }
        pg.exec(insert, values);
    }
}

QString CardStoreFixture::cardFile(const QString &user, const QString &extra) const
{
    return m_file ? m_file->path() : m_database->conninfo(user, extra);
}

QString CardStoreFixture::connectionString() const
{
    return store::connectionString(cardFile());
}

QList<QStringList> CardStoreFixture::rows(const QString &sql) const
{
    return m_database ? m_database->exec(sql) : testsupport::rows(m_file->path(), sql);
}

void CardStoreFixture::exec(const QString &sql) const
{
    if (m_database)
        m_database->exec(sql);
    else
        testsupport::exec(m_file->path(), sql);
}

QString CardStoreFixture::select(const QString &sql) const
{
    QStringList lines;
    for (const QStringList &row : rows(sql))
        lines.append(row.join(QLatin1Char('|')));
    return lines.join(QLatin1Char('\n'));
}

} // namespace storetest
