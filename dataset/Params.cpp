/*
 * Collects statement parameters as UTF-8 byte arrays, with a parallel flag per value that marks
 * NULL. Every text path ends in the string_view overload, so each text, array literals included,
 * passes refuseNul. values() turns the list into the pointer array that libpq reads.
 */
#include "Params.h"

#include "DataSetError.h"

namespace dataset {

void refuseNul(std::string_view utf8)
{
    if (utf8.find('\0') != std::string_view::npos)
        throw DataSetError(QStringLiteral("文本中有空字符（NUL），数据库服务器不能保存它，"
                                          "这次操作没有完成。请去掉这个字符后再试。"));
}

Params::Params(std::initializer_list<QString> texts)
{
    for (const QString &text : texts)
        add(text);
}

Params &Params::add(const QString &text)
{
    // Converted once, then passed through the string_view overload so the NUL check lives in one
    // place.
    const QByteArray utf8 = text.toUtf8();
    return add(std::string_view(utf8.constData(), std::size_t(utf8.size())));
}

Params &Params::add(std::string_view utf8)
{
    refuseNul(utf8);
    // QByteArray keeps a terminating NUL after its bytes, which libpq's text
    // parameters need.
    m_values.emplace_back(utf8.data(), qsizetype(utf8.size()));
    m_isNull.push_back(false);
    return *this;
}

Params &Params::add(long long number)
{
    // Decimal text, for example -42 becomes "-42"; it can hold no NUL, so no check is made.
    m_values.push_back(QByteArray::number(number));
    m_isNull.push_back(false);
    return *this;
}

Params &Params::addNull()
{
    // An empty placeholder keeps m_values and m_isNull the same length, one entry per parameter.
    m_values.emplace_back();
    m_isNull.push_back(true);
    return *this;
}

Params &Params::addArray(const std::vector<QByteArray> &utf8)
{
    QByteArray literal("{");
    for (const QByteArray &element : utf8) {
        // A comma goes before every element but the first. Example: the elements a and b"c give
        // {"a","b\"c"}; an empty vector gives {}.
        if (literal.size() > 1)
            literal.append(',');
        literal.append('"');
        for (const char c : element) {
            if (c == '"' || c == '\\')
                literal.append('\\');
            literal.append(c);
        }
        literal.append('"');
    }
    literal.append('}');
    // The finished literal passes the NUL check too, so an element holding NUL makes the whole add
    // throw.
    return add(std::string_view(literal.constData(), std::size_t(literal.size())));
}

const char *const *Params::values() const
{
    // Rebuilt at every call, so the array reflects every add made since the last call.
    m_pointers.resize(m_values.size());
    for (std::size_t i = 0; i < m_values.size(); ++i)
        m_pointers[i] = m_isNull[i] ? nullptr : m_values[i].constData();
    return m_pointers.data();
}

} // namespace dataset
