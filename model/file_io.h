// File-system side of the model files: reading a whole file into memory and
// replacing a file safely (new file beside the target, renamed over it only once
// it is complete). Knows nothing of the formats.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

struct FreeBytes {
    void operator()(uint8_t* p) const;
};

// The bytes of a whole file; the buffer is not zero-filled before reading.
struct FileBytes {
    std::unique_ptr<uint8_t[], FreeBytes> data;
    size_t size = 0;
    std::span<const uint8_t> view() const { return {data.get(), size}; }
};

// Reads the whole regular file `name`; false when it cannot be opened or read.
bool readWholeFile(const std::string& name, FileBytes& out);

// A regular file open for reading in parts, and its length when it was opened.
// Reads stop at that length; a file that shrinks meanwhile gives fewer bytes.
class InputFile {
public:
    InputFile() = default;
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    // False when `name` cannot be opened or is not a regular file (after following
    // links); never waits for a writer of a named pipe.
    bool open(const std::string& name);
    uint64_t size() const { return size_; }
    // Fills the pieces one after the other with the next bytes of the file, in as
    // few calls as the system allows, until they are full or the file ends. `got`
    // is the number of bytes read. False on a read error.
    bool read(std::span<const std::span<uint8_t>> pieces, size_t& got);
    // The same for one buffer.
    bool read(std::span<uint8_t> bytes, size_t& got) {
        return read(std::span<const std::span<uint8_t>>(&bytes, 1), got);
    }
    // Moves to byte `offset` (the end when the file is shorter). False on failure.
    bool seek(uint64_t offset);
    // The file's first `length` bytes (all of it by default) into `out`: `head`,
    // the bytes read so far from the start, and the rest.
    bool readRest(std::span<const uint8_t> head, FileBytes& out, uint64_t length = UINT64_MAX);

private:
    int fd_ = -1;
    uint64_t size_ = 0;
    uint64_t read_ = 0;
};

// Writes `bytes` to a new file in the directory of `name` and renames it over
// `name` when complete; refuses a `name` that exists and is not a regular file
// (a directory, a named pipe, a device node, or a link to one). When `name` is a symbolic link the file it leads to is
// replaced and the link stays; a file that existed keeps its permission bits (and
// its owner where the system allows). The new file has no name until it is
// complete where the file system supports that, so a save cut short by a signal
// leaves nothing behind; the temporary name is short, so any legal target name
// can be saved. The new file's data is forced to the disk before the rename and
// the directory after it, so that after a power cut either the old or the new file
// is there, whole. False on any failure, in which case `name` is untouched and
// the new file is removed (or, where only the directory could not be synced, the
// new file is in place). TempFile::Named skips the unnamed file and takes the path
// used where it is unsupported.
enum class TempFile { UnnamedWhereSupported, Named };
bool replaceFile(const std::string& name, std::span<const uint8_t> bytes,
                 TempFile temp = TempFile::UnnamedWhereSupported);
// The same for a file made of pieces written one after the other.
using FilePieces = std::span<const std::span<const uint8_t>>;
bool replaceFile(const std::string& name, FilePieces bytes, TempFile temp = TempFile::UnnamedWhereSupported);
// The same for a file whose bytes `content` writes in order into the sink it is
// given, so that they never need to be in memory all at once; false from `content`
// (or from the sink) abandons the save as any other failure does.
class ByteSink;
bool replaceFileFrom(const std::string& name, const std::function<bool(ByteSink&)>& content,
                     TempFile temp = TempFile::UnnamedWhereSupported);

enum class NewFile : uint8_t { Created, Exists, Failed };

// Writes `bytes` to a new file beside `name` and, once it is complete, gives it the
// name `name` only if nothing of that name exists: an existing file is never
// replaced (Exists). Its data and then its name are forced to the disk. On Exists
// or Failed no file is left behind (but where only the directory could not be
// synced: the file is there).
NewFile createNewFile(const std::string& name, std::span<const uint8_t> bytes);
// True when a directory entry `name` exists (a dangling link counts).
bool nameTaken(const std::string& name);
