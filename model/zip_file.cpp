// ZIP reading and writing over zlib's raw deflate streams. Every field read from a
// package is checked against the end of the bytes first; sizes are 64-bit
// throughout, so the zip64 forms are read by the same code as the plain ones.
#include "model/zip_file.h"

#include <zlib.h>

#include <algorithm>
#include <cassert>
#include <system_error>

#include "model/bytes.h"

namespace {

constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kZip64EndSignature = 0x06064b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr uint32_t kDescriptorSignature = 0x08074b50;
constexpr size_t kEndBytes = 22;
constexpr size_t kZip64LocatorBytes = 20;
constexpr size_t kZip64EndBytes = 56;
constexpr size_t kCentralBytes = 46;
constexpr size_t kLocalBytes = 30;
constexpr uint16_t kZip64ExtraId = 0x0001;
constexpr uint32_t kMax32 = 0xFFFFFFFF;
constexpr uint16_t kMax16 = 0xFFFF;
constexpr uint16_t kEncryptedFlag = 1;
constexpr uint16_t kDescriptorFlag = 8;
// The end record's comment is at most 65535 bytes, so the record starts within
// that many bytes and its own 22 of the end.
constexpr size_t kMaxComment = 65535;
// Inflated bytes handed out at a time: large enough that the per-call costs of
// inflate and of the consumer vanish, small enough to stay in the cache.
constexpr size_t kPieceBytes = size_t{256} << 10;
// Date 1980-01-01, the earliest a ZIP can hold: written files do not depend on the
// clock, so the same model gives the same bytes.
constexpr uint16_t kFixedDate = (1 << 5) | 1;
// An entry that may hold more than this many bytes gets 64-bit sizes: deflate's
// worst case adds far less than the margin above it to 4 GiB.
constexpr uint64_t kZip64Threshold = 0xF0000000;
// Deflate level 1: the fastest setting that still finds repeats; the mesh text is
// written faster than higher levels would compress it, for little more size.
constexpr int kDeflateLevel = 1;

uint64_t load64(const uint8_t* p) {
    return static_cast<uint64_t>(bytes::loadU32(p)) | static_cast<uint64_t>(bytes::loadU32(p + 4)) << 32;
}

bool fits(std::span<const uint8_t> file, uint64_t at, uint64_t n) { return at <= file.size() && n <= file.size() - at; }

// Where the end-of-directory record starts; false when there is none. The last
// record whose comment ends inside the file wins.
bool findEnd(std::span<const uint8_t> file, size_t& at) {
    if (file.size() < kEndBytes) return false;
    const size_t lowest = file.size() - kEndBytes - std::min(file.size() - kEndBytes, kMaxComment);
    for (size_t p = file.size() - kEndBytes + 1; p-- > lowest;) {
        const uint8_t* e = file.data() + p;
        if (bytes::loadU32(e) == kEndSignature && p + kEndBytes + bytes::loadU16(e + 20) <= file.size()) {
            at = p;
            return true;
        }
    }
    return false;
}

struct Directory {
    uint64_t entries, size, offset;
};

// The directory's place from the end record, or from the zip64 end record when
// a locator stands right before it (writers put one there whenever they use it).
bool readEnd(std::span<const uint8_t> file, size_t end, Directory& dir) {
    const uint8_t* e = file.data() + end;
    if (bytes::loadU16(e + 4) != 0 || bytes::loadU16(e + 6) != 0) return false;  // spans disks
    dir = {bytes::loadU16(e + 10), bytes::loadU32(e + 12), bytes::loadU32(e + 16)};
    if (end < kZip64LocatorBytes) return true;
    const uint8_t* locator = e - kZip64LocatorBytes;
    if (bytes::loadU32(locator) != kZip64LocatorSignature) return true;
    if (bytes::loadU32(locator + 4) != 0 || bytes::loadU32(locator + 16) > 1) return false;
    const uint64_t at = load64(locator + 8);
    if (!fits(file, at, kZip64EndBytes)) return false;
    const uint8_t* z = file.data() + at;
    if (bytes::loadU32(z) != kZip64EndSignature || bytes::loadU32(z + 16) != 0 || bytes::loadU32(z + 20) != 0)
        return false;
    dir = {load64(z + 32), load64(z + 40), load64(z + 48)};
    return true;
}

// The 64-bit values of a zip64 extra field, for those 32-bit fields that hold the
// all-ones mark, in the fixed order size, compressed size, offset.
bool readZip64Extra(std::span<const uint8_t> extra, ZipEntry& entry) {
    bool wantSize = entry.size == kMax32, wantCompressed = entry.compressedSize == kMax32,
         wantOffset = entry.localHeaderOffset == kMax32;
    size_t p = 0;
    while (p + 4 <= extra.size()) {
        const uint16_t id = bytes::loadU16(extra.data() + p);
        const size_t n = bytes::loadU16(extra.data() + p + 2);
        p += 4;
        if (n > extra.size() - p) return false;
        if (id == kZip64ExtraId) {
            size_t q = p;
            auto take = [&](bool want, uint64_t& field) {
                if (!want) return true;
                if (q + 8 > p + n) return false;
                field = load64(extra.data() + q);
                q += 8;
                return true;
            };
            if (!take(wantSize, entry.size) || !take(wantCompressed, entry.compressedSize) ||
                !take(wantOffset, entry.localHeaderOffset))
                return false;
            wantSize = wantCompressed = wantOffset = false;
        }
        p += n;
    }
    return !wantSize && !wantCompressed && !wantOffset;
}

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

}  // namespace

bool readZipDirectory(std::span<const uint8_t> file, std::vector<ZipEntry>& entries) {
    entries.clear();
    size_t end = 0;
    Directory dir{};
    if (!findEnd(file, end) || !readEnd(file, end, dir)) return false;
    if (!fits(file, dir.offset, dir.size)) return false;
    // Each row takes at least 46 bytes: a count that cannot fit is refused before
    // anything is reserved for it.
    if (dir.entries > dir.size / kCentralBytes) return false;
    entries.reserve(static_cast<size_t>(dir.entries));
    const std::span<const uint8_t> rows = file.subspan(static_cast<size_t>(dir.offset), static_cast<size_t>(dir.size));
    size_t p = 0;
    for (uint64_t k = 0; k < dir.entries; ++k) {
        if (rows.size() - p < kCentralBytes) return false;
        const uint8_t* r = rows.data() + p;
        if (bytes::loadU32(r) != kCentralSignature) return false;
        ZipEntry entry;
        entry.flags = bytes::loadU16(r + 8);
        entry.method = bytes::loadU16(r + 10);
        entry.crc = bytes::loadU32(r + 16);
        entry.compressedSize = bytes::loadU32(r + 20);
        entry.size = bytes::loadU32(r + 24);
        const size_t nameBytes = bytes::loadU16(r + 28), extraBytes = bytes::loadU16(r + 30),
                     commentBytes = bytes::loadU16(r + 32);
        entry.localHeaderOffset = bytes::loadU32(r + 42);
        const size_t rowBytes = kCentralBytes + nameBytes + extraBytes + commentBytes;
        if (rows.size() - p < rowBytes) return false;
        entry.name = std::string_view(reinterpret_cast<const char*>(r + kCentralBytes), nameBytes);
        if (!readZip64Extra(rows.subspan(p + kCentralBytes + nameBytes, extraBytes), entry)) return false;
        entries.push_back(entry);
        p += rowBytes;
    }
    return true;
}

const ZipEntry* findZipEntry(const std::vector<ZipEntry>& entries, std::string_view name) {
    // Package part names compare without regard to ASCII case.
    for (const ZipEntry& e : entries)
        if (std::equal(e.name.begin(), e.name.end(), name.begin(), name.end(),
                       [](char a, char b) { return lowerAscii(a) == lowerAscii(b); }))
            return &e;
    return nullptr;
}

// ---- reading one entry ------------------------------------------------------

ZipEntryReader::ZipEntryReader() : stream_(std::make_unique<z_stream>()) {}

ZipEntryReader::~ZipEntryReader() {
    if (inflating_) inflateEnd(stream_.get());
}

bool ZipEntryReader::open(std::span<const uint8_t> file, const ZipEntry& entry, uint64_t maxSize) {
    done_ = false;
    produced_ = 0;
    crc_ = crc32(0, nullptr, 0);
    if ((entry.flags & kEncryptedFlag) != 0 || entry.size > maxSize) return false;
    if (entry.method != kZipStored && entry.method != kZipDeflated) return false;
    if (entry.method == kZipStored && entry.compressedSize != entry.size) return false;
    if (!fits(file, entry.localHeaderOffset, kLocalBytes)) return false;
    const uint8_t* h = file.data() + entry.localHeaderOffset;
    if (bytes::loadU32(h) != kLocalSignature) return false;
    const uint64_t start = entry.localHeaderOffset + kLocalBytes + bytes::loadU16(h + 26) + bytes::loadU16(h + 28);
    if (!fits(file, start, entry.compressedSize)) return false;
    data_ = file.subspan(static_cast<size_t>(start), static_cast<size_t>(entry.compressedSize));
    method_ = entry.method;
    expectedCrc_ = entry.crc;
    expectedSize_ = entry.size;
    if (method_ == kZipStored) return true;
    buffer_.resize(kPieceBytes);
    *stream_ = z_stream{};
    if (inflating_) inflateEnd(stream_.get());
    inflating_ = inflateInit2(stream_.get(), -MAX_WBITS) == Z_OK;  // raw deflate, no zlib wrapper
    return inflating_;
}

ZipEntryReader::Step ZipEntryReader::next(std::span<const uint8_t>& piece) {
    if (done_) return produced_ == expectedSize_ && crc_ == expectedCrc_ ? Step::End : Step::Error;
    if (method_ == kZipStored) {
        piece = data_.first(std::min(data_.size(), kPieceBytes));
        data_ = data_.subspan(piece.size());
    } else {
        z_stream& z = *stream_;
        z.next_out = buffer_.data();
        z.avail_out = static_cast<uInt>(buffer_.size());
        int result = Z_OK;
        // Inflate until the piece is full or the stream ends; input is handed over in
        // parts that fit zlib's 32-bit counts.
        while (z.avail_out > 0 && result == Z_OK) {
            if (z.avail_in == 0) {
                const size_t n = std::min<size_t>(data_.size(), size_t{1} << 30);
                z.next_in = const_cast<Bytef*>(data_.data());
                z.avail_in = static_cast<uInt>(n);
                data_ = data_.subspan(n);
            }
            const uInt before = z.avail_out;
            result = inflate(&z, Z_NO_FLUSH);
            // Z_BUF_ERROR: no progress possible, the data ends before the stream does.
            if (result == Z_BUF_ERROR && z.avail_out == before) return Step::Error;
            if (result == Z_BUF_ERROR) result = Z_OK;
        }
        if (result != Z_OK && result != Z_STREAM_END) return Step::Error;
        piece = std::span<const uint8_t>(buffer_.data(), buffer_.size() - z.avail_out);
        if (result == Z_STREAM_END) done_ = true;
    }
    if (piece.size() > expectedSize_ - produced_) return Step::Error;  // more than declared
    produced_ += piece.size();
    crc_ = crc32(crc_, piece.data(), static_cast<uInt>(piece.size()));
    if (method_ == kZipStored && data_.empty()) done_ = true;
    if (piece.empty()) return next(piece);
    return Step::Data;
}

// ---- writing ----------------------------------------------------------------

ZipWriter::ZipWriter(ByteSink& sink) : sink_(sink), stream_(std::make_unique<z_stream>()) {
    out_.resize(kPieceBytes);
    deflating_ = deflateInit2(stream_.get(), kDeflateLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    ok_ = deflating_;
}

ZipWriter::~ZipWriter() {
    stopThread();
    if (deflating_) deflateEnd(stream_.get());
}

bool ZipWriter::put(std::span<const uint8_t> bytes) {
    if (!ok_) return false;
    ok_ = sink_.write(bytes);
    offset_ += bytes.size();
    return ok_;
}

bool ZipWriter::beginEntry(std::string_view name, uint64_t sizeBound) {
    waitDrained();
    entryCommits_ = 0;
    if (!ok_ || deflateReset(stream_.get()) != Z_OK) return ok_ = false;
    current_ = Row{std::string(name), 0, 0, 0, offset_};
    currentZip64_ = sizeBound > kZip64Threshold;
    crc_ = crc32(0, nullptr, 0);
    // Sizes and CRC are not known yet: they follow the data in a descriptor (flag
    // bit 3). A zip64 entry says so with the zip64 extra field, which makes the
    // descriptor's sizes 64-bit.
    std::vector<uint8_t> h;
    h.reserve(kLocalBytes + name.size() + 20);
    bytes::Writer w{h};
    w.u32(kLocalSignature);
    w.u16(currentZip64_ ? 45 : 20);
    w.u16(kDescriptorFlag);
    w.u16(kZipDeflated);
    w.u16(0);
    w.u16(kFixedDate);
    w.u32(0);
    w.u32(currentZip64_ ? kMax32 : 0);
    w.u32(currentZip64_ ? kMax32 : 0);
    w.u16(static_cast<uint16_t>(name.size()));
    w.u16(currentZip64_ ? 20 : 0);
    w.raw(name.data(), name.size());
    if (currentZip64_) {
        w.u16(kZip64ExtraId);
        w.u16(16);
        w.u32(0), w.u32(0), w.u32(0), w.u32(0);
    }
    return put(h);
}

bool ZipWriter::deflatePending(int flush) {
    z_stream& z = *stream_;
    for (;;) {
        z.next_out = out_.data();
        z.avail_out = static_cast<uInt>(out_.size());
        const int result = deflate(&z, flush);
        if (result == Z_STREAM_ERROR) return ok_ = false;
        const size_t n = out_.size() - z.avail_out;
        current_.compressedSize += n;
        if (n > 0 && !put(std::span<const uint8_t>(out_.data(), n))) return false;
        if (flush == Z_FINISH ? result == Z_STREAM_END : (z.avail_in == 0 && z.avail_out > 0)) return true;
    }
}

bool ZipWriter::deflateBytes(std::span<const uint8_t> bytes) {
    while (ok_ && !bytes.empty()) {
        // In parts that fit zlib's 32-bit counts.
        const size_t n = std::min<size_t>(bytes.size(), size_t{1} << 30);
        stream_->next_in = const_cast<Bytef*>(bytes.data());
        stream_->avail_in = static_cast<uInt>(n);
        if (!deflatePending(Z_NO_FLUSH)) return false;
        bytes = bytes.subspan(n);
    }
    return ok_;
}

bool ZipWriter::write(std::span<const uint8_t> bytes) {
    waitDrained();
    if (!ok_) return false;
    for (std::span<const uint8_t> rest = bytes; !rest.empty();) {
        const size_t n = std::min<size_t>(rest.size(), size_t{1} << 30);
        crc_ = crc32(crc_, rest.data(), static_cast<uInt>(n));
        rest = rest.subspan(n);
    }
    current_.size += bytes.size();
    return deflateBytes(bytes);
}

std::span<uint8_t> ZipWriter::buffer() {
    std::vector<uint8_t>* slot = nullptr;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return committed_ - deflated_ < kSlots; });
        slot = &slots_[committed_ % kSlots];
    }
    // The thread is done with this slot: it is at least kSlots commits behind.
    if (slot->empty()) slot->resize(kBufferBytes);
    return *slot;
}

bool ZipWriter::commit(size_t size) {
    assert(size <= kBufferBytes && "more bytes committed than the buffer holds");
    const size_t k = committed_ % kSlots;
    // The CRC is taken here rather than beside the deflate: deflate is the slower
    // of the two sides, so the caller's side takes the lighter extra work.
    crc_ = crc32(crc_, slots_[k].data(), static_cast<uInt>(size));
    current_.size += size;
    // The thread starts with an entry's second buffer: a part that fits one buffer
    // is not worth a thread.
    if (++entryCommits_ >= 2 && !threadTried_) {
        threadTried_ = true;
        try {
            thread_ = std::thread([this] { runDeflate(); });
        } catch (const std::system_error&) {
            // No thread: every buffer is deflated in place.
        }
    }
    if (!thread_.joinable()) return deflateBytes(std::span<const uint8_t>(slots_[k].data(), size));
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (failed_) return false;
        slotSize_[k] = size;
        ++committed_;
    }
    changed_.notify_all();
    return true;
}

void ZipWriter::runDeflate() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || deflated_ < committed_; });
        if (deflated_ == committed_) return;  // stopping, and nothing is left
        const size_t k = deflated_ % kSlots;
        const bool skip = failed_;
        lock.unlock();
        // After a failure the buffers are only counted off, so the caller never waits
        // for ever; it learns of the failure at its next commit.
        const bool done = skip || deflateBytes(std::span<const uint8_t>(slots_[k].data(), slotSize_[k]));
        lock.lock();
        if (!done) failed_ = true;
        ++deflated_;
        changed_.notify_all();
    }
}

void ZipWriter::waitDrained() {
    if (!thread_.joinable()) return;
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return deflated_ == committed_; });
}

void ZipWriter::stopThread() {
    if (!thread_.joinable()) return;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        failed_ = true;  // a writer given up on mid-entry: what is left is dropped
    }
    changed_.notify_all();
    thread_.join();
}

bool ZipWriter::endEntry() {
    waitDrained();
    if (!ok_) return false;
    stream_->avail_in = 0;
    if (!deflatePending(Z_FINISH)) return false;
    current_.crc = static_cast<uint32_t>(crc_);
    // The bound given at the start was wrong: the 32-bit descriptor cannot hold it.
    if (!currentZip64_ && (current_.size > kMax32 || current_.compressedSize > kMax32)) return ok_ = false;
    std::vector<uint8_t> d;
    bytes::Writer w{d};
    w.u32(kDescriptorSignature);
    w.u32(current_.crc);
    if (currentZip64_) {
        w.u32(static_cast<uint32_t>(current_.compressedSize)),
            w.u32(static_cast<uint32_t>(current_.compressedSize >> 32));
        w.u32(static_cast<uint32_t>(current_.size)), w.u32(static_cast<uint32_t>(current_.size >> 32));
    } else {
        w.u32(static_cast<uint32_t>(current_.compressedSize));
        w.u32(static_cast<uint32_t>(current_.size));
    }
    rows_.push_back(current_);
    return put(d);
}

namespace {

void put64(bytes::Writer& w, uint64_t v) {
    w.u32(static_cast<uint32_t>(v));
    w.u32(static_cast<uint32_t>(v >> 32));
}

}  // namespace

bool ZipWriter::finish() {
    waitDrained();
    if (!ok_) return false;
    const uint64_t directoryStart = offset_;
    std::vector<uint8_t> d;
    bytes::Writer w{d};
    for (const Row& r : rows_) {
        // Only the fields that do not fit 32 bits move into the zip64 extra field,
        // in the order the format fixes.
        const bool bigSize = r.size >= kMax32, bigCompressed = r.compressedSize >= kMax32,
                   bigOffset = r.localHeaderOffset >= kMax32;
        const uint16_t extra = static_cast<uint16_t>(8 * (bigSize + bigCompressed + bigOffset));
        const bool zip64 = extra > 0;
        w.u32(kCentralSignature);
        w.u16(zip64 ? 45 : 20);  // made by: version, MS-DOS attributes
        w.u16(zip64 ? 45 : 20);
        w.u16(kDescriptorFlag);
        w.u16(kZipDeflated);
        w.u16(0);
        w.u16(kFixedDate);
        w.u32(r.crc);
        w.u32(bigCompressed ? kMax32 : static_cast<uint32_t>(r.compressedSize));
        w.u32(bigSize ? kMax32 : static_cast<uint32_t>(r.size));
        w.u16(static_cast<uint16_t>(r.name.size()));
        w.u16(zip64 ? static_cast<uint16_t>(extra + 4) : 0);
        w.u16(0);  // comment
        w.u16(0);  // disk
        w.u16(0);  // internal attributes
        w.u32(0);  // external attributes
        w.u32(bigOffset ? kMax32 : static_cast<uint32_t>(r.localHeaderOffset));
        w.raw(r.name.data(), r.name.size());
        if (zip64) {
            w.u16(kZip64ExtraId);
            w.u16(extra);
            if (bigSize) put64(w, r.size);
            if (bigCompressed) put64(w, r.compressedSize);
            if (bigOffset) put64(w, r.localHeaderOffset);
        }
    }
    const uint64_t directorySize = d.size();
    const uint64_t count = rows_.size();
    if (directoryStart >= kMax32 || directorySize >= kMax32 || count >= kMax16) {
        const uint64_t zip64End = directoryStart + directorySize;
        w.u32(kZip64EndSignature);
        put64(w, kZip64EndBytes - 12);  // the record's size after this field
        w.u16(45);
        w.u16(45);
        w.u32(0);
        w.u32(0);
        put64(w, count);
        put64(w, count);
        put64(w, directorySize);
        put64(w, directoryStart);
        w.u32(kZip64LocatorSignature);
        w.u32(0);
        put64(w, zip64End);
        w.u32(1);
    }
    w.u32(kEndSignature);
    w.u16(0);
    w.u16(0);
    w.u16(static_cast<uint16_t>(std::min<uint64_t>(count, kMax16)));
    w.u16(static_cast<uint16_t>(std::min<uint64_t>(count, kMax16)));
    w.u32(static_cast<uint32_t>(std::min<uint64_t>(directorySize, kMax32)));
    w.u32(static_cast<uint32_t>(std::min<uint64_t>(directoryStart, kMax32)));
    w.u16(0);
    return put(d);
}
