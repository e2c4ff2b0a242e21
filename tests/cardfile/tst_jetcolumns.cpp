// How the columns of an Access table map to card columns, on names alone.

#include "CardTable.h"
#include "JetColumns.h"

#include <QtTest>

class TestJetColumns : public QObject
{
    Q_OBJECT

private slots:
    void mapsColumn_data();
    void mapsColumn();
};

void TestJetColumns::mapsColumn_data()
{
    QTest::addColumn<QString>("jetColumn");
    // The card column's name, or empty for none.
    QTest::addColumn<QString>("cardColumn");

    // The old program's table Dept, as its own columns are spelt and in
    // other letter cases.
    const char *const deptColumns[] = {"Name",   "Dept",     "Part",     "Job", "JPhone",
                                       "Fax",    "JAddress", "City",     "WWW", "E_Mail",
                                       "HPhone", "Moblio",   "HAddress", "Des", "Del"};
    for (const char *column : deptColumns) {
        const QString name = QString::fromLatin1(column);
        QTest::addRow("%s", column) << name << name;
        QTest::addRow("%s upper", column) << name.toUpper() << name;
        QTest::addRow("%s lower", column) << name.toLower() << name;
    }
    QTest::newRow("ID, the key") << "ID"
                                 << "";
    QTest::newRow("id") << "id"
                        << "";

    const std::pair<const char *, const char *> english[] = {
        // Northwind's Customers and Suppliers
        {"CompanyName", "Dept"},
        {"ContactName", "Name"},
        {"ContactTitle", "Job"},
        {"Address", "JAddress"},
        {"City", "City"},
        {"Phone", "JPhone"},
        {"Fax", "Fax"},
        {"HomePage", "WWW"},
        {"CustomerID", ""},
        {"Region", ""},
        {"PostalCode", ""},
        {"Country", ""},
        // Access's contact templates and other address tables
        {"Company", "Dept"},
        {"Job Title", "Job"},
        {"Title", "Job"},
        {"Department", "Part"},
        {"Business Phone", "JPhone"},
        {"WorkPhone", "JPhone"},
        {"Fax Number", "Fax"},
        {"Email", "E_Mail"},
        {"E-mail Address", "E_Mail"},
        {"EmailAddress", "E_Mail"},
        {"EmailName", "E_Mail"},
        {"Web Page", "WWW"},
        {"website", "WWW"},
        {"HomePhone", "HPhone"},
        {"Home Phone", "HPhone"},
        {"MobilePhone", "Moblio"},
        {"Mobile Phone", "Moblio"},
        {"CellPhone", "Moblio"},
        {"HomeAddress", "HAddress"},
        {"Notes", "Des"},
        {"FirstName", ""},
        {"LastName", ""},
        {"TitleOfCourtesy", ""},
        {"BirthDate", ""},
        {"Photo", ""},
    };
    for (const auto &[jet, card] : english)
        QTest::addRow("%s", jet) << QString::fromLatin1(jet) << QString::fromLatin1(card);
}

void TestJetColumns::mapsColumn()
{
    QFETCH(QString, jetColumn);
    QFETCH(QString, cardColumn);
    const int column = cardfile::cardColumnForJetColumn(jetColumn);
    const QString mapped =
        column < 0 ? QString() : store::cardColumns().at(std::size_t(column)).fieldName;
    QCOMPARE(mapped, cardColumn);
}

QTEST_GUILESS_MAIN(TestJetColumns)
#include "tst_jetcolumns.moc"
