#include "platform/metafile/pagetext.h"

#include <QStringDecoder>
#include <cstring>
#include <map>
#include <vector>

#include "platform/metafile/records.h"
#include "platform/metafile/symbolfonts.h"

namespace talvik {

namespace {

// Windows code page of each GDI character set that has one apart from the Western set.
const char* codePageOf(uint8_t charSet) {
    switch (charSet) {
        case 77:
            return "macintosh";
        case 128:
            return "windows-31j";
        case 129:
            return "windows-949";
        case 134:
            return "GBK";
        case 136:
            return "windows-950";
        case 161:
            return "windows-1253";
        case 162:
            return "windows-1254";
        case 163:
            return "windows-1258";
        case 177:
            return "windows-1255";
        case 178:
            return "windows-1256";
        case 186:
            return "windows-1257";
        case 204:
            return "windows-1251";
        case 222:
            return "windows-874";
        case 238:
            return "windows-1250";
        case 255:
            return "IBM437";
        default:
            return nullptr;
    }
}

QString decodeWestern(const uint8_t* chars, uint32_t count) {
    QString s(qsizetype(count), Qt::Uninitialized);
    for (uint32_t i = 0; i < count; ++i) s[qsizetype(i)] = QChar(ansiToUnicode(chars[i]));
    return s;
}

// GDI's stock fonts: OEM_FIXED_FONT (10) is the OEM set, the others the Western one.
uint8_t stockFontCharSet(uint32_t handle) {
    return handle == (0x80000000u | 10) ? 255 : 0;
}

// What decides how the selected font's strings read: its character set, or its symbol codes.
struct FontCodes {
    uint8_t charSet = 0;
    SymbolTable symbols = nullptr;
};

// The selected font's codes as the records change them.
class FontTracker {
public:
    void take(const EmfRecord& r) {
        switch (r.type()) {
            case emr::ExtCreateFontIndirectW:
                // ihFont at 8, LOGFONTW from 12; lfCharSet is its byte at 23.
                if (r.fits(0, 36))
                    fonts_[r.u32(8)] = {r.get<uint8_t>(35),
                                        symbolTableOf(QString::fromStdU16String(fontFaceOf(r)))};
                break;
            case emr::SelectObject: {
                const uint32_t handle = r.u32(8);
                if (handle & 0x80000000u) {
                    // Stock fonts are 10 to 17; stock pens and brushes leave the font as it is.
                    const uint32_t index = handle & 0x7FFFFFFFu;
                    if (index >= 10 && index <= 17) selected_ = {stockFontCharSet(handle), nullptr};
                } else if (auto it = fonts_.find(handle); it != fonts_.end()) {
                    selected_ = it->second;
                }
                break;
            }
            case emr::DeleteObject:
                fonts_.erase(r.u32(8));
                break;
            case emr::SaveDC:
                saved_.push_back(selected_);
                break;
            case emr::RestoreDC:
                if (auto index = restoredStateIndex(saved_.size(), r.i32(8))) {
                    selected_ = saved_[*index];
                    saved_.resize(*index);
                }
                break;
            default:
                break;
        }
    }
    const FontCodes& selected() const { return selected_; }

private:
    std::map<uint32_t, FontCodes> fonts_;
    std::vector<FontCodes> saved_;
    FontCodes selected_;
};

}  // namespace

QString decodeAnsiText(const uint8_t* chars, uint32_t count, uint8_t charSet) {
    const char* codePage = codePageOf(charSet);
    if (!codePage) return decodeWestern(chars, count);
    QStringDecoder decoder(codePage, QStringDecoder::Flag::Stateless);
    // A Qt without the code page's converter reads the bytes as Western rather than dropping them.
    if (!decoder.isValid()) return decodeWestern(chars, count);
    return decoder.decode(QByteArrayView(chars, qsizetype(count)));
}

void forEachPageText(const Metafile& page, const std::function<bool(QStringView text)>& visit) {
    RecordReader reader(page);
    EmfRecord record;
    FontTracker font;
    QString text;
    while (reader.next(record)) {
        font.take(record);
        const std::optional<TextRun> run = textRun(record);
        if (!run) continue;
        if (font.selected().symbols) {
            text = symbolText(font.selected().symbols, *run);
        } else if (run->wide) {
            // Copied rather than viewed in place: the string need not lie on a 2-byte boundary.
            text.resize(qsizetype(run->count));
            std::memcpy(text.data(), run->chars, size_t(run->count) * 2);
        } else {
            text = decodeAnsiText(run->chars, run->count, font.selected().charSet);
        }
        if (!visit(text)) return;
    }
}

bool PageContainsText(const QString& text, const Metafile& page, bool matchCase) {
    if (text.isEmpty()) return false;
    const Qt::CaseSensitivity cs = matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    bool found = false;
    forEachPageText(page, [&](QStringView recordText) {
        found = recordText.contains(text, cs);
        return !found;
    });
    return found;
}

}  // namespace talvik
