// namecards-db import and export, run as a process on small files written
// by each test.

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

using testsupport::fileBytes;
using testsupport::fileDigest;
using testsupport::null;
using testsupport::rows;
using testsupport::writeFile;

namespace {

using testsupport::Run;

// Runs the built namecards-db binary, whose path comes from the NAMECARDS_DB_PATH compile
// definition, with no working folder of its own. The tests read the exit code, stdout and stderr
// from the returned Run.
Run runTool(const QStringList &arguments)
{
    return testsupport::runProgram(QStringLiteral(NAMECARDS_DB_PATH), arguments);
}

// Encodes text as GB18030 so that a test can hand the tool a source that is not UTF-8. The tool
// must then either detect that encoding or be told it with --encoding.
QByteArray gb18030(const QString &text)
{
    QStringEncoder encoder("GB18030");
    return encoder.encode(text);
}

// A vCard as address books write it: CRLF line ends, and every line longer
// than 75 octets folded at 75 octets, whatever character the fold cuts.
QByteArray vCardBytes(const QList<QByteArray> &lines)
{
    // Each source line is folded on its own, because width is reset to 75 for every line. A
    // continuation line begins with a space, so it takes only 74 octets from the line and stays at
    // 75 octets. A 200-octet line gives 75, then 74, then the last 51 octets.
    QByteArray text;
    for (QByteArray line : lines) {
        qsizetype width = 75;
        while (line.size() > width) {
            text += line.left(width) + "\r\n ";
            // The line was taken by value, so removing the folded part changes only this loop's
            // copy.
            line.remove(0, width);
            width = 74;
        }
        text += line + "\r\n";
    }
    return text;
}

// Turns each line into UTF-8 before folding, so a fold can fall inside a multi-byte character, as
// it does for the UTF-8 vCard rows of the dry-run test.
QByteArray vCardText(const QStringList &lines)
{
    QList<QByteArray> bytes;
    for (const QString &line : lines)
        bytes.append(line.toUtf8());
    return vCardBytes(bytes);
}

// cards() selects the columns in this order and row() indexes by it, so both stay in step. The
// export and import tests compare whole rows in this order.
const QString allColumns = QStringLiteral(
    "Name,Dept,Part,Job,JPhone,Fax,JAddress,City,WWW,E_Mail,HPhone,Moblio,HAddress,Des,Del");

// Every card of the file, all fifteen columns, in key order.
QList<QStringList> cards(const QString &path)
{
    // Ordering by ID makes the comparison follow insertion order. ID itself is not among the
    // compared columns, so renumbered keys do not matter.
    return rows(path, QStringLiteral("select %1 from Dept order by ID").arg(allColumns));
}

// A card as cards() lists it: the named columns, NULL elsewhere, live.
QStringList row(std::initializer_list<std::pair<QString, QString>> values)
{
    // Every value passed in must name one of allColumns.
    const QStringList names = allColumns.split(QLatin1Char(','));
    // Unnamed columns start as the NULL marker from testsupport. Del starts as 否, the live value,
    // unless the caller sets it.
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
    // Qt Test runs each _data function first to build its table of rows. It then runs the function
    // of the same name once per row, and QFETCH reads that row's values.
    void reports_data();
    void reports();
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
    void helpListsImportAndExport();
};

// The report of the sample files of the card-file tests (whose cards those
// tests check): the encoding and how it was found, the mapping, the notes and
// the counts.
void TestImportExport::reports_data()
{
    // The name of a sample folder under CARDFILE_TEST_DATA, extra command-line options, and texts
    // that must each appear somewhere in stdout.
    QTest::addColumn<QString>("sample");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("reported");

    QTest::newRow("GBK spreadsheet") << "import-csv-gbk-spreadsheet" << QStringList()
                                     << QStringList{"Encoding: GB18030", "手机 -> Moblio",
                                                    "Unmapped, ignored:\n  生日\n", "imported: 2,"};
    QTest::newRow("Big5") << "import-csv-big5" << QStringList() << QStringList{"Encoding: Big5"};
    QTest::newRow("Outlook") << "import-csv-outlook" << QStringList()
                             << QStringList{"Encoding: UTF-8 (byte-order mark)",
                                            "Business Fax -> Fax",
                                            "First Name -> Name (given name)",
                                            "Last Name -> Name (family name)"};
    QTest::newRow("UTF-16") << "import-csv-utf16-tabs" << QStringList()
                            << QStringList{"Encoding: UTF-16LE", "separator: tab"};
    QTest::newRow("quoted") << "import-csv-quoted" << QStringList()
                            << QStringList{"Encoding: UTF-8 (valid UTF-8)", "separator: comma"};
    // The Google sample's mobile number has no free column left, so the report names the record
    // and the value and says it is ignored.
    QTest::newRow("Google") << "import-csv-google" << QStringList()
                            << QStringList{"separator: semicolon", "Phone 1 - Value -> by its type",
                                           "record 1: phone (mobile) \"138\" finds no free "
                                           "column; ignored"};
    // A detected encoding adds a warning that points to --dry-run for checking the names and to
    // --encoding for choosing another.
    QTest::newRow("quotes inside, GBK")
        << "import-csv-quotes-inside-gbk" << QStringList()
        << QStringList{"Encoding: GB18030 (detected as GB18030)",
                       "The encoding GB18030 was chosen by detection: check that the imported "
                       "names (--dry-run lists the first ones before importing) read right; "
                       "--encoding sets another.\n"};
    QTest::newRow("long records")
        << "import-csv-record-lengths-utf8" << QStringList()
        << QStringList{"line 6: record 3 has 7 fields, the header 4; the extra fields are ignored"};
    QTest::newRow("many long records")
        << "import-csv-many-long-records" << QStringList()
        << QStringList{"line 21: record 20 has 3 fields, the header 2",
                       "3 more records have more fields than the header, the last on line 24"};
    // 姓名 is accepted after '=' as a name of the Name column, the same header the CSV export writes
    // for it. A column key such as JPhone works too, and the report shows the column that was
    // resolved.
    QTest::newRow("--map") << "import-csv-map"
                           << QStringList{"--map", "客户=姓名", "--map", "电话=JPhone"}
                           << QStringList{"客户 -> Name", "电话 -> JPhone"};
    QTest::newRow("vCard 2.1") << "import-vcard21-quoted-printable" << QStringList()
                               << QStringList{"Format: vCard", "N -> Name, when there is no FN",
                                              "vCard 1: TEL \"13800000000\" finds no free column",
                                              "Unmapped, ignored:\n  X-ABLABEL\n"};
    QTest::newRow("vCard 3.0") << "import-vcard30-escaped" << QStringList()
                               << QStringList{"ADR -> City", "Read: 2, imported: 2, refused: 0"};
    QTest::newRow("vCard 4.0 preferred values")
        << "import-vcard40-pref" << QStringList()
        << QStringList{"vCard 1: TEL \"+86-139000001\" finds no free column; ignored",
                       "vCard 1: URL \"http://one.test\" finds no free column; ignored",
                       "EMAIL -> E_Mail"};
    QTest::newRow("vCard in GBK") << "import-vcard30-gbk-detected" << QStringList()
                                  << QStringList{"Encoding: GB18030 (detected as GB18030)",
                                                 "The encoding GB18030 was chosen by detection"};
}

void TestImportExport::reports()
{
    QFETCH(QString, sample);
    QFETCH(QStringList, options);
    QFETCH(QStringList, reported);
    const QDir folder(QStringLiteral(CARDFILE_TEST_DATA "/") + sample);
    // The source is the first entry of the folder whose name matches source.*, whatever its
    // extension.
    const QString source = folder.filePath(folder.entryList({QStringLiteral("source.*")}).value(0));
    testsupport::TempCardFile file;
    // The extra options follow the two operands.
    const Run run = runTool(QStringList{"import", file.path(), source} + options);
    QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
    // The whole report, warnings included, must come on stdout. Any text on stderr fails the row.
    QCOMPARE(run.err, QString());
    for (const QString &text : reported)
        QVERIFY2(run.out.contains(text), qPrintable(text + QStringLiteral(" not in\n") + run.out));
}

void TestImportExport::overSizeIsRefusedThenCut()
{
    testsupport::TempCardFile file;
    // The source sits beside the card file inside the temporary folder, so it is removed together
    // with it.
    const QString sourcePath = file.folder() + QStringLiteral("/cards.csv");
    // Name holds 12 UTF-16 units, Part 10 GB18030 bytes (five Chinese characters).
    writeFile(sourcePath, QStringLiteral("姓名,部门\n"
                                         "一二三四五六七八九十壹贰叁,技术\n"
                                         "赵六,技术研发部门一\n"
                                         "钱七,研发\n")
                              .toUtf8());
    // The digest taken here lets the test show that a refused import leaves the card file byte for
    // byte as it was.
    const QByteArray before = fileDigest(file.path());

    Run run = runTool({"import", file.path(), sourcePath});
    // Record 3 fits, yet nothing is imported ("imported: 0"). One over-long value refuses the
    // whole import, and the exit code is 1.
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(fileDigest(file.path()), before);
    // The first name has 13 characters, ten plus three, so it is 13 UTF-16 units, one over Name's
    // 12.
    QVERIFY2(run.out.contains(QStringLiteral("record 1: Name \"一二三四五六七八九十壹贰叁\" is 13 "
                                             "UTF-16 units long; the column holds "
                                             "12")),
             qPrintable(run.out));
    // The header 部门 maps to Part. 技术研发部门一 has seven characters at two GB18030 bytes each, 14 bytes
    // against Part's 10.
    QVERIFY2(run.out.contains(QStringLiteral("record 2: Part \"技术研发部门一\" is 14 GB18030 "
                                             "bytes long; the column holds 10")),
             qPrintable(run.out));
    QVERIFY2(run.out.contains(QStringLiteral("Read: 3, imported: 0, refused: 2")),
             qPrintable(run.out));
    // The hint to use --cut goes to stderr, while the per-record report stays on stdout.
    QVERIFY2(run.err.contains(QStringLiteral("--cut")), qPrintable(run.err));

    // With --cut, Name is cut to its first 12 units. Part is cut to 10 bytes, which is five
    // characters, giving 技术研发部. The third record is stored unchanged.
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
    // The source bytes, SQL run on the card file before the import (an empty string means none),
    // and a text stderr must contain.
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
    // The trigger aborts the third insert after two rows went in. The unchanged digest checked
    // below then shows that those two did not stay.
    QTest::newRow("insert fails after two cards")
        << QByteArray("Name\n张三\n李四\n坏\n赵六\n")
        << "create trigger refuse before insert on Dept when new.Name = '坏' "
           "begin select raise(abort, 'refused by trigger'); end"
        << "refused by trigger";
    // Without the Dept table the file must be refused as not a card file before anything is
    // written.
    QTest::newRow("not a card file") << QByteArray("Name\n张三\n") << "drop table Dept"
                                     << "is not a card file";
}

void TestImportExport::failedImportLeavesTheFileAsItWas()
{
    QFETCH(QByteArray, source);
    QFETCH(QString, setup);
    QFETCH(QString, error);
    // The card file starts with one live card, so an unchanged digest shows that nothing was added
    // or lost.
    testsupport::TempCardFile file({testsupport::card({{"Name", "旧卡"}, {"Del", "否"}})});
    if (!setup.isEmpty())
        testsupport::exec(file.path(), setup);
    // The .txt name is shared by the CSV and vCard rows. The vCard row still gets a vCard error,
    // so the format is taken from the content.
    const QString sourcePath = file.folder() + QStringLiteral("/cards.txt");
    writeFile(sourcePath, source);
    const QByteArray before = fileDigest(file.path());

    const Run run = runTool({"import", file.path(), sourcePath});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(error), qPrintable(run.err));
    QCOMPARE(fileDigest(file.path()), before);
    // QDir::Hidden is included so that hidden leftovers are caught too. Beside crm.mdb, no
    // journal, copy or temporary file may remain in the card file's Date folder.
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
    // The header Name is followed by two rows, A and B, so two cards are counted.
    QVERIFY2(run.out.contains(QLatin1String("2 cards would be imported")), qPrintable(run.out));
    QCOMPARE(fileDigest(file.path()), before);

    // Importing into a path that does not exist fails with exit code 1 and must not create a card
    // file there.
    const QString missing = file.folder() + QStringLiteral("/missing.mdb");
    QCOMPARE(runTool({"import", missing, sourcePath}).exitCode, 1);
    QVERIFY(!QFile::exists(missing));
}

void TestImportExport::dryRunShowsTheFirstNames_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QString>("names");
    QTest::addColumn<bool>("detected");

    // Seven cards are read, but names() lists only the first five.
    const QStringList people{"张三", "李四", "王五", "赵六", "钱七", "孙八", "周九"};
    QString csv = QStringLiteral("姓名,单位名称,经营范围\r\n");
    QStringList vCard;
    for (const QString &name : people) {
        csv += name + QStringLiteral(",北京澄岚软件技术有限公司,软件开发与技术服务\r\n");
        vCard +=
            {"BEGIN:VCARD", "VERSION:3.0", "FN:" + name, "ORG:上海恒睿仪器有限公司", "END:VCARD"};
    }
    // Builds the exact block the report must contain: five numbered lines using the given unit
    // word, then the counts. Imported is 0 because it is a dry run.
    const auto names = [&people](const QString &unit) {
        QString text = QStringLiteral("First names:\n");
        for (int i = 0; i < 5; ++i)
            text += QStringLiteral("  %1 %2: %3\n").arg(unit).arg(i + 1).arg(people.at(i));
        return text + QStringLiteral("Read: 7, imported: 0, refused: 0\n");
    };
    QTest::newRow("CSV in GBK, detected") << gb18030(csv) << names("record") << true;
    QTest::newRow("CSV in UTF-8") << csv.toUtf8() << names("record") << false;
    // The GBK vCard is joined with CRLF and not folded, while the UTF-8 one goes through vCardText
    // and is folded at 75 octets.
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
    // The bool is compared exactly, so the warning must appear for the detected rows and must not
    // appear for the UTF-8 ones. Its wording names the names listed above it.
    QCOMPARE(run.out.contains(QStringLiteral("The encoding GB18030 was chosen by detection: "
                                             "check that the names above read right")),
             detected);
    QCOMPARE(fileDigest(file.path()), before);
}

void TestImportExport::roundTrip_data()
{
    QTest::addColumn<QStringList>("exportOptions");
    QTest::addColumn<QStringList>("importOptions");
    // Whether an empty text must come back as an empty text rather than NULL. It is false for
    // vCard, as the comment in roundTrip says.
    QTest::addColumn<bool>("emptyTexts");
    QTest::newRow("CSV, UTF-8") << QStringList() << QStringList() << true;
    QTest::newRow("CSV, GB18030") << QStringList{"--encoding", "gb18030"}
                                  << QStringList{"--encoding", "gb18030"} << true;
    // Exported in GB18030 and imported without --encoding, so the import must detect the encoding
    // by itself.
    QTest::newRow("CSV, GB18030 detected")
        << QStringList{"--encoding", "gb18030"} << QStringList() << true;
    // No --format is given on import, so the importer must recognise the vCard from the file it
    // reads.
    QTest::newRow("vCard") << QStringList{"--format", "vcard"} << QStringList() << false;
}

void TestImportExport::roundTrip()
{
    QFETCH(QStringList, exportOptions);
    QFETCH(QStringList, importOptions);
    QFETCH(bool, emptyTexts);
    using testsupport::card;
    // A vCard has no way to tell an empty text from a missing one.
    const cardfile::CardValue empty =
        emptyTexts ? cardfile::CardValue(QString()) : cardfile::CardValue();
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
    // Three cards, not four: without --all the deleted card is left out.
    QVERIFY2(run.out.contains(QLatin1String("Exported 3 cards")), qPrintable(run.out));
    // Splitting on LF leaves the CR at the end of each piece, so 76 bytes is a folded line of 75
    // octets plus its CR.
    if (exportOptions.contains(QLatin1String("vcard"))) {
        for (const QByteArray &line : fileBytes(out).split('\n'))
            QVERIFY2(line.size() <= 76, line.constData());
    }

    testsupport::TempCardFile target;
    run = runTool(QStringList{"import", target.path(), out} + importOptions);
    QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
    // The target must hold exactly the source's live cards, in the same order and with the same
    // column values, NULLs included.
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
    // The CSV export begins with the UTF-8 byte-order mark.
    QCOMPARE(fileBytes(csv).left(3), QByteArray("\xEF\xBB\xBF"));
    // With --all, the Del column is written as a fifteenth column under its own header. Lines end
    // in CRLF and NULL columns are left empty.
    QCOMPARE(QString::fromUtf8(fileBytes(csv).mid(3)),
             QStringLiteral("姓名,单位名称,部门,职务,办公电话,传真,单位地址,城市,网址,E_mail,"
                            "住宅电话,移动电话,家庭地址,经营范围,已删除\r\n"
                            "甲,,,,,,,,,,,,,,否\r\n乙,,,,,,,,,,,,,,是\r\n"));
    const QString vcf = source.folder() + QStringLiteral("/all.vcf");
    QCOMPARE(runTool({"export", source.path(), vcf, "--all"}).exitCode, 0);
    // In the vCard, the deleted card's FN line is directly followed by an X-NAMECARDS-DELETED
    // property carrying its Del value. Both lines end in CRLF.
    QVERIFY(fileBytes(vcf).contains("FN:\xE4\xB9\x99\r\nX-NAMECARDS-DELETED:\xE6\x98\xAF\r\n"));
}

void TestImportExport::exportKeepsAnExistingFileUnlessForced()
{
    testsupport::TempCardFile source({testsupport::card({{"Name", "甲"}, {"Del", "否"}})});
    const QString out = source.folder() + QStringLiteral("/out.csv");
    // An OUT file that already exists must be kept as it is: the export exits with 1 and says so
    // on stderr.
    writeFile(out, QByteArray("keep me"));
    const Run run = runTool({"export", source.path(), out});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QLatin1String("already exists")), qPrintable(run.err));
    QCOMPARE(fileBytes(out), QByteArray("keep me"));

    QCOMPARE(runTool({"export", source.path(), out, "--force"}).exitCode, 0);
    // Without --all the data row has 14 fields, 13 commas, against the 15 fields written with
    // --all. That row follows the header's CRLF.
    QVERIFY(fileBytes(out).endsWith("\r\n\xE7\x94\xB2,,,,,,,,,,,,,\r\n"));
    // QDir::Files leaves out the card file's Date subfolder. Of the files, only out.csv may exist,
    // so no temporary or backup file is left behind.
    QCOMPARE(QDir(source.folder()).entryList(QDir::Files | QDir::Hidden), QStringList{"out.csv"});
}

void TestImportExport::helpListsImportAndExport()
{
    const Run run = runTool({"--help"});
    QCOMPARE(run.exitCode, 0);
    // Both synopses must appear in the general help, with the formats each command accepts.
    QVERIFY2(run.out.contains(
                 QLatin1String("namecards-db import FILE SOURCE [--format csv|vcard|access]")),
             qPrintable(run.out));
    QVERIFY2(run.out.contains(QLatin1String("namecards-db export FILE OUT [--format csv|vcard]")),
             qPrintable(run.out));
}

// Builds a main() that runs the test class without a GUI application. The .moc include is needed
// because the Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestImportExport)
#include "tst_importexport.moc"
