// The filter tables of mendor add for the installer's output.
#pragma once

#include "runtime/filter_pass.h"

extern const FilterRule addOutFilter[];
extern const FilterRule addErrFilter[];
