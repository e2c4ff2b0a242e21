#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <optional>
#include <random>

namespace bench {

// How a flat card reaches the recogniser.
enum class Variant
{
    // The card as drawn, saved as JPEG.
    Flat,
    // On a flatbed scanner at 300 dpi, a little crooked.
    Scan,
    // Photographed with a phone on a desk, at an angle, under a lamp.
    Photo
};

// The variants' names on the command line, in the order the bench reports them.
QStringList variantNames();
QString variantName(Variant variant);
std::optional<Variant> variantNamed(const QString &name);

// A picture of a card as a user would give it to the program.
struct VariantPicture
{
    QByteArray jpeg;
    // What was done to the card, for the verbose listing.
    QString description;
};

// The flat card (RGB, any orientation) as the variant's device gives it; the
// generator decides the device's whims, so the same state gives the same
// picture.
VariantPicture makeVariant(Variant variant, const QImage &card, std::mt19937 &random);

} // namespace bench
