// The headless check: each file opened into a fresh model, checked, and described
// on one line, plain or as JSON.
#include "app/check_files.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <new>

#include "app/convert.h"
#include "model/model.h"
#include "model/model_files.h"

namespace {

// Twenty-four chars hold any int64_t in decimal (at most 19 digits and a sign); the text runs up
// to the pointer that to_chars returns.
void appendNumber(std::string& line, int64_t value) {
    char text[24];
    line.append(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// to_chars without a format gives the shortest text that reads back to the same
// double. JSON has no infinity or NaN: those are null.
void appendNumber(std::string& line, double value, bool json) {
    if (json && !std::isfinite(value)) {
        line += "null";
        return;
    }
    char text[32];
    line.append(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// The length of the well-formed UTF-8 sequence at the start of `s`, or 0: no
// overlong forms, no surrogates, nothing above U+10FFFF.
size_t utf8Length(std::string_view s) {
    // Bytes are read as unsigned so the range tests below hold where char is signed; `s` must not
    // be empty.
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char b0 = byte(0);
    if (b0 < 0x80) return 1;
    size_t n = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    // 0xC0 and 0xC1 could only start overlong two-byte forms, so two-byte leads begin at 0xC2.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3;
        // After 0xE0 the second byte must be at least 0xA0, or the character would fit in two
        // bytes; after 0xED it stops at 0x9F, which shuts out the surrogates U+D800 to U+DFFF.
        if (b0 == 0xE0) low = 0xA0;
        if (b0 == 0xED) high = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4;
        // After 0xF0 the second byte must be at least 0x90 to avoid an overlong form; after 0xF4
        // it stops at 0x8F, which keeps the value at or below U+10FFFF.
        if (b0 == 0xF0) low = 0x90;
        if (b0 == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut off by the end of `s` is not well formed.
    if (s.size() < n || byte(1) < low || byte(1) > high) return 0;
    for (size_t i = 2; i < n; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    return n;
}

// A name on one line: control characters shown as '?'.
std::string shownName(std::string_view file) {
    std::string shown(file);
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return shown;
}

}  // namespace

std::string jsonString(std::string_view text) {
    static const char hex[] = "0123456789abcdef";
    std::string out = "\"";
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const size_t n = utf8Length(text.substr(i));
        if (n == 0) {
            out += "\\udc";
            out += hex[c >> 4];
            out += hex[c & 15];
            ++i;
            continue;
        }
        // The switch looks only at the first byte. Every multi-byte lead is at least 0xC2, so
        // those sequences reach the default and are copied whole.
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += hex[c >> 4];
                    out += hex[c & 15];
                } else {
                    out.append(text.substr(i, n));
                }
        }
        i += n;
    }
    out += '"';
    return out;
}

std::string checkLine(std::string_view file, const CheckFigures& f, bool json) {
    struct Count {
        const char* jsonName;
        const char* plainName;
        int64_t value;
    };
    // One table drives both forms, so the JSON fields and the plain counts always come in the same
    // order.
    const Count counts[] = {
        {"triangles", "triangles", f.triangles},
        {"shells", "shells", f.shells},
        {"open_edges", "open edges", f.openEdges},
        {"nonmanifold_edges", "non-manifold edges", f.nonManifoldEdges},
        {"flipped_edges", "flipped edges", f.flippedEdges},
        {"degenerate", "degenerate", f.degenerate},
        {"duplicates", "duplicates", f.duplicates},
    };
    std::string line;
    if (json) {
        line = "{\"file\":" + jsonString(file);
        for (const Count& c : counts) {
            line += ",\"";
            line += c.jsonName;
            line += "\":";
            appendNumber(line, c.value);
        }
        line += ",\"area\":";
        appendNumber(line, f.area, true);
        line += ",\"volume\":";
        appendNumber(line, f.volume, true);
        line += f.closed() ? ",\"closed\":true}" : ",\"closed\":false}";
        return line;
    }
    line = shownName(file) + ":";
    // Each count ends in a comma, so the last one reads "3 duplicates, area 6".
    for (const Count& c : counts) {
        line += ' ';
        appendNumber(line, c.value);
        line += ' ';
        line += c.plainName;
        line += ',';
    }
    line += " area ";
    appendNumber(line, f.area, false);
    line += ", volume ";
    appendNumber(line, f.volume, false);
    line += f.closed() ? ", closed" : ", not closed";
    return line;
}

// Each file gets a fresh Model, while one MeshCheck is reused for every file's check.
int checkModelFiles(const std::vector<std::string>& files, bool json, std::ostream& out, std::ostream& errors) {
    int status = kCheckAllClosed;
    MeshCheck check;
    for (const std::string& file : files) {
        Model model;
        bool modelColours = false;
        std::string loadedName;
        // Starting at OutOfMemory means a bad_alloc thrown by initModel or openModelFile is
        // reported as "not enough memory".
        Status opened = Status::OutOfMemory;
        CheckFigures figures;
        try {
            initModel(model);
            opened = openModelFile(model, modelColours, loadedName, file, nullptr);
            if (opened == Status::FileLoaded) {
                opened = Status::OutOfMemory;  // what is said if the check runs out of memory
                figures = checkMesh(check, model);
                opened = Status::FileLoaded;
            }
        } catch (const std::bad_alloc&) {}
        if (opened != Status::FileLoaded) {
            errors << "korven: " << shownName(file) << ": " << fileErrorReason(opened, true) << '\n';
            // An unreadable file sets the highest status, and the check below never lowers it.
            status = kCheckUnreadable;
            continue;
        }
        out << checkLine(file, figures, json) << '\n';
        // Only a status still at all-closed is raised to not-closed, so an earlier unreadable file
        // keeps status 2.
        if (!figures.closed() && status == kCheckAllClosed) status = kCheckNotClosed;
    }
    out.flush();
    return status;
}
