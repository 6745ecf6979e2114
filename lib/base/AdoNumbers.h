// ADO's numbers for the failures both database providers report alike (the ADO binding and the
// project's own Jet engine). Part of tn_base, so the engine reaches them without the provider
// interface; db/provider/Provider.h includes this header for its callers.
#pragma once

namespace tn::db::adoerr {

inline constexpr int ObjectClosed = 3704;  // Operation is not allowed when the object is closed.
inline constexpr int InvalidConnection = 3709;  // The connection cannot be used to perform ...
inline constexpr int ItemNotFound = 3265;       // Item cannot be found in the collection ...
inline constexpr int ProviderNotFound = 3706;   // Provider cannot be found. ...
inline constexpr int NotValidPassword = -2147217843;
inline constexpr int Unspecified = -2147467259;  // E_FAIL: file missing, locked, bad format
inline constexpr int MultipleStep = -2147217887;

}  // namespace tn::db::adoerr
