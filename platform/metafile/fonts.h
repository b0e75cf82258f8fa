#pragma once
// Windows face names to the fonts of this machine. Arial, Times New Roman and Courier New land on
// the metric-compatible Liberation faces whatever fontconfig prefers, so that text has the width
// the page was laid out for. Fonts are cached for the process; use from the GUI thread.

#include <QRawFont>
#include <QString>

namespace talvik {

// The family this machine draws a Windows face with.
QString substituteFamily(const QString& windowsFace);

// The face at a pixel size (em height). weight is the Windows weight (100..900, 0 = normal).
QRawFont rawFont(const QString& windowsFace, int weight, bool italic, double pixelSize);

// (ascent + descent) / em of the face: turns a Windows cell height into an em height.
double cellToEm(const QString& windowsFace, int weight, bool italic);

}  // namespace talvik
