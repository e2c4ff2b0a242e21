// One reading of a line from several: the characters most readings agree on,
// and how sure the result is; for an e-mail or web address, characters more or
// less too.

#include "LatinVote.h"
#include "LineVote.h"

#include <QtTest>

// Tests voting among readings of one line: the agreed text, its confidence and unsure characters,
// the choices for those characters, confirmation by other readings, and the Latin vote.
class TestLineVote : public QObject
{
    Q_OBJECT
private slots:
    void agreedReading_data();
    void agreedReading();
    void unsureChoices_data();
    void unsureChoices();
    void agreedAlternatives();
    void confirmedReading_data();
    void confirmedReading();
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
        // The confidence is the word before the first space, and toInt gives 0 when it is not a
        // number.
        line.confidence = text.section(QLatin1Char(' '), 0, 0).toInt();
        // Everything after the first space is the text, with its inner spaces kept.
        line.text = text.section(QLatin1Char(' '), 1);
        lines.push_back(line);
    }
    return lines;
}

} // namespace

void TestLineVote::agreedReading_data()
{
    QTest::addColumn<QStringList>("readings");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("confidence");
    QTest::addColumn<QString>("unsure");

    // unsure lists the characters kept without a majority. It is empty whenever the result is
    // agreed.
    QTest::newRow("all alike") << QStringList{"70 李静", "60 李静", "50 李静"} << "李静"
                               << scan::agreedConfidence << "";
    QTest::newRow("the lead outvoted on one character")
        << QStringList{"80 马觅斌", "60 马鹏斌", "50 马鹏斌"} << "马鹏斌" << scan::agreedConfidence
        << "";
    // No majority for the last character: the lead's character is kept and named in unsure, and
    // the result expects confidence 60.
    QTest::newRow("no two alike: the lead's character, unsure")
        << QStringList{"80 潘思青", "60 潘思静", "50 潘思清"} << "潘思青" << 60 << "青";
    // Readings with one character fewer still vote, so the lengths need not match.
    QTest::newRow("a reading with a character more or less")
        << QStringList{"70 宁波青达物流有限公司", "60 宁波青达物流有公司",
                       "50 宁波青达物流有限公司"}
        << "宁波青达物流有限公司" << scan::agreedConfidence << "";
    // A space between Chinese characters is dropped unless another reading has it. A wide gap that
    // two readings see stays as read.
    QTest::newRow("spaces between Chinese characters only where another reading has them")
        << QStringList{"70 技术 总监", "60 技术总监"} << "技术总监" << scan::agreedConfidence << "";
    QTest::newRow("a wide gap that two readings see stays")
        << QStringList{"70 王伟  经理", "60 王伟  经理"} << "王伟  经理" << scan::agreedConfidence
        << "";
    // With four readings, two against two is no majority, so the lead's character is kept as
    // unsure.
    QTest::newRow("four readings: two alike are no majority")
        << QStringList{"80 谢看", "70 谢慧", "60 谢看", "50 谢慧"} << "谢看" << 60 << "看";
    QTest::newRow("four readings: three alike outvote the lead")
        << QStringList{"80 黄臣", "70 黄慧", "60 黄慧", "50 黄慧"} << "黄慧"
        << scan::agreedConfidence << "";
    // The lead's extra 再 is kept and marked unsure, 董 outvotes 童, and the space between the words
    // is not kept.
    QTest::newRow("characters unsure in two words, a character more in the lead")
        << QStringList{"80 黄涛杰再 童事长", "70 黄涛杰 董事长", "60 黄涛杰 董事长"}
        << "黄涛杰再董事长" << 60 << "再";
    // A reading that does not match the line is left out of the vote.
    QTest::newRow("a reading of something else has no vote")
        << QStringList{"80 王立子 研发中心", "70 王立子 研发中心", "60 下这 护和sans 孜"}
        << "王立子 研发中心" << scan::agreedConfidence << "";
    // Here the unrelated reading counts against the lead, so two agreeing readings out of four
    // leave 潘 unsure. The result keeps the lead's 49 instead of the 60 other unsure rows expect.
    QTest::newRow("a reading of something else beside an unsure lead counts against it")
        << QStringList{"49 潘思青", "45 潘思青", "25 淆思青", "5 光志表"} << "潘思青" << 49 << "潘";
    // When no other reading is of the same line, the lead is kept with its own confidence and
    // nothing marked unsure.
    QTest::newRow("no reading but the lead's of the line")
        << QStringList{"80 王立子", "70 |", "60 下这"} << "王立子" << 80 << "";
    QTest::newRow("one reading alone") << QStringList{"70 李静"} << "李静" << 70 << "";
    // The lead is the reading with the highest confidence, here the second one. A Latin line is
    // not voted on here, so its 1 stays.
    QTest::newRow("a Latin line stays as the lead read it")
        << QStringList{"70 www.lekang.com", "80 www.1ekang.com"} << "www.1ekang.com" << 80 << "";
}

void TestLineVote::agreedReading()
{
    QFETCH(QStringList, readings);
    QFETCH(QString, text);
    QFETCH(int, confidence);
    QFETCH(QString, unsure);
    // The global qualifier is needed because the local readings hides the helper.
    const scan::TextLine agreed = scan::agreedReading(::readings(readings));
    QCOMPARE(agreed.text, text);
    QCOMPARE(agreed.confidence, confidence);
    QCOMPARE(agreed.unsure, unsure);
}

void TestLineVote::unsureChoices_data()
{
    QTest::addColumn<QStringList>("readings");
    QTest::addColumn<QStringList>("choices"); // "unsure character=its choices"

    QTest::newRow("the readings' characters in the place of an unsure one, the lead's first")
        << QStringList{"80 潘思青", "60 潘思静", "50 潘思清"} << QStringList{"青=青静清"};
    QTest::newRow("signs and letters are no choices; agreed characters have none")
        << QStringList{"80 能芳明", "70 熊芳明", "60 a芳明", "50 熊方明"} << QStringList{"能=能熊"};
    QTest::newRow("an agreed line has no choices")
        << QStringList{"80 黄臣", "70 黄慧", "60 黄慧", "50 黄慧"} << QStringList{};
}

void TestLineVote::unsureChoices()
{
    QFETCH(QStringList, readings);
    QFETCH(QStringList, choices);
    const scan::TextLine agreed = scan::agreedReading(::readings(readings));
    QStringList got;
    // Each entry is written as character, '=', first choice, then the other choices sorted. The
    // first choice must be the lead's own character, while the others' order is not fixed.
    for (auto it = agreed.choices.constBegin(); it != agreed.choices.constEnd(); ++it) {
        QString sorted = it.value().mid(1);
        std::sort(sorted.begin(), sorted.end());
        got.append(QString(it.key()) + QLatin1Char('=') + it.value().front() + sorted);
    }
    // The expected strings are sorted from index 3, after the character, the '=' and the first
    // choice, so "青=青静清" compares with its last two letters in sorted order.
    for (QString &choice : choices)
        std::sort(choice.begin() + 3, choice.end());
    // Both lists are sorted because the order of the entries in choices is not relied on.
    got.sort();
    choices.sort();
    QCOMPARE(got, choices);
}

// A character the readings did not agree on is unsure, with what each
// reading had in its place as its choices; one that won the vote is not.
void TestLineVote::agreedAlternatives()
{
    // 晟 has two votes of three, so it wins and nothing is unsure.
    const scan::TextLine won =
        scan::agreedReading(readings({"70 晨晟文化", "60 晟晟文化", "50 晟晟文化"}));
    QCOMPARE(won.text, QStringLiteral("晟晟文化"));
    QCOMPARE(won.unsure, QString());
    // Each reading has a different first character, so the lead's 晨 is kept as unsure.
    const scan::TextLine unsure =
        scan::agreedReading(readings({"70 晨晟文化", "60 晟晟文化", "50 展晟文化"}));
    QCOMPARE(unsure.text, QStringLiteral("晨晟文化"));
    QCOMPARE(unsure.unsure, QStringLiteral("晨"));
    const QString choices = unsure.choices.value(QChar(u'晨'));
    // Three choices: the lead's character first, then one for each other reading's character.
    QCOMPARE(choices.size(), 3);
    QVERIFY(choices.startsWith(QChar(u'晨')) && choices.contains(QChar(u'晟')) &&
            choices.contains(QChar(u'展')));
}

void TestLineVote::confirmedReading_data()
{
    QTest::addColumn<QString>("lead");
    QTest::addColumn<QStringList>("others");
    QTest::addColumn<int>("confidence");

    // The long words agree ignoring letter case and the colon and dot around them, so the lead is
    // confirmed to scan::agreedConfidence.
    QTest::newRow("every long word read alike elsewhere, in any case")
        << "70 E-mail: sales@qingrui.com" << QStringList{"50 e-mail sales@qingrui.com."}
        << scan::agreedConfidence;
    // One letter read otherwise leaves the lead's own 70.
    QTest::newRow("a word read otherwise")
        << "70 sales@qingrui.com" << QStringList{"50 sales@qinqrui.com"} << 70;
    // With no long word there is nothing to confirm, so the lead keeps 70.
    QTest::newRow("no long word to confirm") << "70 M: 1" << QStringList{"50 M: 1"} << 70;
}

void TestLineVote::confirmedReading()
{
    QFETCH(QString, lead);
    QFETCH(QStringList, others);
    QFETCH(int, confidence);
    // The lead goes through the same helper as one reading, and front() takes it out.
    const scan::TextLine confirmed =
        scan::confirmedReading(readings({lead}).front(), readings(others));
    QCOMPARE(confirmed.confidence, confidence);
}

void TestLineVote::votedLatinReading_data()
{
    QTest::addColumn<QStringList>("readings");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("confidence");

    // Agreed results get scan::agreedConfidence whatever the readings' own confidences are.
    QTest::newRow("all alike") << QStringList{"70 sales@lekang.com", "60 sales@lekang.com"}
                               << "sales@lekang.com" << scan::agreedConfidence;
    // The lower readings outvote the lead's letters, a dot it lost and a letter it added, so the
    // lengths need not match.
    QTest::newRow("the lead outvoted on letters")
        << QStringList{"80 minvan.vang@ruikang.cn", "60 minyan.yang@ruikang.cn",
                       "50 minyan.yang@ruikang.cn"}
        << "minyan.yang@ruikang.cn" << scan::agreedConfidence;
    QTest::newRow("a dot the lead lost")
        << QStringList{"80 wwwjinchuang.cn", "60 www.jinchuang.cn", "50 www.jinchuang.cn"}
        << "www.jinchuang.cn" << scan::agreedConfidence;
    QTest::newRow("a letter the lead read more")
        << QStringList{"80 http://awww.ningxin.net", "60 http://www.ningxin.net",
                       "50 http://www.ningxin.net"}
        << "http://www.ningxin.net" << scan::agreedConfidence;
    // A sign at the end of only one reading is outvoted.
    QTest::newRow("a sign one reading added at the end is outvoted")
        << QStringList{"80 E: li@helu.cn", "60 E: li@helu.cn|", "50 E: li@helu.cn"}
        << "E: li@helu.cn" << scan::agreedConfidence;
    // With no majority, the lead's letters are kept and the result gets scan::unsureConfidence, as
    // it does for two readings that differ.
    QTest::newRow("no two alike: the lead's letter, unsure")
        << QStringList{"80 hurS8@hua.net", "60 hur58@hua.net", "50 hurB3@hua.net"}
        << "hurS8@hua.net" << scan::unsureConfidence;
    QTest::newRow("two readings that differ are unsure")
        << QStringList{"80 lij42@hua.net", "60 1ij42@hua.net"} << "lij42@hua.net"
        << scan::unsureConfidence;
    // A gap inside the address stays only where another reading also has it.
    QTest::newRow("a gap read into an address only where another reading has it")
        << QStringList{"80 Email: hua.yang@ menchang.net", "60 Email: hua.yang@menchang.net"}
        << "Email: hua.yang@menchang.net" << scan::agreedConfidence;
    // A single reading keeps its own confidence.
    QTest::newRow("one reading alone") << QStringList{"70 www.helu.cn"} << "www.helu.cn" << 70;
}

void TestLineVote::votedLatinReading()
{
    QFETCH(QStringList, readings);
    QFETCH(QString, text);
    QFETCH(int, confidence);
    // The global qualifier reaches the helper past the local readings that hides it.
    const scan::TextLine voted = scan::votedLatinReading(::readings(readings));
    QCOMPARE(voted.text, text);
    QCOMPARE(voted.confidence, confidence);
}

// Runs every slot of TestLineVote with a non-GUI application. The moc include below is needed
// because the Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestLineVote)
#include "tst_linevote.moc"
