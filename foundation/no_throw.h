// Exported C entry points are called by hosts that know nothing of C++
// exceptions; one escaping (bad_alloc included) would end the host process.
// Each export runs its body through NoThrow and answers with its documented
// failure value instead.
#pragma once
#include <exception>
#include <new>
#include <utility>

#include "foundation/log.h"

template <class R, class Body>
R NoThrow(const char* entryName, R failure, Body&& body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (const std::bad_alloc&) {
    LOG_Error(entryName, "out of memory");
  } catch (const std::exception& e) {
    LOG_Error(entryName, "%s", e.what());
  } catch (...) {
    LOG_Error(entryName, "unexpected exception");
  }
  return failure;
}

// For exports without a result.
template <class Body>
void NoThrowVoid(const char* entryName, Body&& body) noexcept {
  NoThrow(entryName, 0, [&] {
    std::forward<Body>(body)();
    return 0;
  });
}
