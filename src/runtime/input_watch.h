// Standard input read by a thread of its own, a line piece at a time. Each
// piece goes to the handler set, if any; and when the remote client asked for
// it (--interrupt-on-eof: it holds this input and closes it to stop a run on
// this system), the end of input interrupts this process as a SIGINT from its
// terminal would: a running root tool finishes and no next one starts. That
// input is then the watcher's alone: the tools get /dev/null as theirs.
#pragma once

#include <string>

// true: the handler wants no further pieces.
using InputPieceHandler = bool (*)(const std::string& piece);

// Starts the thread; at most once in a process.
void watchInput(bool interruptAtEnd);
// Whether the thread runs: a reader of its own would compete with it.
bool inputWatched();
// The pieces read from now on go to handler.
void handInputPiecesTo(InputPieceHandler handler);

// The next piece of a line of fd as fgets with a 1000-byte buffer would give
// it: up to and including a newline, at most 999 bytes; false at the end.
// Read a byte at a time with read(2), not through stdio: another thread may
// flush every stream, which would wait for the lock of one blocked in a read;
// and nothing past the piece is taken from an input that tools inherit.
bool readInputPiece(int fd, std::string& piece);
