// OBJ reading and writing. The reader walks the text line by line, parsing numbers
// with std::from_chars inside each line's bounds; vertices, faces and lines go
// straight into the import record's tables, so memory stays within a small multiple
// of the text (every row written needs a few bytes of it).
#include "model/obj_file.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "model/colour_channels.h"
#include "model/polygon_faces.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view asText(std::span<const uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

// The line at `pos` (without its '\n'); `pos` moves past it.
std::string_view nextLine(std::string_view text, size_t& pos) {
    const size_t start = pos;
    const void* nl = std::memchr(text.data() + start, '\n', text.size() - start);
    const size_t end = nl ? static_cast<size_t>(static_cast<const char*>(nl) - text.data()) : text.size();
    pos = end + 1;
    return text.substr(start, end - start);
}

// The statement's keyword and its arguments.
bool keyword(std::string_view line, std::string_view word, std::string_view& rest) {
    if (line.size() < word.size() || line.compare(0, word.size(), word) != 0) return false;
    if (line.size() > word.size() && !isBlank(line[word.size()])) return false;
    rest = line.substr(word.size());
    return true;
}

// A cursor over one line's arguments. A '#' where an argument would start ends them.
struct Args {
    const char* p;
    const char* end;

    bool atEnd() {
        while (p < end && isBlank(*p)) ++p;
        return p == end || *p == '#';
    }
    // A number that ends at a blank or the end of the line.
    template <typename T>
    bool number(T& out) {
        if (atEnd()) return false;
        if (*p == '+' && p + 1 < end && *(p + 1) != '-') ++p;
        const auto [q, error] = std::from_chars(p, end, out);
        if (error != std::errc() || q == p || (q < end && !isBlank(*q))) return false;
        p = q;
        return true;
    }
};

// One-based or negative (relative) index into a table of `count` rows so far, as a
// zero-based row; false when it names no row.
bool resolveIndex(int64_t k, int64_t count, int32_t& out) {
    if (k > 0 && k <= count) {
        out = static_cast<int32_t>(k - 1);
        return true;
    }
    if (k < 0 && -k <= count) {
        out = static_cast<int32_t>(count + k);
        return true;
    }
    return false;
}

// A name as a part name: 12 bytes, NUL padded, as renamePart stores it.
PartName partNameOf(std::string_view name) {
    PartName out{};
    std::copy_n(name.begin(), std::min(name.size(), out.size()), out.begin());
    return out;
}
std::string_view groupKey(std::string_view name) { return trimmed(name.substr(0, 12)); }

using Materials = std::unordered_map<std::string, ColourWord>;

// "newmtl" names and their "Kd" colours; a material without a usable Kd keeps the
// plain colour. The library is advisory: lines it cannot read are skipped.
Materials readMaterials(std::string_view mtl) {
    Materials materials;
    ColourWord* current = nullptr;
    for (size_t pos = 0; pos < mtl.size();) {
        const std::string_view line = trimmed(nextLine(mtl, pos));
        std::string_view rest;
        if (keyword(line, "newmtl", rest)) {
            current = &materials.insert_or_assign(std::string(trimmed(rest)), kPlainColour).first->second;
        } else if (current != nullptr && keyword(line, "Kd", rest)) {
            Args args{rest.data(), rest.data() + rest.size()};
            double rgb[3];
            if (!args.number(rgb[0])) continue;
            // One value is a grey.
            if (!args.number(rgb[1]) || !args.number(rgb[2])) rgb[1] = rgb[2] = rgb[0];
            *current = packColour(channelFromUnit(rgb[0]), channelFromUnit(rgb[1]), channelFromUnit(rgb[2]));
        }
    }
    return materials;
}

struct ObjReader {
    ObjReader(ImportedMesh& m, const Materials& known) : mesh(m), materials(known) {}
    ImportedMesh& mesh;
    const Materials& materials;
    int64_t texCoords = 0;
    int64_t normals = 0;
    // Vertex colours while every vertex so far has had them.
    bool vertexColours = true;
    RowTable<Vec3> colours;
    float colourMax = 0.0f;
    ColourWord colour = kPlainColour;
    bool materialColour = false;  // `colour` is a material's Kd
    uint8_t group = 0;
    int nextGroup = 0;
    bool grouped = false;  // a face or an "o"/"g" has settled group 0
    std::unordered_map<std::string, uint8_t> groups;
    std::vector<int32_t> face;
    PolygonFaces polygons;

    bool vertex(std::string_view rest) {
        Args args{rest.data(), rest.data() + rest.size()};
        Vec3 p;
        if (!args.number(p.x) || !args.number(p.y) || !args.number(p.z)) return false;
        float extra[4];
        int extras = 0;
        while (extras < 4 && !args.atEnd())
            if (!args.number(extra[extras++])) return false;
        if (!args.atEnd()) return false;
        mesh.vertices.push_back(p);
        if (vertexColours) {
            if (extras < 3) {
                vertexColours = false;
                colours = RowTable<Vec3>();
            } else {
                colours.push_back(Vec3{extra[0], extra[1], extra[2]});
                colourMax = std::max({colourMax, extra[0], extra[1], extra[2]});
            }
        }
        return true;
    }

    // "v", "v/vt", "v//vn" or "v/vt/vn"; the vertex row in `v`.
    bool corner(Args& args, int32_t& v) {
        int64_t k = 0;
        if (!index(args, k) || !resolveIndex(k, static_cast<int64_t>(mesh.vertices.size()), v)) return false;
        for (const int64_t count : {texCoords, normals}) {
            if (args.p == args.end || *args.p != '/') break;
            ++args.p;
            if (args.p < args.end && (*args.p == '/' || isBlank(*args.p))) continue;  // v//vn: no vt
            int64_t j = 0;
            int32_t unused = 0;
            if (!index(args, j) || !resolveIndex(j, count, unused)) return false;
        }
        return args.p == args.end || isBlank(*args.p);
    }

    // An optional '-' and up to 18 digits (any index beyond is out of range
    // anyway); the digits are read by hand, faster than the general parser.
    static bool index(Args& args, int64_t& out) {
        const char* q = args.p;
        const bool negative = q < args.end && *q == '-';
        if (negative) ++q;
        const char* digits = q;
        uint64_t k = 0;
        while (q < args.end && static_cast<unsigned>(*q - '0') < 10 && q - digits < 18)
            k = k * 10 + static_cast<unsigned>(*q++ - '0');
        if (q == digits || (q < args.end && static_cast<unsigned>(*q - '0') < 10)) return false;
        out = negative ? -static_cast<int64_t>(k) : static_cast<int64_t>(k);
        args.p = q;
        return true;
    }

    bool corners(std::string_view rest, size_t least) {
        Args args{rest.data(), rest.data() + rest.size()};
        face.clear();
        while (!args.atEnd()) {
            int32_t v = 0;
            if (!corner(args, v)) return false;
            face.push_back(v);
        }
        return face.size() >= least;
    }

    void settleDefaultGroup() {
        if (grouped) return;
        grouped = true;
        groups.emplace("default", 0);
        nextGroup = 1;
    }

    bool faceLine(std::string_view rest) {
        if (!corners(rest, 3)) return false;
        settleDefaultGroup();
        const int32_t added = appendPolygon(polygons, mesh.vertices, face, mesh.corners);
        mesh.hasColours = mesh.hasColours || (materialColour && added > 0);
        for (int32_t k = 0; k < added; ++k) {
            mesh.colours.push_back(colour);
            mesh.groups.push_back(group);
        }
        return true;
    }

    bool lineLine(std::string_view rest) {
        if (!corners(rest, 2)) return false;
        for (size_t k = 0; k + 1 < face.size(); ++k) mesh.lines.push_back(LineEnds{{face[k], face[k + 1]}});
        return true;
    }

    void groupLine(std::string_view rest) {
        std::string_view key = groupKey(trimmed(rest));
        if (key.empty()) key = "default";
        grouped = true;
        const auto found = groups.find(std::string(key));
        if (found != groups.end()) {
            group = found->second;
        } else if (nextGroup < kPartGroups) {
            group = static_cast<uint8_t>(nextGroup++);
            groups.emplace(std::string(key), group);
            mesh.partNames[group] = partNameOf(key);
        } else {
            group = 0;  // past the hundredth name
        }
    }

    void useMaterial(std::string_view rest) {
        const auto found = materials.find(std::string(trimmed(rest)));
        materialColour = found != materials.end();
        colour = materialColour ? found->second : kPlainColour;
    }

    // Vertex colours, where every vertex has them, colour the triangles: each
    // channel the rounded mean of its corners'. Values above 1 mean 0-255 channels.
    void colourFromVertices() {
        if (!vertexColours || mesh.vertices.empty()) return;
        const bool bytes = colourMax > 1.0f;
        auto channel = [bytes](float value) {
            return bytes ? channelFrom8(static_cast<int32_t>(std::lround(std::clamp(value, 0.0f, 255.0f))))
                         : channelFromUnit(value);
        };
        std::vector<std::array<uint8_t, 3>> perVertex(colours.size());
        for (size_t v = 0; v < colours.size(); ++v)
            perVertex[v] = {static_cast<uint8_t>(channel(colours[v].x)), static_cast<uint8_t>(channel(colours[v].y)),
                            static_cast<uint8_t>(channel(colours[v].z))};
        for (size_t t = 0; t < mesh.corners.size(); ++t) {
            int32_t sum[3] = {0, 0, 0};
            for (int32_t v : mesh.corners[t].v)
                for (int k = 0; k < 3; ++k) sum[k] += perVertex[static_cast<size_t>(v)][k];
            mesh.colours[t] = packColour((sum[0] + 1) / 3, (sum[1] + 1) / 3, (sum[2] + 1) / 3);
        }
        mesh.hasColours = mesh.hasColours || !mesh.corners.empty();
    }

    bool statement(std::string_view line) {
        std::string_view rest;
        switch (line[0]) {
            case 'v':
                if (keyword(line, "v", rest)) return vertex(rest);
                if (keyword(line, "vt", rest)) ++texCoords;
                if (keyword(line, "vn", rest)) ++normals;
                return true;
            case 'f':
                if (keyword(line, "f", rest)) return faceLine(rest);
                return true;
            case 'l':
                if (keyword(line, "l", rest)) return lineLine(rest);
                return true;
            case 'o':
            case 'g':
                if (keyword(line, line.substr(0, 1), rest)) groupLine(rest);
                return true;
            case 'u':
                if (keyword(line, "usemtl", rest)) useMaterial(rest);
                return true;
            default: return true;
        }
    }
};

// ---- writing ----------------------------------------------------------------

char* put(char* p, std::string_view s) {
    std::memcpy(p, s.data(), s.size());
    return p + s.size();
}
char* putFloat(char* p, float v) { return std::to_chars(p, p + 16, v).ptr; }
char* putInt(char* p, int64_t v) { return std::to_chars(p, p + 20, v).ptr; }

constexpr char kHex[] = "0123456789abcdef";
char* putMaterialName(char* p, ColourWord c) {
    p = put(p, "kv_");
    for (int shift = 12; shift >= 0; shift -= 4) *p++ = kHex[(c >> shift) & 15];
    return p;
}

// The name a group is written under: its part name when the text can carry it
// unchanged and no earlier group has it, else "part<g>" (made unique).
std::string writtenName(const PartName& part, int g, std::unordered_set<std::string>& taken) {
    std::string_view name(part.data(), part.size());
    name = name.substr(0, name.find('\0'));
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    bool usable = !name.empty() && name.front() != ' ';
    for (char c : name) usable = usable && (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F && c != '#');
    std::string out(name);
    if (!usable || taken.count(out) != 0) {
        out = "part" + std::to_string(g);
        for (int k = 1; taken.count(out) != 0; ++k) out = "part" + std::to_string(g) + "_" + std::to_string(k);
    }
    taken.insert(out);
    return out;
}

uint8_t groupOf(uint8_t attr) {
    const int g = attr & 0x7F;
    return static_cast<uint8_t>(g < kPartGroups ? g : 0);
}

}  // namespace

std::string objMaterialLibrary(std::span<const uint8_t> obj) {
    const std::string_view text = asText(obj);
    for (size_t pos = 0; pos < text.size();) {
        std::string_view rest;
        if (keyword(trimmed(nextLine(text, pos)), "mtllib", rest)) return std::string(trimmed(rest));
    }
    return {};
}

Status readObj(std::span<const uint8_t> obj, std::span<const uint8_t> mtl, ImportedMesh& mesh) {
    clearImportedMesh(mesh);
    const Materials materials = readMaterials(asText(mtl));
    ObjReader reader(mesh, materials);
    const std::string_view text = asText(obj);
    try {
        // Room reserved from the text's length: a vertex or face line takes 16 bytes
        // or more in nearly every file, so one reservation (address space only until
        // rows are written) usually holds the tables and the model's room above them,
        // and the tables go to the model without a copy.
        const size_t rows = text.size() / 16 + kRoomAbove + 1;
        mesh.vertices.reserve(rows);
        mesh.corners.reserve(rows);
        mesh.colours.reserve(rows);
        mesh.groups.reserve(rows);
        for (size_t pos = 0; pos < text.size();) {
            std::string_view line = nextLine(text, pos);
            while (!line.empty() && isBlank(line.front())) line.remove_prefix(1);
            if (!line.empty() && !reader.statement(line)) return Status::InvalidFile;
        }
        reader.colourFromVertices();
    } catch (const std::bad_alloc&) {
        return Status::CantOpenFile;  // more than the memory that can be had
    }
    return checkImportedMesh(mesh) ? Status::FileLoaded : Status::InvalidFile;
}

ObjText writeObj(const Model& model, const std::string& mtlFileName) {
    const auto vertexCount = static_cast<size_t>(model.vertexCount);
    const auto triangleCount = static_cast<size_t>(model.triangleCount);
    const auto lineCount = static_cast<size_t>(model.lineCount);

    // Triangles by group, each group's in model order (a counting sort).
    std::array<size_t, kPartGroups + 1> start{};
    int highest = -1;
    for (size_t t = 0; t < triangleCount; ++t) {
        const uint8_t g = groupOf(model.attr[t]);
        ++start[g + 1];
        highest = std::max<int>(highest, g);
    }
    for (int g = 0; g < kPartGroups; ++g) start[g + 1] += start[g];
    RowTable<int32_t> order(triangleCount);
    {
        std::array<size_t, kPartGroups> at{};
        std::copy_n(start.begin(), kPartGroups, at.begin());
        for (size_t t = 0; t < triangleCount; ++t) order[at[groupOf(model.attr[t])]++] = static_cast<int32_t>(t);
    }

    ObjText out;
    // Upper bounds per row: "v" and three floats of at most 15 characters; "f" and
    // three indices of at most 10 digits, and a "usemtl" before each triangle at
    // worst; per group an "o" line with a name of at most 16 characters.
    const size_t bound =
        64 + mtlFileName.size() + vertexCount * 50 + triangleCount * (36 + 18) + kPartGroups * 24 + lineCount * 26;
    out.obj.resize(bound);
    char* const begin = reinterpret_cast<char*>(out.obj.data());
    char* p = begin;
    p = put(p, "# KORVEN\nmtllib ");
    p = put(p, mtlFileName);
    *p++ = '\n';
    for (size_t v = 0; v < vertexCount; ++v) {
        const Vec3& q = model.vertices[v];
        p = put(p, "v ");
        p = putFloat(p, q.x);
        *p++ = ' ';
        p = putFloat(p, q.y);
        *p++ = ' ';
        p = putFloat(p, q.z);
        *p++ = '\n';
    }
    std::vector<bool> used(32768, false);
    std::vector<ColourWord> materials;
    std::unordered_set<std::string> taken;
    int current = -1;  // no material yet
    for (int g = 0; g <= highest; ++g) {
        p = put(p, "o ");
        p = put(p, writtenName(model.partNames[g], g, taken));
        *p++ = '\n';
        for (size_t i = start[g]; i < start[g + 1]; ++i) {
            const auto t = static_cast<size_t>(order[i]);
            const ColourWord c = model.colour[t] & 0x7FFF;
            if (c != current) {
                current = c;
                if (!used[c]) {
                    used[c] = true;
                    materials.push_back(c);
                }
                p = put(p, "usemtl ");
                p = putMaterialName(p, c);
                *p++ = '\n';
            }
            const TriCorners& tri = model.corner[t];
            *p++ = 'f';
            for (int32_t v : tri.v) {
                *p++ = ' ';
                p = putInt(p, int64_t{v} + 1);
            }
            *p++ = '\n';
        }
    }
    for (size_t l = 0; l < lineCount; ++l) {
        p = put(p, "l ");
        p = putInt(p, int64_t{model.lines[l].v[0]} + 1);
        *p++ = ' ';
        p = putInt(p, int64_t{model.lines[l].v[1]} + 1);
        *p++ = '\n';
    }
    out.obj.resize(static_cast<size_t>(p - begin));

    out.mtl.resize(32 + materials.size() * 72);
    char* const mtlBegin = reinterpret_cast<char*>(out.mtl.data());
    p = put(mtlBegin, "# KORVEN\n");
    for (const ColourWord c : materials) {
        p = put(p, "newmtl ");
        p = putMaterialName(p, c);
        p = put(p, "\nKd ");
        p = putFloat(p, channelToUnit(redOf(c)));
        *p++ = ' ';
        p = putFloat(p, channelToUnit(greenOf(c)));
        *p++ = ' ';
        p = putFloat(p, channelToUnit(blueOf(c)));
        *p++ = '\n';
    }
    out.mtl.resize(static_cast<size_t>(p - mtlBegin));
    return out;
}
