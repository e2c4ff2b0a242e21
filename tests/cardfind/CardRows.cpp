/*
 * Builds a dataset::RowStore of 16-column card rows for the card-finding tests. add writes each
 * card's 1-based position as the key in column 0, then places its fields by matching names against
 * store::cardColumns() from column 1, and sets column 15 to "否". addFiller adds bulk rows through
 * add, and names reads column 1 back as text.
 */
#include "CardRows.h"

#include "CardTable.h"

CardRows::CardRows() : m_rows(16)
{
    for (const dataset::FieldDef &column : store::cardColumns())
        m_fieldNames.append(column.fieldName);
}

void CardRows::add(const Card &card)
{
    std::vector<std::string> texts(16);
    std::vector<dataset::RawValue> values(16);
    texts[0] = std::to_string(m_rows.rowCount() + 1);
    values[0] = {texts[0], false};
    for (int column = 0; column < m_fieldNames.size(); ++column) {
        const auto found = card.find(m_fieldNames[column]);
        if (found != card.end()) {
            texts[std::size_t(column + 1)] = found->second.toStdString();
            values[std::size_t(column + 1)] = {texts[std::size_t(column + 1)], false};
        }
    }
    texts[15] = "否";
    values[15] = {texts[15], false};
    m_rows.append(values.data());
}

void CardRows::addFiller(int count)
{
    // Numbers of fours and sixes only, which no test looks for.
    const auto number = [](int i) {
        QString digits;
        // Writes the low 14 bits of i as 6 for 1 and 4 for 0, so i = 5 gives "44444444444646".
        for (int bit = 13; bit >= 0; --bit)
            digits += (i >> bit) & 1 ? QLatin1Char('6') : QLatin1Char('4');
        return digits;
    };
    // Dept uses i % 50, so only 50 department values repeat across the filler rows.
    for (int i = 0; i < count; ++i)
        add({{"Name", "某某"},
             {"Dept", QStringLiteral("填充实业") + number(i % 50)},
             {"Part", "仓库"},
             {"City", "某地"},
             {"JPhone", "0" + number(i)},
             {"JAddress", "某地某路" + number(i)}});
}

QStringList CardRows::names(const std::vector<int> &rows) const
{
    QStringList names;
    for (const int row : rows) {
        // Column 1 holds the first field from store::cardColumns().
        const dataset::RawValue value = m_rows.value(row, 1);
        names.append(QString::fromUtf8(value.text.data(), qsizetype(value.text.size())));
    }
    return names;
}
