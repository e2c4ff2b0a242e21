/*
 * Reads the chosen cards into a compact row store and then fixes the print order. The constructor
 * reads every row of the card table in key order as text and keeps those the choice allows. It
 * then sorts the rows by name and regroups them, stably, by initial letter, so the name order
 * holds within each letter. value and initial look rows up through that order.
 */
#include "PrintCards.h"

#include "Card.h"
#include "CardSort.h"
#include "CardTable.h"
#include "Connection.h"
#include "DataSetError.h"
#include "Error.h"
#include "FindFields.h"
#include "NameInitial.h"
#include "OpenCardFile.h"
#include "PgError.h"
#include "StoreStatement.h"

#include <algorithm>
#include <atomic>

namespace cardprint {

namespace {

// Where a letter stands among the headings: A to Z, then '#'.
int initialRank(char initial)
{
    // 'A' to 'Z' rank 0 to 25, so '#' comes after every letter.
    return initial == '#' ? 26 : initial - 'A';
}

} // namespace

PrintCards::PrintCards(const QString &path, const CardChoice &choice,
                       const cardfile::Progress &progress)
    : m_rows(1 + cardfind::FindFields::count)
{
    using cardfile::Error;
    dataset::Connection connection;
    cardfile::openCardTable(connection, path, cardfile::Access::ReadOnly);

    // The keys are sorted so that each row's key can be found by binary search; without a list,
    // every row is kept.
    std::vector<long long> ids = choice.ids.value_or(std::vector<long long>());
    std::sort(ids.begin(), ids.end());
    cardfile::ProgressMeter meter(progress);
    const QString key = cardfile::keyColumn(connection);
    // Rows come in key order, so the meter, set to each key, moves up towards the largest.
    cardfile::setTotalToLargestKey(connection, meter);
    // The key and the fourteen fields: the columns of FindFields::afterKey().
    QStringList fields = cardfile::cardColumnNames();
    // The last column name is left out, so the query's columns match the row store's: the key
    // first, then the fields.
    fields.removeLast();
    dataset::StoreStatement cards(
        connection, QStringLiteral("SELECT %1, %2 FROM Dept%3 ORDER BY %1")
                        .arg(key, fields.join(QLatin1Char(',')),
                             choice.withDeleted ? QString() : QStringLiteral(" WHERE del=?")));
    // The flag binds to the one placeholder, which is there only when deleted cards are left out.
    if (!choice.withDeleted)
        cards.bindText(1, store::liveFlag);
    std::vector<dataset::RawValue> values(std::size_t(m_rows.columnCount()));
    try {
        cards.forEachRow([&] {
            const long long id = cards.integer(0);
            meter.set(id);
            if (choice.ids && !std::binary_search(ids.begin(), ids.end(), id))
                return;
            // Each value, the key too, is stored as text along with its NULL flag.
            for (int c = 0; c < m_rows.columnCount(); ++c)
                values[std::size_t(c)] = {cards.utf8(c), cards.isNull(c),
                                          dataset::StoredType::Text};
            m_rows.append(values.data());
        });
    } catch (const dataset::PgError &error) {
        // Only a failed statement becomes CannotRead on the database path; other PgError kinds
        // pass on unchanged.
        if (error.kind() != dataset::PgError::Kind::Statement)
            throw;
        throw Error(Error::Kind::CannotRead, connection.databasePath(), error.message());
    } catch (const dataset::DataSetError &error) {
        throw Error(Error::Kind::CannotRead, path, error.message());
    }

    // The flag is never set, so the sort runs to the end.
    const std::atomic<bool> stop{false};
    cardfind::CardSort sort(m_rows, cardfind::FindFields::afterKey());
    const std::shared_ptr<const std::vector<int>> byName =
        sort.order(cardfind::FindFields::name, false, stop);
    std::vector<char> initials(std::size_t(m_rows.rowCount()));
    for (int row = 0; row < m_rows.rowCount(); ++row) {
        const dataset::RawValue name = m_rows.value(row, 1 + cardfile::column::Name);
        initials[std::size_t(row)] = char(
            cardfind::nameInitial(QString::fromUtf8(name.text.data(), qsizetype(name.text.size())))
                .unicode());
    }
    m_order = *byName;
    // The sort is stable, so within one initial the rows keep their name order.
    std::stable_sort(m_order.begin(), m_order.end(), [&initials](int a, int b) {
        return initialRank(initials[std::size_t(a)]) < initialRank(initials[std::size_t(b)]);
    });
    m_initials.reserve(m_order.size());
    for (const int row : m_order)
        m_initials.push_back(initials[std::size_t(row)]);
}

QString PrintCards::value(int index, int column) const
{
    // Column 0 of the store is the key, so card column c sits at c + 1.
    const dataset::RawValue value = m_rows.value(m_order[std::size_t(index)], 1 + column);
    return QString::fromUtf8(value.text.data(), qsizetype(value.text.size()));
}

} // namespace cardprint
