#pragma once

#include "CardFields.h"

#include <QImage>
#include <QString>
#include <random>

namespace bench {

// A test card: what it shows, drawn as a photograph or scan of it would
// look, and the values a careful typist would enter from it.
struct TestCard
{
    // The picture file's bytes (JPEG) and a word on how it was drawn.
    QByteArray jpeg;
    QString description;
    // The values as the card's edits would hold them; empty where the card
    // shows nothing for the field.
    scan::CardValues expected;
};

// Draws the cards of the scanning benchmark: Chinese and Latin layouts as
// real cards have them, in fonts Debian ships, with what a camera or a
// scanner does to them. The same seed draws the same cards.
class ScanCards
{
public:
    explicit ScanCards(unsigned seed);
    TestCard next();

private:
    std::mt19937 m_random;
};

} // namespace bench
