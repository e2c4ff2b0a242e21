#include "Duplicates.h"

#include "CardFile.h"
#include "CardStatement.h"
#include "CardTable.h"
#include "Connection.h"
#include "DataSetError.h"
#include "Report.h"

#include <QCollator>
#include <QLocale>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <string_view>
#include <vector>

namespace tools {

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

// The first card seen with each key; a later card with the same key joins its
// group. Open addressing over slots of sixteen bytes, the keys kept in an
// arena: a million cards with a few keys each cost no allocation per key,
// which a node-based map does, and a probe touches little memory.
class KeyIndex
{
public:
    void link(std::string_view key, int card, CardGroups &groups)
    {
        if (key.empty())
            return;
        if ((m_count + 1) * 4 > m_slots.size() * 3)
            grow();
        // The low bits place the key and tell most keys apart before their
        // bytes are compared.
        const auto hash = std::uint32_t(std::hash<std::string_view>()(key));
        const std::size_t mask = m_slots.size() - 1;
        std::size_t at = hash & mask;
        while (m_slots[at].key) {
            const Slot &slot = m_slots[at];
            if (slot.hash == hash && keyOf(slot) == key) {
                groups.join(slot.card, card);
                return;
            }
            at = (at + 1) & mask;
        }
        const std::uint32_t size = std::uint32_t(key.size());
        char *stored = m_text.allocate(sizeof(size) + key.size());
        std::memcpy(stored, &size, sizeof(size));
        std::memcpy(stored + sizeof(size), key.data(), key.size());
        m_slots[at] = Slot{stored, hash, card};
        ++m_count;
    }

private:
    // key: the key's size and then its bytes in the arena; null for a free slot.
    struct Slot
    {
        const char *key = nullptr;
        std::uint32_t hash = 0;
        int card = 0;
    };

    static std::string_view keyOf(const Slot &slot)
    {
        std::uint32_t size = 0;
        std::memcpy(&size, slot.key, sizeof(size));
        return std::string_view(slot.key + sizeof(size), size);
    }

    void grow()
    {
        std::vector<Slot> old(std::max<std::size_t>(1024, m_slots.size() * 2));
        old.swap(m_slots);
        const std::size_t mask = m_slots.size() - 1;
        for (const Slot &slot : old) {
            if (!slot.key)
                continue;
            std::size_t at = slot.hash & mask;
            while (m_slots[at].key)
                at = (at + 1) & mask;
            m_slots[at] = slot;
        }
    }

    std::vector<Slot> m_slots;
    TextArena m_text;
    std::size_t m_count = 0;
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

    void add(const CardStatement &cards, int firstColumn)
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
            std::memcpy(text, cells[i].data(), size);
            text += size;
        }
    }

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

struct Group
{
    QCollatorSortKey name;
    long long firstId;
    std::vector<int> cards;
};

ReportRows duplicateRows(sqlite3 *db, const QString &path)
{
    CardStatement cards(db, path,
                        QStringLiteral("select ID, %1, HPhone, E_Mail from Dept where Del = '%2' "
                                       "order by ID")
                            .arg(QLatin1String(mainColumnsSql), store::liveFlag));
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
    const QStringList header = QStringList{QStringLiteral("ID")} + mainColumnTitles();
    ShownCards shown;
    CardGroups links;
    KeyIndex byNameAndPhone;
    KeyIndex byMobile;
    KeyIndex byMail;
    std::string phones[3];
    std::string nameAndPhone;
    std::string mail;
    std::vector<long long> ids;
    while (cards.step()) {
        const int card = links.size();
        links.add();
        ids.push_back(cards.integer(Id));
        shown.add(cards, Id);
        const std::string_view name = trimmed(cards.utf8(Name));
        const Column phoneColumns[3] = {OfficePhone, HomePhone, Mobile};
        for (int i = 0; i < 3; ++i)
            phones[i] = comparablePhone(cards.utf8(phoneColumns[i]));
        if (!name.empty()) {
            for (int i = 0; i < 3; ++i) {
                if (phones[i].empty() || std::find(phones, phones + i, phones[i]) != phones + i)
                    continue;
                nameAndPhone.assign(name).append(1, '\0').append(phones[i]);
                byNameAndPhone.link(nameAndPhone, card, links);
            }
        }
        byMobile.link(phones[2], card, links);
        comparableMail(cards.utf8(Mail), mail);
        byMail.link(mail, card, links);
    }

    // Cards come in key order, so each group's cards do too.
    std::vector<int> size(std::size_t(links.size()), 0);
    for (int card = 0; card < links.size(); ++card)
        ++size[std::size_t(links.root(card))];
    const QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
    std::vector<Group> groups;
    std::vector<std::size_t> groupOfRoot(std::size_t(links.size()), 0);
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
    }
    std::sort(groups.begin(), groups.end(), [](const Group &a, const Group &b) {
        const int byName = a.name.compare(b.name);
        return byName != 0 ? byName < 0 : a.firstId < b.firstId;
    });

    ReportRows rows(QStringList{QStringLiteral("Group")} + header);
    rows.reserve(std::accumulate(
        groups.begin(), groups.end(), std::size_t(0),
        [](std::size_t sum, const Group &group) { return sum + group.cards.size(); }));
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const std::string number = std::to_string(i + 1);
        for (const int card : groups[i].cards) {
            rows.add(number);
            for (int column = 0; column < ShownCards::columnCount; ++column)
                rows.add(shown.cell(card, column));
        }
    }
    return rows;
}

} // namespace

std::string comparablePhone(std::string_view text)
{
    std::string digits;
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
        return digits;
    digits.erase(0, prefix);
    const bool mobile = digits.size() == 11 && digits[0] == '1';
    if (!mobile && digits[0] != '0')
        digits.insert(digits.begin(), '0');
    return digits;
}

QByteArray duplicateReport(const QString &path, ReportFormat format)
{
    dataset::Connection connection;
    openCardFile(connection, path, true);
    const ReportRows rows = duplicateRows(connection.handle(), path);
    if (format == ReportFormat::Csv)
        return formatCsv(rows);
    if (rows.rowCount() == 0)
        return QByteArrayLiteral("No probable duplicates.\n");
    return formatTable(rows);
}

int runDuplicates(const QStringList &arguments)
{
    QString file;
    ReportFormat format = ReportFormat::Table;
    if (!parseReportArguments(QStringLiteral("duplicates"), arguments, file, format))
        return 2;
    return runReporting([&] {
        printOut(duplicateReport(file, format));
        return 0;
    });
}

} // namespace tools
