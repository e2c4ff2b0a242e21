#pragma once

#include "CardFamily.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace bench {

// The names of the families of test cards, in the order the bench reports them.
QStringList familyNames();

// A family's cards from the given number on; nothing for an unknown name.
std::unique_ptr<CardFamily> makeFamily(const QString &name, unsigned seed);

} // namespace bench
