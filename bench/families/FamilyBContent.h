#pragma once

#include "Card.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <random>

namespace bench::familyb {

// A phone number as printed and as the card's field keeps it.
struct Phone
{
    QString printed;
    QString value;
};

enum class Language
{
    Chinese,
    Bilingual,
    English
};

// What one card of family B says, before it is laid out: the Chinese and the
// English of each part where the card prints them.
struct Content
{
    Language language = Language::Chinese;
    QString name;      // Chinese, empty on an English card
    QString latinName; // as printed; empty where none is printed
    QString company;   // Chinese
    QString latinCompany;
    QString department;
    QString latinDepartment;
    QString title;
    QString latinTitle;
    QString address; // Chinese
    QString latinAddress;
    QString postcode; // on a line of its own
    QString city;     // Chinese, without 市
    bool addressNamesCity = false;
    std::optional<Phone> office;
    QString secondOffice; // printed after the office number
    std::optional<Phone> fax;
    std::optional<Phone> mobile;
    QString secondMobile;
    QString email;
    QString web; // as printed
    QString wechat;
    QString qq;
    QString scope; // the business, 、 apart
    QString scopeLabel;
    QString slogan;
    QString latinSlogan;
    // For the logo: a few letters and a word the brand goes by.
    QString letters;
    QString brandWord;
    QString kind; // of company, for the description
};

// Writes the content of one card.
Content writeContent(std::mt19937 &random);

// What a careful typist enters from a card with this content.
cardfile::Card expectedValues(const Content &content);

} // namespace bench::familyb
