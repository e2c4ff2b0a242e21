/*
 * Wraps one libpq result that the object owns: it is freed with PQclear when the object dies or
 * when a moved-in result replaces it, and release() hands ownership to the caller instead. Row and
 * column counts read as zero when no result is held, so an empty PgResult acts as a result without
 * rows. The value accessors expect a held result and indices in range. columns() maps each field's
 * type OID to a stored type and derives the declared length of character types from the type
 * modifier.
 */
#include "PgResult.h"

#include <cstdlib>
#include <libpq-fe.h>

namespace dataset {

namespace {

// Type OIDs of PostgreSQL's built-in number types (pg_type.dat).
constexpr Oid int8Oid = 20;
constexpr Oid int2Oid = 21;
constexpr Oid int4Oid = 23;
constexpr Oid oidOid = 26;
constexpr Oid float4Oid = 700;
constexpr Oid float8Oid = 701;
constexpr Oid numericOid = 1700;
constexpr Oid bpcharOid = 1042;
constexpr Oid varcharOid = 1043;

// Unlisted types, such as text, dates or booleans, fall to Text.
StoredType storedTypeOf(Oid type)
{
    switch (type) {
    case int8Oid:
    case int2Oid:
    case int4Oid:
    case oidOid:
        return StoredType::Integer;
    case float4Oid:
    case float8Oid:
    case numericOid:
        return StoredType::Real;
    default:
        return StoredType::Text;
    }
}

} // namespace

PgResult::~PgResult()
{
    PQclear(m_result);
}

PgResult &PgResult::operator=(PgResult &&other) noexcept
{
    // Without this check a self-move would clear the result and then keep the freed pointer.
    if (this != &other) {
        PQclear(m_result);
        m_result = other.release();
    }
    return *this;
}

pg_result *PgResult::release()
{
    pg_result *result = m_result;
    m_result = nullptr;
    return result;
}

int PgResult::rowCount() const
{
    return m_result ? PQntuples(m_result) : 0;
}

int PgResult::columnCount() const
{
    return m_result ? PQnfields(m_result) : 0;
}

std::vector<PgColumn> PgResult::columns() const
{
    std::vector<PgColumn> columns(static_cast<std::size_t>(columnCount()));
    for (int c = 0; c < columnCount(); ++c) {
        PgColumn &column = columns[std::size_t(c)];
        column.name = QString::fromUtf8(PQfname(m_result, c));
        column.type = PQftype(m_result, c);
        // The type modifier of varchar(n) and char(n) is n plus the 4 bytes
        // of a value's length word.
        const int modifier = PQfmod(m_result, c);
        // For example, varchar(20) reports a modifier of 24, giving size 20; a modifier of -1 (no
        // declared length) fails the test and leaves size at -1.
        if ((column.type == varcharOid || column.type == bpcharOid) && modifier >= 4)
            column.size = modifier - 4;
        column.storedType = storedTypeOf(column.type);
    }
    return columns;
}

bool PgResult::isNull(int row, int column) const
{
    return PQgetisnull(m_result, row, column) != 0;
}

std::string_view PgResult::utf8(int row, int column) const
{
    // PQgetvalue gives an empty string for a NULL field, so the view is empty there rather than
    // pointing nowhere.
    return std::string_view(PQgetvalue(m_result, row, column),
                            std::size_t(PQgetlength(m_result, row, column)));
}

QString PgResult::text(int row, int column) const
{
    const std::string_view value = utf8(row, column);
    return QString::fromUtf8(value.data(), qsizetype(value.size()));
}

long long PgResult::affectedRows() const
{
    // PQcmdTuples gives the count as text, empty for commands that report none, which strtoll
    // reads as 0.
    return m_result ? std::strtoll(PQcmdTuples(m_result), nullptr, 10) : 0;
}

} // namespace dataset
