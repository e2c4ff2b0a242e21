// cardfile::exportCards: the bytes written, from a card file and from a
// server, checked against the expected file beside each case's cards
// (data/export-*/), and what a failure or a cancel leaves.

#include "CardFile.h"
#include "CardText.h"
#include "Error.h"
#include "Export.h"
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

QTEST_GUILESS_MAIN(TestExport)
#include "tst_export.moc"
