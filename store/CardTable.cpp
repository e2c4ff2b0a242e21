/*
 * Keeps the card columns in one static table. declareCardFields and createTableStatement both
 * follow it, so the query's fields and the file table's columns stay in the same order.
 */
#include "CardTable.h"

#include <QStringList>

namespace store {

using dataset::TextKind;

const std::vector<dataset::FieldDef> &cardColumns()
{
    // Built on the first call and shared afterwards. Its order is the order of the fields on the
    // query and of the columns in the table.
    static const std::vector<dataset::FieldDef> columns = {
        {"ADOQuery1Name", "Name", TextKind::Wide, 12, "姓名", 12, true, "姓名"},
        {"ADOQuery1Dept", "Dept", TextKind::Wide, 30, "单位名称", 30, true, "单位名称"},
        {"ADOQuery1Part", "Part", TextKind::Narrow, 10, "部门", 10, true, "部门"},
        {"ADOQuery1Job", "Job", TextKind::Narrow, 10, "职务", 10, true, "职务"},
        {"ADOQuery1Phone", "JPhone", TextKind::Wide, 15, "办公电话", 15, true, "办公电话"},
        {"ADOQuery1Fax", "Fax", TextKind::Narrow, 15, "传真", 15, true, "传真"},
        {"ADOQuery1Address", "JAddress", TextKind::Wide, 30, "地址", 30, true, "单位地址"},
        {"ADOQuery1City", "City", TextKind::Narrow, 10, "城市", 10, true, "城市"},
        {"ADOQuery1WWW", "WWW", TextKind::Wide, 30, "", 30, true, "网址"},
        {"ADOQuery1E_Mail", "E_Mail", TextKind::Wide, 30, "", 30, true, "E_mail"},
        {"ADOQuery1Phone1", "HPhone", TextKind::Narrow, 15, "住宅电话", 15, true, "住宅电话"},
        {"ADOQuery1Moblio", "Moblio", TextKind::Narrow, 15, "移动电话", 15, true, "移动电话"},
        {"ADOQuery1HAddress", "HAddress", TextKind::Narrow, 30, "家庭地址", 30, true, "家庭地址"},
        {"ADOQuery1Des", "Des", TextKind::Wide, 200, "经营范围", 40, true, "经营范围"},
        {"ADOQuery1Del", "Del", TextKind::Wide, 2, "", 2, false, ""},
    };
    return columns;
}

QString createTableStatement()
{
    QStringList columns{QStringLiteral("ID INTEGER PRIMARY KEY")};
    for (const dataset::FieldDef &column : cardColumns()) {
        // For example, {"ADOQuery1Name", "Name", Wide, 12, ...} becomes "Name NVARCHAR(12)", and a
        // narrow column of size 10 becomes VARCHAR(10).
        QString declaration = QStringLiteral("%1 %2(%3)")
                                  .arg(column.fieldName,
                                       column.kind == TextKind::Wide ? QStringLiteral("NVARCHAR")
                                                                     : QStringLiteral("VARCHAR"),
                                       QString::number(column.size));
        // Only Del gets a default, "Del NVARCHAR(2) DEFAULT '否'", so that a row inserted without
        // it counts as live.
        if (column.fieldName == QLatin1String("Del"))
            declaration += QStringLiteral(" DEFAULT '%1'").arg(liveFlag);
        columns.append(declaration);
    }
    // Gives "CREATE TABLE Dept (ID INTEGER PRIMARY KEY, Name NVARCHAR(12), ...)" with the fifteen
    // columns after the key.
    return QStringLiteral("CREATE TABLE Dept (%1)").arg(columns.join(QStringLiteral(", ")));
}

} // namespace store
