#include "Duplicates.h"

#include "CardTable.h"
#include "Connection.h"
#include "OpenCardFile.h"
#include "SplitRead.h"
#include "Statement.h"
#include "StoreStatement.h"

#include <QCollator>
#include <QLocale>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <sqlite3.h>
#include <string_view>
#include <utility>
#include <vector>

namespace cardfile {

namespace {

// Cards joined into groups; each group is named by its smallest index.
class CardGroups
{
public:
    void add() { m_parent.push_back(int(m_parent.size())); }
    int root(int card)
    {
        while (m_parent[std::size_t(card)] != card) {
            int &parent = m_parent[std::size_t(card)];
            parent = m_parent[std::size_t(parent)];
            card = parent;
        }
        return card;
    }
    void join(int a, int b)
    {
        a = root(a);
        b = root(b);
        if (a != b)
            m_parent[std::size_t(std::max(a, b))] = std::min(a, b);
    }
    int size() const { return int(m_parent.size()); }

private:
    std::vector<int> m_parent;
};

// The keys of all cards, each with its card; cards with the same key join one
// group. The keys are first written one after another into many partitions by
// their hash, then each partition is matched in a hash table of its own that
// fits in the processor's cache: one large table probed at random waits on
// memory at nearly every key, a million cards giving a few million keys.
class CardKeys
{
public:
    // What a key is: the same text in two kinds is two different keys.
    enum Kind : char
    {
        NameAndPhone = 'n',
        Mobile = 'm',
        Mail = 'e'
    };

    CardKeys() : m_partitions(partitionCount) {}

    // An empty key joins nothing.
    void add(Kind kind, std::string_view key, int card)
    {
        if (key.empty())
            return;
        // The kind moves the hash, and its byte stored before the key's keeps
        // two kinds apart when their hashes meet.
        const std::uint64_t hash =
            std::hash<std::string_view>()(key) ^ (std::uint64_t(kind) * 0x9E3779B97F4A7C15u);
        Partition &partition = m_partitions[std::size_t(hash >> (64 - partitionBits))];
        partition.keys.push_back(
            Key{partition.text.size(), std::uint32_t(key.size() + 1), std::uint32_t(hash), card});
        partition.text.push_back(char(kind));
        partition.text.append(key);
    }

    // Joins the cards that share a key, partition by partition, over the keys
    // of several ranges of cards: the cards of keys[i] are numbered from
    // firstCard[i] in groups.
    static void join(const std::vector<CardKeys *> &keys, const std::vector<int> &firstCard,
                     CardGroups &groups)
    {
        std::vector<Slot> table;
        for (std::size_t p = 0; p < partitionCount; ++p) {
            std::size_t count = 0;
            for (const CardKeys *part : keys)
                count += part->m_partitions[p].keys.size();
            std::size_t size = 16;
            while (size < count * 2)
                size *= 2;
            table.assign(size, Slot{});
            const std::size_t mask = size - 1;
            for (std::uint32_t r = 0; r < keys.size(); ++r) {
                const Partition &partition = keys[r]->m_partitions[p];
                for (std::size_t k = 0; k < partition.keys.size(); ++k) {
                    const Key &key = partition.keys[k];
                    for (std::size_t at = key.hash & mask;; at = (at + 1) & mask) {
                        Slot &slot = table[at];
                        if (slot.key == 0) {
                            slot = Slot{std::uint32_t(k + 1), key.hash, r};
                            break;
                        }
                        if (slot.hash != key.hash)
                            continue;
                        const Partition &firstPartition = keys[slot.range]->m_partitions[p];
                        const Key &first = firstPartition.keys[slot.key - 1];
                        if (textOf(firstPartition, first) == textOf(partition, key)) {
                            groups.join(firstCard[slot.range] + first.card,
                                        firstCard[r] + key.card);
                            break;
                        }
                    }
                }
            }
            for (CardKeys *part : keys)
                part->m_partitions[p] = Partition();
        }
    }

private:
    static constexpr int partitionBits = 7;
    static constexpr std::size_t partitionCount = std::size_t(1) << partitionBits;

    struct Key
    {
        std::size_t offset; // in the partition's text
        std::uint32_t size;
        std::uint32_t hash;
        int card;
    };
    struct Partition
    {
        std::vector<Key> keys;
        std::string text;
    };
    // key: 1 + the index of the first key seen with this text in its range's
    // partition; 0 for a free slot.
    struct Slot
    {
        std::uint32_t key = 0;
        std::uint32_t hash = 0;
        std::uint32_t range = 0;
    };

    static std::string_view textOf(const Partition &partition, const Key &key)
    {
        return std::string_view(partition.text).substr(key.offset, key.size);
    }

    std::vector<Partition> m_partitions;
};

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// An e-mail address as compared: trimmed and case-folded, into mail.
void comparableMail(std::string_view text, std::string &mail)
{
    mail.assign(trimmed(text));
    const bool ascii =
        std::all_of(mail.begin(), mail.end(), [](char c) { return (unsigned char)c < 0x80; });
    if (!ascii) {
        mail = QString::fromStdString(mail).toCaseFolded().toStdString();
        return;
    }
    for (char &c : mail)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
}

// The key and main columns of every live card, as UTF-8: one record per card
// in an arena, the cells' sizes and then their bytes.
class ShownCards
{
public:
    static constexpr int columnCount = 5;

    template <typename Row> void add(const Row &cards, int firstColumn)
    {
        std::string_view cells[columnCount];
        std::size_t bytes = sizeof(std::uint32_t) * columnCount;
        for (int i = 0; i < columnCount; ++i) {
            cells[i] = cards.utf8(firstColumn + i);
            bytes += cells[i].size();
        }
        char *record = m_text.allocate(bytes);
        m_records.push_back(record);
        char *text = record + sizeof(std::uint32_t) * columnCount;
        for (int i = 0; i < columnCount; ++i) {
            const std::uint32_t size = std::uint32_t(cells[i].size());
            std::memcpy(record + sizeof(size) * std::size_t(i), &size, sizeof(size));
            // A NULL value reads as an empty view with no data to copy.
            if (size != 0)
                std::memcpy(text, cells[i].data(), size);
            text += size;
        }
    }

    // Takes over the records of other after this one's.
    void append(ShownCards &&other)
    {
        m_text.append(std::move(other.m_text));
        m_records.insert(m_records.end(), other.m_records.begin(), other.m_records.end());
        other.m_records.clear();
    }

    void prefetch(int card) const { __builtin_prefetch(m_records[std::size_t(card)]); }

    std::string_view cell(int card, int column) const
    {
        const char *record = m_records[std::size_t(card)];
        const char *text = record + sizeof(std::uint32_t) * columnCount;
        std::uint32_t size = 0;
        for (int i = 0; i <= column; ++i) {
            text += size;
            std::memcpy(&size, record + sizeof(size) * std::size_t(i), sizeof(size));
        }
        return std::string_view(text, size);
    }

private:
    TextArena m_text;
    std::vector<const char *> m_records;
};

// comparablePhone() into digits, whose room is used again from card to card.
void comparablePhone(std::string_view text, std::string &digits)
{
    digits.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = (unsigned char)text[i];
        if (c >= '0' && c <= '9') {
            digits += char(c);
        } else if (c == 0xEF && i + 2 < text.size() && (unsigned char)text[i + 1] == 0xBC &&
                   (unsigned char)text[i + 2] >= 0x90 && (unsigned char)text[i + 2] <= 0x99) {
            // A full-width digit, U+FF10 to U+FF19.
            digits += char('0' + ((unsigned char)text[i + 2] - 0x90));
            i += 2;
        }
    }
    // A country code only where a full national number follows it: a local
    // number of seven or eight digits may itself begin with 86.
    constexpr std::size_t shortestNational = 9;
    std::size_t prefix = 0;
    if (digits.compare(0, 4, "0086") == 0 && digits.size() >= 4 + shortestNational)
        prefix = 4;
    else if (digits.compare(0, 2, "86") == 0 && digits.size() >= 2 + shortestNational)
        prefix = 2;
    if (prefix == 0)
        return;
    digits.erase(0, prefix);
    const bool mobile = digits.size() == 11 && digits[0] == '1';
    if (!mobile && digits[0] != '0')
        digits.insert(digits.begin(), '0');
}

struct Group
{
    QCollatorSortKey name;
    long long firstId;
    std::vector<int> cards;
};

// The keys of one card: by name and each phone number (office, home and
// mobile), by mobile number and by e-mail address. Its room is used again
// from card to card.
class KeysOfCard
{
public:
    template <typename Add>
    void add(std::string_view name, const std::string_view (&otherPhones)[2],
             std::string_view mobile, std::string_view mail, const Add &addKey)
    {
        name = trimmed(name);
        comparablePhone(otherPhones[0], m_phones[0]);
        comparablePhone(otherPhones[1], m_phones[1]);
        comparablePhone(mobile, m_phones[2]);
        if (!name.empty()) {
            for (int i = 0; i < 3; ++i) {
                if (m_phones[i].empty() ||
                    std::find(m_phones, m_phones + i, m_phones[i]) != m_phones + i)
                    continue;
                m_nameAndPhone.assign(name).append(1, '\0').append(m_phones[i]);
                addKey(CardKeys::NameAndPhone, std::string_view(m_nameAndPhone));
            }
        }
        if (!m_phones[2].empty())
            addKey(CardKeys::Mobile, std::string_view(m_phones[2]));
        comparableMail(mail, m_mail);
        if (!m_mail.empty())
            addKey(CardKeys::Mail, std::string_view(m_mail));
    }

private:
    std::string m_phones[3];
    std::string m_nameAndPhone;
    std::string m_mail;
};

// The live cards of one range of keys, as read: what the report shows of
// them and their keys. Cards are numbered from 0 within the range.
class CardRange
{
public:
    enum Column
    {
        Id,
        Name,
        Dept,
        OfficePhone,
        Mobile,
        HomePhone,
        Mail
    };

    template <typename Row> void add(const Row &cards)
    {
        const int card = int(ids.size());
        ids.push_back(cards.integer(Id));
        shown.add(cards, Id);
        m_keys.add(cards.utf8(Name), {cards.utf8(OfficePhone), cards.utf8(HomePhone)},
                   cards.utf8(Mobile), cards.utf8(Mail),
                   [&](CardKeys::Kind kind, std::string_view key) { keys.add(kind, key, card); });
    }

    ShownCards shown;
    std::vector<long long> ids;
    CardKeys keys;

private:
    KeysOfCard m_keys;
};

// How far the read of the cards has come, in keys passed: each range's part
// is kept by the thread reading it and summed on the calling thread (reader
// 0), the only one that tells the Progress.
class ReadProgress
{
public:
    ReadProgress(const Progress &progress, long long low, long long high, int ranges)
        : m_meter(progress, high - low + 1), m_low(low), m_high(high), m_passed(std::size_t(ranges))
    {
    }

    // Called every so many cards, and with the last key of the range at its end.
    void passed(int reader, int range, long long key)
    {
        m_passed[std::size_t(range)].store(key - std::max(m_low, m_first[std::size_t(range)]) + 1,
                                           std::memory_order_relaxed);
        if (reader == 0) {
            qint64 sum = 0;
            for (const std::atomic<qint64> &part : m_passed)
                sum += part.load(std::memory_order_relaxed);
            m_meter.set(sum);
        }
    }
    void setRanges(const std::vector<long long> &first) { m_first = first; }
    // The last key of range: the table's highest for the last one.
    long long last(int range) const
    {
        return std::min(m_high, m_first[std::size_t(range) + 1] - 1);
    }

private:
    ProgressMeter m_meter;
    long long m_low;
    long long m_high;
    std::vector<long long> m_first{std::numeric_limits<long long>::min(),
                                   std::numeric_limits<long long>::max()};
    std::vector<std::atomic<qint64>> m_passed;
};

constexpr int progressEvery = 1024;

// Reads the live cards, in key order, into ranges: on two threads when the
// table spans at least splitRows keys, else in one piece.
std::vector<CardRange> readCards(dataset::Connection &connection, const Progress &progress,
                                 int splitRows)
{
    const QString columns =
        QStringLiteral("select %1, HPhone, E_Mail from Dept where Del = ").arg(listedColumnsSql());
    long long low = 0;
    long long high = 0;
    {
        dataset::StoreStatement span(connection,
                                     QStringLiteral("select (select min(%1) from Dept), "
                                                    "(select max(%1) from Dept)")
                                         .arg(keyColumn(connection)));
        if (span.step()) {
            low = span.integer(0);
            high = span.integer(1);
        }
    }
    // A file is read on two threads, each with a connection of its own.
    sqlite3 *db = connection.isServer() ? nullptr : connection.handle();
    const QByteArray file(db ? sqlite3_db_filename(db, "main") : "");
    if (!file.isEmpty()) {
        const QString sql = columns + QStringLiteral("'%1'").arg(store::liveFlag);
        if (const std::optional<dataset::RowidSplit> split =
                dataset::splitByRowid(db, sql, QStringLiteral("Dept"), splitRows)) {
            std::vector<CardRange> ranges(std::size_t(split->ranges()));
            ReadProgress read(progress, low, high, split->ranges());
            read.setRanges(split->first);
            const bool whole = dataset::readSplit(
                file, *split,
                [&ranges, &read](int reader, int range, const dataset::Statement &cards) {
                    CardRange &cardRange = ranges[std::size_t(range)];
                    int rc;
                    int count = 0;
                    while ((rc = sqlite3_step(cards)) == SQLITE_ROW) {
                        cardRange.add(cards);
                        if (++count % progressEvery == 0)
                            read.passed(reader, range, cardRange.ids.back());
                    }
                    read.passed(reader, range, read.last(range));
                    return rc == SQLITE_DONE;
                });
            if (whole)
                return ranges;
        }
    }
    // A failed range is read again here, where its failure names the file.
    std::vector<CardRange> ranges(1);
    ReadProgress read(progress, low, high, 1);
    dataset::StoreStatement cards(connection, columns + QStringLiteral("? order by ID"));
    cards.bindText(1, store::liveFlag);
    int count = 0;
    cards.forEachRow([&] {
        ranges.front().add(cards);
        if (++count % progressEvery == 0)
            read.passed(0, 0, ranges.front().ids.back());
    });
    return ranges;
}

DuplicateGroups groupCards(std::vector<CardRange> ranges)
{
    CardGroups links;
    std::vector<CardKeys *> keys;
    std::vector<int> firstCard;
    for (CardRange &range : ranges) {
        keys.push_back(&range.keys);
        firstCard.push_back(links.size());
        for (std::size_t i = 0; i < range.ids.size(); ++i)
            links.add();
    }
    CardKeys::join(keys, firstCard, links);
    ShownCards shown;
    std::vector<long long> ids;
    ids.reserve(std::size_t(links.size()));
    for (CardRange &range : ranges) {
        shown.append(std::move(range.shown));
        ids.insert(ids.end(), range.ids.begin(), range.ids.end());
    }
    ranges.clear();

    // Cards come in key order, so each group's cards do too.
    std::vector<int> size(std::size_t(links.size()), 0);
    for (int card = 0; card < links.size(); ++card)
        ++size[std::size_t(links.root(card))];
    const QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
    std::vector<Group> groups;
    std::vector<std::size_t> groupOfRoot(std::size_t(links.size()), 0);
    std::size_t listed = 0;
    for (int card = 0; card < links.size(); ++card) {
        const int root = links.root(card);
        if (size[std::size_t(root)] < 2)
            continue;
        // Every group's root is its first card, so the group begins there.
        if (root == card) {
            groupOfRoot[std::size_t(card)] = groups.size();
            const std::string_view name = shown.cell(card, 1);
            groups.push_back(
                Group{collator.sortKey(QString::fromUtf8(name.data(), qsizetype(name.size()))),
                      ids[std::size_t(card)], std::vector<int>()});
        }
        groups[groupOfRoot[std::size_t(root)]].cards.push_back(card);
        ++listed;
    }
    std::sort(groups.begin(), groups.end(), [](const Group &a, const Group &b) {
        const int byName = a.name.compare(b.name);
        return byName != 0 ? byName < 0 : a.firstId < b.firstId;
    });

    DuplicateGroups result;
    result.cards.reserve(listed);
    result.ids.reserve(listed);
    result.groupEnds.reserve(groups.size());
    // The records lie in key order and are read here in group order: asking for
    // the record a few cards ahead keeps the loop from waiting on memory.
    constexpr std::size_t ahead = 8;
    std::vector<int> order;
    order.reserve(listed);
    for (const Group &group : groups)
        order.insert(order.end(), group.cards.begin(), group.cards.end());
    for (std::size_t row = 0; row < order.size(); ++row) {
        if (row + ahead < order.size())
            shown.prefetch(order[row + ahead]);
        const int card = order[row];
        result.ids.push_back(ids[std::size_t(card)]);
        for (int column = 0; column < ShownCards::columnCount; ++column)
            result.cards.add(shown.cell(card, column));
    }
    std::size_t end = 0;
    for (const Group &group : groups)
        result.groupEnds.push_back(end += group.cards.size());
    return result;
}

} // namespace

std::string comparablePhone(std::string_view text)
{
    std::string digits;
    comparablePhone(text, digits);
    return digits;
}

std::vector<std::string> duplicateKeys(const Card &card)
{
    const auto utf8 = [&card](int col) {
        return card[std::size_t(col)].value_or(QString()).toStdString();
    };
    const std::string name = utf8(column::Name);
    const std::string office = utf8(column::JPhone);
    const std::string home = utf8(column::HPhone);
    const std::string mobile = utf8(column::Moblio);
    const std::string mail = utf8(column::E_Mail);
    std::vector<std::string> keys;
    KeysOfCard().add(name, {office, home}, mobile, mail,
                     [&keys](CardKeys::Kind kind, std::string_view key) {
                         keys.push_back(std::string(1, char(kind)).append(key));
                     });
    return keys;
}

DuplicateGroups findDuplicates(const QString &path, const Progress &progress, int splitRows)
{
    dataset::Connection connection;
    openCardFile(connection, path, Access::ReadOnly);
    std::vector<CardRange> ranges =
        usingCardFile(connection, path, [&] { return readCards(connection, progress, splitRows); });
    return groupCards(std::move(ranges));
}

} // namespace cardfile
