// Removal resolution: links the installed-update records by the relations
// that decide what has to be removed before what, and walks those links.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "updates/installed.h"

// Keeps the index the pinners of a record are found through: the records of
// each base, its obsoleters and the requirements naming it.
void resolve(Inventory& inventory);

// The installed record that satisfies each of the record's requirements, in
// list order; kNoRecord where none does. The inventory must be resolved.
std::vector<RecordNumber> satisfyingRecords(const Inventory& inventory, const InstalledUpdate& record);

// Appends the records that must go before the record, each once, in
// inventory order: those superseding it (its base at a higher revision),
// those obsoleting it (a revision of its base at least its own) and those
// with a requirement it satisfies. The inventory must be resolved.
void appendPinners(const Inventory& inventory, RecordNumber record, std::vector<RecordNumber>& out);

// Writes the removal order for ids, taken in the order given: for each, the
// records that pin it, directly or through others, then the update itself,
// every update once per inventory; an ID without a record gets a "not
// installed" line instead. Returns whether all of them were installed. The
// lines are not looked up in the message catalogue: callers parse them.
bool printRemovalOrder(Inventory& inventory, const std::vector<std::string>& ids, FILE* out);
