#pragma once
// Plays an enhanced metafile onto any QPainter (widget, QImage, QPrinter, QPdfWriter,
// QSvgGenerator) with GDI's semantics: the header frame fills the target rectangle; the device
// context (mapping, world transform, objects, clipping, paths) is tracked record by record.
// Unknown records and comments are skipped; a record whose own fields do not fit is skipped;
// a broken record frame stops playing with "Metadatei ist ungültig" (what was drawn stays).
// The painter's state is the same after the call as before it, also when an error passes.

#include <QPainter>
#include <QRectF>

#include "platform/metafile/metafile.h"

namespace talvik {

void playMetafile(const Metafile& metafile, QPainter& painter, const QRectF& target);

}  // namespace talvik
