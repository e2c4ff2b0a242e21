// cardfile::exportCards: the bytes written, from a card file and from a
// server, checked against the expected file beside each case's cards
// (data/export-*/), and what a failure or a cancel leaves.

#include "CardFile.h"
#include "CardText.h"
#include "Error.h"
#include "Export.h"
#include "Import.h"
#include "TempCardStore.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QtTest>

using cardfile::ExportOptions;
using testsupport::card;
using testsupport::entries;
using testsupport::fileBytes;

namespace {

// A case's options: format=vcard, encoding=gb18030, deleted=yes, ids=3,1
// (none for a UTF-8 CSV of the live cards).
ExportOptions options(const QString &folder)
{
    ExportOptions options;
    for (const auto &[key, value] : cardtext::caseOptions(folder)) {
        if (key == QLatin1String("format") && value == QLatin1String("vcard"))
            options.format = ExportOptions::Format::VCard;
        else if (key == QLatin1String("encoding") && value == QLatin1String("gb18030"))
            options.encoding = cardfile::CsvWriter::Encoding::Gb18030;
        else if (key == QLatin1String("deleted"))
            options.withDeleted = value == QLatin1String("yes");
        else if (key == QLatin1String("ids")) {
            options.ids.emplace();
            for (const QString &id : value.split(QLatin1Char(',')))
                options.ids->push_back(id.toLongLong());
        }
    }
    return options;
}

QByteArray exported(const QString &cardFile, const ExportOptions &options)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    cardfile::exportCards(cardFile, buffer, options);
    return buffer.data();
}

} // namespace

class TestExport : public QObject
{
    Q_OBJECT

private slots:
    void expectedBytes_data();
    void expectedBytes();
    void everyFoldedLineIsUtf8_data();
    void everyFoldedLineIsUtf8();
    void existingFileKeptUnlessReplaced();
    void cancelLeavesNoFile_data();
    void cancelLeavesNoFile();
    void formulaWrittenAsText_data();
    void formulaWrittenAsText();
    void ownExportImportsExactly();
};

void TestExport::expectedBytes_data()
{
    cardtext::addCases(QStringLiteral("export-"), storetest::stores);
}

void TestExport::expectedBytes()
{
    QFETCH(QString, folder);
    QFETCH(QString, store);
    const QDir dir(folder);
    const QString expectedFile =
        dir.entryList({QStringLiteral("expected.*")}, QDir::Files).value(0);
    QVERIFY(!expectedFile.isEmpty());
    const QByteArray expected = fileBytes(dir.filePath(expectedFile));
    testsupport::TempCardStore file(
        store, cardtext::parse(fileBytes(dir.filePath(QStringLiteral("cards.txt")))));
    const ExportOptions asked = options(folder);

    QCOMPARE(exported(file.path(), asked), expected);
    const QTemporaryDir outFolder;
    const QString out = outFolder.path() + QStringLiteral("/") + expectedFile;
    const cardfile::ExportResult result =
        cardfile::exportCards(file.path(), out, cardfile::NewFile::Replace::Never, asked);
    QCOMPARE(fileBytes(out), expected);
    const int count =
        int(expected.count(asked.format == ExportOptions::Format::VCard ? QByteArray("BEGIN:VCARD")
                                                                        : QByteArray("\r\n"))) -
        (asked.format == ExportOptions::Format::VCard ? 0 : 1);
    QCOMPARE(result.cards, count);
}

// A note of Chinese text after 0 to 3 ASCII characters puts the fold at each
// byte of a UTF-8 sequence in turn: every physical line must still be valid
// UTF-8 of at most 75 octets, and unfolding must give the value back.
void TestExport::everyFoldedLineIsUtf8_data()
{
    QTest::addColumn<QString>("note");
    for (int ascii = 0; ascii < 4; ++ascii)
        for (const char *text : {"经营范围说明文字", "软件𠀀开发"})
            QTest::addRow("%d ASCII, %s", ascii, text)
                << QString(ascii, QLatin1Char('a')) +
                       QString::fromUtf8(text).repeated(20).left(199);
}

void TestExport::everyFoldedLineIsUtf8()
{
    QFETCH(QString, note);
    testsupport::TempCardFile file({card({{"Name", "张三"}, {"Des", note}, {"Del", "否"}})});
    ExportOptions vcard;
    vcard.format = ExportOptions::Format::VCard;
    const QByteArray bytes = exported(file.path(), vcard);
    QList<QByteArray> lines = bytes.split('\n');
    QCOMPARE(lines.takeLast(), QByteArray());
    QByteArray unfolded;
    for (const QByteArray &line : lines) {
        QVERIFY2(line.endsWith('\r'), line.constData());
        const QByteArray content = line.chopped(1);
        QVERIFY2(content.size() <= 75, content.constData());
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString text = utf8(content);
        QVERIFY2(!utf8.hasError(), content.toHex(' ').constData());
        unfolded += content.startsWith(' ') ? content.mid(1) : "\n" + content;
    }
    QVERIFY2(unfolded.contains("\nNOTE:" + note.toUtf8() + "\n"), unfolded.constData());
}

void TestExport::existingFileKeptUnlessReplaced()
{
    testsupport::TempCardFile file({card({{"Name", "甲"}, {"Del", "否"}})});
    const QString out = file.folder() + QStringLiteral("/out.csv");
    testsupport::writeFile(out, "keep me");
    try {
        cardfile::exportCards(file.path(), out, cardfile::NewFile::Replace::Never, {});
        QFAIL("an existing file was not refused");
    } catch (const cardfile::Error &error) {
        QCOMPARE(error.kind, cardfile::Error::Kind::AlreadyExists);
    }
    QCOMPARE(fileBytes(out), QByteArray("keep me"));
    cardfile::exportCards(file.path(), out, cardfile::NewFile::Replace::Allowed, {});
    QVERIFY(fileBytes(out).endsWith("\r\n\xE7\x94\xB2,,,,,,,,,,,,,\r\n"));
    QCOMPARE(entries(file.folder()), (QStringList{"Date", "out.csv"}));
}

// Cancelled half way, an export leaves no file and no temporary one, and a
// file it was to replace stays as it was.
void TestExport::cancelLeavesNoFile_data()
{
    storetest::addStoreRows();
}

void TestExport::cancelLeavesNoFile()
{
    QFETCH(QString, store);
    std::vector<cardfile::Card> cards;
    for (int i = 0; i < 5000; ++i)
        cards.push_back(card({{"Name", QStringLiteral("名片%1").arg(i)}, {"Del", "否"}}));
    testsupport::TempCardStore file(store, cards);
    const QTemporaryDir outFolder;
    const QString out = outFolder.path() + QStringLiteral("/out.csv");
    testsupport::writeFile(out, "keep me");
    qint64 reached = 0;
    const cardfile::Progress halfWay = [&reached](qint64 done, qint64 total) {
        reached = done;
        return done < total / 2;
    };
    QVERIFY_THROWS_EXCEPTION(
        cardfile::Cancelled,
        cardfile::exportCards(file.path(), out, cardfile::NewFile::Replace::Allowed, {}, halfWay));
    QVERIFY2(reached >= 2500 && reached < 2600, qPrintable(QString::number(reached)));
    QCOMPARE(fileBytes(out), QByteArray("keep me"));
    QCOMPARE(entries(outFolder.path()), (QStringList{"out.csv"}));
}

// A value a spreadsheet would run as a formula goes out after an apostrophe,
// which the spreadsheet shows as text; a phone number as it stands.
void TestExport::formulaWrittenAsText_data()
{
    QTest::addColumn<QString>("value");
    // The CSV field written, in UTF-8.
    QTest::addColumn<QString>("field");
    QTest::newRow("=") << "=HYPERLINK(\"http://e.cn\")"
                       << "\"'=HYPERLINK(\"\"http://e.cn\"\")\"";
    QTest::newRow("= alone") << "="
                             << "'=";
    QTest::newRow("@") << "@SUM(A1:A9)"
                       << "'@SUM(A1:A9)";
    QTest::newRow("+") << "+cmd|' /C calc'!A0"
                       << "'+cmd|' /C calc'!A0";
    QTest::newRow("+ digits and a sign") << "+1+2"
                                         << "'+1+2";
    QTest::newRow("-") << "-2+3"
                       << "'-2+3";
    QTest::newRow("- number") << "-5"
                              << "'-5";
    QTest::newRow("tab") << "\t=1+1"
                         << "'\t=1+1";
    QTest::newRow("carriage return") << "\r=1+1"
                                     << "\"'\r=1+1\"";
    QTest::newRow("phone +86") << "+86 138 0013 8000"
                               << "+86 138 0013 8000";
    QTest::newRow("phone with hyphens") << "+86-10-8888-6666"
                                        << "+86-10-8888-6666";
    QTest::newRow("phone with brackets") << "+1 (555) 123-4567"
                                         << "+1 (555) 123-4567";
    QTest::newRow("local phone") << "010-62751234"
                                 << "010-62751234";
    QTest::newRow("= inside") << "a=b"
                              << "a=b";
    // A value that begins with apostrophes gets one more when the text after
    // them would get one, so that the import takes off only what was added.
    QTest::newRow("apostrophe before =") << "'=already text"
                                         << "''=already text";
    QTest::newRow("apostrophes before phone") << "''+86 138 0013 8000"
                                              << "''+86 138 0013 8000";
    QTest::newRow("apostrophe before text") << "'quoted'"
                                            << "'quoted'";
    QTest::newRow("apostrophe alone") << "'"
                                      << "'";
}

void TestExport::formulaWrittenAsText()
{
    QFETCH(QString, value);
    QFETCH(QString, field);
    testsupport::TempCardFile file(
        {card({{"Name", "甲"}, {"Des", value}, {"Del", "否"}}),
         card({{"Name", value.size() <= 12 ? value : QStringLiteral("乙")}, {"Del", "否"}})});
    const QStringList lines =
        QString::fromUtf8(exported(file.path(), {})).split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[1], QStringLiteral("甲,,,,,,,,,,,,,") + field);
    if (value.size() <= 12)
        QCOMPARE(lines[2], field + QStringLiteral(",,,,,,,,,,,,,"));
}

// The program's own export, imported again, gives back every value as it
// was: the apostrophes it added are taken off, and only those.
void TestExport::ownExportImportsExactly()
{
    const QStringList values = {"=HYPERLINK(\"http://e.cn\")",
                                "@SUM(A1:A9)",
                                "+cmd|' /C calc'!A0",
                                "-2+3",
                                "\t=1+1",
                                "\r=1+1",
                                "+86 138 0013 8000",
                                "+86-10-8888-6666",
                                "'=already text",
                                "''@x",
                                "''+86 138 0013 8000",
                                "'quoted'",
                                "'",
                                "plain"};
    std::vector<cardfile::Card> cards;
    QList<QStringList> expected;
    for (const QString &value : values) {
        const QString name = value.size() <= 12 ? value : QStringLiteral("名片");
        cards.push_back(card({{"Name", name},
                              {"Des", value},
                              {"Moblio", QStringLiteral("+8613800138000")},
                              {"Del", "否"}}));
        expected.append({name, value, QStringLiteral("+8613800138000")});
    }
    testsupport::TempCardFile file(cards);
    const QString out = file.folder() + QStringLiteral("/out.csv");
    cardfile::exportCards(file.path(), out, cardfile::NewFile::Replace::Never, {});
    testsupport::TempCardFile again;
    QVERIFY(cardfile::importCards(again.path(), {out}, {}).imported);
    QCOMPARE(testsupport::rows(again.path(),
                               QStringLiteral("SELECT Name, Des, Moblio FROM Dept ORDER BY ID")),
             expected);
}

QTEST_GUILESS_MAIN(TestExport)
#include "tst_export.moc"
