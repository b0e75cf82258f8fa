#pragma once
// PNG images written for speed: most of the time Qt's PNG writer spends goes into libpng trying
// every row filter on every row, and into deflate. A drawn page (large flat areas, straight
// edges, anti-aliased text) compresses about as well without row filters, and a faster deflate
// level costs little size. The image stays lossless.

#include <QImage>
#include <string>

namespace qrptool {

// Writes img (Format_RGB32) to file as an 8-bit RGB PNG with its resolution (pHYs). Throws
// Error(Io) "cannot write FILE" when the file cannot be made or written; a file half written is
// removed.
void writePng(const QImage& img, const std::string& file);

}  // namespace qrptool
