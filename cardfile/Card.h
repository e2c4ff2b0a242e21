#pragma once

#include "TextSize.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace cardfile {

// One value of a card: text, or NULL (std::nullopt).
using CardValue = std::optional<QString>;

// One card: fifteen values in the order of store::cardColumns().
using Card = std::vector<CardValue>;

// Positions of the card columns in a Card.
namespace column {
enum : int
{
    Name,
    Dept,
    Part,
    Job,
    JPhone,
    Fax,
    JAddress,
    City,
    WWW,
    E_Mail,
    HPhone,
    Moblio,
    HAddress,
    Des,
    Del,
    Count
};
}

// The columns that lists of cards (deleted cards, duplicates) show after the
// key: 姓名, 单位名称, 办公电话 and 移动电话.
inline constexpr int listedColumns[] = {column::Name, column::Dept, column::JPhone, column::Moblio};
// The key and the listed columns, for a select statement.
QString listedColumnsSql();

// The table's column name of a card column.
QString columnName(int column);

// The caption users know a card column by: 姓名, 单位名称, ..., 经营范围.
QString columnCaption(int column);

// A value as the card's edit takes it: cut to the column's size in GB18030
// bytes (whole characters only), with the spaces at either end dropped.
QString fitToColumn(int column, const QString &value);

// A value longer than its column: size as dataset::textSize counts it for the
// column's kind, limit the column's size.
struct TooLong
{
    int column;
    QString value;
    int size;
    int limit;
    dataset::TextKind kind;
};

// The value's excess over its column, or nothing when it fits.
std::optional<TooLong> tooLong(int column, const QString &value);

// The statement that adds one row to table Dept with the given columns, each
// a parameter in their order.
QByteArray insertStatement(const QStringList &columns);

// The fifteen card columns' names, in their order.
QStringList cardColumnNames();

} // namespace cardfile
