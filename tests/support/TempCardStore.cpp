#include "TempCardStore.h"

#include "CardTable.h"
#include "Params.h"
#include "PgConnection.h"
#include "PgTestServer.h"
#include "TeamCardTable.h"
#include "TestSupport.h"

#include <QCryptographicHash>

namespace testsupport {

TempCardStore::TempCardStore(const QString &store, const std::vector<cardfile::Card> &cards)
{
    if (store == QLatin1String("sqlite")) {
        m_file = std::make_unique<TempCardFile>(cards);
        return;
    }
    m_database = std::make_unique<pgtest::TempDatabase>();
    dataset::PgConnection pg;
    pg.ConnectionString = m_database->conninfo();
    store::createTeamCardTable(pg);
    QStringList names;
    QStringList parameters;
    for (const dataset::FieldDef &column : store::cardColumns()) {
        names.append(column.fieldName);
        parameters.append(QLatin1Char('$') + QString::number(parameters.size() + 1));
    }
    const QString insert =
        QStringLiteral("insert into Dept (%1) values (%2)")
            .arg(names.join(QLatin1Char(',')), parameters.join(QLatin1Char(',')));
    for (const cardfile::Card &card : cards) {
        dataset::Params values;
        for (const cardfile::CardValue &value : card)
            if (value)
                values.add(*value);
            else
                values.addNull();
        pg.exec(insert, values);
    }
}

TempCardStore::~TempCardStore() = default;

QString TempCardStore::path() const
{
    return m_file ? m_file->path() : m_database->conninfo();
}

QList<QStringList> TempCardStore::rows(const QString &sql) const
{
    return m_file ? testsupport::rows(m_file->path(), sql) : m_database->exec(sql);
}

void TempCardStore::exec(const QString &sql) const
{
    if (m_file)
        testsupport::exec(m_file->path(), sql);
    else
        m_database->exec(sql);
}

std::vector<cardfile::Card> TempCardStore::cards() const
{
    std::vector<cardfile::Card> cards;
    for (const QStringList &row :
         rows(QStringLiteral("select %1 from Dept order by ID")
                  .arg(cardfile::cardColumnNames().join(QLatin1Char(','))))) {
        cardfile::Card card(row.size());
        for (qsizetype c = 0; c < row.size(); ++c)
            if (row[c] != null)
                card[std::size_t(c)] = row[c];
        cards.push_back(std::move(card));
    }
    return cards;
}

QByteArray TempCardStore::digest() const
{
    if (m_file)
        return fileDigest(m_file->path());
    QByteArray all;
    if (m_database->exec(QStringLiteral("select to_regclass('dept') is null")).value(0).value(0) ==
        QLatin1String("t"))
        return all;
    // In the order of the first column: the key, unless a test dropped it.
    for (const QStringList &row : m_database->exec(QStringLiteral("select * from Dept order by 1")))
        all += row.join(QLatin1Char('\x1f')).toUtf8() + '\x1e';
    return QCryptographicHash::hash(all, QCryptographicHash::Sha256);
}

} // namespace testsupport
