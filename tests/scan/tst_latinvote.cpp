// One reading of an e-mail or web address from several: the characters most
// readings agree on, characters more or less, and how sure the result is.

#include "LatinVote.h"
#include "LineVote.h"

#include <QtTest>

// Checks votedLatinReading, which makes one reading of an e-mail or web address from several
// readings of the same line.
class TestLatinVote : public QObject
{
    Q_OBJECT
private slots:
    void votedLatinReading_data();
    void votedLatinReading();
};

namespace {

// A reading is "confidence text".
std::vector<scan::TextLine> readings(const QStringList &texts)
{
    std::vector<scan::TextLine> lines;
    for (const QString &text : texts) {
        scan::TextLine line;
        // The confidence is the word before the first space. toInt gives 0 if it is not a number.
        line.confidence = text.section(QLatin1Char(' '), 0, 0).toInt();
        // Section 1 without an end index keeps the rest of the text, spaces included.
        line.text = text.section(QLatin1Char(' '), 1);
        lines.push_back(line);
    }
    return lines;
}

} // namespace

void TestLatinVote::votedLatinReading_data()
{
    QTest::addColumn<QStringList>("readings");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("confidence");

    // An agreed result has scan::agreedConfidence, not the confidence of any one reading.
    QTest::newRow("all alike") << QStringList{"70 sales@lekang.com", "60 sales@lekang.com"}
                               << "sales@lekang.com" << scan::agreedConfidence;
    // Two lower readings agree on y and outvote the lead's v, even though the lead's confidence is
    // higher.
    QTest::newRow("the lead outvoted on letters")
        << QStringList{"80 minvan.vang@ruikang.cn", "60 minyan.yang@ruikang.cn",
                       "50 minyan.yang@ruikang.cn"}
        << "minyan.yang@ruikang.cn" << scan::agreedConfidence;
    // A dot missing from the lead, or a letter too many in it, is settled by the majority, so the
    // lengths need not match.
    QTest::newRow("a dot the lead lost")
        << QStringList{"80 wwwjinchuang.cn", "60 www.jinchuang.cn", "50 www.jinchuang.cn"}
        << "www.jinchuang.cn" << scan::agreedConfidence;
    QTest::newRow("a letter the lead read more")
        << QStringList{"80 http://awww.ningxin.net", "60 http://www.ningxin.net",
                       "50 http://www.ningxin.net"}
        << "http://www.ningxin.net" << scan::agreedConfidence;
    QTest::newRow("a sign one reading added at the end is outvoted")
        << QStringList{"80 E: li@helu.cn", "60 E: li@helu.cn|", "50 E: li@helu.cn"}
        << "E: li@helu.cn" << scan::agreedConfidence;
    // Where no two readings agree, the lead's character stays and the whole result gets
    // scan::unsureConfidence.
    QTest::newRow("no two alike: the lead's letter, unsure")
        << QStringList{"80 hurS8@hua.net", "60 hur58@hua.net", "50 hurB3@hua.net"}
        << "hurS8@hua.net" << scan::unsureConfidence;
    // Two readings that differ at a character have no majority there, so the result is unsure.
    QTest::newRow("two readings that differ are unsure")
        << QStringList{"80 lij42@hua.net", "60 1ij42@hua.net"} << "lij42@hua.net"
        << scan::unsureConfidence;
    // A gap inside the address is kept only if another reading has it too.
    QTest::newRow("a gap read into an address only where another reading has it")
        << QStringList{"80 Email: hua.yang@ menchang.net", "60 Email: hua.yang@menchang.net"}
        << "Email: hua.yang@menchang.net" << scan::agreedConfidence;
    // A single reading has nothing to vote against and keeps its own confidence.
    QTest::newRow("one reading alone") << QStringList{"70 www.helu.cn"} << "www.helu.cn" << 70;
}

void TestLatinVote::votedLatinReading()
{
    QFETCH(QStringList, readings);
    QFETCH(QString, text);
    QFETCH(int, confidence);
    // The global qualifier is needed because the fetched local named readings hides the helper
    // function.
    const scan::TextLine voted = scan::votedLatinReading(::readings(readings));
    QCOMPARE(voted.text, text);
    QCOMPARE(voted.confidence, confidence);
}

QTEST_GUILESS_MAIN(TestLatinVote)
#include "tst_latinvote.moc"
