/*
 * Names the layouts and lists the columns the phone list can show, defaults first.
 */
#include "PrintOptions.h"

#include "Card.h"

#include <algorithm>

namespace cardprint {

QString layoutName(Layout layout)
{
    switch (layout) {
    case Layout::PhoneList:
        return QStringLiteral("通讯录");
    case Layout::Cards:
        return QStringLiteral("名片");
    case Layout::Labels:
        return QStringLiteral("标签");
    }
    // Reached only by a value outside the enumeration.
    return QString();
}

std::vector<int> PrintOptions::defaultListColumns()
{
    namespace column = cardfile::column;
    return {column::Name,   column::Dept,   column::Part,  column::Job,
            column::Moblio, column::JPhone, column::E_Mail};
}

std::vector<int> PrintOptions::listColumnChoices()
{
    std::vector<int> columns = defaultListColumns();
    // Only columns before Del are offered; the defaults keep their place at the front and are not
    // repeated.
    for (int c = 0; c < cardfile::column::Del; ++c)
        if (std::find(columns.begin(), columns.end(), c) == columns.end())
            columns.push_back(c);
    return columns;
}

} // namespace cardprint
