// How the headers of a CSV file and the columns of an Access table map to
// card columns and to the parts of a name, on names alone.

#include "CardHeaders.h"
#include "CardTable.h"

#include <QtTest>

namespace {

// What a reader makes of a header, as the readers ask: a part of the name
// first, else a card column ("given", "family", a column's name, or empty).
QString meaning(const QString &header, bool access)
{
    switch (cardfile::namePartOfHeader(header)) {
    case cardfile::NamePart::Given:
        return QStringLiteral("given");
    case cardfile::NamePart::Family:
        return QStringLiteral("family");
    case cardfile::NamePart::None:
        break;
    }
    const int column =
        access ? cardfile::columnForAccessColumn(header) : cardfile::columnForHeader(header);
    return column < 0 ? QString() : store::cardColumns().at(std::size_t(column)).fieldName;
}

} // namespace

class TestCardHeaders : public QObject
{
    Q_OBJECT

private slots:
    void mapsHeader_data();
    void mapsHeader();
    void userMappingComesFirst();
};

void TestCardHeaders::mapsHeader_data()
{
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("inCsv");
    QTest::addColumn<QString>("inAccess");
    const auto both = [](const char *header, const char *meaning) {
        QTest::addRow("%s", header) << QString::fromUtf8(header) << QString::fromUtf8(meaning)
                                    << QString::fromUtf8(meaning);
    };

    // The parts of a name, however English tables and files spell them.
    for (const char *given : {"FirstName", "First Name", "first_name", "FIRST-NAME", "GivenName",
                              "Given Name", "given_name", " First Name ", "Forename", "名"})
        both(given, "given");
    for (const char *family : {"LastName", "Last Name", "last_name", "Surname", "SURNAME",
                               "FamilyName", "Family Name", "family-name", "姓", "姓氏"})
        both(family, "family");

    // The old program's table Dept, as its own columns are spelt and in
    // other letter cases; its deletion mark only where an Access table keeps
    // it, its key nowhere.
    for (const char *column : {"Name", "Dept", "Part", "Job", "JPhone", "Fax", "JAddress", "City",
                               "WWW", "E_Mail", "HPhone", "Moblio", "HAddress", "Des"}) {
        both(column, column);
        const QString name = QString::fromLatin1(column);
        QTest::addRow("%s upper", column) << name.toUpper() << name << name;
        QTest::addRow("%s lower", column) << name.toLower() << name << name;
    }
    QTest::newRow("Del") << "Del"
                         << ""
                         << "Del";
    QTest::newRow("DEL") << "DEL"
                         << ""
                         << "Del";
    both("ID", "");
    both("id", "");
    // Title is a job title in Access tables, Mr. or Ms. in Outlook's CSV.
    QTest::newRow("Title") << "Title"
                           << ""
                           << "Job";

    // The program's captions, other programs' headers and English address
    // tables (Northwind's Customers, Suppliers and Employees, Access's
    // contact templates), in both.
    const std::pair<const char *, const char *> named[] = {
        {"姓名", "Name"},
        {"单位名称", "Dept"},
        {"E_mail", "E_Mail"},
        {"E-mail", "E_Mail"},
        {"Email", "E_Mail"},
        {"E-mail Address", "E_Mail"},
        {"EmailAddress", "E_Mail"},
        {"EmailName", "E_Mail"},
        {"手机", "Moblio"},
        {"Full Name", "Name"},
        {"ContactName", "Name"},
        {"Contact Name", "Name"},
        {"CompanyName", "Dept"},
        {"company_name", "Dept"},
        {"Company", "Dept"},
        {"Organization 1 - Name", "Dept"},
        {"ContactTitle", "Job"},
        {"Job Title", "Job"},
        {"Department", "Part"},
        {"Address", "JAddress"},
        {"Phone", "JPhone"},
        {"Business Phone", "JPhone"},
        {"WorkPhone", "JPhone"},
        {"Fax Number", "Fax"},
        {"HomePage", "WWW"},
        {"Web Page", "WWW"},
        {"website", "WWW"},
        {"HomePhone", "HPhone"},
        {"Home Phone", "HPhone"},
        {"MobilePhone", "Moblio"},
        {"Mobile Phone", "Moblio"},
        {"CellPhone", "Moblio"},
        {"HomeAddress", "HAddress"},
        {"Notes", "Des"},
        {"CustomerID", ""},
        {"Region", ""},
        {"PostalCode", ""},
        {"Country", ""},
        {"TitleOfCourtesy", ""},
        {"BirthDate", ""},
        {"Photo", ""},
        {"Middle Name", ""},
    };
    for (const auto &[header, column] : named)
        both(header, column);
}

void TestCardHeaders::mapsHeader()
{
    QFETCH(QString, header);
    QFETCH(QString, inCsv);
    QFETCH(QString, inAccess);
    QCOMPARE(meaning(header, false), inCsv);
    QCOMPARE(meaning(header, true), inAccess);
}

// The user's choice for a column's place wins over the one for its header,
// which is compared as the headers are.
void TestCardHeaders::userMappingComesFirst()
{
    cardfile::ColumnMapping mapping;
    mapping.byIndex = {{0, -1}, {2, cardfile::column::Des}};
    mapping.byHeader.insert(cardfile::headerKey(QStringLiteral("Customer ID")),
                            cardfile::column::Name);
    QCOMPARE(mapping.chosen(0, QStringLiteral("CustomerID")), std::optional<int>(-1));
    QCOMPARE(mapping.chosen(1, QStringLiteral("customer_id")),
             std::optional<int>(cardfile::column::Name));
    QCOMPARE(mapping.chosen(2, QStringLiteral("CustomerID")),
             std::optional<int>(cardfile::column::Des));
    QCOMPARE(mapping.chosen(3, QStringLiteral("ContactName")), std::nullopt);
}

QTEST_GUILESS_MAIN(TestCardHeaders)
#include "tst_cardheaders.moc"
