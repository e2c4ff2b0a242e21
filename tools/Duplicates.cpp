#include "Duplicates.h"

#include "CardFile.h"
#include "CardTable.h"
#include "Connection.h"
#include "DataSetError.h"
#include "Report.h"
#include "Statement.h"

#include <QCollator>
#include <QLocale>
#include <algorithm>
#include <unordered_map>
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
// group.
class KeyIndex
{
public:
    void link(std::string key, int card, CardGroups &groups)
    {
        if (key.empty())
            return;
        const auto [at, added] = m_first.try_emplace(std::move(key), card);
        if (!added)
            groups.join(at->second, card);
    }

private:
    std::unordered_map<std::string, int> m_first;
};

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string trimmed(const char *text, int bytes)
{
    int begin = 0;
    while (begin < bytes && isSpace(text[begin]))
        ++begin;
    while (bytes > begin && isSpace(text[bytes - 1]))
        --bytes;
    return std::string(text + begin, std::size_t(bytes - begin));
}

// An e-mail address as compared: trimmed and case-folded.
std::string comparableMail(const char *text, int bytes)
{
    std::string mail = trimmed(text, bytes);
    const bool ascii =
        std::all_of(mail.begin(), mail.end(), [](char c) { return (unsigned char)c < 0x80; });
    if (!ascii)
        return QString::fromStdString(mail).toCaseFolded().toStdString();
    for (char &c : mail)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return mail;
}

// The key and main columns of every live card, kept as UTF-8 in one buffer.
class MainColumns
{
public:
    void add(long long id, const Statement &cards, int firstColumn)
    {
        m_ids.push_back(id);
        for (int i = 0; i < columnCount; ++i) {
            int bytes = 0;
            const char *text = cards.utf8(firstColumn + i, bytes);
            m_text.append(text, std::size_t(bytes));
            m_ends.push_back(m_text.size());
        }
    }
    long long id(int card) const { return m_ids[std::size_t(card)]; }
    QString text(int card, int column) const
    {
        const std::size_t at = std::size_t(card) * columnCount + std::size_t(column);
        const std::size_t begin = at == 0 ? 0 : m_ends[at - 1];
        return QString::fromUtf8(m_text.data() + begin, qsizetype(m_ends[at] - begin));
    }
    QStringList row(int card) const
    {
        QStringList cells{QString::number(id(card))};
        for (int i = 0; i < columnCount; ++i)
            cells.append(text(card, i));
        return cells;
    }

    static constexpr int columnCount = 4;

private:
    std::vector<long long> m_ids;
    std::string m_text;
    std::vector<std::size_t> m_ends;
};

struct Group
{
    QCollatorSortKey name;
    long long firstId;
    std::vector<int> cards;
};

QList<QStringList> duplicateRows(sqlite3 *db, const QString &path)
{
    Statement cards(db, path,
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
    MainColumns main;
    CardGroups links;
    KeyIndex byNameAndPhone;
    KeyIndex byMobile;
    KeyIndex byMail;
    while (cards.step()) {
        const int card = links.size();
        links.add();
        main.add(cards.integer(Id), cards, Name);
        int bytes = 0;
        const char *text = cards.utf8(Name, bytes);
        const std::string name = trimmed(text, bytes);
        std::string phones[3];
        const Column phoneColumns[3] = {OfficePhone, HomePhone, Mobile};
        for (int i = 0; i < 3; ++i) {
            text = cards.utf8(phoneColumns[i], bytes);
            phones[i] = comparablePhone(text, bytes);
        }
        if (!name.empty()) {
            for (int i = 0; i < 3; ++i) {
                if (phones[i].empty() || std::find(phones, phones + i, phones[i]) != phones + i)
                    continue;
                byNameAndPhone.link(name + '\0' + phones[i], card, links);
            }
        }
        byMobile.link(std::move(phones[2]), card, links);
        text = cards.utf8(Mail, bytes);
        byMail.link(comparableMail(text, bytes), card, links);
    }

    // Cards come in key order, so each group's cards do too.
    std::vector<int> size(std::size_t(links.size()), 0);
    for (int card = 0; card < links.size(); ++card)
        ++size[std::size_t(links.root(card))];
    const QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
    std::vector<Group> groups;
    std::unordered_map<int, std::size_t> groupOfRoot;
    for (int card = 0; card < links.size(); ++card) {
        const int root = links.root(card);
        if (size[std::size_t(root)] < 2)
            continue;
        const auto [at, added] = groupOfRoot.try_emplace(root, groups.size());
        if (added)
            groups.push_back(
                Group{collator.sortKey(main.text(card, 0)), main.id(card), std::vector<int>()});
        groups[at->second].cards.push_back(card);
    }
    std::sort(groups.begin(), groups.end(), [](const Group &a, const Group &b) {
        const int byName = a.name.compare(b.name);
        return byName != 0 ? byName < 0 : a.firstId < b.firstId;
    });

    QList<QStringList> rows;
    for (std::size_t i = 0; i < groups.size(); ++i)
        for (const int card : groups[i].cards)
            rows.append(QStringList{QString::number(i + 1)} + main.row(card));
    return rows;
}

} // namespace

std::string comparablePhone(const char *text, int bytes)
{
    std::string digits;
    for (int i = 0; i < bytes; ++i) {
        const unsigned char c = (unsigned char)text[i];
        if (c >= '0' && c <= '9') {
            digits += char(c);
        } else if (c == 0xEF && i + 2 < bytes && (unsigned char)text[i + 1] == 0xBC &&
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

QString duplicateReport(const QString &path, ReportFormat format)
{
    dataset::Connection connection;
    openCardFile(connection, path, true);
    const QList<QStringList> rows = duplicateRows(connection.handle(), path);
    const QStringList header =
        QStringList{QStringLiteral("Group"), QStringLiteral("ID")} + mainColumnTitles();
    if (format == ReportFormat::Csv)
        return formatCsv(header, rows);
    if (rows.isEmpty())
        return QStringLiteral("No probable duplicates.\n");
    return formatTable(header, rows);
}

int runDuplicates(const QStringList &arguments)
{
    QString file;
    ReportFormat format = ReportFormat::Table;
    if (!parseReportArguments(QStringLiteral("duplicates"), arguments, file, format))
        return 2;
    try {
        printOut(duplicateReport(file, format));
    } catch (const dataset::DataSetError &error) {
        printError(error.message());
        return 1;
    } catch (const CardFileError &error) {
        printError(error.message());
        return 1;
    }
    return 0;
}

} // namespace tools
