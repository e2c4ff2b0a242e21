// cardfile::importCards: the cards each sample file gives, checked against
// the card table beside it (data/import-*/), the reading of long files, the
// headers, the preview and what a failure, a refusal or a cancel leaves; the
// writing runs on a card file and on a server.

#include "CardHeaders.h"
#include "CardText.h"
#include "Error.h"
#include "Import.h"
#include "TempCardStore.h"
#include "TestSupport.h"

#include <QDir>
#include <QStringEncoder>
#include <QtTest>

using cardfile::Card;
using cardfile::ImportOptions;
using cardfile::SourceFormat;
using cardfile::TextEncoding;
using testsupport::card;
using testsupport::fileBytes;
using testsupport::TempCardStore;

namespace {

// A case's options: format=csv|vcard, encoding=NAME, map=HEADER=COLUMN.
ImportOptions options(const QString &folder)
{
    ImportOptions options;
    for (const auto &[key, value] : cardtext::caseOptions(folder)) {
        if (key == QLatin1String("format"))
            options.format =
                value == QLatin1String("vcard") ? SourceFormat::VCard : SourceFormat::Csv;
        else if (key == QLatin1String("encoding"))
            options.encoding = cardfile::encodingFromName(value);
        else if (key == QLatin1String("map"))
            options.mapping.byHeader.insert(
                cardfile::headerKey(value.section(QLatin1Char('='), 0, 0)),
                cardfile::columnForHeader(value.section(QLatin1Char('='), 1)));
    }
    return options;
}

QByteArray encoded(TextEncoding encoding, const QString &text)
{
    QStringEncoder encoder(cardfile::encodingName(encoding).toLatin1().constData());
    return encoder.encode(text);
}

// The values of one column of the cards, in key order.
QStringList columnValues(const std::vector<Card> &cards, int column)
{
    QStringList values;
    for (const Card &one : cards)
        values.append(one[std::size_t(column)].value_or(testsupport::null));
    return values;
}

QStringList columnValues(const QString &cardFile, int column)
{
    return columnValues(cardtext::read(cardFile), column);
}

QStringList columnValues(const TempCardStore &cards, int column)
{
    return columnValues(cards.cards(), column);
}

} // namespace

Q_DECLARE_METATYPE(TextEncoding)
Q_DECLARE_METATYPE(SourceFormat)

class TestImport : public QObject
{
    Q_OBJECT

private slots:
    void expectedCards_data();
    void expectedCards();
    void readSizeBoundaries_data();
    void readSizeBoundaries();
    void headersInAnyLetterCase_data();
    void headersInAnyLetterCase();
    void namePartsJoined_data();
    void namePartsJoined();
    void previewAsTheWindowShowsIt();
    void severalFilesAllOrNone_data();
    void severalFilesAllOrNone();
    void cancelWritesNothing_data() { storetest::addStoreRows(); }
    void cancelWritesNothing();
    void valuesStayValues_data();
    void valuesStayValues();
    void serverRefusalWritesNothing_data();
    void serverRefusalWritesNothing();
};

void TestImport::expectedCards_data()
{
    cardtext::addCases(QStringLiteral("import-"), storetest::stores);
}

void TestImport::expectedCards()
{
    QFETCH(QString, folder);
    QFETCH(QString, store);
    const QDir dir(folder);
    const QString source = dir.filePath(dir.entryList({QStringLiteral("source.*")}).value(0));
    const std::vector<Card> expected =
        cardtext::parse(fileBytes(dir.filePath(QStringLiteral("cards.txt"))));
    TempCardStore file(store);
    const cardfile::ImportResult result =
        cardfile::importCards(file.path(), {source}, options(folder));
    QVERIFY(result.imported);
    QCOMPARE(result.sources.size(), std::size_t(1));
    QCOMPARE(result.sources.front().accepted, int(expected.size()));
    QCOMPARE(cardtext::write(file.cards()), cardtext::write(expected));
}

// A file is read a piece at a time: a character split between two pieces,
// and one at the very end of a file without a line end, must come in whole,
// in every encoding, for CSV and for vCards. The character starts split
// bytes before the end of the first piece.
void TestImport::readSizeBoundaries_data()
{
    QTest::addColumn<SourceFormat>("format");
    QTest::addColumn<TextEncoding>("encoding");
    QTest::addColumn<QString>("character");
    QTest::addColumn<int>("split");
    struct Width
    {
        TextEncoding encoding;
        const char *character;
        std::initializer_list<int> splits;
    };
    const Width widths[] = {
        {TextEncoding::Utf8, "跨", {1, 2}}, {TextEncoding::Utf8, "𠀀", {1, 2, 3}},
        {TextEncoding::Gb18030, "跨", {1}}, {TextEncoding::Gb18030, "𠀀", {1, 2, 3}},
        {TextEncoding::Big5, "跨", {1}},    {TextEncoding::Utf16Le, "𠀀", {2}},
        {TextEncoding::Utf16Be, "𠀀", {2}},
    };
    for (const SourceFormat format : {SourceFormat::Csv, SourceFormat::VCard})
        for (const Width &width : widths)
            for (const int split : width.splits)
                QTest::addRow("%s, %s %s, %d of its bytes in the first piece",
                              format == SourceFormat::Csv ? "CSV" : "vCard",
                              qPrintable(cardfile::encodingName(width.encoding)), width.character,
                              split)
                    << format << width.encoding << QString::fromUtf8(width.character) << split;
}

void TestImport::readSizeBoundaries()
{
    QFETCH(SourceFormat, format);
    QFETCH(TextEncoding, encoding);
    QFETCH(QString, character);
    QFETCH(int, split);
    const bool csv = format == SourceFormat::Csv;
    const bool utf16 = encoding == TextEncoding::Utf16Le || encoding == TextEncoding::Utf16Be;
    const qsizetype unit = utf16 ? 2 : 1;
    // ASCII cards up to the piece's end, the card whose note holds the split
    // character, and a last card ending in the character.
    QString text = csv ? QStringLiteral("Name,Des\n") : QString();
    const auto cardText = [csv](const QString &name, const QString &note) {
        return csv ? name + QLatin1Char(',') + note + QLatin1Char('\n')
                   : QStringLiteral("BEGIN:VCARD\nVERSION:3.0\nFN:%1\nNOTE:%2\nEND:VCARD\n")
                         .arg(name, note);
    };
    const QString edgeStart =
        csv ? QStringLiteral("edge,") : QStringLiteral("BEGIN:VCARD\nVERSION:3.0\nFN:edge\nNOTE:");
    const qint64 at = cardfile::TextInput::readSize - split;
    int fillers = 0;
    while ((text.size() + edgeStart.size() + 60) * unit + 60 * unit < at)
        text += cardText(QStringLiteral("f%1").arg(++fillers), QString(40, QLatin1Char('a')));
    const QString pad((at / unit) - text.size() - edgeStart.size(), QLatin1Char('b'));
    QVERIFY(pad.size() < 150 && (at % unit) == 0);
    const QString edgeNote = pad + character + character + QStringLiteral("x");
    text += edgeStart + edgeNote + (csv ? QStringLiteral("\n") : QStringLiteral("\nEND:VCARD\n"));
    const QString lastNote = QStringLiteral("y") + character;
    text += csv ? QStringLiteral("last,") + lastNote
                : QStringLiteral("BEGIN:VCARD\nVERSION:3.0\nFN:last\nNOTE:") + lastNote +
                      QStringLiteral("\nEND:VCARD");

    const QByteArray body = encoded(encoding, text);
    QCOMPARE(body.mid(at, 4), encoded(encoding, character + character).left(4));
    const QByteArray bom = encoding == TextEncoding::Utf16Le   ? QByteArray("\xFF\xFE")
                           : encoding == TextEncoding::Utf16Be ? QByteArray("\xFE\xFF")
                                                               : QByteArray();
    testsupport::TempCardFile file;
    const QString source = file.folder() + QStringLiteral("/long.txt");
    testsupport::writeFile(source, bom + body);
    ImportOptions asked;
    asked.format = format;
    if (!utf16 && encoding != TextEncoding::Utf8)
        asked.encoding = encoding;
    const cardfile::ImportResult result = cardfile::importCards(file.path(), {source}, asked);
    QCOMPARE(result.sources.front().encoding.encoding, encoding);
    QVERIFY(result.sources.front().notes.size() <= 1);
    QStringList notes;
    for (int i = 0; i < fillers; ++i)
        notes.append(QString(40, QLatin1Char('a')));
    notes << edgeNote << lastNote;
    QCOMPARE(columnValues(file.path(), cardfile::column::Des), notes);
}

// Every kind of header the program knows is known in any letter case and
// with spaces around it: its own captions, the table's column names, other
// programs' headers, the split names and the numbered type/value pairs.
void TestImport::headersInAnyLetterCase_data()
{
    QTest::addColumn<QString>("header");
    QTest::addColumn<int>("column");
    const std::pair<const char *, int> headers[] = {
        {"Name", cardfile::column::Name},
        {"E_mail", cardfile::column::E_Mail},
        {"Moblio", cardfile::column::Moblio},
        {"HAddress", cardfile::column::HAddress},
        {"Company", cardfile::column::Dept},
        {"Job Title", cardfile::column::Job},
        {"Mobile Phone", cardfile::column::Moblio},
        {"E-mail Address", cardfile::column::E_Mail},
        {"Business Fax", cardfile::column::Fax},
        {"Web Page", cardfile::column::WWW},
        {"Home Street", cardfile::column::HAddress},
        {"Notes", cardfile::column::Des},
    };
    for (const auto &[header, column] : headers) {
        const QString text = QString::fromLatin1(header);
        QString alternating = text.toLower();
        for (qsizetype i = 0; i < alternating.size(); i += 2)
            alternating[i] = alternating[i].toUpper();
        for (const QString &form : {text, text.toUpper(), text.toLower(), alternating,
                                    QStringLiteral("  ") + text.toUpper() + QStringLiteral(" ")})
            QTest::addRow("%s", qPrintable(form)) << form << column;
    }
}

void TestImport::headersInAnyLetterCase()
{
    QFETCH(QString, header);
    QFETCH(int, column);
    QCOMPARE(cardfile::columnForHeader(header), column);

    // In a file, next to a name column in another case.
    testsupport::TempCardFile file;
    const QString source = file.folder() + QStringLiteral("/cards.csv");
    const bool name = column == cardfile::column::Name;
    testsupport::writeFile(source,
                           (name ? header : QStringLiteral("FULL NAME,") + header).toUtf8() +
                               (name ? "\nvalue\n" : "\n张三,value\n"));
    cardfile::importCards(file.path(), {source}, {});
    QCOMPARE(columnValues(file.path(), column), QStringList{"value"});
}

// A given and a family name, however the header spells them, make the
// card's name; a name column, where there is one, wins.
void TestImport::namePartsJoined_data()
{
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("name");
    QTest::newRow("FirstName, LastName") << "FirstName,LastName"
                                         << "Ann,Fuller"
                                         << "Ann Fuller";
    QTest::newRow("first_name, last_name") << "first_name,last_name"
                                           << "Ann,Fuller"
                                           << "Ann Fuller";
    QTest::newRow("First Name, Surname") << "\"First Name\",Surname"
                                         << "Ann,Fuller"
                                         << "Ann Fuller";
    QTest::newRow("GivenName, FamilyName") << "GivenName,FamilyName"
                                           << "Ann,Fuller"
                                           << "Ann Fuller";
    QTest::newRow("family first") << "LAST-NAME;given-name"
                                  << "Fuller;Ann"
                                  << "Ann Fuller";
    QTest::newRow("Chinese parts") << "姓,名"
                                   << "王,小明"
                                   << "王小明";
    QTest::newRow("family name only") << "Surname,Company"
                                      << "Fuller,Northwind"
                                      << "Fuller";
    QTest::newRow("a name column wins") << "FirstName,Full Name,LastName"
                                        << "Ann,A. Fuller,Fuller"
                                        << "A. Fuller";
}

void TestImport::namePartsJoined()
{
    QFETCH(QString, header);
    QFETCH(QString, record);
    QFETCH(QString, name);
    testsupport::TempCardFile file;
    const QString source = file.folder() + QStringLiteral("/cards.csv");
    testsupport::writeFile(source,
                           (header + QLatin1Char('\n') + record + QLatin1Char('\n')).toUtf8());
    QVERIFY(cardfile::importCards(file.path(), {source}, {}).imported);
    QCOMPARE(columnValues(file.path(), cardfile::column::Name), QStringList{name});
}

// What the import window shows before anything is written: the columns with
// a sample each, the user's mapping by column, the first cards as they would
// be saved (cut to fit), the values too long and the counts; the encoding
// the user chooses applies.
void TestImport::previewAsTheWindowShowsIt()
{
    testsupport::TempCardFile file;
    const QString source = file.folder() + QStringLiteral("/cards.csv");
    testsupport::writeFile(source, QStringLiteral("客户,部门,电话\n"
                                                  "一二三四五六七八九十壹贰叁,技术研发部门一,8888\n"
                                                  "赵六,,9999\n"
                                                  ",,\n")
                                       .toUtf8());
    const QByteArray before = testsupport::fileDigest(file.path());
    ImportOptions preview;
    preview.dryRun = true;
    preview.cut = true;
    preview.firstCards = 2;
    preview.mapping.byIndex = {{0, cardfile::column::Name}, {2, cardfile::column::Moblio}};
    cardfile::ImportResult result = cardfile::importCards(file.path(), {source}, preview);
    QVERIFY(!result.imported);
    QCOMPARE(testsupport::fileDigest(file.path()), before);
    const cardfile::SourceResult &read = result.sources.front();
    QCOMPARE(read.encoding.encoding, TextEncoding::Utf8);
    QCOMPARE(read.columns.size(), std::size_t(3));
    QStringList columns;
    for (const cardfile::SourceColumn &column : read.columns)
        columns.append(
            QStringLiteral("%1 %2 %3").arg(column.source).arg(column.column).arg(column.sample));
    QCOMPARE(columns, (QStringList{"客户 0 一二三四五六七八九十壹贰叁", "部门 2 技术研发部门一",
                                   "电话 11 8888"}));
    QCOMPARE(read.firstCards.size(), std::size_t(2));
    QVERIFY(read.firstCards[0].saved);
    QCOMPARE(read.firstCards[0].saved, card({{"Name", "一二三四五六七八九十壹贰"},
                                             {"Part", "技术研发部"},
                                             {"Moblio", "8888"},
                                             {"Del", "否"}}));
    QCOMPARE(read.firstCards[1].saved, card({{"Name", "赵六"}, {"Moblio", "9999"}, {"Del", "否"}}));
    QCOMPARE(read.cuts.size(), std::size_t(2));
    QCOMPARE(read.cuts[1].number, 1);
    QCOMPARE(read.cuts[1].tooLong.column, int(cardfile::column::Part));
    QCOMPARE(*read.cuts[1].cutTo, QStringLiteral("技术研发部"));
    QCOMPARE(std::make_tuple(read.read, read.accepted, read.refused), std::make_tuple(3, 2, 1));

    // Without cutting, the long values are the problems; in another encoding
    // the same bytes read otherwise.
    preview.cut = false;
    preview.encoding = TextEncoding::Gb18030;
    result = cardfile::importCards(file.path(), {source}, preview);
    QVERIFY(result.sources.front().cuts.empty());
    QCOMPARE(result.sources.front().encoding.how, cardfile::EncodingChoice::How::Given);
    QVERIFY(result.sources.front().columns.front().source != QStringLiteral("客户"));
    QCOMPARE(testsupport::fileDigest(file.path()), before);

    // A quick look reads only the first cards, and says it did not read all.
    preview.encoding.reset();
    preview.readLimit = 1;
    result = cardfile::importCards(file.path(), {source}, preview);
    QCOMPARE(result.sources.front().read, 1);
    QVERIFY(!result.sources.front().complete);
    QCOMPARE(result.sources.front().columns.size(), std::size_t(3));
    preview.readLimit = 3;
    result = cardfile::importCards(file.path(), {source}, preview);
    QCOMPARE(result.sources.front().read, 3);
    QVERIFY(result.sources.front().complete);
}

// Several files go in one transaction: all of them, or none when any of them
// has a value too long or cannot be read.
void TestImport::severalFilesAllOrNone_data()
{
    QTest::addColumn<QString>("store");
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<bool>("imported");
    QTest::addColumn<int>("error"); // -1: none
    for (const QString &store : storetest::stores) {
        const QByteArray name = store.toUtf8();
        const char *on = name.constData();
        QTest::addRow("both fit, %s", on)
            << store << QByteArray("BEGIN:VCARD\nFN:乙\nEND:VCARD\n") << true << -1;
        QTest::addRow("a value too long in the second, %s", on)
            << store << QByteArray("BEGIN:VCARD\nFN:乙\nTITLE:总经理兼技术总监\nEND:VCARD\n")
            << false << -1;
        QTest::addRow("the second cannot be read, %s", on)
            << store << QByteArray("BEGIN:VCARD\nFN:乙\nEND:VCARD\nBEGIN:VCARD\nFN:丙\n") << false
            << int(cardfile::Error::Kind::VCardNotEnded);
    }
}

void TestImport::severalFilesAllOrNone()
{
    QFETCH(QString, store);
    QFETCH(QByteArray, second);
    QFETCH(bool, imported);
    QFETCH(int, error);
    TempCardStore file(store, {card({{"Name", "旧卡"}, {"Del", "否"}})});
    const QTemporaryDir sources;
    const QString first = sources.path() + QStringLiteral("/first.csv");
    const QString next = sources.path() + QStringLiteral("/second.vcf");
    testsupport::writeFile(first, QStringLiteral("姓名\n甲\n").toUtf8());
    testsupport::writeFile(next, second);
    const QByteArray before = file.digest();
    try {
        const cardfile::ImportResult result = cardfile::importCards(file.path(), {first, next}, {});
        QCOMPARE(error, -1);
        QCOMPARE(result.imported, imported);
        QCOMPARE(result.sources.size(), std::size_t(2));
        QCOMPARE(result.sources[1].format, SourceFormat::VCard);
    } catch (const cardfile::Error &raised) {
        QCOMPARE(int(raised.kind), error);
        QCOMPARE(raised.path, next);
    }
    if (imported)
        QCOMPARE(columnValues(file, cardfile::column::Name), (QStringList{"旧卡", "甲", "乙"}));
    else
        QCOMPARE(file.digest(), before);
}

// Cancelled half way through, an import writes nothing, though a server has
// taken well over a megabyte of its cards by then.
void TestImport::cancelWritesNothing()
{
    QFETCH(QString, store);
    TempCardStore file(store, {card({{"Name", "旧卡"}, {"Del", "否"}})});
    const QTemporaryDir sources;
    const QString source = sources.path() + QStringLiteral("/many.csv");
    QByteArray text("Name,Des\n");
    for (int i = 0; i < 60000; ++i)
        text += "card" + QByteArray::number(i) + ",some text\n";
    testsupport::writeFile(source, text);
    const QByteArray before = file.digest();
    qint64 reached = 0;
    const cardfile::Progress halfWay = [&reached](qint64 done, qint64 total) {
        reached = done;
        return done < total / 2;
    };
    QVERIFY_THROWS_EXCEPTION(cardfile::Cancelled,
                             cardfile::importCards(file.path(), {source}, {}, halfWay));
    QVERIFY2(reached >= text.size() / 2, qPrintable(QString::number(reached)));
    QCOMPARE(file.digest(), before);
    QCOMPARE(columnValues(file, cardfile::column::Name), QStringList{"旧卡"});
}

// Whatever a source holds reaches the store as a value: quotes, backslashes,
// placeholders, statements and control characters come back as they were,
// and the table is still there. Over a thousand cards, each value in every
// one.
void TestImport::valuesStayValues_data()
{
    QTest::addColumn<QString>("store");
    QTest::addColumn<QString>("value");
    const struct
    {
        const char *name;
        QString value;
    } cases[] = {
        {"quotes", QStringLiteral("O'Brien \"老王\" `x`")},
        {"backslashes", QStringLiteral("反\\斜\\\\ \\N \\x41")},
        {"placeholders", QStringLiteral("$1 $2 ? ?1 :name @p %s")},
        {"a statement", QStringLiteral("'); drop table Dept; --")},
        {"a quoted statement", QStringLiteral("\"); delete from Dept where ('1'='1")},
        {"control characters", QStringLiteral("a\x01b\x1fc\x7f")},
        {"tab and line breaks", QStringLiteral("甲\t乙\r\n丙\n丁")},
        {"wildcards", QStringLiteral("100% a_b [c]")},
    };
    for (const QString &store : storetest::stores)
        for (const auto &one : cases)
            QTest::addRow("%s, %s", one.name, qPrintable(store)) << store << one.value;
}

void TestImport::valuesStayValues()
{
    QFETCH(QString, store);
    QFETCH(QString, value);
    TempCardStore file(store);
    const QTemporaryDir sources;
    const QString source = sources.path() + QStringLiteral("/cards.csv");
    QString quoted = value;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    QByteArray text("Name,Des\r\n");
    constexpr int count = 1003;
    for (int i = 0; i < count; ++i)
        text += "n" + QByteArray::number(i) + ",\"" + quoted.toUtf8() + "\"\r\n";
    testsupport::writeFile(source, text);

    const cardfile::ImportResult result = cardfile::importCards(file.path(), {source}, {});
    QVERIFY(result.imported);
    QCOMPARE(result.sources.front().accepted, count);
    const QStringList notes = columnValues(file, cardfile::column::Des);
    QCOMPARE(notes.size(), count);
    QCOMPARE(notes.first(), value);
    QCOMPARE(notes.count(value), count);
    QCOMPARE(columnValues(file, cardfile::column::Name).last(), QStringLiteral("n1002"));
}

void TestImport::serverRefusalWritesNothing_data()
{
    QTest::addColumn<QByteArray>("last");
    QTest::addColumn<QString>("reason");

    QTest::newRow("a card the server refuses")
        << QByteArray("stop,x\n") << QStringLiteral("refused");
    QTest::newRow("a NUL in a value")
        << QByteArray("a\0b,x\n", 6)
        << QStringLiteral("文本中有空字符（NUL），数据库服务器不能保存它，这次操作没有完成。"
                          "请去掉这个字符后再试。");
}

// A last card that the server refuses, or that it cannot hold, after more
// than a megabyte of cards before it: the server keeps none of them, and the
// failure names the server and its database, never the connection string
// with its password.
void TestImport::serverRefusalWritesNothing()
{
    QFETCH(QByteArray, last);
    QFETCH(QString, reason);
    TempCardStore server(storetest::postgresql, {card({{"Name", "旧卡"}, {"Del", "否"}})});
    server.exec(QStringLiteral(
        "CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
        "IF NEW.Name = 'stop' THEN RAISE EXCEPTION 'refused'; END IF; RETURN NEW; END $$; "
        "CREATE TRIGGER refuse BEFORE INSERT ON Dept FOR EACH ROW EXECUTE FUNCTION refuse()"));
    const QTemporaryDir sources;
    const QString source = sources.path() + QStringLiteral("/cards.csv");
    QByteArray text("Name,Des\n");
    for (int i = 0; i < 12000; ++i)
        text += "card" + QByteArray::number(i) + ',' + QByteArray(100, 'x') + '\n';
    testsupport::writeFile(source, text + last);
    const QByteArray before = server.digest();

    try {
        cardfile::importCards(
            server.cardFile(QStringLiteral("postgres"), QStringLiteral("password=secret")),
            {source}, {});
        QFAIL("the import did not fail");
    } catch (const cardfile::Error &raised) {
        QCOMPARE(raised.kind, cardfile::Error::Kind::CannotWrite);
        QCOMPARE(
            raised.path,
            QStringLiteral("%1:5432/%2").arg(server.database().server(), server.database().name()));
        QCOMPARE(raised.reason, reason);
    }
    QCOMPARE(server.digest(), before);
}

QTEST_GUILESS_MAIN(TestImport)
#include "tst_import.moc"
