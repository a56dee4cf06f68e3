// Where a streaming writer puts its bytes, in order: a file being written (see
// replaceFile in model/file_io.h) or a byte vector. Knows nothing of the formats.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

class ByteSink {
public:
    // Appends the bytes; false when they could not be taken (the write is then
    // abandoned by the caller).
    virtual bool write(std::span<const uint8_t> bytes) = 0;

protected:
    ~ByteSink() = default;
};

// Appends to a byte vector; never fails.
class VectorSink final : public ByteSink {
public:
    explicit VectorSink(std::vector<uint8_t>& out) : out_(out) {}
    bool write(std::span<const uint8_t> bytes) override {
        out_.insert(out_.end(), bytes.begin(), bytes.end());
        return true;
    }

private:
    std::vector<uint8_t>& out_;
};
