#include "TempCardStore.h"

#include "TestSupport.h"

#include <QCryptographicHash>

namespace testsupport {

QStringList TempCardStore::flags() const
{
    QStringList result;
    for (const QStringList &row : rows(QStringLiteral("select Del from Dept order by ID")))
        result.append(row.first());
    return result;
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
    if (!isServer())
        return fileDigest(path());
    QByteArray all;
    if (rows(QStringLiteral("select to_regclass('dept') is null")).value(0).value(0) ==
        QLatin1String("t"))
        return all;
    // In the order of the first column: the key, unless a test dropped it.
    for (const QStringList &row : rows(QStringLiteral("select * from Dept order by 1")))
        all += row.join(QLatin1Char('\x1f')).toUtf8() + '\x1e';
    return QCryptographicHash::hash(all, QCryptographicHash::Sha256);
}

} // namespace testsupport
