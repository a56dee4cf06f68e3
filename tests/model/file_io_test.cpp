// replaceFile on the path taken where the file system has no unnamed files: the
// same guarantees as the usual path, which the save tests of the formats cover.
#include "model/file_io.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "model/test_files.h"

namespace {

using testfiles::readFile;
using testfiles::TempDir;
using testfiles::writeFile;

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

}  // namespace
