// Part files as bytes: the selected triangles and their vertices written as a
// KORV file cut after its colour block, and the check and append of a part file
// or whole KV file into the model. No file-system access here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "model/kv_file.h"
#include "model/model.h"
#include "model/status.h"

// Where the blocks that a part load reads start in a checked file.
struct PartLayout {
    KvHeader header;
    size_t vertexAt = 0;
    size_t triangleAt = 0;
    bool hasColours = false;  // only a colour flag of exactly 1 brings colours
    size_t colourAt = 0;
    size_t end = 0;  // the length of the file's part that the load reads
};

// The selected triangles and the vertices they use, in index order, with the
// corners renumbered to file rows. Calls markSelectedVertices and leaves
// vertexMark holding the file row of every written vertex.
std::vector<uint8_t> writePart(Model& model);

// Places the blocks a part load reads from the file's header (`head`, its first
// bytes: kKvneHeaderBytes or all of a shorter file) and its length, before any
// block is read: Status::NotKvFile for another magic, Status::InvalidFile for a
// header cut short, negative counts, blocks that would end past `fileLength` or a
// model that would grow too large; else Status::None with layout.end the bytes the
// load needs (never more than fileLength).
Status placePart(std::span<const uint8_t> head, uint64_t fileLength, const Model& model, PartLayout& layout);

// Checks a file for appending to `model`: Status::NotKvFile for another magic,
// Status::InvalidFile for negative counts, missing blocks, vertex indices outside
// the file's vertex block or a model that would grow too large; else Status::None.
Status checkPart(std::span<const uint8_t> file, const Model& model, PartLayout& layout);

// Appends the vertices and triangles of a checked file: the triangles go to part
// group `group`, unselected, with the file's colours or currentColour.
void commitPart(Model& model, std::span<const uint8_t> file, const PartLayout& layout, int group);
