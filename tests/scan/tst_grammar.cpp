// The second stage of reading a card's fields: phone numbers, e-mail and web
// addresses by their grammar.

#include "FieldGrammar.h"

#include <QtTest>

// Each pair of slots tests one grammar function: the _data slot gives the rows and the slot
// compares the function's result for each.
class TestGrammar : public QObject
{
    Q_OBJECT
private slots:
    void phones_data();
    void phones();
    void invalidNumbers_data();
    void invalidNumbers();
    void email_data();
    void email();
    void web_data();
    void web();
};

void TestGrammar::phones_data()
{
    QTest::addColumn<QString>("text");
    // Each number as "text kind": m a mobile number, f any other; a number
    // the numbering plan does not know has a ? behind its kind.
    QTest::addColumn<QStringList>("numbers");
    // The city column holds the first non-empty city among the found numbers, or an empty string
    // when none has one.
    QTest::addColumn<QString>("city");

    const auto row = [](const char *name, const char *text, QStringList numbers, const char *city) {
        QTest::newRow(name) << QString::fromUtf8(text) << numbers << QString::fromUtf8(city);
    };
    // A fixed line comes out as area code, hyphen and local number, with brackets and groups
    // removed.
    row("a fixed line", "025-84052671", {"025-84052671 f"}, "南京");
    row("a fixed line in groups", "(0571) 8765 4321", {"0571-87654321 f"}, "杭州");
    // A +86 country code is dropped and the area code gets its leading 0, so 10 becomes 010 and
    // 451 becomes 0451.
    row("a fixed line with the country code", "+86 10 6275 1234", {"010-62751234 f"}, "北京");
    row("the country code in brackets", "(+86) 451 33421075", {"0451-33421075 f"}, "哈尔滨");
    // A one-digit extension is kept behind a hyphen. The three-digit one in the next row is
    // dropped, while its number is kept.
    row("an extension", "0571-87654321-8", {"0571-87654321-8 f"}, "杭州");
    row("an extension too long to keep", "021-64871234-801", {"021-64871234 f"}, "上海");
    // Mobile numbers lose their spaces, hyphens and country code and carry no city.
    row("a mobile number in groups", "139 1234 5678", {"13912345678 m"}, "");
    row("a mobile number with the country code", "+86 139-1234-5678", {"13912345678 m"}, "");
    // Both numbers on one line are found in order. The city comes from the first, the fixed line.
    row("two numbers", "025-84052671 / 13912345678", {"025-84052671 f", "13912345678 m"}, "南京");
    // A 400 service number keeps its hyphens and has no city.
    row("a service number", "400-820-8820", {"400-820-8820 f"}, "");
    // Plans change after the metadata was made: a number the card prints
    // clearly is kept by its shape.
    row("a mobile number the plan does not know", "154 1234 5678", {"15412345678 m?"}, "");
    row("another one", "17412345678", {"17412345678 m?"}, "");
    // A digit short, a six-digit postcode, a local number without its area code and an area code
    // of no city all give no number.
    row("too few digits", "139 1234 567", {}, "");
    row("a postcode", "210000", {}, "");
    row("a fixed line without its area code", "8405 2671", {}, "");
    row("an area code no city has", "0000-84052671", {}, "");
}

void TestGrammar::phones()
{
    QFETCH(QString, text);
    QFETCH(QStringList, numbers);
    QFETCH(QString, city);
    QStringList found;
    QString firstCity;
    for (const scan::FoundPhone &phone : scan::phonesIn(text)) {
        // Each found number is written as its text, then m or f, then ? when the plan does not
        // know it, to match the numbers column.
        found.append(phone.text + (phone.mobile ? QStringLiteral(" m") : QStringLiteral(" f")) +
                     (phone.known ? QString() : QStringLiteral("?")));
        // Only the first number with a city sets it, so later numbers cannot change the expected
        // city.
        if (firstCity.isEmpty())
            firstCity = phone.city;
    }
    QCOMPARE(found, numbers);
    QCOMPARE(firstCity, city);
}

void TestGrammar::invalidNumbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("invalid");
    QTest::newRow("a valid number") << QStringLiteral("025-84052671") << false;
    // A number of the wrong length or unknown to the plan counts as invalid. A six-digit postcode
    // does not, so not every run of digits is flagged.
    QTest::newRow("a digit too many") << QStringLiteral("025-840526711") << true;
    QTest::newRow("a digit lost") << QStringLiteral("139 1234 567") << true;
    QTest::newRow("a number the plan does not know") << QStringLiteral("15412345678") << true;
    QTest::newRow("a postcode") << QStringLiteral("210000") << false;
}

void TestGrammar::invalidNumbers()
{
    QFETCH(QString, text);
    QFETCH(bool, invalid);
    QCOMPARE(scan::holdsInvalidNumber(text), invalid);
}

void TestGrammar::email_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("email");
    QTest::newRow("an address") << QStringLiteral("li.ming@jiahe.com.cn")
                                << QStringLiteral("li.ming@jiahe.com.cn");
    QTest::newRow("www as its first part")
        << QStringLiteral("www@jiahe.com.cn") << QStringLiteral("www@jiahe.com.cn");
    // The host is put in small letters while the part before @ keeps its case.
    QTest::newRow("its host in small letters")
        << QStringLiteral("Sales@JiaHe.CN") << QStringLiteral("Sales@jiahe.cn");
    // Of a web address and an e-mail address on one line, only the one with @ is returned.
    QTest::newRow("beside a web address")
        << QStringLiteral("www.jiahe.cn info@jiahe.cn") << QStringLiteral("info@jiahe.cn");
    // A domain whose last part ends in a digit, or text with no @, gives an empty result.
    QTest::newRow("a domain ending in a digit") << QStringLiteral("li@jiahe.co1") << QString();
    QTest::newRow("no at sign") << QStringLiteral("li.jiahe.com") << QString();
}

void TestGrammar::email()
{
    QFETCH(QString, text);
    QFETCH(QString, email);
    QCOMPARE(scan::emailIn(text), email);
}

void TestGrammar::web_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("labelled");
    QTest::addColumn<QString>("web");
    QTest::newRow("www") << QStringLiteral("www.jiahe.com.cn") << false
                         << QStringLiteral("www.jiahe.com.cn");
    // The scheme is dropped and the host put in small letters, while the path keeps its case.
    QTest::newRow("http with a path")
        << QStringLiteral("http://Jiahe.cn/About") << false << QStringLiteral("jiahe.cn/About");
    // A slash at the end is dropped.
    QTest::newRow("https with a slash at its end")
        << QStringLiteral("https://www.jiahe.cn/") << false << QStringLiteral("www.jiahe.cn");
    QTest::newRow("a host alone") << QStringLiteral("jiahe-tech.com") << false
                                  << QStringLiteral("jiahe-tech.com");
    // A bare host among other words is taken only when the line is labelled. The same text
    // unlabelled gives nothing.
    QTest::newRow("a host among words, labelled")
        << QStringLiteral("jiahe.cn 官方网站") << true << QStringLiteral("jiahe.cn");
    QTest::newRow("a host among words")
        << QStringLiteral("jiahe.cn 官方网站") << false << QString();
    // An address with @ is not a web address, even on a labelled line.
    QTest::newRow("an e-mail address is none")
        << QStringLiteral("www@jiahe.com.cn") << true << QString();
}

void TestGrammar::web()
{
    QFETCH(QString, text);
    QFETCH(bool, labelled);
    QFETCH(QString, web);
    QCOMPARE(scan::webIn(text, labelled), web);
}

QTEST_GUILESS_MAIN(TestGrammar)
#include "tst_grammar.moc"
