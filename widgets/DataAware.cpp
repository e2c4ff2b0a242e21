#include "DataAware.h"

#include "Query.h"

namespace widgets {

void DataAware::setDataSource(DataSource *source)
{
    // Every control is a QObject; the cast reaches that side of it.
    auto *self = dynamic_cast<QObject *>(this);
    if (dataset::Query *previous = query())
        QObject::disconnect(previous, nullptr, self, nullptr);
    m_source = source;
    linkQuery(query());
}

} // namespace widgets
