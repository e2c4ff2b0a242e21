/*
 * Places the fourteen card fields in a card list's columns and gives each a kind, chosen from the
 * field's name in the card table; afterKey puts field n in column n + 1.
 */
#include "FindFields.h"

#include "CardTable.h"

#include <QString>
#include <algorithm>

namespace cardfind {

FindFields::FindFields(const std::array<int, count> &columns) : m_columns(columns)
{
    const auto &table = store::cardColumns();
    for (int field = 0; field < count; ++field) {
        const QString &name = table[std::size_t(field)].fieldName;
        FieldKind kind = FieldKind::Text;
        // Only these exact names are matched; every other field stays Text.
        if (name == QLatin1String("Name") || name == QLatin1String("Dept") ||
            name == QLatin1String("Part") || name == QLatin1String("City"))
            kind = FieldKind::Pinyin;
        else if (name == QLatin1String("JPhone") || name == QLatin1String("Fax") ||
                 name == QLatin1String("HPhone") || name == QLatin1String("Moblio"))
            kind = FieldKind::Phone;
        m_kinds[std::size_t(field)] = kind;
    }
    // With afterKey's columns 1 to 14, rows need 15 values.
    m_columnsNeeded = *std::max_element(columns.begin(), columns.end()) + 1;
}

FindFields FindFields::afterKey()
{
    std::array<int, count> columns;
    for (int field = 0; field < count; ++field)
        columns[std::size_t(field)] = field + 1;
    return FindFields(columns);
}

} // namespace cardfind
