#pragma once

#include <QChar>
#include <QStringView>

namespace cardfind {

// The letter under which a list of people files a name: the first letter of
// its pinyin for a Chinese name (of the surname's own reading where it is read
// otherwise: 单 under S, 曾 under Z, 解 under X), its first letter for a Latin
// name ('A' to 'Z', without accents or case), and '#' for any other name and
// an empty one. The letters follow ICU's pinyin order (the collator
// "zh@collation=pinyin" and its alphabetic index), so that a list sorted in
// that order runs through them from A to Z. Safe to use from any thread; the
// first call sets up the index.
QChar nameInitial(QStringView name);

} // namespace cardfind
