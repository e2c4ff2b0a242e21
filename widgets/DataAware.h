#pragma once

#include "DataSource.h"

#include <QPointer>
#include <QString>

namespace dataset {
class Query;
}

namespace widgets {

// A control that shows its window's data source. The layout names the source;
// linkDataSources() hands it over once the window is built.
class DataAware
{
public:
    virtual ~DataAware() = default;
    QString dataSourceName() const { return m_dataSourceName; }
    void setDataSourceName(const QString &name) { m_dataSourceName = name; }

    // Shows source from now on: the control lets go of the query it showed
    // and links itself to the new one.
    void setDataSource(DataSource *source);
    // The data source's query; nullptr without one.
    dataset::Query *query() const { return m_source ? m_source->DataSet() : nullptr; }

protected:
    // Connects the control to the query it now shows (nullptr for none) and
    // shows its state.
    virtual void linkQuery(dataset::Query *query) = 0;

private:
    QString m_dataSourceName;
    QPointer<DataSource> m_source;
};

} // namespace widgets
