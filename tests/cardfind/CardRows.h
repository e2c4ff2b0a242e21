#pragma once

#include "RowStore.h"

#include <QString>
#include <QStringList>
#include <map>
#include <string>
#include <vector>

// Cards held as the card list holds its rows: a key column, the fourteen
// fields in card order, the deletion flag (FindFields::afterKey()).
class CardRows
{
public:
    // A card by the names of the fields it fills ("Name", "Dept", "JPhone",
    // ...); the other fields are NULL.
    using Card = std::map<QString, QString>;

    CardRows();
    void add(const Card &card);
    // Adds count cards that no term of the tests matches, which turn the
    // repeating fields into dictionaries (see FindIndex).
    void addFiller(int count);
    const dataset::RowStore &rows() const { return m_rows; }
    // The names of the given rows.
    QStringList names(const std::vector<int> &rows) const;

private:
    std::vector<std::string> values(const Card &card) const;

    dataset::RowStore m_rows;
    QStringList m_fieldNames;
};
