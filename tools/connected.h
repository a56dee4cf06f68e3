// Connected shells of triangles: triangles are connected when they share a point,
// where two vertices with bit-identical coordinates are one point (and -0.0 is
// 0.0). Growing the selection to whole shells, and giving shells part groups of
// their own. Free functions over the model; nothing here knows of menus or slots.
#pragma once

#include <cstdint>
#include <vector>

#include "model/model.h"

// pointOf[v] := the lowest vertex index whose coordinates equal vertex v's (after
// -0.0 is taken as 0.0), so pointOf[pointOf[v]] == pointOf[v]. Linear; allocates
// only the vector's rows and one hash table.
void pointIds(const Model& model, std::vector<int32_t>& pointOf);

// Selects every triangle that shares a point, directly or through other
// triangles, with a selected one. Returns the selected count afterwards (0: there
// was nothing selected, nothing changed).
int32_t selectConnected(Model& model);

struct ShellSplit {
    int32_t shells = 0;         // connected shells found
    int32_t groupsGiven = 0;    // shells that got a group of their own
    bool groupsRanOut = false;  // more shells than free groups
};

// Splits the selection (or, with nothing selected, the whole model) into its
// connected shells, connectivity counted among those triangles only. Shells are
// numbered in the order of their lowest triangle; shell k goes into the k-th free
// group, ascending. A group is free when no triangle outside the split belongs to
// it: the groups the split triangles leave behind count as free. When the shells
// outnumber the free groups, the rest join the last free one (groupsRanOut); with
// no free group nothing changes. A free group that gets a shell and has no name
// (only NUL bytes and spaces) is named "shell N" after its shell. Selection bits
// are kept.
ShellSplit splitShells(Model& model);
