/*
 * Reads a field's column in store::cardColumns() by the field's index, which must be below
 * field::Count.
 */
#include "CardFields.h"

#include "CardTable.h"
#include "TextSize.h"

namespace scan {

QString fieldCaption(int field)
{
    return store::cardColumns()[std::size_t(field)].searchCaption;
}

QString fitToField(int field, const QString &value)
{
    const dataset::FieldDef &column = store::cardColumns()[std::size_t(field)];
    // Trims first so spaces take no bytes, then again because the cut may end on a space.
    return dataset::cutToSize(dataset::TextKind::Narrow, value.trimmed(), column.size).trimmed();
}

} // namespace scan
