// A card as a vCard QR code: generated, read back with zxing and parsed, every
// field compared; the longest optional fields left out when the card does
// not fit; vCard and MECARD texts as other programs write them.

#include "CardCode.h"
#include "CardQrCode.h"
#include "QrReader.h"

#include <QtTest>

// Lets cardfile::Card serve as a QTest data column, so addColumn and QFETCH compile for it.
Q_DECLARE_METATYPE(cardfile::Card)

class TestQrCode : public QObject
{
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
    void leavesOutLongestFields();
    void chineseCharset();
    void codeText_data();
    void codeText();
};

namespace {

namespace column = cardfile::column;

// Builds a card from "caption=value" strings by searching the captions of the fields below
// column::Del; an unknown caption stops the whole run with qFatal. Only the text before the first
// '=' is the caption, so values may contain '='. Fields not named stay unset.
cardfile::Card card(const QStringList &pairs)
{
    cardfile::Card values(column::Count);
    for (const QString &pair : pairs) {
        const QString caption = pair.section(QLatin1Char('='), 0, 0);
        int f = 0;
        while (f < column::Del && cardfile::columnCaption(f) != caption)
            ++f;
        if (f == column::Del)
            qFatal("no field %s", qPrintable(caption));
        values[std::size_t(f)] = pair.section(QLatin1Char('='), 1);
    }
    return values;
}

// Every field at its full size in Chinese characters (two bytes each).
cardfile::Card fullChineseCard()
{
    const QString text = QStringLiteral("澄岚软件技术有限公司北京市海淀区中关村南大街二十七号企业管"
                                        "理软件客户关系管理系统的开发销售与技术服务"
                                        "精密测量仪器实验室分析设备的研发生产与销售高分子复合材料工"
                                        "程塑料改性产品的研发与生产公路货运仓储及城"
                                        "市配送服务");
    cardfile::Card values(column::Count);
    // Each field takes the text from offset f, cut to its column's size by fitToColumn, so
    // neighbouring fields start with different characters.
    for (int f = 0; f < column::Del; ++f)
        values[std::size_t(f)] = cardfile::fitToColumn(f, text.mid(f));
    // Phone, web and mail fields are then overwritten with Latin values, as real cards hold there.
    values[column::JPhone] = QStringLiteral("010-62751234");
    values[column::Fax] = QStringLiteral("010-62751235");
    values[column::HPhone] = QStringLiteral("010-68321456");
    values[column::Moblio] = QStringLiteral("13901012345");
    values[column::WWW] = QStringLiteral("www.chenglan-soft.com.cn");
    values[column::E_Mail] = QStringLiteral("wangjg@chenglan-soft.com.cn");
    return values;
}

// Yields an empty string when zero or several codes are read, so a comparison with the expected
// text fails instead of picking one code.
QString decodedText(const QImage &image)
{
    const QStringList texts = scan::readQrCodes(image);
    return texts.size() == 1 ? texts.first() : QString();
}

// The size is checked first so that indexing up to column::Count stays in range. Prefixing each
// value with its caption makes a failing QCOMPARE name the field, and "NULL" tells an unset field
// from an empty one.
void compareCards(const cardfile::Card &actual, const cardfile::Card &expected)
{
    QCOMPARE(actual.size(), std::size_t(column::Count));
    for (int f = 0; f < column::Count; ++f) {
        const QString caption = cardfile::columnCaption(f) + QLatin1Char('=');
        QCOMPARE(caption + actual[std::size_t(f)].value_or(QStringLiteral("NULL")),
                 caption + expected[std::size_t(f)].value_or(QStringLiteral("NULL")));
    }
}

} // namespace

void TestQrCode::roundTrip_data()
{
    QTest::addColumn<cardfile::Card>("values");
    QTest::addColumn<QStringList>("leftOut");

    // leftOut lists the captions that makeCardQrCode is expected to drop. Only the card with every
    // field full drops anything, and then only 经营范围.
    QTest::newRow("Chinese card")
        << card({"姓名=欧阳建华", "单位名称=北京澄岚软件技术有限公司", "部门=技术部",
                 "职务=技术总监", "办公电话=010-62751234", "传真=010-62751235",
                 "单位地址=北京市海淀区中关村南大街27号", "城市=北京",
                 "网址=www.chenglan-soft.com.cn", "E_mail=wangjg@chenglan-soft.com.cn",
                 "住宅电话=010-68321456", "移动电话=13901012345",
                 "家庭地址=海淀区学院路38号院5号楼",
                 "经营范围=企业管理软件、客户关系管理系统的开发、销售与技术服务"})
        << QStringList();
    QTest::newRow("long Chinese values in every field")
        << fullChineseCard() << QStringList{"经营范围"};
    // Semicolons, commas, a backslash and a line break must survive the vCard escaping and come
    // back unchanged.
    QTest::newRow("separators and a line break")
        << card({"姓名=李秀英", "单位名称=上海恒睿;精密,仪器\\有限公司", "部门=销售;部",
                 "经营范围=测量仪器，实验室设备\n研发; 生产, 销售"})
        << QStringList();
    QTest::newRow("Latin card") << card({"姓名=David Wang", "单位名称=Bluefield Trading Co., Ltd.",
                                         "职务=Sales", "办公电话=021-58881234",
                                         "单位地址=1388 Zhangjiang Road",
                                         "E_mail=david.wang@bluefield.com"})
                                << QStringList();
    QTest::newRow("name only") << card({"姓名=王伟"}) << QStringList();
    QTest::newRow("department without company")
        << card({"姓名=王伟", "部门=技术部"}) << QStringList();
}

// Generates the code, reads it back and requires the decoded text to match code.vcard byte for
// byte in UTF-8. It then parses that text and compares every field, after clearing from the
// expected card the fields the code left out.
void TestQrCode::roundTrip()
{
    QFETCH(cardfile::Card, values);
    QFETCH(QStringList, leftOut);
    const scan::CardQrCode code = scan::makeCardQrCode(values);
    QVERIFY2(code.error.isEmpty(), qPrintable(code.error));
    QCOMPARE(code.leftOut, leftOut);
    QVERIFY(code.version >= 1 && code.version <= scan::maxQrVersion);
    const QString text = decodedText(code.image);
    QCOMPARE(text.toUtf8(), code.vcard);
    const std::optional<cardfile::Card> back = scan::cardFromCodeText(text);
    QVERIFY(back);
    // Only fields below column::Del are searched, matching the range card() fills.
    for (int f = 0; f < column::Del; ++f) {
        if (leftOut.contains(cardfile::columnCaption(f)))
            values[std::size_t(f)].reset();
    }
    compareCards(*back, values);
}

// A 100-character business scope, a 15-character home address and a 5-character department make
// the card too large for one code. The longest optional field must go first, the home address next
// if more must go, and the four fields named below are never dropped.
void TestQrCode::leavesOutLongestFields()
{
    cardfile::Card values = fullChineseCard();
    values[column::Des] = QString(100, QChar(u'经'));
    values[column::HAddress] = QString(15, QChar(u'家'));
    values[column::Part] = QString(5, QChar(u'部'));
    const scan::CardQrCode code = scan::makeCardQrCode(values);
    QVERIFY2(code.error.isEmpty(), qPrintable(code.error));
    QVERIFY(!code.leftOut.isEmpty());
    QCOMPARE(code.leftOut.first(), QStringLiteral("经营范围"));
    if (code.leftOut.size() > 1)
        QCOMPARE(code.leftOut.at(1), QStringLiteral("家庭地址"));
    cardfile::Card kept = values;
    for (int f = 0; f < column::Del; ++f) {
        if (code.leftOut.contains(cardfile::columnCaption(f)))
            kept[std::size_t(f)].reset();
    }
    for (const char *required : {"姓名", "单位名称", "办公电话", "单位地址"})
        QVERIFY(!code.leftOut.contains(QString::fromUtf8(required)));
    const std::optional<cardfile::Card> back = scan::cardFromCodeText(decodedText(code.image));
    QVERIFY(back);
    compareCards(*back, kept);
}

// Checks the vCard 3.0 frame with CRLF line ends, CHARSET=UTF-8 on the Chinese full name, and
// TYPE=INTERNET on the e-mail line.
void TestQrCode::chineseCharset()
{
    const QByteArray vcard = scan::cardVCard(card({"姓名=王伟", "E_mail=wang@example.com"}));
    QVERIFY(vcard.startsWith("BEGIN:VCARD\r\nVERSION:3.0\r\n"));
    QVERIFY(vcard.contains("\r\nFN;CHARSET=UTF-8:" + QStringLiteral("王伟").toUtf8() + "\r\n"));
    QVERIFY(vcard.contains("\r\nEMAIL;TYPE=INTERNET:wang@example.com\r\n"));
    QVERIFY(vcard.endsWith("END:VCARD\r\n"));
}

void TestQrCode::codeText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");

    // The MECARD name "王,建国" is joined without a space, while "Smith,John" below becomes "John
    // Smith". Backslash escapes are removed, and spaces in "139 0101 2345" are dropped.
    QTest::newRow("MECARD")
        << "MECARD:N:王,建国;TEL:13901012345;TEL:010-62751234;EMAIL:wang@example.com;"
           "ADR:北京市海淀区;URL:http\\://www.example.com;NOTE:软件\\;服务;;"
        << QStringList{"姓名=王建国",           "移动电话=13901012345",
                       "办公电话=010-62751234", "E_mail=wang@example.com",
                       "单位地址=北京市海淀区", "网址=http://www.example.com",
                       "经营范围=软件;服务"};
    QTest::newRow("MECARD with a Latin name")
        << "MECARD:N:Smith,John;EMAIL:john@example.com;;"
        << QStringList{"姓名=John Smith", "E_mail=john@example.com"};
    // A quoted-printable soft break ("=" at a line end) and a folded line starting with a space
    // are both rejoined. ORG is split at ';' into company and department.
    QTest::newRow("vCard 2.1 quoted-printable, folded")
        << "BEGIN:VCARD\nVERSION:2.1\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=E7=8E=8B;=E5=BB="
           "\n=BA=E5=9B=BD;;;\nTEL;CELL:139 0101 2345\nTEL;WORK;FAX:010-62751235\nORG:Example "
           "Co.\n Ltd;R&D\nEND:VCARD"
        << QStringList{"姓名=王建国", "移动电话=13901012345", "传真=010-62751235",
                       "单位名称=Example Co.Ltd", "部门=R&D"};
    // The group prefix "item1." and the "tel:" URI scheme are stripped. The ADR street and city
    // parts fill the address and city fields.
    QTest::newRow("vCard 4.0 with tel URI and a group")
        << "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:赵敏\r\nitem1.TEL;VALUE=uri;TYPE=work:tel:028-"
           "85236677\r\nADR;TYPE=work:;;春熙路南段8号;成都;;;\r\nEND:VCARD\r\n"
        << QStringList{"姓名=赵敏", "办公电话=028-85236677", "单位地址=春熙路南段8号", "城市=成都"};
    // Eight characters are cut to the name field's six.
    QTest::newRow("values cut to their field's size")
        << "BEGIN:VCARD\nFN:司马相如司马相如\nEND:VCARD" << QStringList{"姓名=司马相如司马"};
}

void TestQrCode::codeText()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    // The expected card is built through card(), so any field the parser sets but the row does not
    // name fails the comparison.
    const std::optional<cardfile::Card> values = scan::cardFromCodeText(text);
    QVERIFY(values);
    compareCards(*values, card(expected));
}

QTEST_GUILESS_MAIN(TestQrCode)
#include "tst_qrcode.moc"
