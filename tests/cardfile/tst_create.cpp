// cardfile::createCardFile, the demo cards, the writer of new files and the
// test helpers built on them.

#include "CardFile.h"
#include "DemoCards.h"
#include "Error.h"
#include "NewFile.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

using cardfile::Card;
using cardfile::Error;
using testsupport::card;
using testsupport::entries;
using testsupport::null;
using testsupport::rows;

namespace {

QString repeated(const QString &text, int count)
{
    return text.repeated(count);
}

// The error createCardFile raises for cards; a default Error when none.
Error createError(const QString &path, const std::vector<Card> &cards)
{
    try {
        cardfile::createCardFile(path, cards);
    } catch (const Error &error) {
        return error;
    }
    return Error(Error::Kind::NoFileName, QStringLiteral("no error"));
}

// A file's permission bits.
mode_t modeOf(const QString &path)
{
    struct stat status;
    // A failed stat gives 0, which matches no expected mode; the mask keeps only the permission
    // bits, dropping the file type.
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 0777 : 0;
}

} // namespace

// Registers Card with Qt's meta-type system so it can be held in a QVariant or used as a QTest
// data column.
Q_DECLARE_METATYPE(Card)

class TestCreate : public QObject
{
    Q_OBJECT

private slots:
    void cardsAreWrittenInOrderWithNullAndEmptyApart();
    void valuesAtTheirSizeFit_data();
    void valuesAtTheirSizeFit();
    void valuesBeyondTheirSizeAreRefused_data();
    void valuesBeyondTheirSizeAreRefused();
    void cardWithoutFifteenValuesIsRefused();
    void existingPathIsLeftAsItIs_data();
    void existingPathIsLeftAsItIs();
    void missingFoldersAreMade();
    void newFileTakesTheUmaskWithoutChangingIt();
    void newFileReplacesOnlyWhenAllowed();
    void unfinishedNewFileLeavesNothing();
    void tempCardFileLiesInDateBesideTheFolder();
    void cardHelperRefusesAnUnknownColumn();
    void demoCards();
};

void TestCreate::cardsAreWrittenInOrderWithNullAndEmptyApart()
{
    // The first card's Fax is set to an empty string and its Dept is never set; the second card
    // sets no Del. The lower-case "del" still fills the Del column.
    testsupport::TempCardFile file({card({{"Name", "张三"}, {"Fax", ""}, {"del", "否"}}),
                                    card({{"Name", "李四"}, {"Fax", "010-62751234"}})});
    // An empty value reads back as "" and an unset one as NULL, and the keys 1 and 2 follow the
    // order of the cards.
    QCOMPARE(
        rows(file.path(), QStringLiteral("select ID, Name, Fax, Dept, Del from Dept order by ID")),
        (QList<QStringList>{{"1", "张三", "", null, "否"},
                            {"2", "李四", "010-62751234", null, null}}));
}

void TestCreate::valuesAtTheirSizeFit_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("value");
    // Wide columns count UTF-16 units, so 12 characters fill Name exactly.
    QTest::newRow("Name, 12 characters") << "Name" << repeated("张", 12);
    // Narrow columns count two per Chinese character here: 5 × 2 = 10, and "IT" plus four
    // characters gives 2 + 8 = 10.
    QTest::newRow("Part, 5 Chinese characters") << "Part" << repeated("市", 5);
    QTest::newRow("Part, 2 ASCII + 4 Chinese") << "Part"
                                               << "IT" + repeated("部", 4);
    // A four-byte character plus three Chinese characters gives 4 + 6 = 10 in Job; fifteen
    // characters in HAddress give 30.
    QTest::newRow("Job, 4-byte character + 3 Chinese") << "Job" << QString::fromUtf8("𠀀经理人");
    QTest::newRow("HAddress, 15 Chinese characters") << "HAddress" << repeated("路", 15);
    QTest::newRow("Des, 200 characters") << "Des" << repeated("营", 200);
    QTest::newRow("Del, 2 characters") << "Del"
                                       << "否否";
}

void TestCreate::valuesAtTheirSizeFit()
{
    QFETCH(QString, column);
    QFETCH(QString, value);
    testsupport::TempCardFile file({card({{column, value}})});
    // Reading the value back unchanged shows that nothing was cut or re-encoded.
    QCOMPARE(rows(file.path(), QStringLiteral("select %1 from Dept").arg(column)),
             (QList<QStringList>{{value}}));
}

void TestCreate::valuesBeyondTheirSizeAreRefused_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("limit");
    QTest::newRow("Name, 13 characters") << "Name" << repeated("张", 13) << 13 << 12;
    QTest::newRow("Name, 11 characters + a surrogate pair")
        << "Name" << repeated("张", 11) + QString::fromUtf8("𠀀") << 13 << 12;
    // Sizes are reported in the column's unit: 6 × 2 = 12 bytes, 11 ASCII bytes, 4 + 8 = 12 bytes,
    // and 16 × 2 = 32 over 30.
    QTest::newRow("Part, 6 Chinese characters") << "Part" << repeated("市", 6) << 12 << 10;
    QTest::newRow("Part, 11 ASCII characters") << "Part"
                                               << "Engineering" << 11 << 10;
    QTest::newRow("Job, 4-byte character + 4 Chinese")
        << "Job" << QString::fromUtf8("𠀀总经理人") << 12 << 10;
    QTest::newRow("HAddress, 16 Chinese characters")
        << "HAddress" << repeated("路", 16) << 32 << 30;
    QTest::newRow("Des, 201 characters") << "Des" << repeated("营", 201) << 201 << 200;
    QTest::newRow("Del, 3 characters") << "Del"
                                       << "否否否" << 3 << 2;
}

void TestCreate::valuesBeyondTheirSizeAreRefused()
{
    QFETCH(QString, column);
    QFETCH(QString, value);
    QFETCH(int, size);
    QFETCH(int, limit);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Date/crm.mdb"));
    // The first card is valid, so the error must name the second card: number 2 of count 2.
    const Error error = createError(path, {card({{"Name", "王五"}}), card({{column, value}})});
    QCOMPARE(error.kind, Error::Kind::CardTooLong);
    QCOMPARE(error.number, 2);
    QCOMPARE(error.count, 2);
    QVERIFY(error.tooLong);
    QCOMPARE(cardfile::columnName(error.tooLong->column), column);
    QCOMPARE(error.tooLong->value, value);
    QCOMPARE(error.tooLong->size, size);
    QCOMPARE(error.tooLong->limit, limit);
    QVERIFY(!QFileInfo::exists(path));
    // Neither the file nor the missing Date folder may be left behind after the refusal.
    QCOMPARE(entries(folder.path()), QStringList());
}

void TestCreate::cardWithoutFifteenValuesIsRefused()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("crm.mdb"));
    for (const std::size_t values : {14, 16}) {
        // Card(values) is that many NULL values; 14 and 16 are both refused, with the card's
        // number and its value count.
        const Error error = createError(path, {card({}), Card(values)});
        QCOMPARE(error.kind, Error::Kind::WrongValueCount);
        QCOMPARE(error.number, 2);
        QCOMPARE(error.values, qint64(values));
    }
    // No file is left even though the first card was valid.
    QCOMPARE(entries(folder.path()), QStringList());
}

void TestCreate::existingPathIsLeftAsItIs_data()
{
    QTest::addColumn<bool>("danglingLink");
    QTest::newRow("file") << false;
    QTest::newRow("link to nowhere") << true;
}

void TestCreate::existingPathIsLeftAsItIs()
{
    QFETCH(bool, danglingLink);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("crm.mdb"));
    const QByteArray bytes("some bytes that are not a card file");
    // A link to a missing target still counts as an existing path, so it is refused and not
    // followed.
    if (danglingLink)
        QVERIFY(QFile::link(folder.filePath(QStringLiteral("nowhere")), path));
    else
        testsupport::writeFile(path, bytes);
    const Error error = createError(path, {card({{"Name", "赵六"}})});
    QCOMPARE(error.kind, Error::Kind::AlreadyExists);
    QCOMPARE(error.path, path);
    // The folder still holds only the original entry, and the link target or the bytes are
    // unchanged.
    QCOMPARE(entries(folder.path()), QStringList{"crm.mdb"});
    if (danglingLink)
        QCOMPARE(QFileInfo(path).symLinkTarget(), folder.filePath(QStringLiteral("nowhere")));
    else
        QCOMPARE(testsupport::fileBytes(path), bytes);
}

void TestCreate::missingFoldersAreMade()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("cards/Date/crm.mdb"));
    cardfile::createCardFile(path, {card({{"Name", "赵六"}})});
    // Both cards and cards/Date are created on the way to the file.
    QCOMPARE(entries(folder.filePath(QStringLiteral("cards/Date"))), QStringList{"crm.mdb"});
    QCOMPARE(rows(path, QStringLiteral("select Name from Dept")), (QList<QStringList>{{"赵六"}}));
}

// The mode of a new file is the system's, 0666 less the umask, set when the
// file is made: no writer changes the process's umask, which other threads
// share.
void TestCreate::newFileTakesTheUmaskWithoutChangingIt()
{
    QTemporaryDir folder;
    // Sets 027 and keeps the old mask to restore it at the end of the test.
    const mode_t previous = ::umask(027);
    const QString path = folder.filePath(QStringLiteral("out.csv"));
    {
        cardfile::NewFile file(QFile::encodeName(path), cardfile::NewFile::Replace::Never);
        file.device().write("a,b\r\n");
        // Calling umask again returns the mask in force: still 027 while the writer is open, so
        // NewFile has not changed it.
        QCOMPARE(::umask(027), mode_t(027));
        file.commit();
    }
    const mode_t after = ::umask(previous);
    QCOMPARE(after, mode_t(027));
    // 0666 less a mask of 027 gives 0640.
    QCOMPARE(modeOf(path), mode_t(0640));
    QCOMPARE(testsupport::fileBytes(path), QByteArray("a,b\r\n"));
    // Only the committed name is left; the writer's temporary file is gone.
    QCOMPARE(entries(folder.path()), QStringList{"out.csv"});
}

void TestCreate::newFileReplacesOnlyWhenAllowed()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("out.csv"));
    testsupport::writeFile(path, "keep me");
    try {
        // With Replace::Never the constructor itself throws for an existing path, before anything
        // is written.
        cardfile::NewFile file(QFile::encodeName(path), cardfile::NewFile::Replace::Never);
        QFAIL("an existing file was not refused");
    } catch (const Error &error) {
        QCOMPARE(error.kind, Error::Kind::AlreadyExists);
    }
    QCOMPARE(testsupport::fileBytes(path), QByteArray("keep me"));
    // With Replace::Allowed the old contents are replaced at commit, and no temporary file
    // remains.
    cardfile::NewFile file(QFile::encodeName(path), cardfile::NewFile::Replace::Allowed);
    file.device().write("new");
    file.commit();
    QCOMPARE(testsupport::fileBytes(path), QByteArray("new"));
    QCOMPARE(entries(folder.path()), QStringList{"out.csv"});
}

// A writer that stops before commit() (a failure, a cancel) leaves no file.
void TestCreate::unfinishedNewFileLeavesNothing()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("out.csv"));
    {
        cardfile::NewFile file(QFile::encodeName(path), cardfile::NewFile::Replace::Never);
        file.device().write("half");
        // A journal beside the temporary file shows that cleanup also removes the files SQLite may
        // leave next to it.
        testsupport::writeFile(QString::fromUtf8(file.temporaryPath() + "-journal"), "j");
        // Two entries: the temporary file and its journal; the final name does not exist before
        // commit.
        QCOMPARE(entries(folder.path()).size(), 2);
    }
    QCOMPARE(entries(folder.path()), QStringList());
}

void TestCreate::tempCardFileLiesInDateBesideTheFolder()
{
    testsupport::TempCardFile file;
    // TempCardFile places the file under a Date folder inside its own folder.
    QCOMPARE(file.path(), file.folder() + QStringLiteral("/Date/crm.mdb"));
    QCOMPARE(rows(file.path(), QStringLiteral("select count(*) from Dept")),
             (QList<QStringList>{{"0"}}));
    testsupport::exec(file.path(),
                      QStringLiteral("alter table Dept add column Extra text; "
                                     "insert into Dept (Name, Extra) values ('甲', 'x')"));
    // The inserted card has no Del value but reads back "否", which the table sets as its default.
    QCOMPARE(rows(file.path(), QStringLiteral("select Name, Extra, Del from Dept")),
             (QList<QStringList>{{"甲", "x", "否"}}));
}

void TestCreate::cardHelperRefusesAnUnknownColumn()
{
    // The helper must emit this warning before throwing; QTest fails the test if an expected
    // message never arrives.
    QTest::ignoreMessage(QtWarningMsg, "testsupport::card: no column named 'Mobile'");
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, card({{"Mobile", "13901012345"}}));
}

// About thirty varied cards, each value within its column, measured here
// without the program's own rule: UTF-16 units for the wide columns, bytes of
// the GB18030 encoding for the narrow ones.
void TestCreate::demoCards()
{
    struct Column
    {
        bool wide;
        int size;
    };
    // One entry per card value in column order, Name first and Del last, with the same limits as
    // above: e.g. Part (third) narrow 10, HAddress (thirteenth) narrow 30.
    const Column columns[] = {{true, 12},  {true, 30},  {false, 10}, {false, 10}, {true, 15},
                              {false, 15}, {true, 30},  {false, 10}, {true, 30},  {true, 30},
                              {false, 15}, {false, 15}, {false, 30}, {true, 200}, {true, 2}};
    const std::vector<Card> cards = cardfile::demoCards();
    QVERIFY(cards.size() >= 25 && cards.size() <= 40);
    QStringList names;
    QStringList flags;
    for (const Card &demo : cards) {
        QCOMPARE(demo.size(), std::size(columns));
        // Every demo card has a non-empty Name; removeDuplicates below checks that no two Names
        // are the same.
        QVERIFY(demo[0] && !demo[0]->isEmpty());
        names.append(*demo[0]);
        flags.append(demo[14].value_or(null));
        for (std::size_t i = 0; i < demo.size(); ++i) {
            if (!demo[i])
                continue;
            // A new encoder for each value, so no encoding state carries over from one value to
            // the next.
            QStringEncoder gb18030("GB18030");
            const qsizetype size =
                columns[i].wide ? demo[i]->size() : QByteArray(gb18030.encode(*demo[i])).size();
            QVERIFY2(size <= columns[i].size, qPrintable(*demo[i]));
        }
    }
    names.removeDuplicates();
    QCOMPARE(names.size(), qsizetype(cards.size()));
    // Two cards are flagged as deleted, one has no flag at all and every other card is flagged
    // "否", giving cards.size() − 3.
    QCOMPARE(flags.count(QStringLiteral("是")), 2);
    QCOMPARE(flags.count(QString()), 1);
    QCOMPARE(flags.count(QStringLiteral("否")), qsizetype(cards.size()) - 3);
}

QTEST_GUILESS_MAIN(TestCreate)
#include "tst_create.moc"
