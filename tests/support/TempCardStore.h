#pragma once

#include "Card.h"
#include "CardStoreFixture.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace testsupport {

// Cards on one store for a test of the card-file operations, which take the
// file's path or the server's connection string alike. The cards get the
// keys 1, 2, ... in their order on either store.
class TempCardStore : public storetest::CardStoreFixture
{
public:
    explicit TempCardStore(const QString &store, const std::vector<cardfile::Card> &cards = {})
        : CardStoreFixture(store, cards)
    {
    }

    // What the operations take: the file's path or the connection string.
    QString path() const { return cardFile(); }
    // The deletion mark of every card, in key order.
    QStringList flags() const;
    // Every card, all fifteen columns, in key order.
    std::vector<cardfile::Card> cards() const;
    // Changes when anything stored changes: the file's bytes, the server's
    // rows of table Dept.
    QByteArray digest() const;
};

} // namespace testsupport
