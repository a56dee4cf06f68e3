// Fuzz target for the settings file parser: any text must parse without fault,
// fail only with a reason, and give the same values as a plain line-by-line
// reading of the keys.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/settings.h"
#include "fuzz_support.h"

namespace {

// A "scale" line: after blanks and '=' either "auto" (0) or one digit 1 to 4 that
// no other digit follows.
bool referenceScale(std::string_view line, int64_t& scale) {
    size_t i = 5;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '=')) ++i;
    const std::string_view rest = line.substr(i);
    if (rest.substr(0, 4) == "auto") {
        scale = 0;
        return true;
    }
    if (rest.empty() || rest[0] < '1' || rest[0] > '4') return false;
    if (rest.size() > 1 && rest[1] >= '0' && rest[1] <= '9') return false;
    scale = rest[0] - '0';
    return true;
}

// The last "mode", "cdep", "rdet" and "scale" line wins; the value of the first
// three is the first digit run after the key. Returns false when a value needs
// more than 31 bits or a scale is not one of its values.
bool referenceParse(std::string_view text, int64_t& mode, int64_t& cdep, int64_t& rdet, int64_t& scale) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.size() < 4) continue;
        if (line.substr(0, 5) == "scale") {
            if (!referenceScale(line, scale)) return false;
            continue;
        }
        int64_t* target = nullptr;
        if (line.substr(0, 4) == "mode") target = &mode;
        if (line.substr(0, 4) == "cdep") target = &cdep;
        if (line.substr(0, 4) == "rdet") target = &rdet;
        if (target == nullptr) continue;
        size_t i = line.find_first_of("0123456789", 4);
        int64_t value = 0;
        for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
            value = value * 10 + (line[i] - '0');
            if (value > INT32_MAX) return false;
        }
        *target = value;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Settings s;
    std::string error;
    const bool ok = parseSettings(text, s, error);
    FUZZ_CHECK(ok == error.empty());

    Settings defaults;
    int64_t mode = defaults.mode, cdep = defaults.cdep, rdet = defaults.rdet, scale = defaults.scale;
    FUZZ_CHECK(referenceParse(text, mode, cdep, rdet, scale) == ok);
    if (ok)
        FUZZ_CHECK(s.mode == mode && s.cdep == cdep && s.rdet == static_cast<uint8_t>(rdet & 0xFF) && s.scale == scale);
    return 0;
}
