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

// The keys of the live cards that have a duplicate, group by group, each group
// in key order.
std::vector<std::vector<long long>> groupKeys(sqlite3 *db, const QString &path)
{
    Statement cards(db, path,
                    QStringLiteral("select ID, Name, JPhone, HPhone, Moblio, E_Mail from Dept "
                                   "where Del = '%1'")
                        .arg(store::liveFlag));
    std::vector<long long> ids;
    CardGroups groups;
    KeyIndex byNameAndPhone;
    KeyIndex byMobile;
    KeyIndex byMail;
    while (cards.step()) {
        const int card = groups.size();
        groups.add();
        ids.push_back(cards.integer(0));
        int bytes = 0;
        const char *text = cards.utf8(1, bytes);
        const std::string name = trimmed(text, bytes);
        std::string phones[3];
        for (int i = 0; i < 3; ++i) {
            text = cards.utf8(2 + i, bytes);
            phones[i] = comparablePhone(text, bytes);
        }
        if (!name.empty()) {
            for (int i = 0; i < 3; ++i) {
                if (phones[i].empty() || std::find(phones, phones + i, phones[i]) != phones + i)
                    continue;
                byNameAndPhone.link(name + '\0' + phones[i], card, groups);
            }
        }
        byMobile.link(std::move(phones[2]), card, groups);
        text = cards.utf8(5, bytes);
        byMail.link(comparableMail(text, bytes), card, groups);
    }

    std::unordered_map<int, std::size_t> groupOfRoot;
    std::vector<std::vector<long long>> members;
    std::vector<int> count(std::size_t(groups.size()), 0);
    for (int card = 0; card < groups.size(); ++card)
        ++count[std::size_t(groups.root(card))];
    for (int card = 0; card < groups.size(); ++card) {
        const int root = groups.root(card);
        if (count[std::size_t(root)] < 2)
            continue;
        const auto [at, added] = groupOfRoot.try_emplace(root, members.size());
        if (added)
            members.emplace_back();
        members[at->second].push_back(ids[std::size_t(card)]);
    }
    for (std::vector<long long> &group : members)
        std::sort(group.begin(), group.end());
    return members;
}

QList<QStringList> duplicateRows(sqlite3 *db, const QString &path)
{
    // One snapshot for both reads.
    execute(db, path, QStringLiteral("begin"));
    std::vector<std::vector<QStringList>> groups;
    try {
        const std::vector<std::vector<long long>> keys = groupKeys(db, path);
        Statement card(db, path,
                       QStringLiteral("select ID, %1 from Dept where ID = ?")
                           .arg(QLatin1String(mainColumnsSql)));
        for (const std::vector<long long> &group : keys) {
            groups.emplace_back();
            for (const long long id : group) {
                card.bind(1, id);
                if (card.step()) {
                    QStringList row{QString::number(card.integer(0))};
                    for (int column = 1; column <= 4; ++column)
                        row.append(card.text(column));
                    groups.back().push_back(row);
                }
                card.reset();
            }
        }
    } catch (...) {
        try {
            execute(db, path, QStringLiteral("rollback"));
        } catch (const CardFileError &) {
            // The connection ends the read all the same; the first error is the one to show.
        }
        throw;
    }
    execute(db, path, QStringLiteral("commit"));

    QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
    std::sort(groups.begin(), groups.end(),
              [&collator](const std::vector<QStringList> &a, const std::vector<QStringList> &b) {
                  const int byName = collator.compare(a.front()[1], b.front()[1]);
                  if (byName != 0)
                      return byName < 0;
                  return a.front()[0].toLongLong() < b.front()[0].toLongLong();
              });
    QList<QStringList> rows;
    for (std::size_t i = 0; i < groups.size(); ++i)
        for (const QStringList &row : groups[i])
            rows.append(QStringList{QString::number(i + 1)} + row);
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
