/*
 * Maps card column positions to the fields of store::cardColumns() and builds the text and SQL
 * that other card code needs from them. Every function taking a column indexes that list directly,
 * so column must lie in 0..column::Count-1.
 */
#include "Card.h"

#include "CardTable.h"

namespace cardfile {

QString columnName(int column)
{
    return store::cardColumns()[std::size_t(column)].fieldName;
}

QString columnCaption(int column)
{
    return store::cardColumns()[std::size_t(column)].searchCaption;
}

QString fitToColumn(int column, const QString &value)
{
    const dataset::FieldDef &def = store::cardColumns()[std::size_t(column)];
    // Trimming first keeps leading spaces from using up the column's size. Trimming again drops a
    // space the cut may have left at the new end. Narrow is used for every column, whatever
    // def.kind says.
    return dataset::cutToSize(dataset::TextKind::Narrow, value.trimmed(), def.size).trimmed();
}

std::optional<TooLong> tooLong(int column, const QString &value)
{
    const dataset::FieldDef &def = store::cardColumns()[std::size_t(column)];
    const int size = dataset::textSize(def.kind, value);
    if (size <= def.size)
        return std::nullopt;
    return TooLong{column, value, size, def.size, def.kind};
}

QString listedColumnsSql()
{
    // The key comes first, so the listed columns sit at result positions 1 to 4.
    QStringList names{QStringLiteral("ID")};
    for (const int column : listedColumns)
        names.append(columnName(column));
    return names.join(QStringLiteral(", "));
}

QByteArray insertStatement(const QStringList &columns)
{
    QStringList parameters;
    // One "?" per column, so {"Name", "Dept"} gives "INSERT INTO Dept (Name, Dept) VALUES (?, ?)".
    for (qsizetype i = 0; i < columns.size(); ++i)
        parameters.append(QStringLiteral("?"));
    return QStringLiteral("INSERT INTO Dept (%1) VALUES (%2)")
        .arg(columns.join(QStringLiteral(", ")), parameters.join(QStringLiteral(", ")))
        .toUtf8();
}

QStringList cardColumnNames()
{
    QStringList names;
    for (const dataset::FieldDef &column : store::cardColumns())
        names.append(column.fieldName);
    return names;
}

} // namespace cardfile
