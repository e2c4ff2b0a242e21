#pragma once

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

namespace scan {

// One of the word lists that reading a card's fields uses (scan/data): its
// Chinese words, found anywhere in a text, and its Latin words, found as
// whole words in any letter case.
class WordList
{
public:
    explicit WordList(const QString &resource);

    // Whether the text holds a word of the list.
    bool foundIn(const QString &text) const;
    // The longest word of the list that the text ends with (after its
    // spaces and full stops); empty when it ends with none.
    QString endingOf(const QString &text) const;
    // Whether the text is a word of the list and nothing more.
    bool isWord(const QString &text) const;
    // How many times words of the list stand in the text.
    int countIn(const QString &text) const;

    const QStringList &chinese() const { return m_chinese; }

private:
    QStringList m_chinese; // longest first
    QRegularExpression m_latin;
    QRegularExpression m_latinEnd;
    QRegularExpression m_latinWhole;
};

// The word lists of a card's fields and the places of China, loaded once.
// Safe to use from any thread once made.
class CardWords
{
public:
    static const CardWords &instance();

    const WordList titles;
    const WordList departments;
    const WordList organisations;
    const WordList industries;
    const WordList addresses;
    // Words that begin with a surname's character and are no names (项目).
    const WordList notNames;

    // Whether a text begins with a surname: the length of the surname (1 or
    // 2), or 0.
    int surnameLength(const QString &text) const;

    // The city that an address names: the first place of China it holds
    // (南京 of 江苏省南京市鼓楼区…, 北京 of 北京市…), without 市. Empty when
    // it names none.
    QString cityIn(const QString &address) const;
    // Whether a text begins with a place of China (a province or a city).
    bool beginsWithPlace(const QString &text) const;

    // The city that an address in Latin letters names, in Chinese (福州 of
    // "…, Gulou District, Fuzhou 350001, China"): the last of its parts
    // between commas that is a city's name in pinyin. Empty when it names
    // none.
    QString cityInLatin(const QString &address) const;

private:
    CardWords();

    QSet<QChar> m_surnames;
    QSet<QString> m_compoundSurnames;
    // Cities and provinces by name without 市 or 省, with what follows the
    // name when written in full (市, 省, 自治区).
    QHash<QString, QString> m_cities;
    QHash<QString, QString> m_provinces;
    // Chinese cities by their names in Latin letters, in small letters; a
    // name that several cities share (Fuzhou) names none.
    QHash<QString, QString> m_latinCities;
    int m_longestPlace = 0;
};

// The lines of a data file of the word lists, without comments and empty
// lines; a line without Latin letters gives each of its space-parted items.
QStringList dataItems(const QString &resource);

} // namespace scan
