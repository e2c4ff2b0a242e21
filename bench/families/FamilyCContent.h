#pragma once

#include "Card.h"

#include <QString>
#include <vector>

namespace bench::familyc {

class Dice;

// The languages a card is printed in.
enum class Script
{
    Chinese,
    TwoLanguage, // Chinese, with the English below or beside it on the same face
    English
};

// What a contact line holds.
enum class Kind
{
    Tel,
    Mobile,
    Fax,
    Email,
    Web,
    Address,
    QQ,
    WeChat,
    Postcode,
    Business // 主营: what the shop sells
};

// One contact line: its value as printed in the card's language and, on a
// two-language card, the English line printed under a Chinese address.
struct Item
{
    Kind kind;
    QString text;
    QString english;
};

// Everything a card says, and what a typist enters from it.
struct CardText
{
    Script script = Script::Chinese;
    QString name;      // Chinese, or the Latin name on an English card
    QString latinName; // printed with the Chinese name on a two-language card
    QString title, titleEn;
    QString department, departmentEn;
    QString company, companyEn; // the English ones only on two-language cards
    QString tagline;            // a slogan, or the group the company belongs to
    QString mark;               // letters or a character the logo may show
    std::vector<Item> items;
    cardfile::Card expected;
    QString summary; // the kind of organisation and where its domain comes from
};

// Writes one card. Without labels (labelled false) a card prints no fax,
// since nothing would tell it from the telephone, and no QQ, WeChat,
// postcode or 主营 line.
CardText writeCard(Dice &dice, Script script, bool labelled);

// Whether the text holds a CJK character.
bool hasChinese(const QString &text);

} // namespace bench::familyc
