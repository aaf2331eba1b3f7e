// Dependency ordering of a set of downloaded updates: the public face of the
// update reader and sorter. Outside this module an update is an opaque handle
// read through the three accessors.
#pragma once

#include <string>
#include <vector>

struct Patch;

// Called once per remaining update, in installation order.
using PatchCallback = void (*)(void* context, Patch* update);

// Reads every update (each path without its ".jar" suffix), drops superseded
// and obsoleted ones, resolves requirements and then reports the updates in an
// order in which each comes after the members of the set it requires. Every
// read and every error exit happens before the first callback.
void patchsort(const std::vector<std::string>& paths, PatchCallback callback, void* context);

// The texts belong to the record and stay valid until the process ends.
const char* patchsortGetID(const Patch* update);
const char* patchsortGetPath(const Patch* update);
// 1 when word is one of the update's property words, else 0.
int patchsortHasProp(const Patch* update, const char* word);
