// PLY reading and writing. The header is parsed into elements and typed
// properties; every element's smallest size is held against the bytes left before
// anything is reserved, so a count that the file cannot hold is refused at once.
// The body is read by one template over a binary or an ASCII source.
#include "model/ply_file.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "model/bytes.h"
#include "model/colour_channels.h"
#include "model/polygon_faces.h"

namespace {

// The order of the enumerators is the index into the size table in sizeOf. A new type must be
// added to both in step.
enum class Type : uint8_t { I8, U8, I16, U16, I32, U32, F32, F64 };

constexpr size_t sizeOf(Type t) {
    constexpr size_t kSizes[] = {1, 1, 2, 2, 4, 4, 4, 8};
    return kSizes[static_cast<int>(t)];
}
constexpr bool isFloat(Type t) { return t == Type::F32 || t == Type::F64; }

// Both PLY spellings of each type are accepted. An unknown name returns false, and parseHeader
// turns that into refusal of the file.
bool typeOf(std::string_view name, Type& out) {
    static constexpr struct {
        std::string_view a, b;
        Type type;
    } kNames[] = {{"char", "int8", Type::I8},      {"uchar", "uint8", Type::U8},    {"short", "int16", Type::I16},
                  {"ushort", "uint16", Type::U16}, {"int", "int32", Type::I32},     {"uint", "uint32", Type::U32},
                  {"float", "float32", Type::F32}, {"double", "float64", Type::F64}};
    for (const auto& n : kNames)
        if (name == n.a || name == n.b) {
            out = n.type;
            return true;
        }
    return false;
}

// What a property means to the reader.
enum class Role : uint8_t { Skip, X, Y, Z, Red, Green, Blue, Indices, Part, End1, End2 };

// Role is fixed once, at header time, by roleOf, from the element name, the property name and
// whether the property is a list.
struct Property {
    Type type = Type::U8;
    Type countType = Type::U8;  // lists only
    bool list = false;
    Role role = Role::Skip;
};

// count is taken from the header as it stands. body holds it against the bytes left before
// anything is reserved for it.
struct Element {
    std::string name;
    uint64_t count = 0;
    std::vector<Property> properties;
};

enum class Format { Ascii, Little, Big };

struct Header {
    Format format = Format::Ascii;
    std::vector<Element> elements;
    // bodyStart is the byte offset just past the newline that ends the end_header line.
    size_t bodyStart = 0;
};

// Splits on spaces, tabs and carriage returns, so CRLF header lines read like LF ones. A blank
// line gives an empty vector.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

// Properties that match no rule are Skip. They are still read past, value by value, and only their
// content is dropped.
Role roleOf(std::string_view element, std::string_view name, bool list) {
    if (element == "vertex" && !list) {
        if (name == "x") return Role::X;
        if (name == "y") return Role::Y;
        if (name == "z") return Role::Z;
    }
    if ((element == "vertex" || element == "face") && !list) {
        if (name == "red" || name == "diffuse_red") return Role::Red;
        if (name == "green" || name == "diffuse_green") return Role::Green;
        if (name == "blue" || name == "diffuse_blue") return Role::Blue;
    }
    if (element == "face" && list && (name == "vertex_indices" || name == "vertex_index")) return Role::Indices;
    if (element == "face" && !list && name == "part") return Role::Part;
    if (element == "edge" && !list && name == "vertex1") return Role::End1;
    if (element == "edge" && !list && name == "vertex2") return Role::End2;
    return Role::Skip;
}

bool parseHeader(std::string_view text, Header& header) {
    size_t pos = 0;
    bool sawFormat = false;
    for (int lineNo = 0;; ++lineNo) {
        const size_t nl = text.find('\n', pos);
        // A header with no newline before end_header is refused, so a truncated header never
        // reaches the body.
        if (nl == std::string_view::npos) return false;  // no end_header
        const std::string_view line = text.substr(pos, nl - pos);
        pos = nl + 1;
        const std::vector<std::string_view> w = words(line);
        if (lineNo == 0) {
            if (w.size() != 1 || w[0] != "ply") return false;
            continue;
        }
        if (w.empty() || w[0] == "comment" || w[0] == "obj_info") continue;
        if (w[0] == "end_header") {
            if (!sawFormat || w.size() != 1) return false;
            header.bodyStart = pos;
            return true;
        }
        if (w[0] == "format") {
            if (sawFormat || w.size() != 3) return false;
            if (w[1] == "ascii")
                header.format = Format::Ascii;
            else if (w[1] == "binary_little_endian")
                header.format = Format::Little;
            else if (w[1] == "binary_big_endian")
                header.format = Format::Big;
            else
                return false;
            sawFormat = true;
        } else if (w[0] == "element") {
            if (w.size() != 3) return false;
            Element e;
            e.name = std::string(w[1]);
            // The count must be all digits. Parsing into an unsigned type refuses a minus sign,
            // and the end check refuses text such as "12x".
            const auto [end, error] = std::from_chars(w[2].data(), w[2].data() + w[2].size(), e.count);
            if (error != std::errc() || end != w[2].data() + w[2].size()) return false;
            header.elements.push_back(std::move(e));
        } else if (w[0] == "property") {
            if (header.elements.empty()) return false;
            Element& e = header.elements.back();
            Property p;
            // A list line has five words: list, count type, item type and name. The name is always
            // the last word, which w.back() picks up below.
            if (w.size() == 5 && w[1] == "list") {
                p.list = true;
                if (!typeOf(w[2], p.countType) || !typeOf(w[3], p.type) || isFloat(p.countType)) return false;
            } else if (w.size() != 3 || !typeOf(w[1], p.type)) {
                return false;
            }
            p.role = roleOf(e.name, w.back(), p.list);
            e.properties.push_back(p);
        } else {
            return false;
        }
    }
}

// ---- sources ----------------------------------------------------------------

// Loads of one field at q in the file's byte order; the caller has checked the bounds.
template <bool kBig, typename U>
U loadAt(const uint8_t* q) {
    // memcpy reads fields at any alignment. The bytes are swapped only when the file's byte order
    // differs from the host's.
    U v;
    std::memcpy(&v, q, sizeof(U));
    if constexpr ((std::endian::native == std::endian::big) != kBig) {
        if constexpr (sizeof(U) == 2) v = __builtin_bswap16(v);
        if constexpr (sizeof(U) == 4) v = __builtin_bswap32(v);
        if constexpr (sizeof(U) == 8) v = __builtin_bswap64(v);
    }
    return v;
}
template <bool kBig>
double valueAt(const uint8_t* q, Type t) {
    // A double holds every value of these types exactly, including the full 32-bit integer ranges.
    switch (t) {
        case Type::I8: return static_cast<int8_t>(*q);
        case Type::U8: return *q;
        case Type::I16: return static_cast<int16_t>(loadAt<kBig, uint16_t>(q));
        case Type::U16: return loadAt<kBig, uint16_t>(q);
        case Type::I32: return static_cast<int32_t>(loadAt<kBig, uint32_t>(q));
        case Type::U32: return loadAt<kBig, uint32_t>(q);
        case Type::F32: return std::bit_cast<float>(loadAt<kBig, uint32_t>(q));
        case Type::F64: return std::bit_cast<double>(loadAt<kBig, uint64_t>(q));
    }
    return 0;
}
template <bool kBig>
float coordinateAt(const uint8_t* q, Type t) {
    // A float32 field is bit-cast directly instead of going through valueAt's double.
    return t == Type::F32 ? std::bit_cast<float>(loadAt<kBig, uint32_t>(q)) : static_cast<float>(valueAt<kBig>(q, t));
}
// An integer field (never a float type: the header refuses float list counts,
// and float indices are refused before this is used).
template <bool kBig>
int64_t integerAt(const uint8_t* q, Type t) {
    // I32 and U8, the usual index and count types, skip the double. The other integer types go
    // through valueAt, which is exact for them.
    if (t == Type::I32) return static_cast<int32_t>(loadAt<kBig, uint32_t>(q));
    if (t == Type::U8) return *q;
    return static_cast<int64_t>(valueAt<kBig>(q, t));
}

template <bool kBig>
struct BinarySource {
    static constexpr bool kBinary = true;
    static constexpr bool kBigEndian = kBig;
    const uint8_t* p;
    const uint8_t* end;

    // load assumes the caller has checked has(sizeof(U)). It moves p past the field.
    template <typename U>
    U load() {
        U v;
        std::memcpy(&v, p, sizeof(U));
        p += sizeof(U);
        if constexpr ((std::endian::native == std::endian::big) != kBig) {
            if constexpr (sizeof(U) == 2) v = __builtin_bswap16(v);
            if constexpr (sizeof(U) == 4) v = __builtin_bswap32(v);
            if constexpr (sizeof(U) == 8) v = __builtin_bswap64(v);
        }
        return v;
    }
    bool has(size_t n) const { return static_cast<size_t>(end - p) >= n; }
    // A value of type t as a double (exact for every type).
    bool number(Type t, double& out) {
        if (!has(sizeOf(t))) return false;
        switch (t) {
            case Type::I8: out = static_cast<int8_t>(*p++); break;
            case Type::U8: out = *p++; break;
            case Type::I16: out = static_cast<int16_t>(load<uint16_t>()); break;
            case Type::U16: out = load<uint16_t>(); break;
            case Type::I32: out = static_cast<int32_t>(load<uint32_t>()); break;
            case Type::U32: out = load<uint32_t>(); break;
            case Type::F32: out = std::bit_cast<float>(load<uint32_t>()); break;
            case Type::F64: out = std::bit_cast<double>(load<uint64_t>()); break;
        }
        return true;
    }
    // A coordinate: float32 bit for bit, others rounded to float.
    bool coordinate(Type t, float& out) {
        if (t == Type::F32) {
            if (!has(4)) return false;
            out = std::bit_cast<float>(load<uint32_t>());
            return true;
        }
        double d = 0;
        if (!number(t, d)) return false;
        out = static_cast<float>(d);
        return true;
    }
    // An integer (list counts, indices); false for a float type.
    bool integer(Type t, int64_t& out) {
        // When fewer than 4 bytes are left, control falls through to number, which makes the same
        // check and returns false.
        if (t == Type::I32 && has(4)) {
            out = static_cast<int32_t>(load<uint32_t>());
            return true;
        }
        double d = 0;
        if (isFloat(t) || !number(t, d)) return false;
        // The double came from an integer type, so the cast back is exact.
        out = static_cast<int64_t>(d);
        return true;
    }
    bool skip(Type t, uint64_t n) {
        // Dividing the bytes left avoids the overflow a product n·size could hit. For example, n =
        // 2^62 items of 8 bytes is refused rather than wrapped.
        if (n > static_cast<size_t>(end - p) / sizeOf(t)) return false;
        p += n * sizeOf(t);
        return true;
    }
    size_t left() const { return static_cast<size_t>(end - p); }
};

// p moves forward over the text. Line breaks count only as separators, so values may be spread
// over lines in any way.
struct AsciiSource {
    static constexpr bool kBinary = false;
    const char* p;
    const char* end;

    // A number that runs to a separator or the end, parsed where it stands.
    template <typename T>
    bool parse(T& out) {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')) ++p;
        // from_chars rejects a leading '+', so it is stepped over. A "+-" is kept, so it still
        // fails.
        if (end - p > 1 && *p == '+' && p[1] != '-') ++p;
        const auto [q, error] = std::from_chars(p, end, out);
        // The number must end at a separator or at the end of the text. For example, "1.5" read as
        // an integer stops at '.' and is refused.
        if (error != std::errc() || q == p || (q < end && *q != ' ' && *q != '\t' && *q != '\r' && *q != '\n'))
            return false;
        p = q;
        return true;
    }
    bool number(Type t, double& out) {
        // Integer types are read as int64 whatever their declared width, then held as a double.
        if (isFloat(t)) return parse(out);
        int64_t i;
        if (!parse(i)) return false;
        out = static_cast<double>(i);
        return true;
    }
    bool coordinate(Type t, float& out) {
        if (t == Type::F32) return parse(out);
        double d = 0;
        if (!number(t, d)) return false;
        out = static_cast<float>(d);
        return true;
    }
    bool integer(Type t, int64_t& out) { return !isFloat(t) && parse(out); }
    // Skipped values are still parsed one by one, so malformed text inside ignored properties
    // refuses the file.
    bool skip(Type t, uint64_t n) {
        double unused = 0;
        for (uint64_t k = 0; k < n; ++k)
            if (!number(t, unused)) return false;
        return true;
    }
    size_t left() const { return static_cast<size_t>(end - p); }
};

// The least bytes one instance of the element takes: its fixed properties and the
// counts of its lists (empty). In ASCII every value is a character and a separator.
size_t leastBytes(const Element& e, Format format, size_t listItems) {
    // For example, a binary face with a uchar count and int indices takes 1 + 12 = 13 bytes with
    // listItems 3. In ASCII the same list takes 2 + 6 = 8 bytes.
    size_t n = 0;
    for (const Property& p : e.properties) {
        if (format == Format::Ascii)
            n += 2 + (p.list ? 2 * listItems : 0);
        else
            n += p.list ? sizeOf(p.countType) + listItems * sizeOf(p.type) : sizeOf(p.type);
    }
    return n;
}

int32_t channelOf(Type t, double v) {
    // Float channels go through channelFromUnit. Integer channels are clamped to 0–255 first, so
    // 300 reads as 255 and -5 reads as 0.
    if (isFloat(t)) return channelFromUnit(v);
    return channelFrom8(static_cast<int32_t>(std::clamp(v, 0.0, 255.0)));
}

// kMaxRows is the most rows a table may take while leaving kRoomAbove rows of kMaxCapacity free.
constexpr size_t kMaxRows = static_cast<size_t>(kMaxCapacity - kRoomAbove);

// State shared across elements. vertexColours runs parallel to mesh.vertices when any vertex is
// coloured. faceColours records whether any face element had colour. face and polygons are scratch
// space for splitting faces into triangles.
struct PlyReader {
    explicit PlyReader(ImportedMesh& m) : mesh(m) {}
    ImportedMesh& mesh;
    std::vector<std::array<uint8_t, 3>> vertexColours;
    bool faceColours = false;
    std::vector<int32_t> face;
    PolygonFaces polygons;

    // Float coordinates and nothing else to keep: bit for bit, one block copy when
    // they are the whole row in the host's byte order.
    template <bool kBig>
    static void floatVertices(const uint8_t*& q, size_t stride, size_t x, size_t y, size_t z, Vec3* out, size_t count) {
        constexpr bool kHostOrder = (std::endian::native == std::endian::big) == kBig;
        // With x, y and z at offsets 0, 4 and 8 of a 12-byte row, the file rows are already Vec3s
        // in host order.
        if (kHostOrder && stride == sizeof(Vec3) && x == 0 && y == 4 && z == 8) {
            std::memcpy(out, q, count * sizeof(Vec3));
            q += count * sizeof(Vec3);
            return;
        }
        // Otherwise each coordinate is loaded at its offset and swapped if needed, one row per
        // stride.
        for (size_t i = 0; i < count; ++i, q += stride)
            out[i] = Vec3{std::bit_cast<float>(loadAt<kBig, uint32_t>(q + x)),
                          std::bit_cast<float>(loadAt<kBig, uint32_t>(q + y)),
                          std::bit_cast<float>(loadAt<kBig, uint32_t>(q + z))};
    }

    // Binary elements of scalars only have one size: each field is read at its
    // offset, without a bounds check per field (the element's count was held
    // against the bytes left).
    template <bool kBig>
    void scalarVertices(const uint8_t*& q, const Element& e, size_t first, size_t count, bool coloured) {
        size_t stride = 0;
        size_t offset[8] = {};  // x, y, z, red, green, blue
        Type type[8] = {};
        for (const Property& p : e.properties) {
            // Role values X through Blue are 1 to 6, so the eight-entry arrays are indexed
            // directly by role. A repeated role keeps its last offset.
            const auto role = static_cast<size_t>(p.role);
            if (p.role >= Role::X && p.role <= Role::Blue) {
                offset[role] = stride;
                type[role] = p.type;
            }
            // Every property counts toward the stride, kept or skipped, so stride is the full row
            // size.
            stride += sizeOf(p.type);
        }
        const auto at = [&](Role r) { return static_cast<size_t>(r); };
        // The block path is taken only when there are no colours to read and all three coordinates
        // are float32.
        if (!coloured && type[at(Role::X)] == Type::F32 && type[at(Role::Y)] == Type::F32 &&
            type[at(Role::Z)] == Type::F32) {
            floatVertices<kBig>(q, stride, offset[at(Role::X)], offset[at(Role::Y)], offset[at(Role::Z)],
                                mesh.vertices.data() + first, count);
            return;
        }
        const bool has[3] = {hasRole(e, Role::X), hasRole(e, Role::Y), hasRole(e, Role::Z)};
        for (size_t i = 0; i < count; ++i, q += stride) {
            Vec3 v{0, 0, 0};
            if (has[0]) v.x = coordinateAt<kBig>(q + offset[at(Role::X)], type[at(Role::X)]);
            if (has[1]) v.y = coordinateAt<kBig>(q + offset[at(Role::Y)], type[at(Role::Y)]);
            if (has[2]) v.z = coordinateAt<kBig>(q + offset[at(Role::Z)], type[at(Role::Z)]);
            mesh.vertices[first + i] = v;
            if (coloured) {
                std::array<uint8_t, 3>& rgb = vertexColours[first + i];
                for (int k = 0; k < 3; ++k) {
                    // Red, Green and Blue are consecutive, so Red + k indexes the offset and type
                    // arrays for channel k.
                    const size_t r = at(Role::Red) + static_cast<size_t>(k);
                    // A channel the element lacks keeps its zero.
                    if (hasRole(e, static_cast<Role>(r)))
                        rgb[k] = static_cast<uint8_t>(channelOf(type[r], valueAt<kBig>(q + offset[r], type[r])));
                }
            }
        }
    }

    static bool hasRole(const Element& e, Role role) {
        return std::any_of(e.properties.begin(), e.properties.end(),
                           [role](const Property& p) { return p.role == role; });
    }
    static bool allScalar(const Element& e) {
        return std::none_of(e.properties.begin(), e.properties.end(), [](const Property& p) { return p.list; });
    }

    template <typename Source>
    bool vertices(Source& in, const Element& e) {
        // Refused before any reservation, so a huge count never reaches the allocator.
        if (e.count > kMaxRows) return false;
        const auto count = static_cast<size_t>(e.count);
        const size_t first = mesh.vertices.size();
        // With the model's room above the count, so that the table is handed over whole.
        mesh.vertices.reserve(first + count + kRoomAbove + 1);
        mesh.vertices.resize(first + count);
        bytes::populatePages(mesh.vertices.data() + first, count * sizeof(Vec3));
        const bool coloured = hasRole(e, Role::Red) || hasRole(e, Role::Green) || hasRole(e, Role::Blue);
        // Vertices that lack a channel keep 0 in that channel.
        if (coloured) vertexColours.resize(first + count, {0, 0, 0});
        if constexpr (Source::kBinary) {
            if (allScalar(e)) {
                // No per-field checks are needed here. body held count · leastBytes against the
                // bytes left, and for a scalar binary element leastBytes equals the stride, so
                // every row lies within the file. in.p is advanced by reference.
                scalarVertices<Source::kBigEndian>(in.p, e, first, count, coloured);
                return true;
            }
        }
        for (size_t i = 0; i < count; ++i) {
            Vec3 q{0, 0, 0};
            std::array<uint8_t, 3> rgb{0, 0, 0};
            for (const Property& p : e.properties) {
                // Generic path for lists and ASCII. Each property is read in declaration order,
                // and a failed read refuses the element.
                if (!readValue(in, p, q, rgb)) return false;
            }
            mesh.vertices[first + i] = q;
            if (coloured) vertexColours[first + i] = rgb;
        }
        return true;
    }

    template <typename Source>
    bool readValue(Source& in, const Property& p, Vec3& q, std::array<uint8_t, 3>& rgb) {
        double d = 0;
        // Coordinates go to q, colour channels go to rgb at their offset from Red, and every other
        // role is read past.
        switch (p.role) {
            case Role::X: return in.coordinate(p.type, q.x);
            case Role::Y: return in.coordinate(p.type, q.y);
            case Role::Z: return in.coordinate(p.type, q.z);
            case Role::Red:
            case Role::Green:
            case Role::Blue:
                if (!in.number(p.type, d)) return false;
                rgb[static_cast<int>(p.role) - static_cast<int>(Role::Red)] =
                    static_cast<uint8_t>(channelOf(p.type, d));
                return true;
            default: return skipValue(in, p);
        }
    }

    template <typename Source>
    static bool skipValue(Source& in, const Property& p) {
        // A list reads its count, refuses a negative one, then skips that many items.
        if (!p.list) return in.skip(p.type, 1);
        int64_t n;
        return in.integer(p.countType, n) && n >= 0 && in.skip(p.type, static_cast<uint64_t>(n));
    }

    // Binary faces whose only list is the corner list: the scalars before and after
    // it sit at fixed offsets from the face's start and the list's end, and a
    // triangle goes straight into the tables.
    template <bool kBig>
    bool binaryFaces(const uint8_t*& q, const uint8_t* end, const Element& e, bool coloured) {
        struct Field {
            size_t offset;
            Type type;
            Role role;
            bool afterList;
        };
        Field fields[8];
        int fieldCount = 0;
        size_t prefix = 0, suffix = 0;
        const Property* list = nullptr;
        // prefix sums the scalars before the list and suffix sums those after it. Colour and part
        // fields record their offset from the face start or from the list end.
        for (const Property& p : e.properties) {
            if (p.list) {
                list = &p;
                continue;
            }
            size_t& at = list ? suffix : prefix;
            if ((p.role == Role::Red || p.role == Role::Green || p.role == Role::Blue || p.role == Role::Part) &&
                fieldCount < 8)
                fields[fieldCount++] = Field{at, p.type, p.role, list != nullptr};
            at += sizeOf(p.type);
        }
        // The caller passes only elements whose one list is the corner list, so list is set here.
        // A float index type is refused.
        if (isFloat(list->type)) return false;
        const size_t countSize = sizeOf(list->countType), itemSize = sizeOf(list->type);
        uint64_t i = 0;
        const bool byteFields =
            std::all_of(fields, fields + fieldCount, [](const Field& f) { return f.type == Type::U8; });
        // The fast loop needs no scalars before the list, a one-byte count, four-byte indices and
        // byte-sized fields. It returns how many faces it took in i, and the loop below goes on
        // from there.
        if (prefix == 0 && countSize == 1 && itemSize == 4 && byteFields &&
            !plainTriangles<kBig>(q, end, e.count, fields, fieldCount, suffix, coloured, i))
            return false;
        for (; i < e.count; ++i) {
            // The count must lie within the file before it is read.
            if (static_cast<size_t>(end - q) < prefix + countSize) return false;
            const int64_t n = integerAt<kBig>(q + prefix, list->countType);
            const uint8_t* items = q + prefix + countSize;
            const auto room = static_cast<size_t>(end - items);
            // n is held against the room left after reserving the suffix. For example, with 20
            // bytes left, a 4-byte suffix and 4-byte items, n may be at most 4.
            if (n < 0 || room < suffix || static_cast<uint64_t>(n) > (room - suffix) / itemSize) return false;
            const uint8_t* tail = items + static_cast<size_t>(n) * itemSize;
            int32_t rgb[3] = {0, 0, 0};
            uint8_t group = 0;
            for (int f = 0; f < fieldCount; ++f) {
                const Field& field = fields[f];
                const uint8_t* at = (field.afterList ? tail : q) + field.offset;
                if (field.type == Type::U8) {  // the usual colour and part bytes, without the double
                    if (field.role == Role::Part)
                        group = *at < kPartGroups ? *at : 0;
                    else
                        rgb[static_cast<int>(field.role) - static_cast<int>(Role::Red)] = channelFrom8(*at);
                    continue;
                }
                const double value = valueAt<kBig>(at, field.type);
                if (field.role == Role::Part)
                    group = value >= 0 && value < kPartGroups ? static_cast<uint8_t>(value) : 0;
                else
                    rgb[static_cast<int>(field.role) - static_cast<int>(Role::Red)] = channelOf(field.type, value);
            }
            // q moves past the whole face before the short-face check, so a dropped face still
            // uses up its bytes.
            q = tail + suffix;
            if (n < 3) continue;  // no area to keep
            face.clear();
            for (int64_t k = 0; k < n; ++k) {
                const int64_t v = integerAt<kBig>(items + static_cast<size_t>(k) * itemSize, list->type);
                // Indices are limited to kMaxRows here, not to the vertex count.
                if (v < 0 || v >= static_cast<int64_t>(kMaxRows)) return false;
                face.push_back(static_cast<int32_t>(v));
            }
            // A triangle goes straight into corners. Larger faces go through appendPolygon, which
            // reports how many triangles it added.
            const int32_t added = n == 3 ? (mesh.corners.push_back(TriCorners{{face[0], face[1], face[2]}}), 1)
                                         : appendPolygon(polygons, mesh.vertices, face, mesh.corners);
            faceRows(added, coloured ? packColour(rgb[0], rgb[1], rgb[2]) : kPlainColour, group);
        }
        return true;
    }

    // The usual binary face: a one-byte count of 3, four-byte indices, and byte
    // fields after the list. Such faces go straight into the tables in a plain
    // loop; the first face of another shape stops it, and `taken` says where the
    // general loop goes on. False for an index past the most rows.
    template <bool kBig, typename Field>
    bool plainTriangles(const uint8_t*& q, const uint8_t* end, uint64_t count, const Field* fields, int fieldCount,
                        size_t suffix, bool coloured, uint64_t& taken) {
        // For example, a 4-byte suffix of red, green, blue and part gives 1 + 12 + 4 = 17 bytes,
        // the face row writePly makes.
        const size_t stride = 1 + 12 + suffix;
        // most is capped both by the face count and by how many whole rows the bytes left can
        // hold, so rows are read with no further bounds checks.
        const auto most = static_cast<size_t>(std::min<uint64_t>(count, static_cast<size_t>(end - q) / stride));
        // Where red, green, blue and part sit in the face; a field the face lacks
        // reads as zero.
        size_t at[4] = {0, 0, 0, 0};
        bool has[4] = {false, false, false, false};
        for (int f = 0; f < fieldCount; ++f) {
            const int k =
                fields[f].role == Role::Part ? 3 : static_cast<int>(fields[f].role) - static_cast<int>(Role::Red);
            // The count byte and three indices fill 13 bytes, and suffix offsets run from the
            // list's end. prefix is 0 on this path, so every field lies after the list.
            at[k] = 13 + fields[f].offset;
            has[k] = true;
        }
        const auto byteAt = [&](const uint8_t* row, int k) { return has[k] ? row[at[k]] : uint8_t{0}; };
        const size_t first = mesh.corners.size();
        // Within the room reserved for one triangle per face the bytes can hold.
        mesh.corners.resize(first + most);
        mesh.colours.resize(first + most);
        mesh.groups.resize(first + most);
        // The rows are fresh memory that every row of the loop below writes.
        bytes::populatePages(mesh.corners.data() + first, most * sizeof(TriCorners));
        bytes::populatePages(mesh.colours.data() + first, most * sizeof(ColourWord));
        TriCorners* corners = mesh.corners.data() + first;
        ColourWord* colours = mesh.colours.data() + first;
        uint8_t* groups = mesh.groups.data() + first;
        size_t i = 0;
        // The loop stops at the first count byte that is not 3. That face is left for the general
        // loop.
        for (; i < most && q[0] == 3; ++i, q += stride) {
            const uint32_t a = loadAt<kBig, uint32_t>(q + 1), b = loadAt<kBig, uint32_t>(q + 5),
                           c = loadAt<kBig, uint32_t>(q + 9);
            // Signed or unsigned, an index is refused unless below the most rows.
            if (std::max({a, b, c}) >= kMaxRows) return false;
            corners[i] = TriCorners{{static_cast<int32_t>(a), static_cast<int32_t>(b), static_cast<int32_t>(c)}};
            colours[i] = coloured ? packColour(channelFrom8(byteAt(q, 0)), channelFrom8(byteAt(q, 1)),
                                               channelFrom8(byteAt(q, 2)))
                                  : kPlainColour;
            const uint8_t part = byteAt(q, 3);
            groups[i] = part < kPartGroups ? part : 0;
        }
        // The tables shrink back to the rows filled, so all three stay the same length as each
        // other.
        mesh.corners.resize(first + i);
        mesh.colours.resize(first + i);
        mesh.groups.resize(first + i);
        taken = i;
        return true;
    }

    // The colour and part group of the `added` triangles one face made.
    void faceRows(int32_t added, ColourWord colour, uint8_t group) {
        for (int32_t k = 0; k < added; ++k) {
            mesh.colours.push_back(colour);
            mesh.groups.push_back(group);
        }
    }

    template <typename Source>
    bool faces(Source& in, const Element& e, Format format) {
        // Room for one triangle per face the bytes left can hold.
        const size_t least3 = leastBytes(e, format, 3);
        // Rows are estimated from the bytes left and the least size of a triangle face. For
        // example, 1000 bytes at 13 a face allow at most 76 rows. std::max keeps the divisor from
        // being zero.
        const size_t rows = mesh.corners.size() +
                            static_cast<size_t>(std::min<uint64_t>(e.count, in.left() / std::max<size_t>(least3, 1)));
        mesh.corners.reserve(rows + kRoomAbove + 1);
        mesh.colours.reserve(rows + kRoomAbove + 1);
        mesh.groups.reserve(rows + kRoomAbove + 1);
        const bool coloured = hasRole(e, Role::Red) || hasRole(e, Role::Green) || hasRole(e, Role::Blue);
        // Once any face element has colours, vertex colours are not used.
        faceColours = faceColours || coloured;
        if constexpr (Source::kBinary) {
            const auto lists =
                std::count_if(e.properties.begin(), e.properties.end(), [](const Property& p) { return p.list; });
            // The direct binary path applies only when the one list is the corner list.
            if (lists == 1 && hasRole(e, Role::Indices))
                return binaryFaces<Source::kBigEndian>(in.p, in.end, e, coloured);
        }
        for (uint64_t i = 0; i < e.count; ++i) {
            std::array<uint8_t, 3> rgb{0, 0, 0};
            Vec3 unused{};
            uint8_t group = 0;
            face.clear();
            for (const Property& p : e.properties) {
                if (p.role == Role::Indices) {
                    int64_t n;
                    if (!in.integer(p.countType, n) || n < 0) return false;
                    for (int64_t k = 0; k < n; ++k) {
                        int64_t v;
                        if (!in.integer(p.type, v) || v < 0 || v >= static_cast<int64_t>(kMaxRows)) return false;
                        face.push_back(static_cast<int32_t>(v));
                    }
                } else if (p.role == Role::Part) {
                    double d = 0;
                    if (!in.number(p.type, d)) return false;
                    group = d >= 0 && d < kPartGroups ? static_cast<uint8_t>(d) : 0;
                } else if (!readValue(in, p, unused, rgb)) {
                    return false;
                }
            }
            // Faces with fewer than three corners are dropped after all their fields have been
            // read.
            if (face.size() < 3) continue;  // no area to keep
            const int32_t added = appendPolygon(polygons, mesh.vertices, face, mesh.corners);
            faceRows(added, coloured ? packColour(rgb[0], rgb[1], rgb[2]) : kPlainColour, group);
        }
        return true;
    }

    template <typename Source>
    bool edges(Source& in, const Element& e) {
        // both is true only when the element declares two end properties. Ends are read either
        // way, but a line is kept only when both is true.
        const bool both = std::count_if(e.properties.begin(), e.properties.end(), [](const Property& p) {
                              return p.role == Role::End1 || p.role == Role::End2;
                          }) == 2;
        for (uint64_t i = 0; i < e.count; ++i) {
            int64_t ends[2] = {-1, -1};
            for (const Property& p : e.properties) {
                if (p.role == Role::End1 || p.role == Role::End2) {
                    int64_t& v = ends[p.role == Role::End1 ? 0 : 1];
                    if (!in.integer(p.type, v) || v < 0 || v >= static_cast<int64_t>(kMaxRows)) return false;
                } else if (!skipValue(in, p)) {
                    return false;
                }
            }
            if (both) mesh.lines.push_back(LineEnds{{static_cast<int32_t>(ends[0]), static_cast<int32_t>(ends[1])}});
        }
        return true;
    }

    template <typename Source>
    bool body(Source& in, const Header& header) {
        // Elements are read in header order.
        for (const Element& e : header.elements) {
            if (e.properties.empty()) continue;  // nothing to read, whatever the count
            const size_t least = leastBytes(e, header.format, 0);
            // The last ASCII value needs no separator after it.
            const size_t room = in.left() + (header.format == Format::Ascii ? 1 : 0);
            // Any count the bytes cannot hold is refused here, before its reader reserves
            // anything.
            if (e.count > room / least) return false;
            bool ok = true;
            // A vertex without all three coordinates is refused: each one read takes
            // at least three fields, which keeps the table within a few times the file.
            if (e.name == "vertex")
                ok = hasRole(e, Role::X) && hasRole(e, Role::Y) && hasRole(e, Role::Z) && vertices(in, e);
            else if (e.name == "face")
                ok = faces(in, e, header.format);
            else if (e.name == "edge")
                ok = edges(in, e);
            else
                for (uint64_t i = 0; i < e.count && ok; ++i)
                    for (const Property& p : e.properties) ok = ok && skipValue(in, p);
            if (!ok) return false;
        }
        return true;
    }

    // Vertex colours colour the triangles when the faces have none: each channel
    // the rounded mean of its corners'.
    void colourFromVertices() {
        // Vertex colours are used only when no face element was coloured and some vertex element
        // was.
        if (faceColours || vertexColours.empty()) return;
        for (size_t t = 0; t < mesh.corners.size(); ++t) {
            int32_t sum[3] = {0, 0, 0};
            for (int32_t v : mesh.corners[t].v) {
                // An out-of-range corner ends the pass. Triangles from that one on keep the
                // colours they already had.
                if (v < 0 || static_cast<size_t>(v) >= vertexColours.size()) return;  // refused later
                for (int k = 0; k < 3; ++k) sum[k] += vertexColours[static_cast<size_t>(v)][k];
            }
            // (sum + 1) / 3 rounds the mean. For example, 10+11+11 = 32 gives 11, and 10+10+11 =
            // 31 gives 10.
            mesh.colours[t] = packColour((sum[0] + 1) / 3, (sum[1] + 1) / 3, (sum[2] + 1) / 3);
        }
    }
};

}  // namespace

bool hasPlyMagic(std::span<const uint8_t> file) {
    // The magic is "ply" followed by either an LF or a CRLF line ending.
    return (file.size() >= 4 && std::memcmp(file.data(), "ply\n", 4) == 0) ||
           (file.size() >= 5 && std::memcmp(file.data(), "ply\r\n", 5) == 0);
}

Status readPly(std::span<const uint8_t> file, ImportedMesh& mesh) {
    // The mesh is cleared first, so rows from an earlier load never mix with this one.
    clearImportedMesh(mesh);
    if (!hasPlyMagic(file)) return Status::InvalidFile;
    const std::string_view text(reinterpret_cast<const char*>(file.data()), file.size());
    Header header;
    if (!parseHeader(text, header)) return Status::InvalidFile;
    PlyReader reader(mesh);
    bool ok = false;
    // Reservations are sized from counts already held against the file, but they can still exceed
    // the memory available. That case is reported as CantOpenFile.
    try {
        const uint8_t* body = file.data() + header.bodyStart;
        const uint8_t* end = file.data() + file.size();
        if (header.format == Format::Ascii) {
            AsciiSource in{reinterpret_cast<const char*>(body), reinterpret_cast<const char*>(end)};
            ok = reader.body(in, header);
        } else if (header.format == Format::Little) {
            BinarySource<false> in{body, end};
            ok = reader.body(in, header);
        } else {
            BinarySource<true> in{body, end};
            ok = reader.body(in, header);
        }
    } catch (const std::bad_alloc&) {
        return Status::CantOpenFile;  // more than the memory that can be had
    }
    if (!ok) return Status::InvalidFile;
    reader.colourFromVertices();
    // Colours are marked present only when there are triangles to carry them.
    mesh.hasColours = !mesh.corners.empty() && (reader.faceColours || !reader.vertexColours.empty());
    // Whole-mesh checks run last, after colours are filled.
    return checkImportedMesh(mesh) ? Status::FileLoaded : Status::InvalidFile;
}

namespace {

std::string plyHeader(const Model& model) {
    // The header declares exactly the fields the row writers below put out: float coordinates, a
    // uchar count with int indices, and byte colours and part.
    std::string header =
        "ply\nformat binary_little_endian 1.0\ncomment KORVEN\nelement vertex " + std::to_string(model.vertexCount) +
        "\nproperty float x\nproperty float y\nproperty float z\nelement face " + std::to_string(model.triangleCount) +
        "\nproperty list uchar int vertex_indices\nproperty uchar red\nproperty uchar green\n"
        "property uchar blue\nproperty uchar part\n";
    // The edge element is declared only when there are lines, so header and body always agree.
    if (model.lineCount > 0)
        header += "element edge " + std::to_string(model.lineCount) + "\nproperty int vertex1\nproperty int vertex2\n";
    return header + "end_header\n";
}

// One count byte, three int indices, three colour bytes and one part byte.
constexpr size_t kFaceBytes = 1 + 12 + 3 + 1;

// Puts the rows of one table from `row` on at p, as many as fit before `end`;
// returns the next row.
template <size_t kBytes, typename Put>
size_t putRows(uint8_t*& p, const uint8_t* end, size_t row, size_t rows, Put put) {
    // Stops once fewer than kBytes remain, so a row is never split between buffer loads.
    for (; row < rows && static_cast<size_t>(end - p) >= kBytes; ++row, p += kBytes) put(p, row);
    return row;
}

// Hands a model's rows to a sink through a buffer of a fixed size.
class PlyOut {
public:
    explicit PlyOut(ByteSink& sink) : sink_(sink), buffer_(kBufferBytes) {}
    // Writes rows [0, rows) of kBytes each, made by put(p, row).
    template <size_t kBytes, typename Put>
    bool rows(size_t rows, Put put) {
        // Each pass fills the buffer with whole rows and hands them to the sink. With 17-byte
        // faces, 15420 rows fit in 256 KiB. Zero rows write nothing.
        for (size_t row = 0; row < rows;) {
            uint8_t* p = buffer_.data();
            row = putRows<kBytes>(p, buffer_.data() + buffer_.size(), row, rows, put);
            // A failed write stops at once and returns false.
            if (!sink_.write(std::span<const uint8_t>(buffer_.data(), static_cast<size_t>(p - buffer_.data()))))
                return false;
        }
        return true;
    }

private:
    static constexpr size_t kBufferBytes = size_t{256} << 10;
    ByteSink& sink_;
    std::vector<uint8_t> buffer_;
};

// Appends to a row table whose room is reserved.
class RowTableSink final : public ByteSink {
public:
    explicit RowTableSink(RowTable<uint8_t>& out) : out_(out) {}
    bool write(std::span<const uint8_t> bytes) override {
        // writePly reserves the exact total beforehand, so these inserts stay within that room.
        out_.insert(out_.end(), bytes.begin(), bytes.end());
        return true;
    }

private:
    RowTable<uint8_t>& out_;
};

}  // namespace

bool writePly(const Model& model, ByteSink& sink) {
    const std::string header = plyHeader(model);
    if (!sink.write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(header.data()), header.size())))
        return false;
    PlyOut out(sink);
    // The tables are written in header order: vertices, faces, then lines. && stops at the first
    // table whose write fails.
    return out.rows<12>(static_cast<size_t>(model.vertexCount), [&](uint8_t* p, size_t v) {
        const Vec3& q = model.vertices[v];
        bytes::storeF32(p, q.x);
        bytes::storeF32(p + 4, q.y);
        bytes::storeF32(p + 8, q.z);
    }) && out.rows<kFaceBytes>(static_cast<size_t>(model.triangleCount), [&](uint8_t* p, size_t t) {
        p[0] = 3;
        for (int c = 0; c < 3; ++c) bytes::storeI32(p + 1 + 4 * c, model.corner[t].v[c]);
        const ColourWord w = model.colour[t];
        p[13] = static_cast<uint8_t>(channelTo8(redOf(w)));
        p[14] = static_cast<uint8_t>(channelTo8(greenOf(w)));
        p[15] = static_cast<uint8_t>(channelTo8(blueOf(w)));
        // Only the low seven bits of attr give the group. Values of kPartGroups or above are
        // written as 0, the same rule readPly applies.
        const int g = model.attr[t] & 0x7F;
        p[16] = static_cast<uint8_t>(g < kPartGroups ? g : 0);
    }) && out.rows<8>(static_cast<size_t>(model.lineCount), [&](uint8_t* p, size_t l) {
        bytes::storeI32(p, model.lines[l].v[0]);
        bytes::storeI32(p + 4, model.lines[l].v[1]);
    });
}

RowTable<uint8_t> writePly(const Model& model) {
    RowTable<uint8_t> out;
    // The reservation is the header plus every row's bytes. The sink always returns true, so the
    // result of writePly needs no check.
    out.reserve(plyHeader(model).size() + static_cast<size_t>(model.vertexCount) * 12 +
                static_cast<size_t>(model.triangleCount) * kFaceBytes + static_cast<size_t>(model.lineCount) * 8);
    RowTableSink sink(out);
    writePly(model, sink);
    return out;
}
