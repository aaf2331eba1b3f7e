// The streams of a tool that no table filters: what comes goes on unchanged,
// as it comes. A stream that can no longer be written is still read to its
// end, so that the tool never blocks or dies on its output.
#pragma once

#include <cstdio>

// Copies fd to the target until its end; closes fd.
void copyStream(int fd, FILE* target);
// Copies a tool's standard output and error, in one process, to this
// process's own; closes both.
void copyBoth(int out, int err);
