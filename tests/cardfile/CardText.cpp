#include "CardText.h"

#include "TestSupport.h"

#include <QDir>
#include <QList>
#include <QStringList>
#include <QTest>

namespace cardtext {

namespace {

QString unescaped(const QString &text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('\\') && i + 1 < text.size()) {
            const QChar next = text.at(++i);
            out += next == QLatin1Char('n')   ? QChar(u'\n')
                   : next == QLatin1Char('r') ? QChar(u'\r')
                                              : next;
        } else {
            out += text.at(i);
        }
    }
    return out;
}

QString escaped(const QString &text)
{
    QString out = text;
    out.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    out.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    out.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    return out;
}

} // namespace

std::vector<cardfile::Card> parse(const QByteArray &text)
{
    const QStringList names = cardfile::cardColumnNames();
    std::vector<cardfile::Card> cards;
    bool inCard = false;
    for (const QString &line : QString::fromUtf8(text).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('#')))
            continue;
        if (line.isEmpty()) {
            inCard = false;
            continue;
        }
        if (!inCard)
            cards.emplace_back(cardfile::column::Count);
        inCard = true;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const qsizetype column = names.indexOf(line.left(eq));
        if (eq < 0 || column < 0)
            qFatal("cardtext: not a value line: %s", qPrintable(line));
        cards.back()[std::size_t(column)] = unescaped(line.mid(eq + 1));
    }
    return cards;
}

QByteArray write(const std::vector<cardfile::Card> &cards)
{
    const QStringList names = cardfile::cardColumnNames();
    QStringList paragraphs;
    for (const cardfile::Card &card : cards) {
        QStringList lines;
        for (std::size_t c = 0; c < card.size(); ++c)
            if (card[c])
                lines.append(names.at(qsizetype(c)) + QLatin1Char('=') + escaped(*card[c]));
        paragraphs.append(lines.join(QLatin1Char('\n')));
    }
    return (paragraphs.join(QStringLiteral("\n\n")) + QLatin1Char('\n')).toUtf8();
}

std::vector<cardfile::Card> read(const QString &cardFile)
{
    std::vector<cardfile::Card> cards;
    const QList<QStringList> rows =
        testsupport::rows(cardFile, QStringLiteral("select %1 from Dept order by ID")
                                        .arg(cardfile::cardColumnNames().join(QLatin1Char(','))));
    for (const QStringList &row : rows) {
        cardfile::Card card;
        for (const QString &value : row)
            card.push_back(value == testsupport::null ? cardfile::CardValue()
                                                      : cardfile::CardValue(value));
        cards.push_back(card);
    }
    return cards;
}

QString dataFolder()
{
    return QStringLiteral(CARDFILE_TEST_DATA);
}

void addCases(const QString &prefix, const QStringList &stores)
{
    QTest::addColumn<QString>("folder");
    if (!stores.isEmpty())
        QTest::addColumn<QString>("store");
    const QDir data(dataFolder());
    const QStringList cases =
        data.entryList({prefix + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot);
    if (cases.isEmpty())
        qFatal("cardtext: no cases %s* in %s", qPrintable(prefix), qPrintable(data.path()));
    for (const QString &name : cases) {
        if (stores.isEmpty())
            QTest::newRow(qPrintable(name)) << data.filePath(name);
        for (const QString &store : stores)
            QTest::addRow("%s, %s", qPrintable(name), qPrintable(store))
                << data.filePath(name) << store;
    }
}

QList<std::pair<QString, QString>> caseOptions(const QString &folder)
{
    QList<std::pair<QString, QString>> options;
    const QString text =
        QString::fromUtf8(testsupport::fileBytes(QDir(folder).filePath(QStringLiteral("options"))));
    for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        options.append({line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1)});
    return options;
}

} // namespace cardtext
