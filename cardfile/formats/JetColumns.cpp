#include "JetColumns.h"

#include "CardTable.h"

#include <QHash>
#include <initializer_list>

namespace cardfile {

namespace {

QString key(const QString &name)
{
    QString folded = name.toCaseFolded();
    folded.removeIf(
        [](QChar c) { return c.isSpace() || c == QLatin1Char('_') || c == QLatin1Char('-'); });
    return folded;
}

int cardColumn(const char *fieldName)
{
    const auto &columns = store::cardColumns();
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i].fieldName == QLatin1String(fieldName))
            return int(i);
    return -1;
}

QHash<QString, int> makeTable()
{
    QHash<QString, int> table;
    for (std::size_t i = 0; i < store::cardColumns().size(); ++i)
        table.insert(key(store::cardColumns()[i].fieldName), int(i));
    const auto add = [&table](const char *fieldName, std::initializer_list<const char *> names) {
        const int column = cardColumn(fieldName);
        for (const char *name : names)
            table.insert(key(QLatin1String(name)), column);
    };
    // Northwind's Customers and Suppliers, Access's contact templates and
    // other English address tables. Title is a job title in these (Outlook's
    // CSV files use it for Mr. and Ms.).
    add("Name", {"ContactName", "FullName", "DisplayName"});
    add("Dept", {"CompanyName", "Company", "Organization"});
    add("Part", {"Department"});
    add("Job", {"ContactTitle", "JobTitle", "Title"});
    add("JPhone", {"Phone", "BusinessPhone", "WorkPhone", "OfficePhone"});
    add("Fax", {"FaxNumber", "BusinessFax"});
    add("JAddress", {"Address", "BusinessAddress"});
    add("WWW", {"WebPage", "WebSite", "HomePage"});
    add("E_Mail", {"EmailAddress", "EmailName"});
    add("HPhone", {"HomePhone"});
    add("Moblio", {"MobilePhone", "Mobile", "CellPhone"});
    add("HAddress", {"HomeAddress"});
    add("Des", {"Notes", "Note"});
    return table;
}

} // namespace

int cardColumnForJetColumn(const QString &name)
{
    static const QHash<QString, int> table = makeTable();
    return table.value(key(name), -1);
}

} // namespace cardfile
