/*
 * Builds the values a card should yield, column by column, from the card table's column
 * definitions, and normalises text the way data entry would.
 */
#include "ExpectedCard.h"

#include "CardTable.h"
#include "TextSize.h"

namespace bench {

cardfile::Card blankCard()
{
    return cardfile::Card(std::size_t(cardfile::column::Count), QString());
}

void setExpected(cardfile::Card &card, int column, const QString &value)
{
    const dataset::FieldDef &field = store::cardColumns().at(std::size_t(column));
    card[std::size_t(column)] =
        dataset::cutToSize(dataset::TextKind::Narrow, value.trimmed(), field.size).trimmed();
}

QString bareWebAddress(QString printed)
{
    for (const QLatin1String scheme : {QLatin1String("http://"), QLatin1String("https://")}) {
        if (printed.startsWith(scheme, Qt::CaseInsensitive))
            printed.remove(0, scheme.size());
    }
    while (printed.endsWith(QLatin1Char('/')))
        printed.chop(1);
    return printed;
}

QString columnCaption(int column)
{
    return store::cardColumns().at(std::size_t(column)).searchCaption;
}

} // namespace bench
