#pragma once

#include "RowStore.h"

#include <QString>
#include <string_view>
#include <vector>

struct pg_result;

namespace dataset {

// One column of a statement's result as the server describes it.
struct PgColumn
{
    QString name;
    unsigned type = 0; // the type's OID
    // The declared length of varchar(n) and char(n), in characters; -1 when
    // the type declares none.
    int size = -1;
    // How a value of the column is kept: numbers as Integer or Real (their
    // text), everything else as Text.
    StoredType storedType = StoredType::Text;
};

// The result of one statement, freed with the object. Values are the server's
// text form, UTF-8.
class PgResult
{
public:
    explicit PgResult(pg_result *result = nullptr) : m_result(result) {}
    ~PgResult();
    PgResult(PgResult &&other) noexcept : m_result(other.release()) {}
    PgResult &operator=(PgResult &&other) noexcept;
    PgResult(const PgResult &) = delete;
    PgResult &operator=(const PgResult &) = delete;

    int rowCount() const;
    int columnCount() const;
    std::vector<PgColumn> columns() const;
    bool isNull(int row, int column) const;
    // A value as UTF-8, valid while the result lives; NULL reads as empty.
    std::string_view utf8(int row, int column) const;
    QString text(int row, int column) const;
    // The rows an INSERT, UPDATE or DELETE changed.
    long long affectedRows() const;

    pg_result *get() const { return m_result; }
    pg_result *release();

private:
    pg_result *m_result;
};

} // namespace dataset
