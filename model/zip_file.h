// ZIP packages as bytes: reading the central directory (with its zip64 forms),
// inflating one entry a piece at a time, and writing a package entry by entry to a
// byte sink. Only stored and deflated entries; no encryption, no spanning. No
// file-system access here.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "model/byte_sink.h"

struct z_stream_s;

struct ZipEntry {
    std::string_view name;  // into the package's bytes
    uint16_t method = 0;    // 0 stored, 8 deflated
    uint16_t flags = 0;
    uint32_t crc = 0;
    uint64_t compressedSize = 0;
    uint64_t size = 0;  // uncompressed
    uint64_t localHeaderOffset = 0;
};

constexpr uint16_t kZipStored = 0;
constexpr uint16_t kZipDeflated = 8;

// The entries of the central directory, in its order. False when the package has
// no end-of-directory record, a record or entry runs past the end of the bytes, or
// the directory spans disks. The names point into `file`.
bool readZipDirectory(std::span<const uint8_t> file, std::vector<ZipEntry>& entries);

// The entry named exactly `name`; nullptr when there is none.
const ZipEntry* findZipEntry(const std::vector<ZipEntry>& entries, std::string_view name);

// Inflates one entry a piece at a time into a buffer of its own, so the whole entry
// never needs to be in memory. open() checks the entry against the package (a
// local header where the directory says, data inside the file, stored or deflated,
// not encrypted, a declared size within `maxSize`); next() then gives the pieces in
// order. The inflated bytes must come to exactly the declared size with the
// declared CRC-32, else the entry is refused (Error).
class ZipEntryReader {
public:
    ZipEntryReader();
    ~ZipEntryReader();
    ZipEntryReader(const ZipEntryReader&) = delete;
    ZipEntryReader& operator=(const ZipEntryReader&) = delete;

    bool open(std::span<const uint8_t> file, const ZipEntry& entry, uint64_t maxSize);
    enum class Step { Data, End, Error };
    // Data: `piece` holds the next bytes (valid until the next call). End: the entry
    // is complete and checked. Error: damaged data, or more or fewer bytes than
    // declared, or a wrong CRC-32.
    Step next(std::span<const uint8_t>& piece);

private:
    std::unique_ptr<z_stream_s> stream_;
    bool inflating_ = false;  // stream_ holds an inflate state to end
    std::vector<uint8_t> buffer_;
    std::span<const uint8_t> data_;  // the entry's compressed (or stored) bytes left
    uint16_t method_ = 0;
    uint32_t expectedCrc_ = 0;
    uint64_t expectedSize_ = 0;
    uint64_t produced_ = 0;
    unsigned long crc_ = 0;
    bool done_ = false;
};

// Writes a ZIP package to a sink, entry by entry, each deflated as it comes: only
// the directory's rows are held until finish(). Entries whose sizes may pass 4 GiB,
// and a directory placed past 4 GiB, get the zip64 fields. Every call returns false
// once the sink has refused bytes.
//
// A large entry is best written through buffer() and commit(): from an entry's
// second buffer on, the deflate and the sink's writes run on a thread of the
// writer's own, a few buffers behind the caller, so that making the text and
// compressing it overlap. Where no thread can be had, commit() deflates in place.
// Either way the package's bytes are the same.
class ZipWriter {
public:
    explicit ZipWriter(ByteSink& sink);
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // Starts an entry; `sizeBound` is at least the bytes that will be written to it
    // (UINT64_MAX when unknown), which decides whether its sizes take the zip64 form.
    bool beginEntry(std::string_view name, uint64_t sizeBound);
    bool write(std::span<const uint8_t> bytes);
    // The buffer to fill with the entry's next bytes (kBufferBytes long); it waits
    // while every buffer is still being deflated.
    std::span<uint8_t> buffer();
    // The first `size` bytes of the buffer given last are the entry's next bytes; the
    // buffer is the writer's again. False once the sink has refused bytes.
    bool commit(size_t size);
    bool endEntry();
    // The central directory and the end records. The writer is finished after it.
    bool finish();
    // Bytes given to the sink so far.
    uint64_t offset() const { return offset_; }

    static constexpr size_t kBufferBytes = size_t{1} << 20;

private:
    struct Row {
        std::string name;
        uint32_t crc;
        uint64_t compressedSize, size, localHeaderOffset;
    };
    bool put(std::span<const uint8_t> bytes);
    bool deflatePending(int flush);
    bool deflateBytes(std::span<const uint8_t> bytes);
    void runDeflate();
    void waitDrained();
    void stopThread();

    ByteSink& sink_;
    std::unique_ptr<z_stream_s> stream_;
    bool deflating_ = false;
    bool ok_ = true;
    std::vector<uint8_t> out_;
    std::vector<Row> rows_;
    Row current_{};
    bool currentZip64_ = false;
    uint64_t offset_ = 0;
    unsigned long crc_ = 0;

    // The buffers go round in order: the caller fills buffer committed_ % kSlots,
    // the thread deflates buffer deflated_ % kSlots. While deflated_ < committed_
    // the thread alone touches the stream, the sink, ok_, offset_ and the
    // compressed size; the caller waits until they are equal before it does.
    static constexpr size_t kSlots = 4;
    std::array<std::vector<uint8_t>, kSlots> slots_;
    std::array<size_t, kSlots> slotSize_{};
    uint64_t committed_ = 0;
    uint64_t deflated_ = 0;
    uint64_t entryCommits_ = 0;
    bool threadTried_ = false;
    bool failed_ = false;  // the thread's deflate or sink failed; later buffers are dropped
    bool stopping_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread thread_;
};
