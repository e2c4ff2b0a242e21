// Table CardImage: a card's picture stored beside it, made on demand, read
// back, checked, carried by recovery.

#include "CardCheck.h"
#include "CardImage.h"
#include "CardRecovery.h"
#include "Error.h"
#include "TestSupport.h"

#include <QFile>
#include <QtTest>

using cardfile::CardImage;
using cardfile::CheckProblem;
using testsupport::rows;

namespace {

// Bytes that begin as a JPEG file does, which is all the table asks of them.
QByteArray jpegBytes(qsizetype size, char fill = 'x')
{
    return QByteArrayLiteral("\xFF\xD8\xFF\xE0") + QByteArray(size - 4, fill);
}

CardImage image(qint64 card, const QByteArray &jpeg)
{
    return {card, jpeg, QDateTime(QDate(2026, 5, 1), QTime(8, 30), Qt::UTC)};
}

QStringList tables(const QString &path)
{
    QStringList names;
    for (const QStringList &row :
         rows(path, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                                   "ORDER BY name")))
        names.append(row.first());
    return names;
}

} // namespace

class TestCardImage : public QObject
{
    Q_OBJECT

private slots:
    void storedAndReadBack();
    void refusesWhatItCannotKeep_data();
    void refusesWhatItCannotKeep();
    void checkReportsBadPictures();
    void recoveryCarriesThePicturesOfItsCards();
};

void TestCardImage::storedAndReadBack()
{
    testsupport::TempCardFile file(testsupport::threeLiveCards());
    QCOMPARE(tables(file.path()), QStringList{QStringLiteral("Dept")});
    QVERIFY(!cardfile::loadCardImage(file.path(), 2));

    const QByteArray first = jpegBytes(1000, 'a');
    const QByteArray second = jpegBytes(cardfile::maxCardImageBytes, 'b');
    cardfile::storeCardImage(file.path(), image(2, first));
    QCOMPARE(tables(file.path()),
             (QStringList{QStringLiteral("CardImage"), QStringLiteral("Dept")}));
    std::optional<CardImage> read = cardfile::loadCardImage(file.path(), 2);
    QVERIFY(read);
    QCOMPARE(read->jpeg, first);
    QCOMPARE(read->stored, image(2, first).stored);
    QVERIFY(!cardfile::loadCardImage(file.path(), 1));

    // A second picture replaces the first.
    cardfile::storeCardImage(file.path(), image(2, second));
    QCOMPARE(cardfile::loadCardImage(file.path(), 2)->jpeg, second);
    QCOMPARE(rows(file.path(), QStringLiteral("SELECT count(*) FROM CardImage")),
             QList<QStringList>{{QStringLiteral("1")}});
    QVERIFY(cardfile::checkCardFile(QFile::encodeName(file.path())).problems.empty());
}

void TestCardImage::refusesWhatItCannotKeep_data()
{
    QTest::addColumn<qint64>("card");
    QTest::addColumn<QByteArray>("picture");
    QTest::newRow("no such card") << qint64(9) << jpegBytes(100);
    QTest::newRow("not a JPEG") << qint64(1) << QByteArray("\x89PNG\r\n\x1a\n....", 12);
    QTest::newRow("too large") << qint64(1) << jpegBytes(cardfile::maxCardImageBytes + 1);
    QTest::newRow("empty") << qint64(1) << QByteArray();
}

void TestCardImage::refusesWhatItCannotKeep()
{
    QFETCH(qint64, card);
    QFETCH(QByteArray, picture);
    testsupport::TempCardFile file(testsupport::threeLiveCards());
    try {
        cardfile::storeCardImage(file.path(), image(card, picture));
        QFAIL("the picture was stored");
    } catch (const cardfile::Error &error) {
        QCOMPARE(error.kind, cardfile::Error::Kind::CannotWrite);
    }
    QCOMPARE(tables(file.path()), QStringList{QStringLiteral("Dept")});
}

void TestCardImage::checkReportsBadPictures()
{
    testsupport::TempCardFile file(testsupport::threeLiveCards());
    cardfile::storeCardImage(file.path(), image(1, jpegBytes(500)));
    testsupport::exec(file.path(),
                      QStringLiteral("INSERT INTO CardImage VALUES (2, x'89504E47', '2026-05-01');"
                                     "INSERT INTO CardImage VALUES (3, zeroblob(%1), 'x');"
                                     "UPDATE CardImage SET Picture = x'FFD8FF' || zeroblob(%1) "
                                     "WHERE ID = 3;"
                                     "INSERT INTO CardImage VALUES (7, x'FFD8FFE0', '2026-05-01')")
                          .arg(cardfile::maxCardImageBytes));
    QStringList found;
    for (const CheckProblem &problem :
         cardfile::checkCardFile(QFile::encodeName(file.path())).problems)
        found.append(
            QStringLiteral("%1 %2 %3").arg(int(problem.kind)).arg(problem.key).arg(problem.text));
    using Kind = CheckProblem::Kind;
    QCOMPARE(found, (QStringList{QStringLiteral("%1 2 ").arg(int(Kind::ImageNotJpeg)),
                                 QStringLiteral("%1 3 %2")
                                     .arg(int(Kind::ImageTooLarge))
                                     .arg(cardfile::maxCardImageBytes + 3),
                                 QStringLiteral("%1 7 ").arg(int(Kind::ImageWithoutCard))}));
}

void TestCardImage::recoveryCarriesThePicturesOfItsCards()
{
    testsupport::TempCardFile file(testsupport::threeLiveCards());
    cardfile::storeCardImage(file.path(), image(1, jpegBytes(300, 'a')));
    cardfile::storeCardImage(file.path(), image(3, jpegBytes(70000, 'c')));
    // A picture whose card is gone is not carried.
    testsupport::exec(file.path(),
                      QStringLiteral("INSERT INTO CardImage VALUES (8, x'FFD8FFE0', 'x')"));
    const QString out = file.folder() + QStringLiteral("/recovered.mdb");
    QCOMPARE(cardfile::recoverCardFile(QFile::encodeName(file.path()), QFile::encodeName(out)), 3);
    QCOMPARE(rows(out, QStringLiteral("SELECT ID, length(Picture), Stored FROM CardImage")),
             (QList<QStringList>{{"1", "300", "2026-05-01T08:30:00Z"},
                                 {"3", "70000", "2026-05-01T08:30:00Z"}}));
    QCOMPARE(cardfile::loadCardImage(out, 3)->jpeg, jpegBytes(70000, 'c'));
}

QTEST_GUILESS_MAIN(TestCardImage)
#include "tst_cardimage.moc"
