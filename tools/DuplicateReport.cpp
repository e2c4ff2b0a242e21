/*
 * Turns the groups from cardfile::findDuplicates into a report that puts the group's number in
 * front of each card's cells. GroupRows adapts the groups to the row interface that formatTable
 * and formatCsv read. It makes each number string once per group, builds an index from row to
 * group, and passes every other cell through shifted one column to the right. It holds a
 * reference, so the groups must outlive it, as they do inside duplicateReport.
 */
#include "DuplicateReport.h"

#include <string>
#include <vector>

namespace tools {

namespace {

// The groups as rows of cells: the group's number, then the card's cells.
class GroupRows
{
public:
    explicit GroupRows(const cardfile::DuplicateGroups &groups) : m_groups(groups)
    {
        m_groupOfRow.reserve(groups.ids.size());
        std::size_t row = 0;
        for (std::size_t group = 0; group < groups.groupEnds.size(); ++group) {
            m_numbers.push_back(std::to_string(group + 1));
            // groupEnds holds each group's end row, one past its last card. With groupEnds {2, 5},
            // rows 0-1 show "1" and rows 2-4 show "2", and m_numberBytes becomes 1*2 + 1*3 = 5.
            m_numberBytes += m_numbers.back().size() * (groups.groupEnds[group] - row);
            for (; row < groups.groupEnds[group]; ++row)
                m_groupOfRow.push_back(std::uint32_t(group));
        }
    }

    std::size_t rowCount() const { return m_groups.cards.rowCount(); }
    int columnCount() const { return m_groups.cards.columnCount() + 1; }
    std::size_t textBytes() const { return m_groups.cards.textBytes() + m_numberBytes; }
    // Column 0 is the group number; every other column is the card's column one place to its left.
    std::string_view cell(std::size_t row, int column) const
    {
        if (column == 0)
            return m_numbers[m_groupOfRow[row]];
        return m_groups.cards.cell(row, column - 1);
    }

private:
    const cardfile::DuplicateGroups &m_groups;
    std::vector<std::string> m_numbers;
    std::vector<std::uint32_t> m_groupOfRow;
    std::size_t m_numberBytes = 0;
};

} // namespace

QByteArray duplicateReport(const QString &path, ReportFormat format, int splitRows)
{
    const cardfile::DuplicateGroups groups =
        cardfile::findDuplicates(path, cardfile::Progress(), splitRows);
    const GroupRows rows(groups);
    const QStringList header =
        QStringList{QStringLiteral("Group"), QStringLiteral("ID")} + listedColumnTitles();
    if (format == ReportFormat::Csv)
        return formatCsv(header, rows);
    // CSV output keeps its header even with no groups; the table form gives a sentence instead.
    if (rows.rowCount() == 0)
        return QByteArrayLiteral("No probable duplicates.\n");
    return formatTable(header, rows);
}

} // namespace tools
