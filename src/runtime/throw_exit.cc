// A throw ends the process where it is thrown.
//
// mendor catches no exception: a failure ends the process through fatal where
// it is found. What can still throw are the allocations that report a failure
// as std::bad_alloc and the C++ runtime's own checks (a size beyond what a
// container can hold, an index out of range, an empty std::function called).
// Without a handler such a throw would reach terminate, which aborts with the
// runtime's text; these definitions of the runtime's entry points for a throw,
// linked into mendor alone, end the process instead as every other failure
// does: out of memory with the system's message, anything else as an internal
// error, both with status 127. Nothing is unwound and no record of an
// exception in flight is ever made, so the runtime's emergency pool for those
// records (72 KiB allocated at every start) is not linked at all. Terminate,
// which nothing reaches any more but a call of a pure virtual function, ends
// as an internal error too, so the runtime's default handler, which names the
// exception in flight through a demangler of 47 KB, is not linked either.
#include <cxxabi.h>

#include <atomic>
#include <cstddef>
#include <exception>
#include <new>
#include <typeinfo>

#include "runtime/fatal.h"

namespace {

// The object thrown is built here. It is large enough for anything the
// standard library throws; a larger one, or a throw in another thread while
// one ends the process, ends it as an internal error too.
alignas(__BIGGEST_ALIGNMENT__) unsigned char thrownObject[256];
std::atomic_flag thrownObjectTaken = ATOMIC_FLAG_INIT;

[[noreturn]] void endAsInternalError(const char* what) { fatal(kExitInternal, tr("Internal error:  %s"), what); }

[[noreturn]] void endAtTerminate() { endAsInternalError("terminate called"); }

// Whether a handler of the base type would take the object thrown, and if so
// where its base lies.
bool takenAs(const std::type_info& base, const std::type_info* thrown, void** object) {
  return base.__do_catch(thrown, object, 1);
}

}  // namespace

namespace __cxxabiv1 {

// The handler terminate starts with, named as the runtime names it.
std::terminate_handler __terminate_handler = endAtTerminate;

extern "C" void* __cxa_allocate_exception(size_t size) noexcept {
  if (size > sizeof thrownObject || thrownObjectTaken.test_and_set()) endAsInternalError("exception");
  return thrownObject;
}

// Called only when building the object thrown throws in its turn.
extern "C" void __cxa_free_exception(void*) noexcept { thrownObjectTaken.clear(); }

extern "C" __cxa_dependent_exception* __cxa_allocate_dependent_exception() noexcept {
  endAsInternalError("exception");
}

extern "C" void __cxa_free_dependent_exception(__cxa_dependent_exception*) noexcept {}

extern "C" void __cxa_throw(void* object, std::type_info* type, void (*)(void*)) {
  void* thrown = object;
  if (takenAs(typeid(std::bad_alloc), type, &thrown)) fatalOutOfMemory();
  if (takenAs(typeid(std::exception), type, &thrown)) endAsInternalError(static_cast<std::exception*>(thrown)->what());
  endAsInternalError(type->name());
}

// Only a handler rethrows, and nothing is ever caught.
extern "C" void __cxa_rethrow() { endAsInternalError("exception"); }

}  // namespace __cxxabiv1
