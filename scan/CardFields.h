#pragma once

#include <QString>
#include <array>

namespace scan {

// The fourteen fields a card shows, in the order of the card's columns.
namespace field {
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
    Count
};
}

// A card's values by field; an empty text is a field the card leaves empty.
using CardValues = std::array<QString, field::Count>;

// The caption the program names a field by: 姓名, 单位名称, ..., 经营范围.
QString fieldCaption(int field);

// A value as the card's edit takes it: cut to the field's size in GB18030
// bytes (whole characters only), with the spaces at either end dropped.
QString fitToField(int field, const QString &value);

} // namespace scan
