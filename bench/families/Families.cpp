#include "Families.h"

#include "FamilyA.h"
#include "FamilyB.h"
#include "FamilyC.h"

namespace bench {

namespace {

struct FamilyEntry
{
    const char *name;
    std::unique_ptr<CardFamily> (*make)(unsigned seed);
};

// Every family of test cards, each written by another hand: a new family is
// one more line here.
const FamilyEntry families[] = {
    {"A", makeFamilyA},
    {"B", makeFamilyB},
    {"C", makeFamilyC},
};

} // namespace

QStringList familyNames()
{
    QStringList names;
    for (const FamilyEntry &family : families)
        names.append(QString::fromLatin1(family.name));
    return names;
}

std::unique_ptr<CardFamily> makeFamily(const QString &name, unsigned seed)
{
    for (const FamilyEntry &family : families) {
        if (name == QLatin1String(family.name))
            return family.make(seed);
    }
    return nullptr;
}

} // namespace bench
