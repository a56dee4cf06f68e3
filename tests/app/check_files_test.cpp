// `korven --check`: the figures of the fixture files line by line, plain and as
// JSON, damaged and missing files on stderr, the exit status of a whole run, the
// JSON text of awkward names and numbers, and the program doing it without a
// display.
#include "app/check_files.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "../model/test_files.h"
#include "shell_command.h"

namespace {

using testfiles::writeFile;

// Every case appends its own subfolder and file to this path, e.g. kCorpus + "stl/binary_cube", so
// the trailing slash is needed.
const std::string kCorpus = std::string(KORVEN_SOURCE_DIR) + "/tests/fuzz/corpus/";

// What one in-process run leaves behind: the returned status and the full text of each stream, so
// that the tests can compare whole outputs.
struct CheckRun {
    int status;
    std::string out, errors;
};

// String streams stand in for stdout and stderr, so each call starts from empty output and nothing
// reaches the console.
CheckRun check(const std::vector<std::string>& files, bool json) {
    std::ostringstream out, errors;
    const int status = checkModelFiles(files, json, out, errors);
    return {status, out.str(), errors.str()};
}

// Each fixture file alone: its line (or its error) and the status it gives.
TEST(CheckFiles, FixtureDamagedAndMissingFiles) {
    // The file name is kept apart from the expected text because the loop builds the full line
    // around it; for an unreadable file only the error text matters, so json is empty.
    struct Case {
        std::string file;
        int status;
        std::string plain;  // the line on stdout, or after "korven: FILE: " on stderr
        std::string json;   // the JSON line without the file field
    };
    // A fresh folder holds the files made at test time: an STL built from entry 3 of
    // damagedAsciiStls, and a name that is never written, so opening it fails.
    TempDir dir;
    writeFile(dir.file("damaged.stl"), testfiles::damagedAsciiStls()[3].bytes);
    // Figures as the check finds them: the cube's volume is a double sum of
    // tetrahedra, printed to its last digit; a lone degenerate triangle has no edges.
    const Case cases[] = {
        {kCorpus + "stl/binary_cube", kCheckAllClosed,
         "12 triangles, 1 shells, 0 open edges, 0 non-manifold edges, 0 flipped edges, 0 degenerate, 0 duplicates, "
         "area 6, volume 0.9999999999999999, closed",
         "\"triangles\":12,\"shells\":1,\"open_edges\":0,\"nonmanifold_edges\":0,\"flipped_edges\":0,"
         "\"degenerate\":0,\"duplicates\":0,\"area\":6,\"volume\":0.9999999999999999,\"closed\":true"},
        {kCorpus + "stl/ascii_pyramid", kCheckAllClosed,
         "6 triangles, 1 shells, 0 open edges, 0 non-manifold edges, 0 flipped edges, 0 degenerate, 0 duplicates, "
         "area 1294.427190999916, volume 2666.6666666666665, closed",
         "\"triangles\":6,\"shells\":1,\"open_edges\":0,\"nonmanifold_edges\":0,\"flipped_edges\":0,"
         "\"degenerate\":0,\"duplicates\":0,\"area\":1294.427190999916,\"volume\":2666.6666666666665,\"closed\":true"},
        {kCorpus + "kv/korv_pyramid", kCheckAllClosed,
         "6 triangles, 1 shells, 0 open edges, 0 non-manifold edges, 0 flipped edges, 0 degenerate, 0 duplicates, "
         "area 1294.427190999916, volume 2666.6666666666665, closed",
         "\"triangles\":6,\"shells\":1,\"open_edges\":0,\"nonmanifold_edges\":0,\"flipped_edges\":0,"
         "\"degenerate\":0,\"duplicates\":0,\"area\":1294.427190999916,\"volume\":2666.6666666666665,\"closed\":true"},
        {kCorpus + "stl/ascii_two_solids", kCheckNotClosed,
         "3 triangles, 1 shells, 2 open edges, 1 non-manifold edges, 2 flipped edges, 0 degenerate, 1 duplicates, "
         "area 1.5, volume 2.5, not closed",
         "\"triangles\":3,\"shells\":1,\"open_edges\":2,\"nonmanifold_edges\":1,\"flipped_edges\":2,"
         "\"degenerate\":0,\"duplicates\":1,\"area\":1.5,\"volume\":2.5,\"closed\":false"},
        {kCorpus + "stl/binary_solid_header", kCheckNotClosed,
         "2 triangles, 1 shells, 4 open edges, 0 non-manifold edges, 0 flipped edges, 0 degenerate, 0 duplicates, "
         "area 1, volume 1.6666666666666667, not closed",
         "\"triangles\":2,\"shells\":1,\"open_edges\":4,\"nonmanifold_edges\":0,\"flipped_edges\":0,"
         "\"degenerate\":0,\"duplicates\":0,\"area\":1,\"volume\":1.6666666666666667,\"closed\":false"},
        {kCorpus + "stl/binary_short_count", kCheckNotClosed,
         "2 triangles, 1 shells, 4 open edges, 0 non-manifold edges, 0 flipped edges, 0 degenerate, 0 duplicates, "
         "area 1, volume 1.6666666666666667, not closed",
         "\"triangles\":2,\"shells\":1,\"open_edges\":4,\"nonmanifold_edges\":0,\"flipped_edges\":0,"
         "\"degenerate\":0,\"duplicates\":0,\"area\":1,\"volume\":1.6666666666666667,\"closed\":false"},
        {kCorpus + "kv/kvne_quad", kCheckNotClosed,
         "2 triangles, 1 shells, 4 open edges, 0 non-manifold edges, 0 flipped edges, 0 degenerate, 0 duplicates, "
         "area 1, volume 1.6666666666666667, not closed",
         "\"triangles\":2,\"shells\":1,\"open_edges\":4,\"nonmanifold_edges\":0,\"flipped_edges\":0,"
         "\"degenerate\":0,\"duplicates\":0,\"area\":1,\"volume\":1.6666666666666667,\"closed\":false"},
        {kCorpus + "stl/negative_zero", kCheckAllClosed,
         "1 triangles, 0 shells, 0 open edges, 0 non-manifold edges, 0 flipped edges, 1 degenerate, 0 duplicates, "
         "area 0, volume 0, closed",
         "\"triangles\":1,\"shells\":0,\"open_edges\":0,\"nonmanifold_edges\":0,\"flipped_edges\":0,"
         "\"degenerate\":1,\"duplicates\":0,\"area\":0,\"volume\":0,\"closed\":true"},
        {kCorpus + "kv/korv_bad_index", kCheckUnreadable, "not a valid model file", ""},
        {dir.file("damaged.stl"), kCheckUnreadable, "not a valid model file", ""},
        {dir.file("no such file.stl"), kCheckUnreadable, "cannot open the file", ""},
        {kCorpus + "stl", kCheckUnreadable, "cannot open the file", ""},
    };
    // Each file is checked twice, plain and as JSON; an unreadable file must give the same stderr
    // line in both modes and nothing on stdout.
    for (const Case& c : cases) {
        for (const bool json : {false, true}) {
            const CheckRun run = check({c.file}, json);
            EXPECT_EQ(run.status, c.status) << c.file;
            if (c.status == kCheckUnreadable) {
                EXPECT_EQ(run.out, "") << c.file;
                EXPECT_EQ(run.errors, "korven: " + c.file + ": " + c.plain + "\n") << c.file;
                continue;
            }
            EXPECT_EQ(run.errors, "") << c.file;
            // In JSON the file field comes first, e.g. {"file":"<path>","triangles":12,...}; the
            // path is inserted as is, so these expectations hold only while the fixture paths need
            // no JSON escaping.
            const std::string line = json ? "{\"file\":\"" + c.file + "\"," + c.json + "}" : c.file + ": " + c.plain;
            EXPECT_EQ(run.out, line + "\n") << c.file;
        }
    }
}

// A run over several files: a line for each readable one in order, and the worst
// status: unreadable over not closed over closed.
TEST(CheckFiles, TheWorstFileGivesTheStatus) {
    // The corpus must have no kv/missing, so that every use of it is an open failure.
    const std::string cube = kCorpus + "stl/binary_cube", quad = kCorpus + "kv/kvne_quad",
                      missing = kCorpus + "kv/missing";
    struct Case {
        std::vector<std::string> files;
        int status;
        // Expected counts of newline characters on stdout and stderr: one per readable file and
        // one per unreadable file.
        size_t lines, errors;
    };
    // The last case shows that the status is the worst and not the last: quad, missing, cube,
    // missing gives 2 lines, 2 errors and kCheckUnreadable, although the last readable file is
    // closed.
    const Case cases[] = {
        {{cube, cube}, kCheckAllClosed, 2, 0},
        {{cube, quad, cube}, kCheckNotClosed, 3, 0},
        {{missing, quad}, kCheckUnreadable, 1, 1},
        {{quad, missing, cube, missing}, kCheckUnreadable, 2, 2},
    };
    for (const Case& c : cases) {
        const CheckRun run = check(c.files, true);
        EXPECT_EQ(run.status, c.status);
        // Counting '\n' counts reports only because each report is exactly one newline-terminated
        // line.
        EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), static_cast<long>(c.lines));
        EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), static_cast<long>(c.errors));
    }
    // In plain mode the lines follow the order of the arguments: quad's line starts the output and
    // cube's comes after a newline.
    const CheckRun run = check({quad, cube}, false);
    EXPECT_EQ(run.out.substr(0, quad.size() + 1), quad + ":");
    EXPECT_NE(run.out.find("\n" + cube + ": "), std::string::npos);
}

TEST(CheckFiles, JsonTextOfAwkwardNamesAndNumbers) {
    struct Case {
        const char* what;
        std::string name, json;
    };
    const Case cases[] = {
        {"plain", "a.stl", "\"a.stl\""},
        {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
        {"control characters", std::string("n\nt\tr\rb\bf\f\x01\x1f\x7f", 13),
         "\"n\\nt\\tr\\rb\\bf\\f\\u0001\\u001f\x7f\""},
        {"UTF-8 kept", "\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x99\x82",
         "\"\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x99\x82\""},
        {"a byte that is no UTF-8", "a\xff.stl", "\"a\\udcff.stl\""},
        {"Latin-1", "caf\xe9", "\"caf\\udce9\""},
        {"overlong slash", "\xc0\xaf", "\"\\udcc0\\udcaf\""},
        {"encoded surrogate", "\xed\xa0\x80", "\"\\udced\\udca0\\udc80\""},
        {"cut off sequence", "\xe2\x82", "\"\\udce2\\udc82\""},
        {"above U+10FFFF", "\xf4\x90\x80\x80", "\"\\udcf4\\udc90\\udc80\\udc80\""},
        {"NUL", std::string("a\0b", 3), "\"a\\u0000b\""},
    };
    // `what` labels a failure, since names holding control bytes print poorly.
    for (const Case& c : cases) EXPECT_EQ(jsonString(c.name), c.json) << c.what;

    // Numbers in the shortest text that reads back the same; JSON has no infinity.
    CheckFigures f;
    // 3000000000 is above 2^31 - 1, and the expected text needs it printed in full.
    f.triangles = 3000000000;
    // 0.1 + 0.2 is 0.30000000000000004 as a double, so the shortest text that reads back the same
    // needs 17 digits; -1e-300 checks the sign and the exponent form.
    f.area = 0.1 + 0.2;
    f.volume = -1e-300;
    EXPECT_EQ(checkLine("x", f, true),
              "{\"file\":\"x\",\"triangles\":3000000000,\"shells\":0,\"open_edges\":0,\"nonmanifold_edges\":0,"
              "\"flipped_edges\":0,\"degenerate\":0,\"duplicates\":0,\"area\":0.30000000000000004,"
              "\"volume\":-1e-300,\"closed\":true}");
    // An open edge must make closed false, and the non-finite area and volume must be written as
    // null.
    f.openEdges = 2;
    f.area = std::numeric_limits<double>::infinity();
    f.volume = std::numeric_limits<double>::quiet_NaN();
    const std::string line = checkLine("x", f, true);
    EXPECT_NE(line.find("\"area\":null,\"volume\":null,\"closed\":false}"), std::string::npos) << line;
    // The plain line stays one line whatever the name holds.
    EXPECT_EQ(checkLine("a\nb\tc", f, false).find_first_of("\n\t"), std::string::npos);
}

// End to end through the binary: the folder holds a cube whose name has a space and quotes, and
// the same cube with its last triangle removed, expected as 11 triangles and 3 open edges.
TEST(CheckFiles, ProgramChecksWithoutADisplay) {
    TempDir dir;
    writeFile(dir.file("cube \"one\".stl"), testfiles::binaryStl(testfiles::cubeTriangles()));
    std::vector<testfiles::StlTri> open = testfiles::cubeTriangles();
    open.pop_back();
    writeFile(dir.file("open.stl"), testfiles::binaryStl(open));
    // Moving into the folder makes the names in the output the relative ones given; env -u drops
    // the display variables, so the check must run without a display.
    const std::string korven =
        std::string("cd ") + dir.path.string() + " && env -u DISPLAY -u WAYLAND_DISPLAY " + KORVEN_BINARY + " --check ";
    std::string output;
    // The shell's single quotes pass the double quotes of the name through unchanged.
    EXPECT_EQ(runShell(korven + "'cube \"one\".stl'", output), kCheckAllClosed) << output;
    EXPECT_EQ(output.rfind("cube \"one\".stl: 12 triangles, 1 shells, 0 open edges", 0), 0u) << output;
    EXPECT_EQ(runShell(korven + "--json 'cube \"one\".stl' open.stl", output), kCheckNotClosed) << output;
    // In JSON the quotes of the name come out escaped as \".
    EXPECT_EQ(output.rfind("{\"file\":\"cube \\\"one\\\".stl\",\"triangles\":12,", 0), 0u) << output;
    EXPECT_NE(output.find("\n{\"file\":\"open.stl\",\"triangles\":11,\"shells\":1,\"open_edges\":3,"),
              std::string::npos)
        << output;
    // A readable file and a missing one give kCheckUnreadable, and the expected text shows the
    // error line reaching the captured output.
    EXPECT_EQ(runShell(korven + "open.stl gone.kv", output), kCheckUnreadable);
    EXPECT_NE(output.find("korven: gone.kv: cannot open the file\n"), std::string::npos) << output;
}

}  // namespace
