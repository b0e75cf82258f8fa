// What a Paradox table may be made of: field types and sizes, indexes, and the level they need.
#include <algorithm>

#include "platform/core/error.h"
#include "platform/dbengine/core/codec.h"
#include "platform/dbengine/paradox/pxfile.h"

namespace talvik::paradox {

namespace {

using Kind = Error::Kind;

// The most bytes of a blob field that Paradox keeps in the record itself.
constexpr int kMaxBlobLeader = 240;

// Pairs the Paradox type code chosen for a field with the lowest table level (3, 4, 5 or 7) that
// can hold that type.
struct TypeInfo {
    uint8_t code;
    int minLevel;
};

// Maps each supported field type to its code and minimum level; for example ftBoolean gives
// pxLogical at level 5, and ftMemo gives pxMemo at level 4.
TypeInfo paradoxTypeOf(const TFieldDef& def, const std::string& display) {
    using enum TFieldType;
    switch (def.DataType) {
        case ftString:
            return {pxAlpha, 3};
        case ftSmallint:
            return {pxShort, 3};
        case ftInteger:
            return {pxLong, 5};
        case ftBoolean:
            return {pxLogical, 5};
        case ftFloat:
            return {pxNumber, 3};
        case ftCurrency:
            return {pxMoney, 3};
        case ftBCD:
            return {pxBCD, 5};
        case ftDate:
            return {pxDate, 3};
        case ftTime:
            return {pxTime, 5};
        case ftDateTime:
            return {pxTimestamp, 5};
        case ftBytes:
            return {pxBytes, 5};
        case ftAutoInc:
            return {pxAutoInc, 5};
        case ftBlob:
            return {pxBlob, 4};
        case ftMemo:
            return {pxMemo, 4};
        case ftGraphic:
            return {pxGraphic, 4};
        case ftFmtMemo:
            return {pxFmtMemo, 4};
        case ftParadoxOle:
            return {pxOle, 4};
        default:
            // Any other field type stops the whole definition with an Unsupported error that names
            // the table, the field and its type.
            throw Error(Kind::Unsupported, "Table " + display + ": field " + def.Name + " has type " +
                                               fieldTypeName(def.DataType) +
                                               ", which Paradox tables cannot hold");
    }
}

}  // namespace

// Checks and converts a definition in a fixed order: fields, then layout, then indexes, then the
// level, and last the primary key's width. Required field names and the primary index's name go
// into 'sidecar'. Any rule broken throws before anything is returned.
TableData defineTable(const TFieldDefs& fieldDefs, const TIndexDefs& indexDefs, int requested,
                      Sidecar& sidecar, const std::string& display) {
    // The limit applies to the count of definitions, before any of them is checked.
    if (fieldDefs.Count() > 255) throw Error(Kind::Invalid, "Table " + display + ": more than 255 fields");
    TableData data;
    // 'needed' is the highest minimum level met so far and starts at 3. 'neededBy' names what
    // raised it. Only a strictly higher level replaces it, so on a tie the first field or index to
    // ask for that level is the one named in the error.
    int needed = 3;
    std::string neededBy;
    for (int i = 0; i < fieldDefs.Count(); ++i) {
        const TFieldDef& def = fieldDefs[i];
        // The length is checked in bytes of the name as given, before it is converted to code page
        // 1252.
        if (def.Name.empty() || def.Name.size() > 25)
            throw Error(Kind::Invalid, "Table " + display + ": field name \"" + def.Name +
                                           "\" must have 1 to 25 characters");
        // Each name is compared with every earlier name through sameName, so a second definition
        // is refused however far apart the two are.
        for (int k = 0; k < i; ++k)
            if (sameName(fieldDefs[k].Name, def.Name))
                throw Error(Kind::Invalid, "Table " + display + ": field " + def.Name + " is defined twice");
        TypeInfo ti = paradoxTypeOf(def, display);
        Field f;
        // The name is stored converted to code page 1252. The definition's own name is still used
        // for errors and for the required list.
        f.name = toCodePage(def.Name, 1252, "Table " + display + ": field name " + def.Name);
        f.code = ti.code;
        // sizeError always throws, so each size cast in the cases below runs only on a size that
        // passed its range check.
        auto sizeError = [&](const char* range) {
            throw Error(Kind::Invalid, "Table " + display + ": field " + def.Name + " of type " +
                                           fieldTypeName(def.DataType) + " needs a size of " + range +
                                           " (got " + std::to_string(def.Size) + ")");
        };
        switch (ti.code) {
            case pxAlpha:
                if (def.Size < 1 || def.Size > 255) sizeError("1 to 255");
                f.size = static_cast<uint8_t>(def.Size);
                break;
            case pxBytes:
                if (def.Size < 1 || def.Size > 255) sizeError("1 to 255");
                f.size = static_cast<uint8_t>(def.Size);
                break;
            case pxBCD:
                // BCD allows a size of 0, unlike Alpha and Bytes.
                if (def.Size < 0 || def.Size > 32) sizeError("0 to 32");
                f.size = static_cast<uint8_t>(def.Size);
                break;
            // A record holds at most 240 bytes of a blob. A request of up to 255, the most any
            // field size goes to, is limited to that, so that a definition written for a larger
            // leader still gives a table every Paradox reader opens; other sizes are refused.
            case pxMemo:
            case pxFmtMemo:
            case pxGraphic:
                // The stored width is the leader plus 10 bytes of blob descriptor, which stored()
                // in image.cpp writes after the leader. Size 20 gives 30. Size 250 is limited to
                // 240 and gives 250.
                if (def.Size < 1 || def.Size > 255) sizeError("1 to 240 (up to 255 is taken as 240)");
                f.size = static_cast<uint8_t>(std::min(def.Size, kMaxBlobLeader) + 10);
                break;
            case pxBlob:
            case pxOle:
                // Blob and OLE fields also accept 0, which gives a width of 10: a field that is
                // all descriptor, with no leader in the record.
                if (def.Size < 0 || def.Size > 255) sizeError("0 to 240 (up to 255 is taken as 240)");
                f.size = static_cast<uint8_t>(std::min(def.Size, kMaxBlobLeader) + 10);
                break;
            default:
                // Fixed-width types ignore def.Size and take their width from the type code alone.
                f.size = static_cast<uint8_t>(storedWidth(ti.code, 0));
        }
        if (ti.minLevel > needed) {
            needed = ti.minLevel;
            neededBy = "field " + def.Name + " (" + fieldTypeName(def.DataType) + ")";
        }
        data.fields.push_back(f);
        // Required fields are listed by their definition name, not by the converted name.
        if (def.Required) sidecar.required.push_back(def.Name);
    }
    // Positions in data.fields match positions in fieldDefs, because each definition added exactly
    // one field in order. The index checks below depend on this when they use fieldDefs.IndexOf to
    // address data.fields.
    data.layout();

    // Indexes: the primary one first, over the leading fields.
    for (int i = 0; i < indexDefs.Count(); ++i) {
        const TIndexDef& def = indexDefs[i];
        const std::string what =
            "Table " + display + ": index " + (def.Name.empty() ? std::string("(unnamed)") : def.Name);
        // An expression index is refused before its field list is read.
        if (def.Options.contains(TIndexOption::ixExpression))
            throw Error(Kind::Unsupported, what + ": expression indexes are not supported");
        std::vector<std::string> names = splitFieldList(def.Fields);
        if (names.empty()) throw Error(Kind::Invalid, what + " has no fields");
        std::vector<int> fields;
        for (const std::string& n : names) {
            int idx = fieldDefs.IndexOf(n);
            if (idx < 0) throw Error(Kind::NotFound, what + ": field " + n + " does not exist");
            uint8_t code = data.fields[static_cast<size_t>(idx)].code;
            // Fields of a blob type and Bytes fields cannot be part of any index, primary or
            // secondary.
            if (isBlobCode(code) || code == pxBytes)
                throw Error(Kind::Invalid, what + ": field " + n + " cannot be indexed");
            fields.push_back(idx);
        }
        if (def.Options.contains(TIndexOption::ixPrimary)) {
            // The primary index must be the first in indexDefs, and its fields must be fields
            // 0..k-1 in that order. "ID;Name" resolving to 0,1 passes. "Name;ID" resolving to 1,0
            // fails at the first position.
            if (i != 0) throw Error(Kind::Invalid, what + ": the primary index must come first");
            for (size_t k = 0; k < fields.size(); ++k)
                if (fields[k] != static_cast<int>(k))
                    throw Error(Kind::Invalid,
                                what + ": primary key fields must be the leading fields in table order");
            if (def.Options.contains(TIndexOption::ixDescending) ||
                def.Options.contains(TIndexOption::ixCaseInsensitive))
                throw Error(Kind::Invalid, what + ": a primary index is ascending and case-sensitive");
            // Only the count of key fields is kept. The 'continue' leaves the primary out of
            // data.indexes, so the secondary rules below never apply to it.
            data.keyFields = static_cast<int>(fields.size());
            sidecar.primaryName = def.Name;
            continue;
        }
        if (def.Name.empty()) throw Error(Kind::Invalid, what + " needs a name");
        for (const auto& other : data.indexes)
            if (sameName(other.name, def.Name)) throw Error(Kind::Invalid, what + " is defined twice");
        SecondaryIndex si;
        si.name = def.Name;
        si.fields = fields;
        si.caseInsensitive = def.Options.contains(TIndexOption::ixCaseInsensitive);
        si.unique = def.Options.contains(TIndexOption::ixUnique);
        si.descending = def.Options.contains(TIndexOption::ixDescending);
        // 'named' is true when the index's name differs from its first field's name; sameName
        // decides what counts as the same.
        si.named = !sameName(si.name, fieldDefs[fields[0]].Name);
        // Unique or descending secondaries need level 7. Otherwise a composite one needs 4 and a
        // single-field one needs 3.
        int idxLevel = (si.unique || si.descending) ? 7 : si.composite() ? 4 : 3;
        if (idxLevel > needed) {
            needed = idxLevel;
            neededBy = "index " + def.Name;
        }
        data.indexes.push_back(std::move(si));
    }
    // This runs after the loop, because a primary index can only be the first one and secondaries
    // come after it.
    if (!data.indexes.empty() && data.keyFields == 0)
        throw Error(Kind::Invalid, "Table " + display + ": secondary indexes need a primary index");

    int level = requested;
    // A requested level of 0 lets the table choose: at least 4, and at least what the fields and
    // indexes need. 6 is not a level, so it becomes 7. For example, needed 3 gives 4 and needed 5
    // gives 5.
    if (level == 0) {
        level = std::max(4, needed);
        if (level == 6) level = 7;
    } else {
        // An explicit level must be 3, 4, 5 or 7, and no lower than 'needed'. The error names the
        // field or index that set the need.
        if (level != 3 && level != 4 && level != 5 && level != 7)
            throw Error(Kind::Invalid, "Table " + display + ": table level " + std::to_string(level) +
                                           " does not exist (3, 4, 5 or 7)");
        if (level < needed)
            throw Error(Kind::Invalid, "Table " + display + ": level " + std::to_string(level) +
                                           " cannot hold " + neededBy + "; it needs level " +
                                           std::to_string(needed));
    }
    data.level = level;
    // Paradox keeps a key to about a third of an index block: three entries of the primary index
    // (the key and six bytes of block number and count) must fit one block. The index's block
    // grows with the key up to the largest the level has, 4 KB at levels 3 and 4, 32 KB at 5 and 7.
    const int maxIndexBlock = level >= 5 ? 32768 : 4096;
    // At level 4 the block is 4096 bytes, so 4090 bytes are free. A 1357-byte key passes, since
    // 3*(1357+6)=4089. A 1358-byte key fails, since 3*1364=4092. The error reports the limit as
    // (4090/3)-6 = 1357.
    if (data.keyFields > 0 && 3 * (data.keyWidth() + 6) > maxIndexBlock - 6)
        throw Error(Kind::Invalid, "Table " + display + ": a primary key of " +
                                       std::to_string(data.keyWidth()) + " bytes is too long for level " +
                                       std::to_string(level) + " (at most " +
                                       std::to_string((maxIndexBlock - 6) / 3 - 6) + ")");
    return data;
}

}  // namespace talvik::paradox
