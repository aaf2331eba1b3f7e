// Dependency ordering of a set of downloaded updates: the public face of the
// update reader and sorter. Outside this module an update is an opaque handle
// read through the three accessors.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct UpdateRecord;

// Reads every update (each path without its ".jar" suffix), drops superseded
// and obsoleted ones, resolves requirements and then reports the updates in an
// order in which each comes after the members of the set it requires. Every
// read and every error exit happens before the first callback.
// onUpdate is called once per remaining update, in installation order.
void sortUpdates(const std::vector<std::string>& paths, const std::function<void(UpdateRecord* update)>& onUpdate);

// The texts belong to the record and stay valid until the process ends.
const char* sortedUpdateId(const UpdateRecord* update);
const char* sortedUpdatePath(const UpdateRecord* update);
// Whether word is one of the update's property words.
bool hasUpdateProperty(const UpdateRecord* update, const char* word);
