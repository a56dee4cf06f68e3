// ZIP packages: the writer's packages read back entry by entry (plain and zip64),
// the reader's forms built here with zlib, and refusal of damaged packages.
#include "model/zip_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>

#include "model/zip_builder.h"

namespace {

// Everything an entry inflates to, or nothing when the reader refuses it.
std::optional<std::string> inflateAll(std::span<const uint8_t> file, std::string_view name,
                                      uint64_t maxSize = UINT64_MAX) {
    // The reader is driven the way a caller would: read the directory, find the entry by name,
    // open it with the size cap, then take pieces until `End`. A refusal at any of these stages,
    // including one after some data has arrived, comes back as nothing, so the tests check only
    // that a package is refused, not where.
    std::vector<ZipEntry> entries;
    if (!readZipDirectory(file, entries)) return std::nullopt;
    const ZipEntry* e = findZipEntry(entries, name);
    ZipEntryReader reader;
    if (e == nullptr || !reader.open(file, *e, maxSize)) return std::nullopt;
    std::string out;
    for (;;) {
        std::span<const uint8_t> piece;
        switch (reader.next(piece)) {
            case ZipEntryReader::Step::Data: out.append(piece.begin(), piece.end()); break;
            case ZipEntryReader::Step::End: return out;
            case ZipEntryReader::Step::Error: return std::nullopt;
        }
    }
}

// Text that deflates only a little, longer than one inflated piece.
std::string noisyText(size_t n, uint32_t seed) {
    // Seeded, so each seed gives the same text on every run. Only the digits '0' to '9' appear,
    // about 3.3 bits of information per byte, so deflate shrinks the text to roughly 40% and no
    // further.
    std::mt19937 random(seed);
    std::string s(n, ' ');
    for (char& c : s) c = static_cast<char>('0' + random() % 10);
    return s;
}

// Accepts writes while their running total fits in `allowed`. The first write larger than what is
// left is refused and leaves the budget as it was. With a budget of 0, every non-empty write
// fails.
class FailingSink final : public ByteSink {
public:
    explicit FailingSink(size_t allowed) : allowed_(allowed) {}
    bool write(std::span<const uint8_t> bytes) override {
        if (bytes.size() > allowed_) return false;
        allowed_ -= bytes.size();
        return true;
    }

private:
    size_t allowed_;
};

TEST(ZipFile, WrittenEntriesReadBackInOrderPlainAndZip64) {
    const std::vector<std::pair<std::string, std::string>> contents = {{"empty", ""},
                                                                       {"a/small.txt", "hello, package"},
                                                                       {"big", noisyText(700000, 1)},
                                                                       {"zeros", std::string(1 << 20, '\0')}};
    // Each pass begins every entry with the same declared bound: 16 MiB first, then UINT64_MAX.
    // The test's name calls these passes plain and zip64.
    for (const uint64_t bound : {uint64_t{1} << 24, UINT64_MAX}) {
        std::vector<uint8_t> file;
        VectorSink sink(file);
        ZipWriter zip(sink);
        for (const auto& [name, data] : contents) {
            ASSERT_TRUE(zip.beginEntry(name, bound));
            // In uneven parts, as a streaming writer gives them.
            for (size_t at = 0; at < data.size(); at += 77777)
                ASSERT_TRUE(zip.write(
                    {reinterpret_cast<const uint8_t*>(data.data()) + at, std::min<size_t>(77777, data.size() - at)}));
            ASSERT_TRUE(zip.endEntry());
        }
        ASSERT_TRUE(zip.finish());
        // The writer's running offset has to match what actually reached the sink.
        EXPECT_EQ(zip.offset(), file.size());
        std::vector<ZipEntry> entries;
        ASSERT_TRUE(readZipDirectory(file, entries));
        ASSERT_EQ(entries.size(), contents.size());
        for (size_t k = 0; k < contents.size(); ++k) {
            EXPECT_EQ(entries[k].name, contents[k].first);
            // Every entry is expected to come back deflated, including the empty one.
            EXPECT_EQ(entries[k].method, kZipDeflated);
            EXPECT_EQ(inflateAll(file, contents[k].first), contents[k].second) << contents[k].first;
        }
    }
}

TEST(ZipFile, WriterStopsAtTheFirstRefusedWrite) {
    // The budgets cover a refusal of the very first write, one inside the headers, and one in the
    // data. 600000 noisy digits deflate to about 250000 bytes, so even 5000 bytes runs out.
    for (const size_t allowed : {size_t{0}, size_t{40}, size_t{5000}}) {
        FailingSink sink(allowed);
        ZipWriter zip(sink);
        const std::string data = noisyText(600000, 2);
        // `&&` stops at the first call that fails, so later calls never run on a writer that has
        // already failed.
        const bool ok = zip.beginEntry("x", data.size()) &&
                        zip.write({reinterpret_cast<const uint8_t*>(data.data()), data.size()}) && zip.endEntry() &&
                        zip.finish();
        EXPECT_FALSE(ok) << allowed;
    }
}

// An entry written through the writer's own buffers, filled unevenly; false as
// soon as a call fails.
bool writeBuffered(ZipWriter& zip, std::string_view name, std::string_view data) {
    if (!zip.beginEntry(name, data.size())) return false;
    for (size_t at = 0, k = 0; at < data.size(); ++k) {
        const std::span<uint8_t> b = zip.buffer();
        // The third bound, 1 + (k * 331337 mod buffer size), changes from call to call and always
        // lies between 1 and the buffer size, so the loop always advances. For example, k = 0
        // gives a 1-byte fill.
        const size_t n = std::min({data.size() - at, b.size(), 1 + k * 331337 % b.size()});
        std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(at), n, b.begin());
        // `buffer()` is asked for again on each round rather than kept across `commit`.
        if (!zip.commit(n)) return false;
        at += n;
    }
    return zip.endEntry();
}

// The whole package must be byte-identical whichever path fed it, not merely inflate to the same
// data.
TEST(ZipFile, BufferedEntriesGiveTheSameBytesAsWrites) {
    // The big entries take several buffers, so they go through the deflate thread;
    // the small ones between them are deflated in place while it waits.
    const std::vector<std::pair<std::string, std::string>> contents = {
        {"small", "hello, package"}, {"big", noisyText(6 << 20, 4)}, {"empty", ""}, {"again", noisyText(3 << 20, 5)}};
    std::vector<uint8_t> plain, buffered;
    VectorSink plainSink(plain), bufferedSink(buffered);
    ZipWriter plainZip(plainSink), bufferedZip(bufferedSink);
    for (const auto& [name, data] : contents) {
        ASSERT_TRUE(plainZip.beginEntry(name, data.size()));
        ASSERT_TRUE(plainZip.write({reinterpret_cast<const uint8_t*>(data.data()), data.size()}));
        ASSERT_TRUE(plainZip.endEntry());
        ASSERT_TRUE(writeBuffered(bufferedZip, name, data)) << name;
    }
    ASSERT_TRUE(plainZip.finish());
    ASSERT_TRUE(bufferedZip.finish());
    EXPECT_EQ(bufferedZip.offset(), buffered.size());
    EXPECT_TRUE(plain == buffered);
    for (const auto& [name, data] : contents) EXPECT_EQ(inflateAll(buffered, name), data) << name;
}

TEST(ZipFile, BufferedWriterStopsAtTheFirstRefusedWrite) {
    // Refusals before the thread starts, and while it deflates.
    const std::string data = noisyText(5 << 20, 6);
    // The 2 MiB budget runs out only after much of the 5 MiB entry, which deflates to about 2.2
    // MiB, has been written.
    for (const size_t allowed : {size_t{0}, size_t{40}, size_t{5000}, size_t{2} << 20}) {
        FailingSink sink(allowed);
        ZipWriter zip(sink);
        EXPECT_FALSE(writeBuffered(zip, "x", data) && zip.finish()) << allowed;
    }
}

TEST(ZipFile, ReaderFormsGiveTheSameBytes) {
    const std::string text = "<model>" + noisyText(300000, 3) + "</model>";
    struct Case {
        const char* what;
        std::vector<testzip::Entry> entries;
        bool zip64End;
        const char* lookup;
    };
    // Fields are given in order: name, data, method, flags, zip64. In the zip64 extra field case,
    // "other" comes first, so the model entry's offset is non-zero and appears only in the extra
    // field, because the directory holds 0xFFFFFFFF there. The last case expects lookup to ignore
    // letter case.
    const std::vector<Case> cases = {
        {"deflated", {{"3D/3dmodel.model", text}}, false, "3D/3dmodel.model"},
        {"stored", {{"3D/3dmodel.model", text, 0}}, false, "3D/3dmodel.model"},
        {"zip64 extra field", {{"other", "x"}, {"3D/3dmodel.model", text, 8, 0, true}}, false, "3D/3dmodel.model"},
        {"zip64 end record", {{"3D/3dmodel.model", text, 0, 0, true}}, true, "3D/3dmodel.model"},
        {"name in another case", {{"3D/3DModel.model", text}}, false, "3d/3dmodel.MODEL"},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> file = testzip::build(c.entries, c.zip64End);
        EXPECT_EQ(inflateAll(file, c.lookup), text) << c.what;
    }
    // A comment after the end record, as archivers may add.
    std::vector<uint8_t> commented = testzip::build({{"a", "abc"}});
    // The last two bytes of the end record hold the comment length. Setting it to 5 and appending
    // five bytes means the reader has to locate the record by searching back, not by assuming it
    // sits at the last 22 bytes.
    commented[commented.size() - 2] = 5;
    for (char ch : std::string("hello")) commented.push_back(static_cast<uint8_t>(ch));
    EXPECT_EQ(inflateAll(commented, "a"), "abc");
}

TEST(ZipFile, DamagedPackagesAreRefused) {
    const std::string text = noisyText(20000, 4);
    const std::vector<uint8_t> good = testzip::build({{"m", text}});
    ASSERT_EQ(inflateAll(good, "m"), text);
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        uint64_t maxSize = UINT64_MAX;
    };
    // Entry fields run name, data, method, flags, zip64, sizeDelta, crcXor. Method 12 is written
    // raw, because the builder deflates only method 8. A sizeDelta of -1 declares one byte fewer
    // than the data holds. "End record only, cut" keeps 21 bytes, one short of the 22-byte record.
    std::vector<Case> cases = {
        {"bzip2 method", testzip::build({{"m", text, 12}})},
        {"encrypted", testzip::build({{"m", text, 8, 1}})},
        {"wrong CRC", testzip::build({{"m", text, 8, 0, false, 0, 1}})},
        {"more bytes than declared", testzip::build({{"m", text, 8, 0, false, -1}})},
        {"fewer bytes than declared", testzip::build({{"m", text, 8, 0, false, 1}})},
        {"stored size differs", testzip::build({{"m", text, 0, 0, false, 1}})},
        {"declared size over the cap", good, text.size() - 1},
        {"empty", {}},
        {"end record only, cut", std::vector<uint8_t>(good.end() - 21, good.end())},
    };
    // Cut anywhere: the directory or the data is missing.
    for (const size_t cut : {good.size() / 4, good.size() / 2, good.size() - 23, good.size() - 1})
        cases.push_back({"truncated", std::vector<uint8_t>(good.begin(), good.begin() + static_cast<ptrdiff_t>(cut))});
    // The compressed data cut short inside an otherwise whole package.
    {
        std::vector<uint8_t> bad = good;
        // The local header is 30 bytes and the name "m" is 1 byte, so the data starts at 31. This
        // flips bytes 100 to 199 of the compressed stream.
        for (size_t k = 30 + 1 + 100; k < 30 + 1 + 200; ++k) bad[k] ^= 0x5A;
        cases.push_back({"damaged deflate data", bad});
    }
    {
        std::vector<uint8_t> bad = good;
        // The directory offset sits 6 bytes from the end of a comment-free end record. Pointing it
        // at the file size puts the directory just past the last byte.
        bytes::storeU32(bad.data() + bad.size() - 6, static_cast<uint32_t>(bad.size()));  // directory offset
        cases.push_back({"directory past the end", bad});
    }
    {
        std::vector<uint8_t> bad = good;
        // The total entry count sits 12 bytes from the end and the count on this disk sits 14
        // bytes from the end. Both now claim 0xFFFF entries, while the directory holds one.
        bytes::storeU16(bad.data() + bad.size() - 12, 0xFFFF);  // entry count
        bytes::storeU16(bad.data() + bad.size() - 14, 0xFFFF);
        cases.push_back({"more entries than the directory holds", bad});
    }
    // Every case looks up "m", and each must give nothing.
    for (const Case& c : cases) EXPECT_EQ(inflateAll(c.file, "m", c.maxSize), std::nullopt) << c.what;
}

}  // namespace
