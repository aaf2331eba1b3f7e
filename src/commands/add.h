// The filter tables of mendor add for the installer's output.
#pragma once

#include "runtime/util_filter.h"

extern const FilterRule addOutFilter[];
extern const FilterRule addErrFilter[];
