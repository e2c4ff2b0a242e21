// namecards-db import and export, run as a process on small files written
// by each test.

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

using testsupport::fileDigest;
using testsupport::null;
using testsupport::rows;

namespace {

using testsupport::Run;

Run runTool(const QStringList &arguments)
{
    return testsupport::runProgram(QStringLiteral(NAMECARDS_DB_PATH), arguments);
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write a fixture");
}

QByteArray gb18030(const QString &text)
{
    QStringEncoder encoder("GB18030");
    return encoder.encode(text);
}

QByteArray big5(const QString &text)
{
    QStringEncoder encoder("Big5");
    return encoder.encode(text);
}

QByteArray utf16Le(const QString &text)
{
    QStringEncoder encoder(QStringEncoder::Utf16LE);
    return QByteArray("\xFF\xFE") + QByteArray(encoder.encode(text));
}

// A vCard as address books write it: CRLF line ends, and every line longer
// than 75 octets folded at 75 octets, whatever character the fold cuts.
QByteArray vCardBytes(const QList<QByteArray> &lines)
{
    QByteArray text;
    for (QByteArray line : lines) {
        qsizetype width = 75;
        while (line.size() > width) {
            text += line.left(width) + "\r\n ";
            line.remove(0, width);
            width = 74;
        }
        text += line + "\r\n";
    }
    return text;
}

QByteArray vCardText(const QStringList &lines)
{
    QList<QByteArray> bytes;
    for (const QString &line : lines)
        bytes.append(line.toUtf8());
    return vCardBytes(bytes);
}

// Whether source holds text as UTF-8 with a fold inside one of its characters.
bool foldedInsideACharacter(const QByteArray &source, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    for (qsizetype cut = 1; cut < bytes.size(); ++cut)
        if ((uchar(bytes.at(cut)) & 0xC0) == 0x80 &&
            source.contains(bytes.left(cut) + "\r\n " + bytes.mid(cut)))
            return true;
    return false;
}

const QString allColumns = QStringLiteral(
    "Name,Dept,Part,Job,JPhone,Fax,JAddress,City,WWW,E_Mail,HPhone,Moblio,HAddress,Des,Del");

// Every card of the file, all fifteen columns, in key order.
QList<QStringList> cards(const QString &path)
{
    return rows(path, QStringLiteral("select %1 from Dept order by ID").arg(allColumns));
}

// A card as cards() lists it: the named columns, NULL elsewhere, live.
QStringList row(std::initializer_list<std::pair<QString, QString>> values)
{
    const QStringList names = allColumns.split(QLatin1Char(','));
    QStringList result(names.size(), null);
    result.last() = QStringLiteral("否");
    for (const auto &[name, value] : values)
        result[names.indexOf(name)] = value;
    return result;
}

} // namespace

Q_DECLARE_METATYPE(QList<QStringList>)

class TestImportExport : public QObject
{
    Q_OBJECT

private slots:
    void importsCsv_data();
    void importsCsv();
    void importsVCards_data();
    void importsVCards();
    void overSizeIsRefusedThenCut();
    void failedImportLeavesTheFileAsItWas_data();
    void failedImportLeavesTheFileAsItWas();
    void dryRunWritesNothing();
    void dryRunShowsTheFirstNames_data();
    void dryRunShowsTheFirstNames();
    void roundTrip_data();
    void roundTrip();
    void exportAllMarksDeletedCards();
    void exportKeepsAnExistingFileUnlessForced();
    void usageErrorsExitTwo_data();
    void usageErrorsExitTwo();
    void helpListsImportAndExport();
};

void TestImportExport::importsCsv_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QList<QStringList>>("expected");
    QTest::addColumn<QStringList>("reported");

    QTest::newRow("GBK without BOM, spreadsheet layout")
        << gb18030(QStringLiteral("姓名,单位名称,部门,职务,手机,电子邮件,地址,生日\r\n"
                                  "张三,北京澄岚软件有限公司,技术部,经理,13901012345,"
                                  "zs@example.cn,北京市海淀区,1980-01-01\r\n"
                                  "李四,上海恒睿仪器,销售部,,13817654321,,,\r\n"))
        << QStringList()
        << QList<QStringList>{row({{"Name", "张三"},
                                   {"Dept", "北京澄岚软件有限公司"},
                                   {"Part", "技术部"},
                                   {"Job", "经理"},
                                   {"Moblio", "13901012345"},
                                   {"E_Mail", "zs@example.cn"},
                                   {"JAddress", "北京市海淀区"}}),
                              row({{"Name", "李四"},
                                   {"Dept", "上海恒睿仪器"},
                                   {"Part", "销售部"},
                                   {"Moblio", "13817654321"}})}
        << QStringList{"Encoding: GB18030", "手机 -> Moblio", "生日"};

    QTest::newRow("Big5, traditional captions")
        << big5(QStringLiteral("姓名,單位名稱,部門,手機\r\n陳大文,臺北電腦股份有限公司,業務部,"
                               "0912345678\r\n林小華,高雄貿易,會計部,\r\n"))
        << QStringList()
        << QList<QStringList>{row({{"Name", "陳大文"},
                                   {"Dept", "臺北電腦股份有限公司"},
                                   {"Part", "業務部"},
                                   {"Moblio", "0912345678"}}),
                              row({{"Name", "林小華"}, {"Dept", "高雄貿易"}, {"Part", "會計部"}})}
        << QStringList{"Encoding: Big5"};

    QTest::newRow("UTF-8 with BOM, Outlook headers")
        << QByteArray("\xEF\xBB\xBF"
                      "First Name,Last Name,Company,Job Title,Business Phone,Business Fax,"
                      "Mobile Phone,Home Phone,E-mail Address,Web Page,Business Street,"
                      "Business City,Home Street,Notes\r\n"
                      "John,Smith,Acme Ltd,Buyer,555-0100,555-0101,555-0102,555-0103,"
                      "js@acme.test,www.acme.test,1 Main St,Boston,2 Elm St,Steel\r\n"
                      "\xE4\xB8\x89,\xE5\xBC\xA0,,,,,,,,,,,,\r\n")
        << QStringList()
        << QList<QStringList>{row({{"Name", "John Smith"},
                                   {"Dept", "Acme Ltd"},
                                   {"Job", "Buyer"},
                                   {"JPhone", "555-0100"},
                                   {"Fax", "555-0101"},
                                   {"Moblio", "555-0102"},
                                   {"HPhone", "555-0103"},
                                   {"E_Mail", "js@acme.test"},
                                   {"WWW", "www.acme.test"},
                                   {"JAddress", "1 Main St"},
                                   {"City", "Boston"},
                                   {"HAddress", "2 Elm St"},
                                   {"Des", "Steel"}}),
                              row({{"Name", "张三"}})}
        << QStringList{"Encoding: UTF-8 (byte-order mark)", "Business Fax -> Fax"};

    QTest::newRow("UTF-16 with tabs")
        << utf16Le(QStringLiteral("姓名\t单位\t移动电话\r\n王五\t杭州, 西湖\t13700000000\r\n"))
        << QStringList()
        << QList<QStringList>{row(
               {{"Name", "王五"}, {"Dept", "杭州, 西湖"}, {"Moblio", "13700000000"}})}
        << QStringList{"Encoding: UTF-16LE", "separator: tab"};

    QTest::newRow("quoted commas, quotes and line breaks")
        << QByteArray("Name,Dept,Des,WWW\n"
                      "\"Chen, Wei\",\"The \"\"Best\"\" Co\",\"line one\nline two\",\"\"\n")
        << QStringList()
        << QList<QStringList>{row({{"Name", "Chen, Wei"},
                                   {"Dept", "The \"Best\" Co"},
                                   {"Des", "line one\nline two"},
                                   {"WWW", ""}})}
        << QStringList{"Encoding: UTF-8 (valid UTF-8)"};

    QTest::newRow("semicolons, Google pairs")
        << QByteArray("Given Name;Family Name;Phone 1 - Type;Phone 1 - Value;Phone 2 - Type;"
                      "Phone 2 - Value;E-mail 1 - Type;E-mail 1 - Value;Address 1 - Type;"
                      "Address 1 - Formatted;Address 1 - City\n"
                      "Ming;Li;* Mobile;139 ::: 138;Work Fax;010-1;Work;lm@x.test;Home;"
                      "Road 5;Beijing\n")
        << QStringList()
        << QList<QStringList>{row({{"Name", "Ming Li"},
                                   {"Moblio", "139"},
                                   {"Fax", "010-1"},
                                   {"E_Mail", "lm@x.test"},
                                   {"HAddress", "Road 5"}})}
        << QStringList{"separator: semicolon", "phone (mobile) \"138\" finds no free column"};

    // A quote inside a field that does not begin with one is an ordinary
    // character, as spreadsheets read it; quoted fields keep their rules.
    const QString quotes =
        QStringLiteral("姓名,单位名称,经营范围,网址\r\n"
                       "韩梅,上海\"韩梅\"贸易公司,17\" 显示器,a\"\"b\r\n"
                       "李雷,\"北京\"\"雷\"\"科技\",\"第一行\r\n第二行\",x\"\r\n");
    const QList<QStringList> quoted{row({{"Name", "韩梅"},
                                         {"Dept", "上海\"韩梅\"贸易公司"},
                                         {"Des", "17\" 显示器"},
                                         {"WWW", "a\"\"b"}}),
                                    row({{"Name", "李雷"},
                                         {"Dept", "北京\"雷\"科技"},
                                         {"Des", "第一行\r\n第二行"},
                                         {"WWW", "x\""}})};
    QTest::newRow("quotes inside unquoted fields, UTF-8")
        << quotes.toUtf8() << QStringList() << quoted
        << QStringList{"Encoding: UTF-8 (valid UTF-8)", "imported: 2"};
    QTest::newRow("quotes inside unquoted fields, GBK")
        << gb18030(quotes) << QStringList() << quoted
        << QStringList{"Encoding: GB18030 (detected as GB18030)",
                       "The encoding GB18030 was chosen by detection"};

    // Line numbers count the lines of a quoted field and blank lines; the
    // short record imports its missing fields as empty (NULL), the long one
    // its first four.
    const QString lengths = QStringLiteral("姓名,单位名称,部门,职务\n"
                                           "张三,\"北京澄岚\n软件公司\",技术部,经理\n"
                                           "\n"
                                           "李四,上海恒睿仪器\n"
                                           "王五,杭州西湖,销售部,主任,多余,,\n"
                                           "赵六\n");
    const QList<QStringList> lengthCards{
        row({{"Name", "张三"},
             {"Dept", "北京澄岚\n软件公司"},
             {"Part", "技术部"},
             {"Job", "经理"}}),
        row({{"Name", "李四"}, {"Dept", "上海恒睿仪器"}}),
        row({{"Name", "王五"}, {"Dept", "杭州西湖"}, {"Part", "销售部"}, {"Job", "主任"}}),
        row({{"Name", "赵六"}})};
    const QString longNote =
        QStringLiteral("line 6: record 3 has 7 fields, the header 4; the extra fields are ignored");
    QTest::newRow("short and long records, UTF-8")
        << lengths.toUtf8() << QStringList() << lengthCards << QStringList{longNote};
    QTest::newRow("short and long records, GBK")
        << gb18030(lengths) << QStringList() << lengthCards
        << QStringList{longNote, "Encoding: GB18030 (detected as GB18030)"};

    QByteArray manyLong("Name,Dept\n");
    QList<QStringList> manyLongCards;
    for (int i = 1; i <= 23; ++i) {
        manyLong += QByteArray::number(i) + ",d,extra\n";
        manyLongCards.append(row({{"Name", QString::number(i)}, {"Dept", "d"}}));
    }
    QTest::newRow("more long records than are listed")
        << manyLong << QStringList() << manyLongCards
        << QStringList{"line 21: record 20 has 3 fields, the header 2",
                       "3 more records have more fields than the header, the last on line 24"};

    QTest::newRow("--map") << QByteArray("客户,电话\n赵六,8888\n")
                           << QStringList{"--map", "客户=姓名", "--map", "电话=JPhone"}
                           << QList<QStringList>{row({{"Name", "赵六"}, {"JPhone", "8888"}})}
                           << QStringList{"客户 -> Name", "电话 -> JPhone"};
}

void TestImportExport::importsCsv()
{
    QFETCH(QByteArray, source);
    QFETCH(QStringList, options);
    QFETCH(QList<QStringList>, expected);
    QFETCH(QStringList, reported);
    testsupport::TempCardFile file({testsupport::card({{"Name", "旧卡"}, {"Del", "否"}})});
    const QString sourcePath = file.folder() + QStringLiteral("/cards.csv");
    writeFile(sourcePath, source);

    const Run run = runTool(QStringList{"import", file.path(), sourcePath} + options);
    QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
    expected.prepend(row({{"Name", "旧卡"}}));
    QCOMPARE(cards(file.path()), expected);
    for (const QString &text : reported)
        QVERIFY2(run.out.contains(text), qPrintable(text + QStringLiteral(" not in\n") + run.out));
    QVERIFY2(run.out.contains(QStringLiteral("imported: %1,").arg(expected.size() - 1)),
             qPrintable(run.out));
}

void TestImportExport::importsVCards_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QList<QStringList>>("expected");
    QTest::addColumn<QStringList>("reported");
    // Texts the source holds folded inside one of their characters.
    QTest::addColumn<QStringList>("foldedInside");

    QTest::newRow("2.1, quoted-printable UTF-8, grouped TEL")
        << QByteArray("BEGIN:VCARD\r\n"
                      "VERSION:2.1\r\n"
                      "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=E5=BC=A0;=E4=B8=89;;;\r\n"
                      "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=E5=BC=A0=E4=B8=89\r\n"
                      "ORG;CHARSET=UTF-8;QUOTED-PRINTABLE:=E6=BE=84=E5=B2=9A;=E6=8A=80=E6=9C=AF\r\n"
                      "item1.TEL;CELL:13901012345\r\n"
                      "item1.X-ABLabel:mobile\r\n"
                      "TEL;WORK;VOICE:010-62751234\r\n"
                      "TEL;CELL:13800000000\r\n"
                      "NOTE;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=E8=BD=AF=E4=BB=B6=\r\n"
                      "=E5=BC=80=E5=8F=91\r\n"
                      "END:VCARD\r\n")
        << QList<QStringList>{row({{"Name", "张三"},
                                   {"Dept", "澄岚"},
                                   {"Part", "技术"},
                                   {"Moblio", "13901012345"},
                                   {"JPhone", "010-62751234"},
                                   {"Des", "软件开发"}})}
        << QStringList{"TEL \"13800000000\" finds no free column", "X-ABLABEL"} << QStringList();

    QTest::newRow("3.0, folded, escaped, two cards")
        << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\n"
                      "N:Smith;John;;;\r\nFN:John Smith\r\n"
                      "ORG:Acme\\, Inc.;Sales\r\nTITLE:Manager\r\n"
                      "TEL;type=WORK;type=FAX:555-0101\r\n"
                      "TEL;type=HOME:555-0103\r\n"
                      "ADR;type=WORK:;;1 Main St;Boston;IL;62701;USA\r\n"
                      "ADR;type=HOME:;;2 Elm\r\n  St;;;;\r\n"
                      "EMAIL;type=INTERNET;type=WORK:js@acme.test\r\n"
                      "URL:http://acme.test\r\n"
                      "NOTE:first\\nsecond\\; third\r\n"
                      "END:VCARD\r\n"
                      "BEGIN:VCARD\r\nVERSION:3.0\r\nN:\xE6\x9D\x8E;\xE5\x9B\x9B;;;\r\n"
                      "END:VCARD\r\n")
        << QList<QStringList>{row({{"Name", "John Smith"},
                                   {"Dept", "Acme, Inc."},
                                   {"Part", "Sales"},
                                   {"Job", "Manager"},
                                   {"Fax", "555-0101"},
                                   {"HPhone", "555-0103"},
                                   {"JAddress", "1 Main St"},
                                   {"City", "Boston"},
                                   {"HAddress", "2 Elm St"},
                                   {"E_Mail", "js@acme.test"},
                                   {"WWW", "http://acme.test"},
                                   {"Des", "first\nsecond; third"}}),
                              row({{"Name", "李四"}})}
        << QStringList{"ADR -> City", "Read: 2, imported: 2, refused: 0"} << QStringList();

    QTest::newRow("4.0, uri phones, quoted types")
        << QByteArray("BEGIN:VCARD\nVERSION:4.0\nFN:\xE7\x8E\x8B\xE4\xBA\x94\n"
                      "TEL;VALUE=uri;TYPE=\"work,voice\":tel:+86-10-1234\n"
                      "TEL;VALUE=uri;TYPE=cell:tel:+86-139\n"
                      "EMAIL;TYPE=work:w@x.test\nEMAIL;TYPE=home:h@x.test\n"
                      "END:VCARD\n")
        << QList<QStringList>{row({{"Name", "王五"},
                                   {"JPhone", "+86-10-1234"},
                                   {"Moblio", "+86-139"},
                                   {"E_Mail", "w@x.test"}})}
        << QStringList{"EMAIL \"h@x.test\" finds no free column", "Format: vCard"} << QStringList();

    // Folds at 75 octets cut the names in the middle of a UTF-8 character;
    // the lines are unfolded on the bytes, so every value comes in whole and
    // the file reads as the UTF-8 it is.
    const QString greekNote = QStringLiteral(
        "Προμηθευτής λογισμικού για λογιστήρια και αποθήκες σε όλη τη Βόρεια Ελλάδα");
    const QString russianNote =
        QStringLiteral("Поставщик оборудования для складов и логистических центров Сибири и Урала");
    const QString chineseNote = QStringLiteral(
        "软件开发、销售与技术服务；系统集成与咨询；为华北地区的制造企业提供仓储与物流管理系统");
    QTest::newRow("3.0 folded inside characters: Greek, Cyrillic, Chinese")
        << vCardText(
               {"BEGIN:VCARD",
                "VERSION:3.0",
                "N:Παππάς;Νίκος;;;",
                "FN;X-ORIGINAL-NAME=\"Nikos Pappas\";X-SOURCE=\"Thessaloniki offices\":"
                "Νίκος Παππάς",
                "ORG:Ελληνικό Λογισμικό Α.Ε.",
                "TEL;TYPE=WORK:+30 2310 123456",
                "EMAIL;TYPE=INTERNET:nikos@example.gr",
                "NOTE:" + greekNote,
                "END:VCARD",
                "BEGIN:VCARD",
                "VERSION:3.0",
                "N:Петров;Иван;;;",
                "FN;X-ORIGINAL-NAME=\"Ivan Petrov\";X-SOURCE=\"Novosibirsk branch\":"
                "Иван Петров",
                "ORG:ООО «Северные Технологии»",
                "ADR;TYPE=WORK:;;ул. Ленина\\, д. 12;Томск;;634050;Россия",
                "NOTE:" + russianNote,
                "END:VCARD",
                "BEGIN:VCARD",
                "VERSION:3.0",
                "N:欧阳;建国;;;",
                "FN;X-ORIGINAL-NAME=\"Ouyang Jianguo\";X-SOURCE=\"Beijing head office\":"
                "欧阳建国",
                "ORG:北京澄岚软件技术有限公司;技术部",
                "ADR;TYPE=WORK:;;北京市海淀区中关村南大街27号澄岚大厦十二层;北京;;100081;中国",
                "NOTE:" + chineseNote,
                "END:VCARD"})
        << QList<QStringList>{row({{"Name", "Νίκος Παππάς"},
                                   {"Dept", "Ελληνικό Λογισμικό Α.Ε."},
                                   {"JPhone", "+30 2310 123456"},
                                   {"E_Mail", "nikos@example.gr"},
                                   {"Des", greekNote}}),
                              row({{"Name", "Иван Петров"},
                                   {"Dept", "ООО «Северные Технологии»"},
                                   {"JAddress", "ул. Ленина, д. 12"},
                                   {"City", "Томск"},
                                   {"Des", russianNote}}),
                              row({{"Name", "欧阳建国"},
                                   {"Dept", "北京澄岚软件技术有限公司"},
                                   {"Part", "技术部"},
                                   {"JAddress", "北京市海淀区中关村南大街27号澄岚大厦十二层"},
                                   {"City", "北京"},
                                   {"Des", chineseNote}})}
        << QStringList{"Encoding: UTF-8 (valid UTF-8)", "Read: 3, imported: 3, refused: 0"}
        << QStringList{"Νίκος Παππάς", "Иван Петров", "欧阳建国",
                       greekNote,      russianNote,   chineseNote};

    QTest::newRow("4.0, PREF=1 on the second e-mail and the second phone")
        << vCardText({"BEGIN:VCARD", "VERSION:4.0", "FN:赵六",
                      "TEL;VALUE=uri;TYPE=cell:tel:+86-139000001",
                      "TEL;VALUE=uri;TYPE=cell;PREF=1:tel:+86-139000002",
                      "TEL;VALUE=uri;TYPE=work:tel:010-6275-1234", "EMAIL;TYPE=work:first@x.test",
                      "EMAIL;TYPE=work;PREF=1:second@x.test", "EMAIL;PREF=2:third@x.test",
                      "URL:http://one.test", "URL;PREF=3:http://two.test", "END:VCARD"})
        << QList<QStringList>{row({{"Name", "赵六"},
                                   {"Moblio", "+86-139000002"},
                                   {"JPhone", "010-6275-1234"},
                                   {"E_Mail", "second@x.test"},
                                   {"WWW", "http://two.test"}})}
        << QStringList{"vCard 1: TEL \"+86-139000001\" finds no free column; ignored",
                       "vCard 1: EMAIL \"first@x.test\" finds no free column; ignored",
                       "vCard 1: EMAIL \"third@x.test\" finds no free column; ignored",
                       "vCard 1: URL \"http://one.test\" finds no free column; ignored",
                       "EMAIL -> E_Mail"}
        << QStringList();

    // The name is GBK bytes under CHARSET, the rest of the file UTF-8: the file
    // is not UTF-8 as a whole, but its text without a charset is.
    QTest::newRow("2.1, TYPE=PREF and a bare PREF, a GBK name under CHARSET")
        << vCardBytes({"BEGIN:VCARD", "VERSION:2.1",
                       "N;CHARSET=GBK:" + gb18030(QStringLiteral("李;四")),
                       "TEL;WORK;VOICE:010-1111", "TEL;WORK;TYPE=PREF:010-2222",
                       "TEL;CELL:13900000001", "TEL;CELL;PREF:13800000002",
                       "EMAIL;INTERNET:a@x.test", "EMAIL;INTERNET;TYPE=PREF:b@x.test",
                       "NOTE:" + QStringLiteral("仪器仪表").toUtf8(), "END:VCARD"})
        << QList<QStringList>{row({{"Name", "李四"},
                                   {"JPhone", "010-2222"},
                                   {"Moblio", "13800000002"},
                                   {"E_Mail", "b@x.test"},
                                   {"Des", "仪器仪表"}})}
        << QStringList{"Encoding: UTF-8 (valid UTF-8)",
                       "vCard 1: TEL \"010-1111\" finds no free column; ignored",
                       "vCard 1: TEL \"13900000001\" finds no free column; ignored",
                       "vCard 1: EMAIL \"a@x.test\" finds no free column; ignored"}
        << QStringList();

    // A file without a charset in GBK: the detector chooses, and the report
    // says so. The fold inside a GBK character is undone on the bytes too.
    QTest::newRow("3.0 in GBK, detected")
        << vCardBytes({"BEGIN:VCARD", "VERSION:3.0", gb18030(QStringLiteral("N:王;建国;;;")),
                       gb18030(QStringLiteral("ORG:北京澄岚软件技术有限公司;技术部")),
                       gb18030(QStringLiteral("ADR;TYPE=WORK:;;北京市海淀区中关村南大街27号澄岚"
                                              "大厦;北京;;100081;中国")),
                       gb18030(QStringLiteral("NOTE:") + chineseNote), "END:VCARD"})
        << QList<QStringList>{row({{"Name", "王建国"},
                                   {"Dept", "北京澄岚软件技术有限公司"},
                                   {"Part", "技术部"},
                                   {"JAddress", "北京市海淀区中关村南大街27号澄岚大厦"},
                                   {"City", "北京"},
                                   {"Des", chineseNote}})}
        << QStringList{"Encoding: GB18030 (detected as GB18030)",
                       "The encoding GB18030 was chosen by detection"}
        << QStringList();
}

void TestImportExport::importsVCards()
{
    QFETCH(QByteArray, source);
    QFETCH(QList<QStringList>, expected);
    QFETCH(QStringList, reported);
    QFETCH(QStringList, foldedInside);
    for (const QString &text : foldedInside)
        QVERIFY2(foldedInsideACharacter(source, text), qPrintable(text));
    testsupport::TempCardFile file;
    const QString sourcePath = file.folder() + QStringLiteral("/cards.vcf");
    writeFile(sourcePath, source);

    const Run run = runTool({"import", file.path(), sourcePath});
    QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
    QCOMPARE(cards(file.path()), expected);
    for (const QString &text : reported)
        QVERIFY2(run.out.contains(text), qPrintable(text + QStringLiteral(" not in\n") + run.out));
}

void TestImportExport::overSizeIsRefusedThenCut()
{
    testsupport::TempCardFile file;
    const QString sourcePath = file.folder() + QStringLiteral("/cards.csv");
    // Name holds 12 UTF-16 units, Part 10 GB18030 bytes (five Chinese characters).
    writeFile(sourcePath, QStringLiteral("姓名,部门\n"
                                         "一二三四五六七八九十壹贰叁,技术\n"
                                         "赵六,技术研发部门一\n"
                                         "钱七,研发\n")
                              .toUtf8());
    const QByteArray before = fileDigest(file.path());

    Run run = runTool({"import", file.path(), sourcePath});
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(fileDigest(file.path()), before);
    QVERIFY2(run.out.contains(QStringLiteral("record 1: Name \"一二三四五六七八九十壹贰叁\" is 13 "
                                             "characters (UTF-16 units) long; the column holds "
                                             "12")),
             qPrintable(run.out));
    QVERIFY2(run.out.contains(QStringLiteral("record 2: Part \"技术研发部门一\" is 14 GB18030 "
                                             "bytes long; the column holds 10")),
             qPrintable(run.out));
    QVERIFY2(run.out.contains(QStringLiteral("Read: 3, imported: 0, refused: 2")),
             qPrintable(run.out));
    QVERIFY2(run.err.contains(QStringLiteral("--cut")), qPrintable(run.err));

    run = runTool({"import", file.path(), sourcePath, "--cut"});
    QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
    QCOMPARE(cards(file.path()),
             (QList<QStringList>{row({{"Name", "一二三四五六七八九十壹贰"}, {"Part", "技术"}}),
                                 row({{"Name", "赵六"}, {"Part", "技术研发部"}}),
                                 row({{"Name", "钱七"}, {"Part", "研发"}})}));
    QVERIFY2(run.out.contains(QStringLiteral("cut to \"技术研发部\"")), qPrintable(run.out));
    QVERIFY2(run.out.contains(QStringLiteral("Read: 3, imported: 3, refused: 0")),
             qPrintable(run.out));
}

void TestImportExport::failedImportLeavesTheFileAsItWas_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("error");

    QTest::newRow("no name column")
        << QByteArray("Company,Phone\nAcme,1\n") << QString() << "names no name column";
    QTest::newRow("CSV cut off inside quotes")
        << QByteArray("Name\n张三\n李四\n\"王五\n") << QString()
        << "cannot be read at line 4: field 1 begins with a quote that no quote closes";
    QTest::newRow("CSV text after a closing quote, after a field of two lines")
        << QByteArray("Name,Des\n张三,\"甲\n乙\"\n李四,\"北京\"科技\n王五,\n") << QString()
        << "cannot be read at line 4: field 2 goes on after its closing quote";
    QTest::newRow("GBK CSV, CRLF, text after a closing quote")
        << gb18030(QStringLiteral("姓名,经营范围\r\n张三,\"软件\r\n开发\"\r\n\r\n李四,\"北京\" "
                                  "科技\r\n"))
        << QString() << "cannot be read at line 5: field 2 goes on after its closing quote";
    QTest::newRow("vCard without END")
        << QByteArray("BEGIN:VCARD\nFN:A\nEND:VCARD\nBEGIN:VCARD\nFN:B\n") << QString()
        << "vCard 2 has no END:VCARD";
    QTest::newRow("insert fails after two cards")
        << QByteArray("Name\n张三\n李四\n坏\n赵六\n")
        << "create trigger refuse before insert on Dept when new.Name = '坏' "
           "begin select raise(abort, 'refused by trigger'); end"
        << "refused by trigger";
    QTest::newRow("not a card file") << QByteArray("Name\n张三\n") << "drop table Dept"
                                     << "is not a card file";
}

void TestImportExport::failedImportLeavesTheFileAsItWas()
{
    QFETCH(QByteArray, source);
    QFETCH(QString, setup);
    QFETCH(QString, error);
    testsupport::TempCardFile file({testsupport::card({{"Name", "旧卡"}, {"Del", "否"}})});
    if (!setup.isEmpty())
        testsupport::exec(file.path(), setup);
    const QString sourcePath = file.folder() + QStringLiteral("/cards.txt");
    writeFile(sourcePath, source);
    const QByteArray before = fileDigest(file.path());

    const Run run = runTool({"import", file.path(), sourcePath});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(error), qPrintable(run.err));
    QCOMPARE(fileDigest(file.path()), before);
    QCOMPARE(QDir(file.folder() + QStringLiteral("/Date")).entryList(QDir::Files | QDir::Hidden),
             QStringList{"crm.mdb"});
}

void TestImportExport::dryRunWritesNothing()
{
    testsupport::TempCardFile file;
    const QString sourcePath = file.folder() + QStringLiteral("/cards.csv");
    writeFile(sourcePath, QByteArray("Name\nA\nB\n"));
    const QByteArray before = fileDigest(file.path());
    const Run run = runTool({"import", file.path(), sourcePath, "--dry-run"});
    QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
    QVERIFY2(run.out.contains(QLatin1String("2 cards would be imported")), qPrintable(run.out));
    QCOMPARE(fileDigest(file.path()), before);

    const QString missing = file.folder() + QStringLiteral("/missing.mdb");
    QCOMPARE(runTool({"import", missing, sourcePath}).exitCode, 1);
    QVERIFY(!QFile::exists(missing));
}

void TestImportExport::dryRunShowsTheFirstNames_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QString>("names");
    QTest::addColumn<bool>("detected");

    const QStringList people{"张三", "李四", "王五", "赵六", "钱七", "孙八", "周九"};
    QString csv = QStringLiteral("姓名,单位名称,经营范围\r\n");
    QStringList vCard;
    for (const QString &name : people) {
        csv += name + QStringLiteral(",北京澄岚软件技术有限公司,软件开发与技术服务\r\n");
        vCard +=
            {"BEGIN:VCARD", "VERSION:3.0", "FN:" + name, "ORG:上海恒睿仪器有限公司", "END:VCARD"};
    }
    const auto names = [&people](const QString &unit) {
        QString text = QStringLiteral("First names:\n");
        for (int i = 0; i < 5; ++i)
            text += QStringLiteral("  %1 %2: %3\n").arg(unit).arg(i + 1).arg(people.at(i));
        return text + QStringLiteral("Read: 7, imported: 0, refused: 0\n");
    };
    QTest::newRow("CSV in GBK, detected") << gb18030(csv) << names("record") << true;
    QTest::newRow("CSV in UTF-8") << csv.toUtf8() << names("record") << false;
    QTest::newRow("vCard in GBK, detected")
        << gb18030(vCard.join("\r\n") + "\r\n") << names("vCard") << true;
    QTest::newRow("vCard in UTF-8") << vCardText(vCard) << names("vCard") << false;
}

// A dry run shows the names of the first cards as decoded, so that the user
// sees that the text reads right before importing; when the encoding was
// detected, it says so.
void TestImportExport::dryRunShowsTheFirstNames()
{
    QFETCH(QByteArray, source);
    QFETCH(QString, names);
    QFETCH(bool, detected);
    testsupport::TempCardFile file;
    const QString sourcePath = file.folder() + QStringLiteral("/cards.txt");
    writeFile(sourcePath, source);
    const QByteArray before = fileDigest(file.path());

    const Run run = runTool({"import", file.path(), sourcePath, "--dry-run"});
    QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
    QVERIFY2(run.out.contains(names), qPrintable(run.out));
    QCOMPARE(run.out.contains(QStringLiteral("The encoding GB18030 was chosen by detection: "
                                             "check that the names above read right")),
             detected);
    QCOMPARE(fileDigest(file.path()), before);
}

void TestImportExport::roundTrip_data()
{
    QTest::addColumn<QStringList>("exportOptions");
    QTest::addColumn<QStringList>("importOptions");
    QTest::addColumn<bool>("emptyTexts");
    QTest::newRow("CSV, UTF-8") << QStringList() << QStringList() << true;
    QTest::newRow("CSV, GB18030") << QStringList{"--encoding", "gb18030"}
                                  << QStringList{"--encoding", "gb18030"} << true;
    QTest::newRow("CSV, GB18030 detected")
        << QStringList{"--encoding", "gb18030"} << QStringList() << true;
    QTest::newRow("vCard") << QStringList{"--format", "vcard"} << QStringList() << false;
}

void TestImportExport::roundTrip()
{
    QFETCH(QStringList, exportOptions);
    QFETCH(QStringList, importOptions);
    QFETCH(bool, emptyTexts);
    using testsupport::card;
    // A vCard has no way to tell an empty text from a missing one.
    const tools::CardValue empty = emptyTexts ? tools::CardValue(QString()) : tools::CardValue();
    testsupport::TempCardFile source({
        card({{"Name", "王建国"},
              {"Dept", "北京澄岚软件技术有限公司"},
              {"Part", "技术部"},
              {"Job", "技术总监"},
              {"JPhone", "010-62751234"},
              {"Fax", "010-62751235"},
              {"JAddress", "北京市海淀区中关村南大街27号"},
              {"City", "北京"},
              {"WWW", "www.chenglan.cn"},
              {"E_Mail", "wjg@chenglan.cn"},
              {"HPhone", "010-68321456"},
              {"Moblio", "13901012345"},
              {"HAddress", "海淀区学院路38号"},
              {"Des", QStringLiteral("软件开发、销售与技术服务；系统集成, 咨询\n第二行 \"引号\" "
                                     "a\\b;c 𠀀𠀁 结尾")},
              {"Del", "否"}}),
        card({{"Name", " 李 四 "}, {"WWW", empty}, {"City", "上海"}, {"Del", "否"}}),
        card({{"Name", "已删"}, {"Del", "是"}}),
        card({{"Dept", "Acme, Inc.; \"Sales\""}, {"Part", ";"}, {"Del", "否"}}),
    });
    const QString out = source.folder() + QStringLiteral("/out.txt");
    Run run = runTool(QStringList{"export", source.path(), out} + exportOptions);
    QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
    QVERIFY2(run.out.contains(QLatin1String("Exported 3 cards")), qPrintable(run.out));
    if (exportOptions.contains(QLatin1String("vcard"))) {
        for (const QByteArray &line : fileBytes(out).split('\n'))
            QVERIFY2(line.size() <= 76, line.constData());
    }

    testsupport::TempCardFile target;
    run = runTool(QStringList{"import", target.path(), out} + importOptions);
    QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
    QCOMPARE(
        cards(target.path()),
        rows(source.path(),
             QStringLiteral("select %1 from Dept where Del = '否' order by ID").arg(allColumns)));
}

void TestImportExport::exportAllMarksDeletedCards()
{
    testsupport::TempCardFile source({testsupport::card({{"Name", "甲"}, {"Del", "否"}}),
                                      testsupport::card({{"Name", "乙"}, {"Del", "是"}})});
    const QString csv = source.folder() + QStringLiteral("/all.csv");
    QCOMPARE(runTool({"export", source.path(), csv, "--all"}).exitCode, 0);
    QCOMPARE(fileBytes(csv).left(3), QByteArray("\xEF\xBB\xBF"));
    QCOMPARE(QString::fromUtf8(fileBytes(csv).mid(3)),
             QStringLiteral("姓名,单位名称,部门,职务,办公电话,传真,单位地址,城市,网址,E_mail,"
                            "住宅电话,移动电话,家庭地址,经营范围,已删除\r\n"
                            "甲,,,,,,,,,,,,,,否\r\n乙,,,,,,,,,,,,,,是\r\n"));
    const QString vcf = source.folder() + QStringLiteral("/all.vcf");
    QCOMPARE(runTool({"export", source.path(), vcf, "--all"}).exitCode, 0);
    QVERIFY(fileBytes(vcf).contains("FN:\xE4\xB9\x99\r\nX-NAMECARDS-DELETED:\xE6\x98\xAF\r\n"));
}

void TestImportExport::exportKeepsAnExistingFileUnlessForced()
{
    testsupport::TempCardFile source({testsupport::card({{"Name", "甲"}, {"Del", "否"}})});
    const QString out = source.folder() + QStringLiteral("/out.csv");
    writeFile(out, QByteArray("keep me"));
    const Run run = runTool({"export", source.path(), out});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QLatin1String("already exists")), qPrintable(run.err));
    QCOMPARE(fileBytes(out), QByteArray("keep me"));

    QCOMPARE(runTool({"export", source.path(), out, "--force"}).exitCode, 0);
    QVERIFY(fileBytes(out).endsWith("\r\n\xE7\x94\xB2,,,,,,,,,,,,,\r\n"));
    QCOMPARE(QDir(source.folder()).entryList(QDir::Files | QDir::Hidden), QStringList{"out.csv"});
}

void TestImportExport::usageErrorsExitTwo_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("import without SOURCE") << QStringList{"import", "FILE"};
    QTest::newRow("import, unknown option") << QStringList{"import", "FILE", "SRC", "--fast"};
    QTest::newRow("import, unknown format")
        << QStringList{"import", "FILE", "SRC", "--format", "xml"};
    QTest::newRow("import, unknown encoding")
        << QStringList{"import", "FILE", "SRC", "--encoding", "latin1"};
    QTest::newRow("import, --map without a column")
        << QStringList{"import", "FILE", "SRC", "--map", "客户=生日"};
    QTest::newRow("export without OUT") << QStringList{"export", "FILE"};
    QTest::newRow("export, unknown encoding")
        << QStringList{"export", "FILE", "OUT", "--encoding", "big5"};
    QTest::newRow("export, vCard in GB18030")
        << QStringList{"export", "FILE", "OUT.vcf", "--encoding", "gb18030"};
}

void TestImportExport::usageErrorsExitTwo()
{
    QFETCH(QStringList, arguments);
    QTemporaryDir folder;
    QDir::setCurrent(folder.path());
    const Run run = runTool(arguments);
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.contains(QStringLiteral("Usage: namecards-db %1").arg(arguments.first())),
             qPrintable(run.err));
    QCOMPARE(QDir(folder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
             QStringList());
}

void TestImportExport::helpListsImportAndExport()
{
    const Run run = runTool({"--help"});
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(
        run.out.contains(QLatin1String("namecards-db import FILE SOURCE [--format csv|vcard]")),
        qPrintable(run.out));
    QVERIFY2(run.out.contains(QLatin1String("namecards-db export FILE OUT [--format csv|vcard]")),
             qPrintable(run.out));
}

QTEST_GUILESS_MAIN(TestImportExport)
#include "tst_importexport.moc"
