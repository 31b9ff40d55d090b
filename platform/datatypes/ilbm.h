// IFF ILBM pictures, decoded for the picture objects and the button bars.
#pragma once

#include <QImage>

#include <span>

// An IFF ILBM picture: 1 to 8 planes with a colour map (extra half-bright too), or 24 planes;
// a mask plane or a transparent colour. Anything else, or a size that does not fit, gives a
// null image.
QImage decodeIlbm(std::span<const unsigned char> bytes);
