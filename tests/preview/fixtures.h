#pragma once
// Report files for the preview and viewer tests, made with the page store at test time. Each page
// is a minimal enhanced metafile whose frame gives the paper size and whose bounds.left carries
// its page number, so a test can tell which page a metafile is.

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>
#include <vector>

namespace talvik::testing {

// An enhanced metafile of a page of widthMm x heightMm millimetres on a 96 dpi reference device
// that draws one black rectangle over its left half.
std::vector<uint8_t> PageEmf(int widthMm, int heightMm, int pageNumber);

// Writes a report file of `pages` pages into dir and returns its path.
QString WriteReport(const QTemporaryDir& dir, const QString& name, int pages, int widthMm = 210,
                    int heightMm = 297);

// Writes a report file whose page n draws the texts pageTexts[n - 1], one text-output record
// each, on a page of widthMm x heightMm, and returns its path.
QString WriteTextReport(const QTemporaryDir& dir, const QString& name,
                        const std::vector<QStringList>& pageTexts, int widthMm = 210, int heightMm = 297);

// Breaks the metafile signature of page n of a report file written above (its record chain stays
// intact), so that the page cannot be read: "Metadatei ist ungültig".
void BreakPage(const QString& path, int n);

// One QApplication for the whole test program.
void EnsureApplication();

}  // namespace talvik::testing
