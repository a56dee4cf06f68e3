// 3MF reading and writing. The model part is inflated a piece at a time and each
// piece handed to expat, so neither the whole XML text nor a tree of it is ever in
// memory: the handlers append vertices and triangles straight to the mesh tables,
// and only when the document has ended are the build's placements applied there.
#include "model/threemf_file.h"

#include <expat.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "model/bytes.h"
#include "model/file_io.h"
#include "model/zip_file.h"

namespace {

constexpr std::string_view kCoreNs = "http://schemas.microsoft.com/3dmanufacturing/core/2015/02";
constexpr std::string_view kMaterialNs = "http://schemas.microsoft.com/3dmanufacturing/material/2015/02";
constexpr std::string_view kProductionNs = "http://schemas.microsoft.com/3dmanufacturing/production/2015/06";
constexpr std::string_view kRelationshipNs = "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr std::string_view kStartPartType = "http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel";
// KORVEN's own attribute on an object: the part group it came from, so that a
// package written here reads back into the same groups. Other readers ignore it.
constexpr std::string_view kKorvenNs = "https://example.org/korven/3mf";
constexpr std::string_view kModelPart = "3D/3dmodel.model";
constexpr std::string_view kRelsPart = "_rels/.rels";
// expat joins a namespace URI and a local name with this; it occurs in neither.
constexpr char kNsSeparator = ' ';

// ---- numbers --------------------------------------------------------------

bool parseFloat(std::string_view text, float& out) {
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    // from_chars also reads "nan" and "inf"; a coordinate must be a finite number.
    return error == std::errc() && end == text.data() + text.size() && out - out == 0.0f;
}

// A non-negative decimal integer up to INT32_MAX, digits only after an optional
// '+'. Written out rather than through from_chars: a model has millions of them.
bool parseIndex(std::string_view text, uint32_t& out) {
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    if (text.empty() || text.size() > 10) {
        // Leading zeros may make a small number long.
        while (text.size() > 1 && text[0] == '0') text.remove_prefix(1);
        if (text.empty() || text.size() > 10) return false;
    }
    uint64_t v = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    out = static_cast<uint32_t>(v);
    return v <= INT32_MAX;
}

// A placement: row vector times a 3x3 matrix, plus a translation, as 3MF writes
// "m00 m01 m02 m10 m11 m12 m20 m21 m22 m30 m31 m32":
//   x' = x m00 + y m10 + z m20 + m30, and the same for y' (column 1) and z' (column 2),
// each sum taken left to right in float. The identity is kept apart so that an
// unplaced object keeps its coordinates bit for bit (x * 1 + 0 would turn -0 into 0).
struct Placement {
    std::array<float, 12> m{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    bool identity = true;
};

bool parsePlacement(std::string_view text, Placement& out) {
    size_t p = 0;
    for (int k = 0; k < 12; ++k) {
        while (p < text.size() && (text[p] == ' ' || text[p] == '\t' || text[p] == '\n' || text[p] == '\r')) ++p;
        size_t q = p;
        while (q < text.size() && text[q] != ' ' && text[q] != '\t' && text[q] != '\n' && text[q] != '\r') ++q;
        if (!parseFloat(text.substr(p, q - p), out.m[k])) return false;
        p = q;
    }
    while (p < text.size() && (text[p] == ' ' || text[p] == '\t' || text[p] == '\n' || text[p] == '\r')) ++p;
    out.identity = false;
    return p == text.size();
}

Vec3 place(const Placement& t, Vec3 v) {
    if (t.identity) return v;
    const auto& m = t.m;
    return {v.x * m[0] + v.y * m[3] + v.z * m[6] + m[9], v.x * m[1] + v.y * m[4] + v.z * m[7] + m[10],
            v.x * m[2] + v.y * m[5] + v.z * m[8] + m[11]};
}

// The placement `inner` followed by `outer` as one matrix (a component inside its
// parent), so each vertex is placed once: L = Li Lo, t = ti Lo + to, in float.
Placement compose(const Placement& inner, const Placement& outer) {
    if (inner.identity) return outer;
    if (outer.identity) return inner;
    Placement r;
    r.identity = false;
    const auto& a = inner.m;
    const auto& b = outer.m;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 3; ++col) {
            float s = a[3 * row] * b[col] + a[3 * row + 1] * b[3 + col] + a[3 * row + 2] * b[6 + col];
            if (row == 3) s = s + b[9 + col];
            r.m[3 * row + col] = s;
        }
    return r;
}

struct Unit {
    std::string_view name;
    float millimetres;
};
constexpr Unit kUnits[] = {{"micron", 0.001f}, {"millimeter", 1.0f}, {"centimeter", 10.0f},
                           {"inch", 25.4f},    {"foot", 304.8f},     {"meter", 1000.0f}};

// ---- colours ----------------------------------------------------------------

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A 5-bit channel widened to 8 bits: the top bits repeat in the low ones, so 0 and
// 31 become 0 and 255 and the steps are even.
int widen(int c) { return (c << 3) | (c >> 2); }
// The nearest 5-bit channel of an 8-bit one; widen() then narrow() is the identity,
// and so is it with the lowest bit of the 8-bit value flipped.
int narrow(int v) { return (v * 31 + 127) / 255; }

// ---- the model part ---------------------------------------------------------

enum class Element : uint8_t {
    None,  // above the root
    Other,
    Model,
    Resources,
    Object,
    Mesh,
    Vertices,
    Vertex,
    Triangles,
    Triangle,
    Components,
    Component,
    Build,
    Item,
    BaseMaterials,
    Base,
    ColourGroup,
    Colour,
};

// The elements read, each under the one parent where it means something; any
// other element is skipped with everything inside it.
struct ElementRow {
    Element parent;
    bool material;  // in the materials namespace, else in the core one
    std::string_view local;
    Element kind;
};
constexpr ElementRow kElementRows[] = {
    {Element::None, false, "model", Element::Model},
    {Element::Model, false, "resources", Element::Resources},
    {Element::Model, false, "build", Element::Build},
    {Element::Resources, false, "object", Element::Object},
    {Element::Resources, false, "basematerials", Element::BaseMaterials},
    {Element::Resources, true, "colorgroup", Element::ColourGroup},
    {Element::Object, false, "mesh", Element::Mesh},
    {Element::Object, false, "components", Element::Components},
    {Element::Mesh, false, "vertices", Element::Vertices},
    {Element::Mesh, false, "triangles", Element::Triangles},
    {Element::Vertices, false, "vertex", Element::Vertex},
    {Element::Triangles, false, "triangle", Element::Triangle},
    {Element::Components, false, "component", Element::Component},
    {Element::Build, false, "item", Element::Item},
    {Element::BaseMaterials, false, "base", Element::Base},
    {Element::ColourGroup, true, "color", Element::Colour},
};

enum class ResourceKind : uint8_t { Object, Colours, OtherProperty };
struct Resource {
    ResourceKind kind;
    uint32_t index;
};

struct Object {
    PartName name{};
    bool named = false;
    int32_t group = -1;  // KORVEN's group attribute, when present and valid
    size_t vertexBegin = 0, vertexEnd = 0, triangleBegin = 0, triangleEnd = 0;
    size_t componentBegin = 0, componentEnd = 0;
    // What placing the object once adds, counted before anything is placed.
    uint64_t vertices = 0, triangles = 0, placements = 0;
    uint64_t placed = 0;  // meshes placed so far
    int32_t assignedGroup = -1;
    size_t finalVertexBegin = 0;  // where its first placement's vertices end up
};

struct Component {
    uint32_t object;
    Placement placement;
};

struct ColourRange {
    uint32_t begin, end;  // into ModelReader::colours
};

// Counts that saturate far above anything a package may expand to.
constexpr uint64_t kCountCap = uint64_t{1} << 48;
uint64_t addCapped(uint64_t a, uint64_t b) { return std::min(a + b, kCountCap); }

// The attributes of one vertex or triangle row that this reader knows, by slot:
// x y z for a vertex; v1 v2 v3 p1 pid, and p2 p3 (read past), for a triangle.
struct RowFields {
    std::array<std::string_view, 7> value;
    unsigned seen = 0;  // one bit per slot
};
int vertexSlot(std::string_view n) { return n.size() == 1 && n[0] >= 'x' && n[0] <= 'z' ? n[0] - 'x' : -1; }
int triangleSlot(std::string_view n) {
    if (n.size() == 2 && n[0] == 'v' && n[1] >= '1' && n[1] <= '3') return n[1] - '1';
    if (n == "p1") return 3;
    if (n == "pid") return 4;
    if (n == "p2") return 5;
    return n == "p3" ? 6 : -1;
}

// Rows of vertices or triangles read without expat, see ModelReader::scanRows.
enum class RowKind : uint8_t { None, Vertices, Triangles };
enum class Scan : uint8_t { NeedMore, HandBack };

class ModelReader {
public:
    ModelReader(ImportedMesh& mesh, XML_Parser parser) : mesh_(mesh), parser_(parser) {
        XML_SetUserData(parser, this);
        XML_SetElementHandler(parser, &ModelReader::onStart, &ModelReader::onEnd);
    }
    bool failed() const { return failed_; }
    bool sawModel() const { return sawModel_; }
    // Places the build's objects into the mesh; false when the expansion is larger
    // than `limitBytes` of tables or a reference is broken.
    bool build(uint64_t limitBytes);

    // The fast path for the bulk of a model part. The feeder finds a start tag of
    // vertices or triangles in the text, gives expat the text up to its end and says
    // where the tag began (expecting()); when expat reports exactly that tag as a
    // core vertices or triangles element, rows() is set and the rows that follow are
    // read by scanRows() in their plain form (an empty element of the same prefix,
    // known attributes whose values read as numbers, whitespace between) without going through
    // expat, which never sees them: taking complete empty elements out of an
    // element's content leaves the document as well-formed as it was. Anything else
    // (a comment, an entity, another attribute, the end tag) hands the text back to
    // expat from there.
    void expecting(uint64_t tagAt, std::string_view qualifiedName) {
        candidateAt_ = tagAt;
        candidateName_ = qualifiedName;
    }
    void fed(size_t n) { fed_ += n; }
    RowKind rows() const { return rows_; }
    void stopRows() { rows_ = RowKind::None; }
    Scan scanRows(const char* text, size_t size, size_t& used);

private:
    static void XMLCALL onStart(void* self, const XML_Char* name, const XML_Char** attributes) {
        static_cast<ModelReader*>(self)->start(name, attributes);
    }
    static void XMLCALL onEnd(void* self, const XML_Char*) { static_cast<ModelReader*>(self)->end(); }

    void fail() {
        if (!failed_) XML_StopParser(parser_, XML_FALSE);
        failed_ = true;
    }
    Element classify(Element parent, std::string_view ns, std::string_view local) const;
    // True when the element expat reports is the whole of the candidate tag: it
    // starts where the feeder found it and ends where the text given so far ends.
    bool confirmsCandidate() const {
        const auto at = static_cast<uint64_t>(XML_GetCurrentByteIndex(parser_));
        return at == candidateAt_ && at + static_cast<uint64_t>(XML_GetCurrentByteCount(parser_)) == fed_;
    }
    void start(const XML_Char* name, const XML_Char** attributes);
    void end();

    void startModel(const XML_Char** a);
    void startObject(const XML_Char** a);
    void endObject();
    void startVertex(const XML_Char** a);
    void startTriangle(const XML_Char** a);
    bool takeVertex(const RowFields& f);
    bool takeTriangle(const RowFields& f);
    void startComponent(const XML_Char** a);
    void startItem(const XML_Char** a);
    void startColours(const XML_Char** a, ResourceKind kind);
    void startColour(const XML_Char** a, std::string_view attribute);
    bool addResource(const XML_Char** a, ResourceKind kind, uint32_t index);
    // The colour of property `index` of resource `id`; false when out of range.
    bool propertyColour(uint32_t id, uint32_t index, ColourWord& out);

    ImportedMesh& mesh_;
    XML_Parser parser_;
    bool failed_ = false;
    bool sawModel_ = false;
    std::vector<Element> stack_;
    uint64_t fed_ = 0;  // bytes given to expat
    uint64_t candidateAt_ = UINT64_MAX;
    std::string candidateName_;
    RowKind rows_ = RowKind::None;
    std::string rowTag_;  // "<vertex" or "<prefix:triangle"
    float unitScale_ = 1.0f;
    std::unordered_map<uint32_t, Resource> resources_;
    std::vector<Object> objects_;
    std::vector<Component> components_;
    std::vector<std::pair<uint32_t, Placement>> items_;
    std::vector<ColourWord> colours_;
    std::vector<ColourRange> colourRanges_;
    uint32_t lastPropertyId_ = 0;
    std::optional<Resource> lastProperty_;
    // The object being read: its default property.
    bool objectHasPid_ = false;
    uint32_t objectPid_ = 0;
    ColourWord objectColour_ = kUncolouredWord;
};

// The attribute `name` (unprefixed, or "uri local" for one in a namespace); empty
// when absent. `found` tells an empty value from a missing one.
std::string_view attribute(const XML_Char** a, std::string_view name, bool* found = nullptr) {
    for (; a[0] != nullptr; a += 2)
        if (name == a[0]) {
            if (found != nullptr) *found = true;
            return a[1];
        }
    if (found != nullptr) *found = false;
    return {};
}

std::string qualified(std::string_view ns, std::string_view local) {
    std::string s(ns);
    s += kNsSeparator;
    s += local;
    return s;
}

Element ModelReader::classify(Element parent, std::string_view ns, std::string_view local) const {
    for (const ElementRow& row : kElementRows)
        if (row.parent == parent && row.local == local && ns == (row.material ? kMaterialNs : kCoreNs)) return row.kind;
    return Element::Other;
}

void ModelReader::start(const XML_Char* name, const XML_Char** a) {
    if (failed_) return;
    const Element parent = stack_.empty() ? Element::None : stack_.back();
    // Inside an element this reader does not know, nothing is read.
    if (parent == Element::Other) {
        stack_.push_back(Element::Other);
        return;
    }
    const std::string_view full(name);
    const size_t cut = full.find(kNsSeparator);
    const std::string_view ns = cut == std::string_view::npos ? std::string_view() : full.substr(0, cut);
    const std::string_view local = cut == std::string_view::npos ? full : full.substr(cut + 1);
    const Element kind = classify(parent, ns, local);
    stack_.push_back(kind);
    if ((kind == Element::Vertices || kind == Element::Triangles) && confirmsCandidate()) {
        const size_t colon = candidateName_.find(':');
        rowTag_.clear();
        rowTag_.push_back('<');
        if (colon != std::string::npos) rowTag_.append(candidateName_, 0, colon + 1);
        rowTag_ += kind == Element::Vertices ? "vertex" : "triangle";
        rows_ = kind == Element::Vertices ? RowKind::Vertices : RowKind::Triangles;
    }
    switch (kind) {
        case Element::Model: startModel(a); break;
        case Element::Object: startObject(a); break;
        case Element::Vertex: startVertex(a); break;
        case Element::Triangle: startTriangle(a); break;
        case Element::Component: startComponent(a); break;
        case Element::Item: startItem(a); break;
        case Element::BaseMaterials: startColours(a, ResourceKind::Colours); break;
        case Element::ColourGroup: startColours(a, ResourceKind::Colours); break;
        case Element::Base: startColour(a, "displaycolor"); break;
        case Element::Colour: startColour(a, "color"); break;
        case Element::Other:
            // Any other resource with an id (textures, composites, ...) can be named
            // by a triangle's pid; its triangles keep the plain colour.
            if (parent == Element::Resources) addResource(a, ResourceKind::OtherProperty, 0);
            if (parent == Element::None) fail();  // not a 3MF model
            break;
        default: break;
    }
}

void ModelReader::end() {
    if (failed_) return;
    const Element kind = stack_.back();
    stack_.pop_back();
    rows_ = RowKind::None;
    if (kind == Element::Object) endObject();
    if (kind == Element::BaseMaterials || kind == Element::ColourGroup)
        colourRanges_.back().end = static_cast<uint32_t>(colours_.size());
}

void ModelReader::startModel(const XML_Char** a) {
    sawModel_ = true;
    bool found = false;
    const std::string_view unit = attribute(a, "unit", &found);
    if (!found) return;  // millimetres
    for (const Unit& u : kUnits)
        if (unit == u.name) {
            unitScale_ = u.millimetres;
            return;
        }
    fail();
}

bool ModelReader::addResource(const XML_Char** a, ResourceKind kind, uint32_t index) {
    uint32_t id = 0;
    bool found = false;
    const std::string_view text = attribute(a, "id", &found);
    if (!found && kind == ResourceKind::OtherProperty) return true;
    if (!parseIndex(text, id) || !resources_.emplace(id, Resource{kind, index}).second) {
        fail();  // no id, or one already taken
        return false;
    }
    return true;
}

bool ModelReader::propertyColour(uint32_t id, uint32_t index, ColourWord& out) {
    // Triangles name the same few resources over and over: the last one is kept.
    if (id != lastPropertyId_ || !lastProperty_) {
        const auto it = resources_.find(id);
        if (it == resources_.end() || it->second.kind == ResourceKind::Object) return false;
        lastPropertyId_ = id;
        lastProperty_ = it->second;
    }
    if (lastProperty_->kind == ResourceKind::OtherProperty) {
        out = kUncolouredWord;
        return true;
    }
    const ColourRange& r = colourRanges_[lastProperty_->index];
    if (index >= r.end - r.begin) return false;
    out = colours_[r.begin + index];
    mesh_.hasColours = true;
    return true;
}

void ModelReader::startColours(const XML_Char** a, ResourceKind kind) {
    if (!addResource(a, kind, static_cast<uint32_t>(colourRanges_.size()))) return;
    const auto at = static_cast<uint32_t>(colours_.size());
    colourRanges_.push_back({at, at});
}

void ModelReader::startColour(const XML_Char** a, std::string_view name) {
    ColourWord word = 0;
    if (!parseColourText(attribute(a, name), word)) return fail();
    colours_.push_back(word);
}

void ModelReader::startObject(const XML_Char** a) {
    if (!addResource(a, ResourceKind::Object, static_cast<uint32_t>(objects_.size()))) return;
    Object o;
    bool found = false;
    const std::string_view name = attribute(a, "name", &found);
    if (found) {
        // The first 12 bytes, cut back to the start of a character.
        size_t n = std::min(name.size(), o.name.size());
        if (n < name.size())
            while (n > 0 && (static_cast<uint8_t>(name[n]) & 0xC0) == 0x80) --n;
        std::copy_n(name.begin(), n, o.name.begin());
        o.named = true;
    }
    uint32_t group = 0;
    if (parseIndex(attribute(a, qualified(kKorvenNs, "group")), group) && group < kPartGroups)
        o.group = static_cast<int32_t>(group);
    o.vertexBegin = o.vertexEnd = mesh_.vertices.size();
    o.triangleBegin = o.triangleEnd = mesh_.corners.size();
    o.componentBegin = o.componentEnd = components_.size();
    objects_.push_back(o);
    objectHasPid_ = false;
    objectColour_ = kUncolouredWord;
    const std::string_view pid = attribute(a, "pid", &found);
    if (!found) return;
    if (!parseIndex(pid, objectPid_)) return fail();
    objectHasPid_ = true;
    uint32_t pindex = 0;
    const std::string_view index = attribute(a, "pindex", &found);
    if (found && (!parseIndex(index, pindex) || !propertyColour(objectPid_, pindex, objectColour_))) fail();
}

void ModelReader::endObject() {
    Object& o = objects_.back();
    o.vertexEnd = mesh_.vertices.size();
    o.triangleEnd = mesh_.corners.size();
    o.componentEnd = components_.size();
    // Corners name the object's own vertices, counted from its first.
    const auto count = static_cast<uint32_t>(o.vertexEnd - o.vertexBegin);
    for (size_t t = o.triangleBegin; t < o.triangleEnd; ++t)
        for (int32_t v : mesh_.corners[t].v)
            if (static_cast<uint32_t>(v) >= count) return fail();
}

bool ModelReader::takeVertex(const RowFields& f) {
    Vec3 p{};
    if ((f.seen & 7) != 7 || !parseFloat(f.value[0], p.x) || !parseFloat(f.value[1], p.y) ||
        !parseFloat(f.value[2], p.z))
        return false;
    mesh_.vertices.push_back(p);
    return true;
}

bool ModelReader::takeTriangle(const RowFields& f) {
    TriCorners t{};
    uint32_t v = 0;
    for (int k = 0; k < 3; ++k) {
        if ((f.seen & (1u << k)) == 0 || !parseIndex(f.value[k], v)) return false;
        t.v[k] = static_cast<int32_t>(v);
    }
    const bool hasP1 = (f.seen & 8) != 0, ownPid = (f.seen & 16) != 0;
    uint32_t pid = objectPid_, p1 = 0;
    if (ownPid && !parseIndex(f.value[4], pid)) return false;
    if (hasP1 && !parseIndex(f.value[3], p1)) return false;
    // The triangle's first corner's property gives its one colour; without one it
    // takes the object's.
    ColourWord colour = objectColour_;
    if (hasP1 && (ownPid || objectHasPid_)) {
        if (!propertyColour(pid, p1, colour)) return false;
    } else if (ownPid && !propertyColour(pid, 0, colour)) {
        return false;
    }
    mesh_.corners.push_back(t);
    mesh_.colours.push_back(colour);
    return true;
}

// The known attributes of a row as expat gives them; others are read past.
RowFields rowFields(const XML_Char** a, int (*slotOf)(std::string_view)) {
    RowFields f;
    for (; a[0] != nullptr; a += 2) {
        const int slot = slotOf(a[0]);
        if (slot >= 0) f.value[slot] = a[1], f.seen |= 1u << slot;
    }
    return f;
}

void ModelReader::startVertex(const XML_Char** a) {
    if (!takeVertex(rowFields(a, vertexSlot))) fail();
}

void ModelReader::startTriangle(const XML_Char** a) {
    if (!takeTriangle(rowFields(a, triangleSlot))) fail();
}

bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Longest row element the fast path waits for across pieces of text; a longer
// one goes to expat.
constexpr size_t kMaxRowBytes = 1024;

Scan ModelReader::scanRows(const char* text, size_t size, size_t& used) {
    const bool vertices = rows_ == RowKind::Vertices;
    size_t p = 0;
    used = 0;
    for (;;) {
        while (p < size && isXmlSpace(text[p])) ++p;
        used = p;
        if (p == size) return Scan::NeedMore;
        if (text[p] != '<') return Scan::HandBack;
        const char* close = static_cast<const char*>(std::memchr(text + p, '>', std::min(size - p, kMaxRowBytes)));
        if (close == nullptr) return size - p < kMaxRowBytes ? Scan::NeedMore : Scan::HandBack;
        const size_t end = static_cast<size_t>(close - text);  // at '>'
        // "<tag" then attributes, each after whitespace, then "/>".
        if (end - p < rowTag_.size() + 1 || std::memcmp(text + p, rowTag_.data(), rowTag_.size()) != 0 ||
            text[end - 1] != '/')
            return Scan::HandBack;
        size_t q = p + rowTag_.size();
        RowFields f;
        while (q < end - 1) {
            if (!isXmlSpace(text[q])) return Scan::HandBack;
            while (q < end - 1 && isXmlSpace(text[q])) ++q;
            if (q == end - 1) break;
            const size_t nameAt = q;
            while (q < end - 1 && text[q] != '=' && !isXmlSpace(text[q])) ++q;
            const std::string_view name(text + nameAt, q - nameAt);
            while (q < end - 1 && isXmlSpace(text[q])) ++q;
            if (q >= end - 1 || text[q] != '=') return Scan::HandBack;
            ++q;
            while (q < end - 1 && isXmlSpace(text[q])) ++q;
            if (q >= end - 1 || (text[q] != '"' && text[q] != '\'')) return Scan::HandBack;
            const char quote = text[q++];
            const size_t valueAt = q;
            // Values are a few characters: a plain loop beats a library call here.
            while (q < end - 1 && text[q] != quote) ++q;
            if (q == end - 1) return Scan::HandBack;
            const int slot = vertices ? vertexSlot(name) : triangleSlot(name);
            if (slot < 0 || (f.seen & (1u << slot)) != 0) return Scan::HandBack;
            f.value[slot] = std::string_view(text + valueAt, q - valueAt);
            f.seen |= 1u << slot;
            ++q;
        }
        // A value that is not a plain number (a reference, a space) is expat's to
        // read, and to refuse if it must.
        if (!(vertices ? takeVertex(f) : takeTriangle(f))) return Scan::HandBack;
        p = end + 1;
    }
}

void ModelReader::startComponent(const XML_Char** a) {
    Component c{};
    uint32_t id = 0;
    // A component must name an object defined before its own, which rules out
    // cycles; one in another model part of the package (a production path) is
    // refused, as the other parts are not read.
    bool elsewhere = false;
    attribute(a, qualified(kProductionNs, "path"), &elsewhere);
    if (elsewhere || !parseIndex(attribute(a, "objectid"), id)) return fail();
    const auto it = resources_.find(id);
    if (it == resources_.end() || it->second.kind != ResourceKind::Object || it->second.index + 1 >= objects_.size())
        return fail();
    c.object = it->second.index;
    bool found = false;
    const std::string_view transform = attribute(a, "transform", &found);
    if (found && !parsePlacement(transform, c.placement)) return fail();
    components_.push_back(c);
}

void ModelReader::startItem(const XML_Char** a) {
    uint32_t id = 0;
    bool elsewhere = false;
    attribute(a, qualified(kProductionNs, "path"), &elsewhere);
    if (elsewhere || !parseIndex(attribute(a, "objectid"), id)) return fail();
    const auto it = resources_.find(id);
    if (it == resources_.end() || it->second.kind != ResourceKind::Object) return fail();
    Placement placement;
    bool found = false;
    const std::string_view transform = attribute(a, "transform", &found);
    if (found && !parsePlacement(transform, placement)) return fail();
    items_.emplace_back(it->second.index, placement);
}

// Moves the rows [begin, end) of a table down to `to`.
template <typename T>
void moveRows(RowTable<T>& table, size_t begin, size_t end, size_t to) {
    if (to != begin) std::copy(table.begin() + begin, table.begin() + end, table.begin() + to);
}

bool ModelReader::build(uint64_t limitBytes) {
    // What each object expands to; components name earlier objects only, so one
    // pass in order sees every part counted.
    for (Object& o : objects_) {
        o.vertices = o.vertexEnd - o.vertexBegin;
        o.triangles = o.triangleEnd - o.triangleBegin;
        o.placements = o.triangleEnd > o.triangleBegin || o.vertexEnd > o.vertexBegin ? 1 : 0;
        for (size_t c = o.componentBegin; c < o.componentEnd; ++c) {
            const Object& part = objects_[components_[c].object];
            o.vertices = addCapped(o.vertices, part.vertices);
            o.triangles = addCapped(o.triangles, part.triangles);
            o.placements = addCapped(o.placements, part.placements);
        }
    }
    uint64_t vertices = 0, triangles = 0, placements = 0;
    for (const auto& item : items_) {
        vertices = addCapped(vertices, objects_[item.first].vertices);
        triangles = addCapped(triangles, objects_[item.first].triangles);
        placements = addCapped(placements, objects_[item.first].placements);
    }
    // Each triangle takes 15 bytes (corners, colour, group), each vertex 12; every
    // placement costs a step even when it places nothing.
    if (vertices * 12 + triangles * 15 + placements * 16 > limitBytes) return false;
    if (vertices > kMaxCapacity || triangles > kMaxCapacity) return false;

    // Every mesh placement in build order, components in document order below their
    // parent, each with its whole placement composed.
    std::vector<std::pair<uint32_t, Placement>> placed;
    placed.reserve(static_cast<size_t>(placements));
    std::vector<std::pair<uint32_t, Placement>> pending;
    for (const auto& item : items_) {
        pending.push_back(item);
        while (!pending.empty()) {
            const auto [index, placement] = pending.back();
            pending.pop_back();
            const Object& o = objects_[index];
            if (o.triangleEnd > o.triangleBegin || o.vertexEnd > o.vertexBegin) placed.emplace_back(index, placement);
            for (size_t c = o.componentEnd; c-- > o.componentBegin;)
                pending.emplace_back(components_[c].object, compose(components_[c].placement, placement));
        }
    }

    // Part groups: an object's own group attribute, else the next group in order of
    // first placement; objects past the hundredth share the last group.
    int32_t nextGroup = 0;
    std::array<bool, kPartGroups> groupNamed{};
    for (const auto& [index, placement] : placed) {
        Object& o = objects_[index];
        if (o.assignedGroup >= 0) continue;
        o.assignedGroup = o.group >= 0 ? o.group : std::min(nextGroup++, kPartGroups - 1);
        if (o.named && !groupNamed[o.assignedGroup]) {
            mesh_.partNames[o.assignedGroup] = o.name;
            groupNamed[o.assignedGroup] = true;
        }
    }

    // The first placement of each object stays where it was read; the rows of
    // objects never placed are closed up.
    size_t vertexTo = 0, triangleTo = 0;
    for (Object& o : objects_) {
        if (o.assignedGroup < 0) continue;
        moveRows(mesh_.vertices, o.vertexBegin, o.vertexEnd, vertexTo);
        moveRows(mesh_.corners, o.triangleBegin, o.triangleEnd, triangleTo);
        moveRows(mesh_.colours, o.triangleBegin, o.triangleEnd, triangleTo);
        o.finalVertexBegin = vertexTo;
        o.vertexEnd = vertexTo + (o.vertexEnd - o.vertexBegin);
        o.vertexBegin = vertexTo;
        o.triangleEnd = triangleTo + (o.triangleEnd - o.triangleBegin);
        o.triangleBegin = triangleTo;
        vertexTo = o.vertexEnd;
        triangleTo = o.triangleEnd;
    }
    mesh_.vertices.resize(vertexTo);
    mesh_.corners.resize(triangleTo);
    mesh_.colours.resize(triangleTo);
    mesh_.vertices.reserve(static_cast<size_t>(vertices));
    mesh_.corners.reserve(static_cast<size_t>(triangles));
    mesh_.colours.reserve(static_cast<size_t>(triangles));
    mesh_.groups.resize(static_cast<size_t>(triangles));

    // Further placements are copies at the end, made from the rows as read, before
    // the first placements move those.
    for (const auto& [index, placement] : placed) {
        Object& o = objects_[index];
        if (o.placed++ == 0) continue;
        const auto base = static_cast<int32_t>(mesh_.vertices.size());
        for (size_t v = o.vertexBegin; v < o.vertexEnd; ++v)
            mesh_.vertices.push_back(place(placement, mesh_.vertices[v]));
        for (size_t t = o.triangleBegin; t < o.triangleEnd; ++t) {
            const TriCorners c = mesh_.corners[t];
            mesh_.groups[mesh_.corners.size()] = static_cast<uint8_t>(o.assignedGroup);
            mesh_.corners.push_back({{c.v[0] + base, c.v[1] + base, c.v[2] + base}});
            mesh_.colours.push_back(mesh_.colours[t]);
        }
    }
    for (Object& o : objects_) o.placed = 0;
    for (const auto& [index, placement] : placed) {
        Object& o = objects_[index];
        if (o.placed++ != 0) continue;
        for (size_t v = o.vertexBegin; v < o.vertexEnd; ++v) mesh_.vertices[v] = place(placement, mesh_.vertices[v]);
        const auto base = static_cast<int32_t>(o.vertexBegin);
        for (size_t t = o.triangleBegin; t < o.triangleEnd; ++t) {
            TriCorners& c = mesh_.corners[t];
            c = {{c.v[0] + base, c.v[1] + base, c.v[2] + base}};
            mesh_.groups[t] = static_cast<uint8_t>(o.assignedGroup);
        }
    }
    // The unit last, on the placed coordinates: millimetres are left as read.
    if (unitScale_ != 1.0f)
        for (Vec3& v : mesh_.vertices) v = {v.x * unitScale_, v.y * unitScale_, v.z * unitScale_};
    return true;
}

// ---- relationships ----------------------------------------------------------

struct StartPart {
    std::string target;
    bool found = false;
};

void XMLCALL relationshipStart(void* user, const XML_Char* name, const XML_Char** a) {
    auto* part = static_cast<StartPart*>(user);
    if (part->found || qualified(kRelationshipNs, "Relationship") != name) return;
    if (attribute(a, "Type") != kStartPartType) return;
    std::string_view target = attribute(a, "Target");
    // The target is a part name from the package root; ZIP names have no leading slash.
    if (!target.empty() && target[0] == '/') target.remove_prefix(1);
    part->target = target;
    part->found = true;
}

// Hands an entry's inflated bytes to expat as they come; false on damage in either.
bool parseEntry(std::span<const uint8_t> file, const ZipEntry& entry, uint64_t maxSize, XML_Parser parser) {
    ZipEntryReader reader;
    if (!reader.open(file, entry, maxSize)) return false;
    for (;;) {
        std::span<const uint8_t> piece;
        const ZipEntryReader::Step step = reader.next(piece);
        if (step == ZipEntryReader::Step::Error) return false;
        if (step == ZipEntryReader::Step::End) return XML_Parse(parser, nullptr, 0, XML_TRUE) == XML_STATUS_OK;
        if (XML_Parse(parser, reinterpret_cast<const char*>(piece.data()), static_cast<int>(piece.size()), XML_FALSE) !=
            XML_STATUS_OK)
            return false;
    }
}

// The next start tag of vertices or triangles in `text`: where its '<' is, its
// qualified name, and the end of the text up to and including its '>'. False when
// there is none that ends inside the text.
bool findRowsTag(std::string_view text, size_t& tagAt, std::string_view& name, size_t& cut) {
    for (size_t lt = text.find('<'); lt != std::string_view::npos; lt = text.find('<', lt + 1)) {
        size_t q = lt + 1;
        while (q < text.size() && !isXmlSpace(text[q]) && text[q] != '>' && text[q] != '/') ++q;
        const std::string_view qualified = text.substr(lt + 1, q - lt - 1);
        const size_t colon = qualified.find(':');
        const std::string_view local = colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
        if (local != "vertices" && local != "triangles") continue;
        const size_t gt = text.find('>', q);
        if (gt == std::string_view::npos) return false;
        tagAt = lt;
        name = qualified;
        cut = gt + 1;
        return true;
    }
    return false;
}

// Text held back at the end of a piece when no row tag was found in it, so that a
// tag cut between two pieces is still found whole.
constexpr size_t kHeldBack = 128;

// Feeds the model part to expat and the fast path in turn, a piece at a time; see
// ModelReader::expecting. `fastRows` false gives every byte to expat.
class ModelFeeder {
public:
    ModelFeeder(ModelReader& reader, XML_Parser parser, bool fastRows)
        : reader_(reader), parser_(parser), fastRows_(fastRows) {}

    bool feed(std::span<const uint8_t> piece, bool last) {
        if (!fastRows_) return give(reinterpret_cast<const char*>(piece.data()), piece.size(), last);
        window_.erase(window_.begin(), window_.begin() + static_cast<ptrdiff_t>(begin_));
        begin_ = 0;
        window_.insert(window_.end(), piece.begin(), piece.end());
        while (begin_ < window_.size()) {
            const char* text = window_.data() + begin_;
            const size_t size = window_.size() - begin_;
            if (reader_.rows() != RowKind::None) {
                size_t used = 0;
                const Scan scan = reader_.scanRows(text, size, used);
                begin_ += used;
                if (scan == Scan::NeedMore && !last) break;
                reader_.stopRows();
                continue;
            }
            size_t tagAt = 0, cut = 0;
            std::string_view name;
            if (findRowsTag(std::string_view(text, size), tagAt, name, cut)) {
                reader_.expecting(given_ + tagAt, name);
            } else {
                cut = last ? size : size - std::min(size, kHeldBack);
                if (cut == 0) break;
            }
            if (!give(text, cut, false)) return false;
            begin_ += cut;
        }
        return !last || give(nullptr, 0, true);
    }

private:
    bool give(const char* text, size_t n, bool last) {
        given_ += n;
        reader_.fed(n);
        return XML_Parse(parser_, text, static_cast<int>(n), last ? XML_TRUE : XML_FALSE) == XML_STATUS_OK;
    }

    ModelReader& reader_;
    XML_Parser parser_;
    bool fastRows_;
    std::vector<char> window_;
    size_t begin_ = 0;
    uint64_t given_ = 0;
};

// Inflates an entry on a thread of its own, a few pieces ahead of the parse. The
// inflate and the parse of a model part take about as long as each other, so with
// a second core the two overlap and the open takes little more than the inflate.
// Pieces go round through kSlots buffers made before the thread starts; where no
// thread can be had, the entry is inflated on the caller's thread as it asks.
class InflateAhead {
public:
    InflateAhead() = default;
    ~InflateAhead() { stop(); }
    InflateAhead(const InflateAhead&) = delete;
    InflateAhead& operator=(const InflateAhead&) = delete;

    // As ZipEntryReader::open; the inflating starts here.
    bool open(std::span<const uint8_t> file, const ZipEntry& entry, uint64_t maxSize) {
        if (!zip_.open(file, entry, maxSize)) return false;
        for (Slot& slot : slots_) slot.bytes.reserve(kSlotBytes);
        try {
            thread_ = std::thread([this] { run(); });
        } catch (const std::system_error&) {
            // No thread: next() inflates in place.
        }
        return true;
    }

    // As ZipEntryReader::next; the piece stays valid until the next call.
    ZipEntryReader::Step next(std::span<const uint8_t>& piece) {
        if (!thread_.joinable()) return zip_.next(piece);
        std::unique_lock<std::mutex> lock(mutex_);
        if (holding_) {
            ++taken_;  // the piece handed out last is done with
            holding_ = false;
            changed_.notify_all();
        }
        changed_.wait(lock, [this] { return filled_ > taken_; });
        const Slot& slot = slots_[taken_ % kSlots];
        holding_ = true;
        piece = std::span<const uint8_t>(slot.bytes.data(), slot.bytes.size());
        return slot.step;
    }

private:
    static constexpr size_t kSlots = 3;
    // Pieces larger than this are taken a part at a time, so a slot never grows.
    static constexpr size_t kSlotBytes = size_t{256} << 10;
    struct Slot {
        std::vector<uint8_t> bytes;
        ZipEntryReader::Step step = ZipEntryReader::Step::Error;
    };

    void run() {
        for (;;) {
            std::span<const uint8_t> piece;
            const ZipEntryReader::Step step = zip_.next(piece);
            if (step != ZipEntryReader::Step::Data) piece = {};
            do {
                Slot* slot = nullptr;
                {
                    std::unique_lock<std::mutex> lock(mutex_);
                    changed_.wait(lock, [this] { return stopping_ || filled_ - taken_ < kSlots; });
                    if (stopping_) return;
                    slot = &slots_[filled_ % kSlots];
                }
                // The slot is free: the reader holds another until filled_ moves on.
                const size_t n = std::min(piece.size(), kSlotBytes);
                slot->bytes.assign(piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(n));
                slot->step = step;
                piece = piece.subspan(n);
                {
                    const std::lock_guard<std::mutex> lock(mutex_);
                    ++filled_;
                }
                changed_.notify_all();
            } while (!piece.empty());
            if (step != ZipEntryReader::Step::Data) return;
        }
    }

    void stop() {
        if (!thread_.joinable()) return;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

    ZipEntryReader zip_;
    std::array<Slot, kSlots> slots_;
    std::mutex mutex_;
    std::condition_variable changed_;
    uint64_t filled_ = 0;  // pieces put in slots so far
    uint64_t taken_ = 0;   // pieces the reader is done with
    bool holding_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

bool feedModel(std::span<const uint8_t> file, const ZipEntry& entry, uint64_t maxSize, ModelReader& reader,
               XML_Parser parser, bool fastRows) {
    InflateAhead zip;
    if (!zip.open(file, entry, maxSize)) return false;
    ModelFeeder feeder(reader, parser, fastRows);
    for (;;) {
        std::span<const uint8_t> piece;
        const ZipEntryReader::Step step = zip.next(piece);
        if (step == ZipEntryReader::Step::Error) return false;
        if (!feeder.feed(piece, step == ZipEntryReader::Step::End)) return false;
        if (step == ZipEntryReader::Step::End) return true;
    }
}

class Parser {
public:
    Parser() : p_(XML_ParserCreateNS(nullptr, kNsSeparator)) {}
    ~Parser() {
        if (p_ != nullptr) XML_ParserFree(p_);
    }
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;
    XML_Parser get() const { return p_; }

private:
    XML_Parser p_;
};

}  // namespace

bool hasZipMagic(std::span<const uint8_t> file) {
    return file.size() >= 4 && bytes::loadU32(file.data()) == 0x04034b50;
}

void colourText(ColourWord word, char out[8]) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const int red = widen((word >> 10) & 31) ^ (word >> 15);
    const int channels[3] = {red, widen((word >> 5) & 31), widen(word & 31)};
    out[0] = '#';
    for (int k = 0; k < 3; ++k) {
        out[1 + 2 * k] = kHex[channels[k] >> 4];
        out[2 + 2 * k] = kHex[channels[k] & 15];
    }
    out[7] = '\0';
}

bool parseColourText(std::string_view text, ColourWord& word) {
    // "#RRGGBB" or "#RRGGBBAA"; the alpha has no place in a colour word.
    if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return false;
    int v[4] = {};
    for (size_t k = 1; k < text.size(); ++k) {
        const int d = hexDigit(text[k]);
        if (d < 0) return false;
        v[(k - 1) / 2] = v[(k - 1) / 2] * 16 + d;
    }
    const int r = narrow(v[0]), g = narrow(v[1]), b = narrow(v[2]);
    // Bit 15 comes back only from the exact form colourText gives it.
    const bool high = v[0] == (widen(r) ^ 1) && v[1] == widen(g) && v[2] == widen(b);
    word = static_cast<ColourWord>(packColour(r, g, b) | (high ? 0x8000 : 0));
    return true;
}

Status read3mf(std::span<const uint8_t> file, ImportedMesh& mesh) { return read3mfWith(file, mesh, true); }

Status read3mfWith(std::span<const uint8_t> file, ImportedMesh& mesh, bool fastRows) {
    clearImportedMesh(mesh);
    std::vector<ZipEntry> entries;
    if (!readZipDirectory(file, entries)) return Status::InvalidFile;
    const uint64_t maxSize = kMaxInflateRatio * file.size();
    std::string partName(kModelPart);
    if (const ZipEntry* rels = findZipEntry(entries, kRelsPart)) {
        Parser parser;
        if (parser.get() == nullptr) return Status::InvalidFile;
        StartPart start;
        XML_SetUserData(parser.get(), &start);
        XML_SetStartElementHandler(parser.get(), relationshipStart);
        if (!parseEntry(file, *rels, maxSize, parser.get())) return Status::InvalidFile;
        if (start.found) partName = start.target;
    }
    const ZipEntry* part = findZipEntry(entries, partName);
    if (part == nullptr || part->size > maxSize) return Status::InvalidFile;
    Parser parser;
    if (parser.get() == nullptr) return Status::InvalidFile;
    try {
        // Room for as many rows as the part could hold at the fewest bytes a row can
        // take (27 for a vertex, 32 for a triangle): the tables never move while
        // they fill, and pages the rows do not reach are never touched.
        mesh.vertices.reserve(static_cast<size_t>(part->size / 27));
        mesh.corners.reserve(static_cast<size_t>(part->size / 32));
        mesh.colours.reserve(static_cast<size_t>(part->size / 32));
        ModelReader reader(mesh, parser.get());
        const bool parsed = feedModel(file, *part, maxSize, reader, parser.get(), fastRows);
        if (!parsed || reader.failed() || !reader.sawModel()) return Status::InvalidFile;
        if (!reader.build(kMaxMeshRatio * file.size() + kMeshAllowance)) return Status::InvalidFile;
    } catch (const std::bad_alloc&) {
        return Status::CantOpenFile;  // more than the memory that can be had
    }
    return Status::FileLoaded;
}

// ---- writing ----------------------------------------------------------------

namespace {

constexpr std::string_view kContentTypes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"model\" ContentType=\"application/vnd.ms-package.3dmanufacturing-3dmodel+xml\"/>"
    "</Types>\n";
constexpr std::string_view kRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Target=\"/3D/3dmodel.model\" Id=\"rel0\" "
    "Type=\"http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel\"/>"
    "</Relationships>\n";

// The model text is made straight into the ZIP writer's buffers; each element is
// far smaller than the room kept free at a buffer's end.
constexpr size_t kElementRoom = 256;
// The longest text one vertex or triangle row can take (shortest-form floats take
// at most 15 characters, indices 10), for the bound on the part's size.
constexpr uint64_t kVertexTextBound = 40 + 3 * 16;
constexpr uint64_t kTriangleTextBound = 50 + 4 * 11;
constexpr uint64_t kObjectTextBound = 512;

class TextOut {
public:
    explicit TextOut(ZipWriter& zip) : zip_(zip), buffer_(asChars(zip.buffer())) {}
    // Makes room for one element; false when the package refused bytes.
    bool room() {
        if (buffer_.size() - used_ >= kElementRoom) return true;
        return flush();
    }
    // Hands the text so far to the writer and takes its next buffer.
    bool flush() {
        const bool ok = zip_.commit(used_);
        used_ = 0;
        buffer_ = asChars(zip_.buffer());
        return ok;
    }
    void text(std::string_view s) {
        std::memcpy(buffer_.data() + used_, s.data(), s.size());
        used_ += s.size();
    }
    template <typename T>
    void number(T v) {
        used_ = static_cast<size_t>(std::to_chars(buffer_.data() + used_, buffer_.data() + buffer_.size(), v).ptr -
                                    buffer_.data());
    }
    // A part name as attribute text: markup characters escaped; bytes that cannot
    // stand in XML text (control bytes, broken UTF-8) become '?'.
    void name(const PartName& n) {
        size_t len = n.size();
        while (len > 0 && n[len - 1] == '\0') --len;
        for (size_t k = 0; k < len; ++k) {
            const auto c = static_cast<uint8_t>(n[k]);
            if (c == '&')
                text("&amp;");
            else if (c == '<')
                text("&lt;");
            else if (c == '>')
                text("&gt;");
            else if (c == '"')
                text("&quot;");
            else if (c >= 0x20 && c < 0x80)
                buffer_[used_++] = static_cast<char>(c);
            else if (c >= 0xC2 && c <= 0xF4) {
                // A whole UTF-8 sequence is kept as it is.
                const size_t extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
                size_t k2 = 1;
                while (k2 <= extra && k + k2 < len && (static_cast<uint8_t>(n[k + k2]) & 0xC0) == 0x80) ++k2;
                if (k2 == extra + 1) {
                    std::memcpy(buffer_.data() + used_, n.data() + k, extra + 1);
                    used_ += extra + 1;
                    k += extra;
                } else {
                    buffer_[used_++] = '?';
                }
            } else {
                buffer_[used_++] = '?';
            }
        }
    }

private:
    static std::span<char> asChars(std::span<uint8_t> b) { return {reinterpret_cast<char*>(b.data()), b.size()}; }
    ZipWriter& zip_;
    std::span<char> buffer_;
    size_t used_ = 0;
};

bool writeEntry(ZipWriter& zip, std::string_view name, std::string_view text) {
    return zip.beginEntry(name, text.size()) &&
           zip.write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size())) &&
           zip.endEntry();
}

// The triangles of each part group in turn, each group's in model order: a
// counting sort on the group, linear in the triangles.
struct GroupOrder {
    std::vector<int32_t> triangles;
    std::array<int32_t, kPartGroups + 29> start{};  // group bits hold 0..127
};

GroupOrder orderByGroup(const Model& m) {
    GroupOrder g;
    constexpr int kGroupValues = kPartGroups + 28;
    std::array<int32_t, kGroupValues + 1> count{};
    for (int32_t t = 0; t < m.triangleCount; ++t) ++count[(m.attr[t] & ~kSelectedBit) + 1];
    for (int k = 0; k < kGroupValues; ++k) count[k + 1] += count[k];
    std::copy(count.begin(), count.end(), g.start.begin());
    g.triangles.resize(static_cast<size_t>(m.triangleCount));
    for (int32_t t = 0; t < m.triangleCount; ++t) g.triangles[count[m.attr[t] & ~kSelectedBit]++] = t;
    return g;
}

bool writeModelPart(const Model& m, ZipWriter& zip) {
    const GroupOrder order = orderByGroup(m);
    // The colours used, numbered in order of first use.
    std::vector<int32_t> paletteIndex(65536, -1);
    std::vector<ColourWord> palette;
    for (int32_t t = 0; t < m.triangleCount; ++t)
        if (paletteIndex[m.colour[t]] < 0) {
            paletteIndex[m.colour[t]] = static_cast<int32_t>(palette.size());
            palette.push_back(m.colour[t]);
        }
    const uint64_t bound = uint64_t{65536} + kObjectTextBound * (kPartGroups + 28) + 64 * palette.size() +
                           kVertexTextBound * 3 * static_cast<uint64_t>(m.triangleCount) +
                           kTriangleTextBound * static_cast<uint64_t>(m.triangleCount);
    if (!zip.beginEntry(kModelPart, bound)) return false;
    TextOut out(zip);
    out.text("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<model unit=\"millimeter\" xml:lang=\"en-US\" xmlns=\"");
    out.text(kCoreNs);
    out.text("\" xmlns:kv=\"");
    out.text(kKorvenNs);
    out.text("\">\n<resources>\n");
    if (!palette.empty()) out.text("<basematerials id=\"1\">\n");
    for (ColourWord c : palette) {
        if (!out.room()) return false;
        char colour[8];
        colourText(c, colour);
        out.text("<base name=\"");
        out.number(static_cast<unsigned>(c));
        out.text("\" displaycolor=\"");
        out.text(colour);
        out.text("\"/>\n");
    }
    if (!palette.empty()) out.text("</basematerials>\n");

    // Each group's vertices, numbered in order of first use within the group.
    std::vector<int32_t> local(static_cast<size_t>(m.vertexCount), -1);
    std::vector<int32_t> used;
    std::vector<int> groups;
    for (int g = 0; g < kPartGroups + 28; ++g) {
        const int32_t begin = order.start[g], end = order.start[g + 1];
        if (begin == end) continue;
        groups.push_back(g);
        used.clear();
        for (int32_t k = begin; k < end; ++k)
            for (int32_t v : m.corner[order.triangles[k]].v)
                if (local[v] < 0) {
                    local[v] = static_cast<int32_t>(used.size());
                    used.push_back(v);
                }
        if (!out.room()) return false;
        out.text("<object id=\"");
        out.number(g + 2);
        out.text("\" type=\"model\" name=\"");
        out.name(g < kPartGroups ? m.partNames[g] : PartName{});
        out.text("\" pid=\"1\" pindex=\"");
        out.number(paletteIndex[m.colour[order.triangles[begin]]]);
        out.text("\" kv:group=\"");
        out.number(g);
        out.text("\">\n<mesh>\n<vertices>\n");
        for (int32_t v : used) {
            if (!out.room()) return false;
            const Vec3 p = m.vertices[v];
            out.text("<vertex x=\"");
            out.number(p.x);
            out.text("\" y=\"");
            out.number(p.y);
            out.text("\" z=\"");
            out.number(p.z);
            out.text("\"/>\n");
        }
        out.text("</vertices>\n<triangles>\n");
        for (int32_t k = begin; k < end; ++k) {
            if (!out.room()) return false;
            const int32_t t = order.triangles[k];
            const TriCorners& c = m.corner[t];
            out.text("<triangle v1=\"");
            out.number(local[c.v[0]]);
            out.text("\" v2=\"");
            out.number(local[c.v[1]]);
            out.text("\" v3=\"");
            out.number(local[c.v[2]]);
            out.text("\" p1=\"");
            out.number(paletteIndex[m.colour[t]]);
            out.text("\"/>\n");
        }
        out.text("</triangles>\n</mesh>\n</object>\n");
        for (int32_t v : used) local[v] = -1;
    }
    out.text("</resources>\n<build>\n");
    for (int g : groups) {
        if (!out.room()) return false;
        out.text("<item objectid=\"");
        out.number(g + 2);
        out.text("\"/>\n");
    }
    out.text("</build>\n</model>\n");
    return out.flush() && zip.endEntry();
}

}  // namespace

bool write3mf(const Model& model, ByteSink& sink) {
    ZipWriter zip(sink);
    return writeEntry(zip, "[Content_Types].xml", kContentTypes) && writeEntry(zip, kRelsPart, kRels) &&
           writeModelPart(model, zip) && zip.finish();
}

Status import3mf(Model& model, std::span<const uint8_t> file) {
    ImportedMesh mesh;
    const Status status = read3mf(file, mesh);
    if (status != Status::FileLoaded) return status;
    if (!checkImportedMesh(mesh)) return Status::InvalidFile;
    commitImportedMesh(model, mesh);
    return Status::FileLoaded;
}

Status export3mf(const Model& model, const std::string& name) {
    const bool saved = replaceFileFrom(name, [&model](ByteSink& sink) { return write3mf(model, sink); });
    return saved ? Status::FileSaved : Status::CantOpenFile;
}
