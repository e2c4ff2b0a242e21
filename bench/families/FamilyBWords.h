#pragma once

#include <cstddef>

// The words family B writes its cards with: people, places, companies and
// what they do, as cards from offices across China show them.
namespace bench::familyb {

// A Chinese word and its pinyin (or its English, where a table says so).
struct Word
{
    const char *han;
    const char *latin;
};

struct Surname
{
    const char *han;
    const char *pinyin;
    int weight;
};

struct District
{
    const char *han;
    const char *english;
};

struct City
{
    const char *han;
    const char *english;
    const char *province; // empty for a municipality
    const char *provinceEnglish;
    const char *areaCode; // with its leading 0
    int digits;           // of a fixed-line number after the area code
    const char *postcode; // its first three digits
    District districts[4];
};

struct Industry
{
    const char *han;
    const char *english;
    const char *scope; // what such a company lists as its business, 、 apart
};

// A word pair: Chinese and English.
struct Pair
{
    const char *han;
    const char *english;
};

template <typename T, std::size_t N> constexpr std::size_t count(const T (&)[N])
{
    return N;
}

extern const Surname surnames[];
extern const std::size_t surnameCount;
extern const Word givenChars[];
extern const std::size_t givenCharCount;
extern const char *const englishNames[];
extern const std::size_t englishNameCount;
extern const City cities[];
extern const std::size_t cityCount;
extern const Word roads[];
extern const std::size_t roadCount;
extern const Word roadKinds[];
extern const std::size_t roadKindCount;
extern const Pair buildings[];
extern const std::size_t buildingCount;
extern const Word brandChars[];
extern const std::size_t brandCharCount;
extern const Pair englishBrands[];
extern const std::size_t englishBrandCount;
extern const Word foreignSounds[];
extern const std::size_t foreignSoundCount;
extern const Industry industries[];
extern const std::size_t industryCount;
extern const Pair departments[];
extern const std::size_t departmentCount;
extern const Pair titles[];
extern const std::size_t titleCount;
extern const Pair slogans[];
extern const std::size_t sloganCount;
extern const char *const freeMail[];
extern const std::size_t freeMailCount;
extern const char *const topDomains[];
extern const std::size_t topDomainCount;

} // namespace bench::familyb
