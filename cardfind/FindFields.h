#pragma once

#include <array>
#include <cstdint>

namespace cardfind {

// How the find reads a field: every field by its text; the name, company,
// department and city also by the pinyin of their characters; the four phone
// numbers also by their digits alone.
enum class FieldKind : std::uint8_t
{
    Text,
    Pinyin,
    Phone
};

// Where the fourteen fields of a card lie in the rows of a card list (the
// columns of its row store), in the order of the card table, 姓名 first.
class FindFields
{
public:
    static constexpr int count = 14;
    // 姓名: its Chinese values sort with the readings of surnames.
    static constexpr int name = 0;

    explicit FindFields(const std::array<int, count> &columns);
    // The fields as "select * from Dept" gives them, after the key column.
    static FindFields afterKey();

    int column(int field) const { return m_columns[std::size_t(field)]; }
    FieldKind kind(int field) const { return m_kinds[std::size_t(field)]; }
    // One more than the highest column: the values a row must hold.
    int columnsNeeded() const { return m_columnsNeeded; }

private:
    std::array<int, count> m_columns;
    std::array<FieldKind, count> m_kinds;
    int m_columnsNeeded = 0;
};

} // namespace cardfind
