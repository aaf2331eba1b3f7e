// A run out of the caller's reach. A command that may start a privileged tool
// goes on in a child whose real and saved identities are the privileged one
// (the effective one stays the user's), in a session of its own: the caller
// can neither signal, stop nor trace it, and no terminal sends it a hang-up.
// The process the caller started stays the caller's: it only waits, hands
// every interrupt (SIGINT, SIGTERM, SIGHUP, SIGQUIT) on as a request, and
// ends with the run's status. When it is gone, killed or hung up, the run
// takes that as an interrupt: a privileged tool that has started finishes
// and what follows it in the run still happens, but nothing more starts.
#pragma once

// Returns in the run; the caller's process never returns from it. Needs the
// way back to the privileged identity.
void continueOutOfCallersReach();
