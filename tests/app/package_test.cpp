// The Debian package: scripts/package.sh packages this build, dpkg-deb lists every
// file the install puts in place, and the package installs into a scratch root
// with a dpkg database of its own, runs from there and is removed without a trace.
// The machine's own packages are never touched. Skipped without cpack and dpkg.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../model/test_files.h"
#include "shell_command.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The files that `cmake --install` puts under the prefix (see install_test.cpp).
std::vector<std::string> installedFiles() {
    std::vector<std::string> files = {"bin/korven",
                                      "bin/stl2kv",
                                      "share/applications/korven.desktop",
                                      "share/mime/packages/korven-kv.xml",
                                      "share/man/man1/korven.1",
                                      "share/man/man1/stl2kv.1"};
    for (const char* size : {"16x16", "32x32", "48x48", "64x64", "128x128", "256x256"})
        files.push_back(std::string("share/icons/hicolor/") + size + "/apps/korven.png");
    return files;
}

TEST(Package, BuildsListsInstallsRunsAndRemoves) {
    std::string output;
    if (runShell("command -v cpack && command -v dpkg-deb && command -v dpkg && command -v dpkg-shlibdeps", output) !=
        0)
        GTEST_SKIP() << "cpack or dpkg-dev is not installed";
    TempDir dir("korven-package");
    const std::string out = dir.file("out");
    ASSERT_EQ(runShell(std::string(KORVEN_SOURCE_DIR) + "/scripts/package.sh --built '" + KORVEN_BUILD_DIR + "' '" +
                           out + "'",
                       output),
              0)
        << output;
    const size_t named = output.rfind("package: ");
    ASSERT_NE(named, std::string::npos) << output;
    const std::string deb = output.substr(named + 9, output.find('\n', named) - named - 9);

    // Every installed file, under /usr, in the listing.
    ASSERT_EQ(runShell("dpkg-deb --contents '" + deb + "'", output), 0) << output;
    for (const std::string& f : installedFiles()) EXPECT_NE(output.find(" ./usr/" + f + "\n"), std::string::npos) << f;
    ASSERT_EQ(runShell("dpkg-deb --field '" + deb + "' Package Version Depends", output), 0) << output;
    EXPECT_NE(output.find("Package: korven\n"), std::string::npos) << output;
    EXPECT_NE(output.find(std::string("Version: ") + KORVEN_VERSION + "\n"), std::string::npos) << output;
    EXPECT_NE(output.find("libsdl2-2.0-0"), std::string::npos) << output;
    EXPECT_NE(output.find("libc6"), std::string::npos) << output;

    // Installed into a scratch root: dpkg --root keeps its database there and
    // leaves the machine's alone. The dependencies are the machine's libraries,
    // not in the scratch database, hence --force-depends. Only root may install.
    if (::geteuid() != 0) GTEST_SKIP() << "installing needs root; the listing was checked";
    const std::string root = dir.file("root");
    fs::create_directories(root + "/var/lib/dpkg/info");
    fs::create_directories(root + "/var/lib/dpkg/updates");
    testfiles::writeFile(root + "/var/lib/dpkg/status", {});
    const std::string dpkg = "dpkg --root='" + root + "' --force-depends --force-script-chrootless ";
    ASSERT_EQ(runShell(dpkg + "--install '" + deb + "'", output), 0) << output;
    for (const std::string& f : installedFiles()) EXPECT_TRUE(fs::is_regular_file(root + "/usr/" + f)) << f;
    ASSERT_EQ(runShell("dpkg --root='" + root + "' --status korven", output), 0) << output;
    EXPECT_NE(output.find("Status: install ok installed"), std::string::npos) << output;

    // The installed programs run, without a display.
    const std::string korven = "env -u DISPLAY -u WAYLAND_DISPLAY '" + root + "/usr/bin/korven' ";
    EXPECT_EQ(runShell(korven + "--version", output), 0) << output;
    EXPECT_EQ(output, std::string("korven ") + KORVEN_VERSION + "\n");
    testfiles::writeFile(dir.file("cube.stl"), testfiles::binaryStl(testfiles::cubeTriangles()));
    EXPECT_EQ(runShell(korven + "--check --json '" + dir.file("cube.stl") + "'", output), 0) << output;
    EXPECT_NE(output.find("\"triangles\":12,"), std::string::npos) << output;
    EXPECT_EQ(runShell("'" + root + "/usr/bin/stl2kv' --version", output), 0) << output;

    // Removed: none of its files is left.
    ASSERT_EQ(runShell(dpkg + "--remove korven", output), 0) << output;
    for (const std::string& f : installedFiles()) EXPECT_FALSE(fs::exists(root + "/usr/" + f)) << f;
    runShell("dpkg --root='" + root + "' --status korven", output);
    EXPECT_EQ(output.find("ok installed"), std::string::npos) << output;
}

}  // namespace
