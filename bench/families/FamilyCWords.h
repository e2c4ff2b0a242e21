#pragma once

#include <vector>

// The words family C writes its cards from: people's names, places, company
// names, departments and titles, each with the English a two-language or an
// English card prints for it.
namespace bench::familyc {

// A Chinese word and its pinyin, syllables apart in lower case ("heng da").
struct Pinyin
{
    const char *zh;
    const char *py;
};

// A Chinese word and its English.
struct Bilingual
{
    const char *zh;
    const char *en;
};

struct City
{
    const char *zh;            // without 市
    const char *py;            // syllables apart: "xi an"
    const char *province;      // as an address writes it (江苏省), empty for a municipality
    const char *provinceShort; // as a university's name writes it (江苏, 北京)
    const char *provinceEn;    // empty for a municipality
    const char *provinceAbbr;  // the initials domains use: js
    const char *areaCode;      // without the trunk 0
    int localDigits;           // digits of a local number
    const char *postcode;      // the first three digits of its postcodes
    std::vector<Bilingual> districts;
    Bilingual zone;   // a development zone written in place of a district; zh empty for none
    const char *lane; // 弄 or 巷 where old streets are common, else empty
};

struct Industry
{
    const char *zh;
    const char *py;
    const char *en;
};

struct Bank
{
    const char *zh;
    const char *en;
    const char *domain;
};

// A kind of firm (事务所): its name's ending, the English for it, the word its
// domains add, and the departments and titles of its staff.
struct FirmKind
{
    const char *zh;
    const char *en;
    const char *domainWord;
    std::vector<Bilingual> departments;
    std::vector<Bilingual> titles;
};

struct UniversityKind
{
    const char *zh; // after the city or the province
    const char *en; // %1 is the city's or the province's English
    const char *code;
    bool province; // named after the province rather than the city
};

struct SchoolOf
{
    const char *zh;
    const char *en;
    const char *code; // the host name of its web site
};

// A small shop: the ending of its name, what it sells (a 主营 line picks a
// few) and what its owner calls themself.
struct ShopKind
{
    const char *zh;
    std::vector<const char *> goods;
    std::vector<const char *> titles;
};

const std::vector<City> &cities();
const std::vector<Pinyin> &commonSurnames();
const std::vector<Pinyin> &rareSurnames();
const std::vector<Pinyin> &compoundSurnames();
const std::vector<Pinyin> &maleGiven();
const std::vector<Pinyin> &femaleGiven();
const std::vector<Pinyin> &eitherGiven();
const std::vector<const char *> &maleEnglish();
const std::vector<const char *> &femaleEnglish();

const std::vector<Pinyin> &roadNames();
const std::vector<Bilingual> &roadEndings();
const std::vector<Pinyin> &laneNames();
const std::vector<Pinyin> &buildingNames();
const std::vector<Bilingual> &buildingEndings();
const std::vector<Bilingual> &parkEndings();

const std::vector<Pinyin> &brands();
const std::vector<const char *> &englishBrands();
const std::vector<Bilingual> &foreignBrands();
const std::vector<Industry> &industries();
const std::vector<Bilingual> &foreignTrades();
const std::vector<Bilingual> &businessDepartments();
const std::vector<Bilingual> &businessTitles();
const std::vector<Bilingual> &seniorTitles();

const std::vector<Bilingual> &instituteTopics();
const std::vector<Bilingual> &instituteDepartments();
const std::vector<Bilingual> &instituteTitles();
const std::vector<FirmKind> &firmKinds();
const std::vector<Bilingual> &hospitalDepartments();
const std::vector<Bilingual> &hospitalTitles();
const std::vector<Bank> &banks();
const std::vector<Bilingual> &bankDepartments();
const std::vector<Bilingual> &bankTitles();
const std::vector<UniversityKind> &universityKinds();
const std::vector<SchoolOf> &schools();
const std::vector<Bilingual> &academicTitles();
const std::vector<ShopKind> &shopKinds();

const std::vector<const char *> &chineseTaglines();
const std::vector<const char *> &englishTaglines();
const std::vector<const char *> &mobilePrefixes();
const std::vector<const char *> &freeMail();

} // namespace bench::familyc
