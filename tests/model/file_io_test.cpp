// replaceFile on the path taken where the file system has no unnamed files: the
// same guarantees as the usual path, which the save tests of the formats cover.
#include "model/file_io.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>

#include "model/test_files.h"

namespace {

using testfiles::readFile;
using testfiles::TempDir;
using testfiles::writeFile;

// More pieces than one gathered write takes, empty ones among them, through both
// kinds of temporary file; a large file is read back through its mapping.
TEST(ReplaceFile, PiecesAreWrittenInOrder) {
    TempDir dir;
    std::vector<std::vector<uint8_t>> held;
    std::vector<uint8_t> whole;
    for (int k = 0; k < 40; ++k) {
        held.emplace_back(static_cast<size_t>(k % 3 == 0 ? 0 : k * 4099), static_cast<uint8_t>(k));
        whole.insert(whole.end(), held.back().begin(), held.back().end());
    }
    held.emplace_back(size_t{3} << 20, uint8_t{0xAB});
    whole.insert(whole.end(), held.back().begin(), held.back().end());
    std::vector<std::span<const uint8_t>> pieces(held.begin(), held.end());
    for (const TempFile temp : {TempFile::UnnamedWhereSupported, TempFile::Named}) {
        ASSERT_TRUE(replaceFile(dir.file("p.kv"), FilePieces(pieces), temp));
        FileBytes back;
        ASSERT_TRUE(readWholeFile(dir.file("p.kv"), back));
        ASSERT_EQ(back.size, whole.size());
        EXPECT_TRUE(std::equal(whole.begin(), whole.end(), back.data.get()));
    }
}

TEST(ReplaceFile, NamedTemporaryFileKeepsTheSameGuarantees) {
    TempDir dir;
    const std::vector<uint8_t> bytes = {1, 2, 3, 4, 5};
    const std::vector<uint8_t> old = {'o', 'l', 'd'};

    const std::string longest = dir.file(std::string(252, 'n') + ".kv");  // 255 bytes
    ASSERT_TRUE(replaceFile(longest, bytes, TempFile::Named));
    EXPECT_EQ(readFile(longest), bytes);

    writeFile(dir.file("private.kv"), old);
    ASSERT_EQ(::chmod(dir.file("private.kv").c_str(), 0600), 0);
    std::filesystem::create_symlink("private.kv", dir.path / "link.kv");
    ASSERT_TRUE(replaceFile(dir.file("link.kv"), bytes, TempFile::Named));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path / "link.kv"));
    EXPECT_EQ(readFile(dir.file("private.kv")), bytes);
    struct stat info {};
    ASSERT_EQ(::stat(dir.file("private.kv").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    std::filesystem::create_directory(dir.path / "adir");
    EXPECT_FALSE(replaceFile(dir.file("adir"), bytes, TempFile::Named));
    EXPECT_FALSE(replaceFile(dir.file("nodir/x.kv"), bytes, TempFile::Named));

    std::vector<std::string> names = dir.entries();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"adir", "link.kv", std::string(252, 'n') + ".kv", "private.kv"}));
}

// A name that is a pipe or a device node, or a link to one, is never replaced, by
// either kind of temporary file; a new file never takes such a name either.
TEST(ReplaceFile, PipesAndDevicesAreLeftInPlace) {
    TempDir dir;
    const std::vector<uint8_t> bytes = {1, 2, 3};
    ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0666), 0);
    std::vector<std::string> names = {"pipe"};
    // Device nodes only where this user may make them (one with the numbers of the null device).
    if (::mknod(dir.file("device").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) names.push_back("device");
    for (const std::string& target : std::vector<std::string>(names)) {
        std::filesystem::create_symlink(target, dir.path / ("link-" + target));
        names.push_back("link-" + target);
    }
    for (const std::string& name : names) {
        const std::filesystem::file_type kind = std::filesystem::status(dir.path / name).type();
        for (const TempFile temp : {TempFile::UnnamedWhereSupported, TempFile::Named})
            EXPECT_FALSE(replaceFile(dir.file(name), bytes, temp)) << name;
        EXPECT_EQ(createNewFile(dir.file(name), bytes), NewFile::Exists) << name;
        EXPECT_EQ(std::filesystem::status(dir.path / name).type(), kind) << name;
    }
    EXPECT_EQ(dir.entries().size(), names.size()) << "no temporary file left";
}

// More pieces than one gathered read fills, empty ones among them; the reads stop
// at the length the file had when it was opened, however it changes meanwhile.
TEST(InputFile, PiecesAreFilledInOrderUpToTheLengthAtOpening) {
    TempDir dir;
    std::vector<uint8_t> whole(70000);
    for (size_t i = 0; i < whole.size(); ++i) whole[i] = static_cast<uint8_t>(i * 7 + i / 251);
    for (const size_t later : {size_t{90000}, size_t{50000}}) {
        writeFile(dir.file("in.kv"), whole);
        InputFile file;
        ASSERT_TRUE(file.open(dir.file("in.kv")));
        ASSERT_EQ(file.size(), whole.size());
        ASSERT_EQ(::truncate(dir.file("in.kv").c_str(), static_cast<off_t>(later)), 0);
        std::vector<std::vector<uint8_t>> held;
        for (int k = 0; k < 40; ++k) held.emplace_back(static_cast<size_t>(k % 3 == 0 ? 0 : k * 97));
        held.emplace_back(whole.size());  // more room than is left
        std::vector<std::span<uint8_t>> pieces(held.begin(), held.end());
        size_t got = 0;
        ASSERT_TRUE(file.read(pieces, got));
        const size_t expect = std::min(later, whole.size());
        ASSERT_EQ(got, expect);
        std::vector<uint8_t> back;
        for (const std::vector<uint8_t>& piece : held) back.insert(back.end(), piece.begin(), piece.end());
        back.resize(got);
        EXPECT_TRUE(std::equal(back.begin(), back.end(), whole.begin())) << later;
        EXPECT_TRUE(file.read(pieces, got));
        EXPECT_EQ(got, 0u);
    }
    InputFile directory;
    EXPECT_FALSE(directory.open(dir.path.string()));
}

}  // namespace
