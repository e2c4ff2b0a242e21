#pragma once

#include <QByteArray>
#include <QString>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace dataset {

// Throws DataSetError for text holding a NUL character, which PostgreSQL's
// text cannot hold and which would otherwise silently end the value.
void refuseNul(std::string_view utf8);

// The values of a statement's parameters $1, $2, ..., in order: each UTF-8
// text or NULL. They travel to the server apart from the statement text, so no
// value can ever be read as part of a statement.
class Params
{
public:
    Params() = default;
    Params(std::initializer_list<QString> texts);

    // Text, never NULL (an empty or null QString is the empty text). Throws
    // DataSetError for text holding a NUL character, which PostgreSQL's text
    // cannot hold and which would otherwise silently end the value.
    Params &add(const QString &text);
    Params &add(std::string_view utf8);
    Params &add(long long number);
    Params &addNull();
    // An array of texts, as the server reads an array literal ('{"a","b"}'):
    // each element quoted, so that any text stays one element of any type.
    Params &addArray(const std::vector<QByteArray> &utf8);

    int count() const { return int(m_values.size()); }
    // libpq's array of values: NULL pointers for NULLs. Valid while the
    // parameters are unchanged.
    const char *const *values() const;

private:
    std::vector<QByteArray> m_values;
    std::vector<bool> m_isNull;
    mutable std::vector<const char *> m_pointers;
};

} // namespace dataset
