#pragma once
// PNG images written for speed: most of the time Qt's PNG writer spends goes into libpng trying
// every row filter on every row, and into deflate. A drawn page (large flat areas, straight
// edges, few colours) compresses about as well with one fixed filter and a fast deflate level,
// and most pages have so few colours that a palette of 1 to 8 bits a pixel leaves deflate a
// fraction of the bytes. The image stays lossless.

#include <QImage>
#include <string>

namespace qrptool {

// Writes img to file with its resolution (pHYs): as a palette PNG of the fewest bits a pixel that
// hold its colours when it has at most 256, else as an 8-bit RGB PNG. Throws
// Error(Io) "cannot write FILE" when the file cannot be made or written; a file half written is
// removed.
void writePng(const QImage& img, const std::string& file);

}  // namespace qrptool
