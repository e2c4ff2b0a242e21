#pragma once

#include "CardVariants.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace bench {

// What the scanning benchmark draws: count cards of each family, each given
// to the recogniser in each variant. Cards and pictures drawn from the same
// number are the same.
struct ScanPlan
{
    QStringList families;
    std::vector<Variant> variants;
    int count = 0;
    unsigned seed = 0;
    // Where the pictures and their expected values are kept; empty: nowhere.
    QString keepFolder;
    bool verbose = false;
};

// Recognises every picture and prints, for each family and variant, per
// field the cards that show it, the share read exactly and the share read
// wrong, the pictures that gave no card and the processor time per picture;
// then a table of every field by family and variant.
int scanBench(const ScanPlan &plan);

// Draws the pictures into the keep folder, with their expected values, and
// recognises nothing: for a person to look at them.
int drawCards(const ScanPlan &plan);

} // namespace bench
