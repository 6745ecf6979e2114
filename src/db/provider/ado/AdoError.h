// A failed ADO call as the program's failure: ADO's own number (the HRESULT) and the best
// description there is.
#pragma once

#include <string>

#include "base/Failure.h"
#include "platform/win32/WinApi.h"

namespace tn::ado {

namespace com {
struct Connection;
}

// Builds the failure of hr, which a call has just returned. The description is taken, in this
// order, from the thread's error object, the connection's Errors collection, and the system's
// message for the number (Wine's ADO raises some failures without any description).
Failure FailureOf(HRESULT hr, com::Connection* connection);

// The system's message for a number, without its line break; empty when there is none.
std::string SystemMessage(HRESULT hr);

// Throws FailureOf(hr, connection) when hr is a failure.
inline void Check(HRESULT hr, com::Connection* connection = nullptr) {
  if (FAILED(hr)) throw FailureOf(hr, connection);
}

}  // namespace tn::ado
