#pragma once
// Pages as one PDF document: a PDF page per page, each sized by the page's frame (landscape when
// wider than high), drawn by the metafile player with text kept as text, so the document can be
// searched and copied from. Needs a QGuiApplication (fonts).

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/metafile/metafile.h"

namespace talvik {

// Writes pages first..last, page n as pageAt(n) gives it, to path. The file is replaced only once
// the document is complete; an error leaves what was there. An error of a page names it
// ("page 3: Metadatei ist ungültig"); a page that pageAt cannot give (none) or that has no size is
// such an error.
void writePdf(const std::string& path, int32_t first, int32_t last,
              const std::function<std::unique_ptr<Metafile>(int32_t n)>& pageAt, const QString& creator);

}  // namespace talvik
