#pragma once

#include "DataSetError.h"

#include <QStringList>

namespace dataset {

// A save that found the row changed or removed by someone else since it was
// read. Nothing was written; the row keeps its edit state and typed values.
// For a changed row, theirs holds what the store holds now: a value per result
// column, in the result's order (columnNames).
class RowConflictError : public DataSetError
{
public:
    enum class Kind
    {
        Changed,
        Removed
    };

    RowConflictError(Kind kind, const QString &message, const QStringList &columnNames = {},
                     const QStringList &theirs = {})
        : DataSetError(message), m_kind(kind), m_columnNames(columnNames), m_theirs(theirs)
    {
    }

    Kind kind() const { return m_kind; }
    const QStringList &columnNames() const { return m_columnNames; }
    const QStringList &theirs() const { return m_theirs; }

private:
    Kind m_kind;
    QStringList m_columnNames;
    QStringList m_theirs;
};

} // namespace dataset
