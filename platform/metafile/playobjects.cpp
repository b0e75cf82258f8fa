// The object table: pens, brushes, fonts and palettes created into its slots, selected into the
// device context and deleted.
// Records: CREATEPEN, EXTCREATEPEN, CREATEBRUSHINDIRECT, CREATEDIBPATTERNBRUSHPT, CREATEMONOBRUSH,
// EXTCREATEFONTINDIRECTW, CREATEPALETTE, SETPALETTEENTRIES, SELECTOBJECT, SELECTPALETTE,
// DELETEOBJECT.

#include "platform/metafile/playcontext.h"

namespace talvik::play {

// Plays a record of this file's family; false for a record of another one.
bool Player::objectRecord(const EmfRecord& r) {
    // Each case first checks that the record is at least as large as the fixed fields its handler
    // reads. A shorter record still returns true, so it is consumed here but ignored and never
    // reaches another family's dispatcher.
    const uint32_t size = r.size();
    switch (r.type()) {
        case emr::CreatePen:
            if (size >= 28) createPen(r);
            break;
        case emr::ExtCreatePen:
            if (size >= 52) createExtPen(r);
            break;
        case emr::CreateBrushIndirect:
            if (size >= 24) createBrush(r);
            break;
        case emr::CreateDIBPatternBrushPt:
        case emr::CreateMonoBrush:
            if (size >= 32) createPatternBrush(r);
            break;
        case emr::ExtCreateFontIndirectW:
            if (size >= 104) createFont(r);
            break;
        case emr::CreatePalette:
            if (size >= 16) createPalette(r);
            break;
        case emr::SetPaletteEntries:
            if (size >= 20) setPaletteEntries(r);
            break;
        case emr::SelectObject:
            // The handle sits at offset 8, right after the type and size words. selectObject
            // separates stock handles, which have the top bit set, from slots of the table.
            if (size >= 12) selectObject(r.u32(8));
            break;
        case emr::SelectPalette:
            // Unlike SELECTOBJECT, this handle gets no stock decoding. An index past the table, or
            // one naming a slot that is not a palette, leaves the selected palette as it was.
            if (size >= 12) {
                uint32_t i = r.u32(8);
                if (i < objects_.size() && objects_[i].kind == Object::PaletteObj)
                    dc_.palette = objects_[i].palette;
            }
            break;
        case emr::DeleteObject:
            if (size >= 12) {
                uint32_t i = r.u32(8);
                // Slot 0 is never cleared here, because the test is i > 0. A deleted slot becomes
                // a default-constructed Object, so newObject can reuse it and a later select of
                // that index no longer finds the old object.
                if (i > 0 && i < objects_.size()) objects_[i] = Object();
            }
            break;
        default:
            return false;
    }
    return true;
}

// Splits a style word into parts. The low nibble is the dash style, and 5 there means nothing is
// drawn. Bits 8 to 11 pick the end cap and bits 12 to 15 the join; unlisted values give round caps
// and joins. Example: 0x2201 gives flat caps, miter joins and dash style 1.
void Player::penStyleBits(PenState& s, uint32_t style) {
    s.style = style;
    s.null = (style & 0xF) == 5;
    switch (style & 0xF00) {
        case 0x100:
            s.cap = Qt::SquareCap;
            break;
        case 0x200:
            s.cap = Qt::FlatCap;
            break;
        default:
            s.cap = Qt::RoundCap;
            break;
    }
    switch (style & 0xF000) {
        case 0x1000:
            s.join = Qt::BevelJoin;
            break;
        case 0x2000:
            s.join = Qt::MiterJoin;
            break;
        default:
            s.join = Qt::RoundJoin;
            break;
    }
}

void Player::createPen(const EmfRecord& r) {
    Object* o = newObject(r, Object::Pen);
    if (!o) return;
    PenState& s = o->pen;
    penStyleBits(s, r.u32(12));
    // A negative width counts by its magnitude, and only 0 makes a cosmetic pen. Example: -3 gives
    // a geometric pen of width 3.
    int32_t w = r.i32(16);
    s.width = std::abs(double(w));
    s.cosmetic = w == 0;
    s.color = fromColorRef(r.u32(24));
    // Wide pens made by CreatePen draw styled lines solid.
    if (!s.cosmetic && s.width > 1 && (s.style & 0xF) >= 1 && (s.style & 0xF) <= 4) s.style &= ~0xFu;
}

void Player::createExtPen(const EmfRecord& r) {
    Object* o = newObject(r, Object::Pen);
    if (!o) return;
    PenState& s = o->pen;
    // The extended pen's fields: style at 28, width at 32, brush style at 36, colour at 40, dash
    // count at 48 and dash lengths from 52.
    uint32_t style = r.u32(28);
    penStyleBits(s, style);
    // Only a type field of 1 in bits 16 to 19 makes a geometric pen. Any other type is cosmetic
    // whatever width it gives.
    bool geometric = (style & 0xF0000) == 0x10000;
    int32_t w = r.i32(32);
    s.cosmetic = !geometric || w == 0;
    s.width = std::abs(double(w));
    s.color = fromColorRef(r.u32(40));
    if (r.u32(36) == 1) s.null = true;  // BS_NULL brush: nothing to draw with
    uint32_t n = r.u32(48);
    // User dashes are read only for style 7 with 1 to 64 entries that lie inside the record. Each
    // length is raised to at least 1, so no zero segment reaches QPen. Otherwise userDashes stays
    // empty and pen() draws the line solid.
    if ((style & 0xF) == 7 && n > 0 && n <= 64 && r.fits(52, n, 4)) {
        for (uint32_t i = 0; i < n; ++i) s.userDashes.append(std::max<qreal>(r.u32(52 + 4 * i), 1));
    }
}

void Player::createBrush(const EmfRecord& r) {
    Object* o = newObject(r, Object::Brush);
    if (!o) return;
    BrushState& b = o->brush;
    // Brush style 1 draws nothing and style 2 is hatched with its index at 20. Every other style
    // paints solid.
    uint32_t style = r.u32(12);
    QColor c = fromColorRef(r.u32(16));
    if (style == 1) {
        b.null = true;
    } else if (style == 2) {
        static const Qt::BrushStyle hatch[] = {Qt::HorPattern,   Qt::VerPattern,   Qt::FDiagPattern,
                                               Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
        uint32_t h = r.u32(20);
        // Hatch indices 0 to 5 map to Qt patterns. A larger index gives a solid brush and leaves
        // hatched false, so prepareBackground will not paint behind it.
        b.brush = QBrush(c, h < 6 ? hatch[h] : Qt::SolidPattern);
        b.hatched = h < 6;
    } else {
        b.brush = QBrush(c);
    }
}

void Player::createPatternBrush(const EmfRecord& r) {
    Object* o = newObject(r, Object::Brush);
    if (!o) return;
    QImage img = dib(r, 16, 20, 24, 28, r.u32(12), false);
    // A bitmap that cannot be read still makes a gray brush in the slot. Selecting it therefore
    // replaces the current brush instead of keeping it.
    if (img.isNull()) {
        o->brush.brush = QBrush(Qt::gray);
        return;
    }
    // The colours are taken when the brush is created, not when it draws. Example: a pixel of gray
    // level 40 becomes the text colour, and one of 200 the background colour.
    if (r.type() == emr::CreateMonoBrush && img.depth() > 0) {
        // A monochrome pattern paints with the text and background colours.
        forEachPixel(img, [&](QRgb p) { return qGray(p) < 128 ? dc_.textColor.rgb() : dc_.bkColor.rgb(); });
    }
    o->brush.brush = QBrush(img);
}

void Player::createFont(const EmfRecord& r) {
    Object* o = newObject(r, Object::Font);
    if (!o) return;
    FontState& f = o->font;
    f.height = r.i32(12);
    f.width = r.i32(16);
    f.escapement = r.i32(20);
    f.orientation = r.i32(24);
    f.weight = r.i32(28);
    // Single-byte flags sit at 32 to 34; any non-zero byte counts as set.
    f.italic = r.get<uint8_t>(32) != 0;
    f.underline = r.get<uint8_t>(33) != 0;
    f.strikeOut = r.get<uint8_t>(34) != 0;
    f.face = QString::fromStdU16String(fontFaceOf(r));
    f.symbols = symbolTableOf(f.face);
}

void Player::createPalette(const EmfRecord& r) {
    Object* o = newObject(r, Object::PaletteObj);
    if (!o) return;
    o->palette = std::make_shared<Palette>();
    // The count is the 16-bit field at 14. If that many entries would run past the record, it is
    // cut to the whole 4-byte entries that fit. Example: a record of size 40 claiming 10 entries
    // keeps (40-16)/4 = 6.
    uint32_t n = r.u16(14);
    if (!r.fits(16, n, 4)) n = uint32_t((r.size() - 16) / 4);
    for (uint32_t i = 0; i < n; ++i) {
        o->palette->entries.push_back(rgbFromColorRef(r.u32(16 + 4 * i)));
    }
}

void Player::setPaletteEntries(const EmfRecord& r) {
    Object* o = slot(r.u32(8));
    if (!o || o->kind != Object::PaletteObj) return;
    uint32_t start = r.u32(12), n = r.u32(16);
    // Start and count are each capped at 256 and the entries must fit the record, so the table
    // grows to at most 512 entries. Example: with 3 entries, start 10 and n 2 resize to 12, and
    // entries 3 to 9 become black.
    if (start > 256 || n > 256 || !r.fits(20, n, 4)) return;
    auto& e = o->palette->entries;
    if (e.size() < start + n) e.resize(start + n, qRgb(0, 0, 0));
    for (uint32_t i = 0; i < n; ++i) e[start + i] = rgbFromColorRef(r.u32(20 + 4 * i));
}

void Player::selectObject(uint32_t i) {
    // The top bit marks a stock object, and the remaining bits are its stock number.
    if (i & 0x80000000u) {
        selectStock(i & 0x7FFFFFFFu);
        return;
    }
    Object* o = slot(i);
    if (!o) return;
    switch (o->kind) {
        case Object::Pen:
            dc_.pen = o->pen;
            // penDirty_ makes pen() rebuild its cached QPen at the next draw. The drawing code
            // shown reads the brush straight from dc_, so selecting a brush needs no flag.
            penDirty_ = true;
            break;
        case Object::Brush:
            dc_.brush = o->brush;
            break;
        case Object::Font:
            dc_.font = o->font;
            break;
        case Object::PaletteObj:
            dc_.palette = o->palette;
            break;
        default:
            break;
    }
}

// The stock brushes, WHITE_BRUSH (0) to NULL_BRUSH (5); any other number paints white.
QColor Player::stockBrushColor(uint32_t n) {
    switch (n) {
        case 1:
            return QColor(192, 192, 192);
        case 2:
            return QColor(128, 128, 128);
        case 3:
            return QColor(64, 64, 64);
        case 4:
            return Qt::black;
        case 5:
            return Qt::transparent;
        default:
            return Qt::white;
    }
}

void Player::selectStock(uint32_t n) {
    // Each helper first resets the whole state to defaults, so no width, style or flag of the
    // previously selected object carries over.
    auto solid = [&](QColor c) {
        dc_.brush = BrushState();
        dc_.brush.brush = QBrush(c);
    };
    auto stockPen = [&](QColor c, bool null) {
        dc_.pen = PenState();
        dc_.pen.color = c;
        dc_.pen.null = null;
        penDirty_ = true;
    };
    auto stockFont = [&](const char* face, int height, int weight) {
        dc_.font = FontState();
        dc_.font.face = QString::fromLatin1(face);
        dc_.font.height = height;
        dc_.font.weight = weight;
    };
    // Numbers 0 to 5 are brushes, 6 to 8 pens, 10 to 17 fonts, 18 and 19 the DC brush and pen.
    // Numbers 9, 15 and any above 19 change nothing.
    switch (n) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:
        case 18:  // DC_BRUSH
            // For 18, stockBrushColor falls to its default, so the DC brush paints white.
            solid(stockBrushColor(n));
            break;
        case 5:
            dc_.brush = BrushState();
            dc_.brush.null = true;
            break;
        case 6:
            stockPen(Qt::white, false);
            break;
        case 7:
            stockPen(Qt::black, false);
            break;
        case 8:
            stockPen(Qt::black, true);
            break;
        case 10:
        case 11:
        case 16:
            stockFont("Courier New", 16, 400);
            break;
        case 12:
        case 14:
            stockFont("MS Sans Serif", 16, 400);
            break;
        case 13:
            stockFont("System", 16, 700);
            break;
        case 17:
            stockFont("MS Shell Dlg", -11, 400);
            break;
        case 19:
            stockPen(Qt::black, false);
            break;  // DC_PEN
        default:
            break;
    }
}

}  // namespace talvik::play
