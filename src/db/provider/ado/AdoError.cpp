/*
 * Turns a failed HRESULT into a Failure with a number and a text. FailureOf asks one source after
 * another, each of which answers with an empty string when it has nothing, and stops at the first
 * text found. If all are empty it prints the number itself, so the description is never blank.
 */
#include "db/provider/ado/AdoError.h"

#include <oleauto.h>

#include <cstdio>

#include "db/provider/ado/AdoInterfaces.h"
#include "platform/win32/Com.h"
#include "platform/win32/Utf.h"

namespace tn::ado {

namespace {

std::string Trimmed(std::wstring_view text) {
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) {
    text.remove_suffix(1);
  }
  return win32::Narrow(text);
}

// GetErrorInfo hands over the thread's error object and clears it, so a second call for the same
// failure finds nothing. With no object it returns S_FALSE, which FAILED would let through; hence
// the comparison with S_OK.
std::string FromErrorInfo() {
  win32::ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, info.Put()) != S_OK || !info) return {};
  win32::Bstr description;
  if (FAILED(info->GetDescription(description.Put()))) return {};
  return Trimmed(description.View());
}

std::string FromErrors(com::Connection* connection) {
  if (connection == nullptr) return {};
  win32::ComPtr<com::Errors> errors;
  if (FAILED(connection->get_Errors(errors.Put())) || !errors) return {};
  long count = 0;
  if (FAILED(errors->get_Count(&count)) || count <= 0) return {};
  // The collection counts from zero, so this asks for its first error.
  win32::Variant index;
  index.Get().vt = VT_I4;
  index.Get().lVal = 0;
  win32::ComPtr<com::Error> error;
  if (FAILED(errors->get_Item(index.Get(), error.Put())) || !error) return {};
  win32::Bstr description;
  if (FAILED(error->get_Description(description.Put()))) return {};
  return Trimmed(description.View());
}

// The texts of the failures a missing provider and the program's own calls give, for systems
// whose ADO raises them without a description and whose message table lacks them (Wine 8).
std::string KnownMessage(HRESULT hr) {
  // HRESULT is signed and these constants exceed its positive range, so the switch compares
  // unsigned values.
  switch (static_cast<DWORD>(hr)) {
    case 0x800A0E78:  // adErrObjectClosed
      return "Operation is not allowed when the object is closed.";
    case 0x800A0E7D:  // adErrInvalidConnection
      return "The connection cannot be used to perform this operation. It is either closed or "
             "invalid in this context.";
    case 0x800A0CC1:  // adErrItemNotFound
      return "Item cannot be found in the collection corresponding to the requested name or "
             "ordinal.";
    case 0x800A0E7A:  // adErrProviderNotFound
      return "Provider cannot be found. It may not be properly installed.";
    case 0x800401F3:  // CO_E_CLASSSTRING
      return "Invalid class string";
    case 0x80040154:  // REGDB_E_CLASSNOTREG
      return "Class not registered";
    case 0x800401F0:  // CO_E_NOTINITIALIZED
      return "CoInitialize has not been called.";
    case 0x80040111:  // CLASS_E_CLASSNOTAVAILABLE
      return "ClassFactory cannot supply requested class";
    default:
      return {};
  }
}

}  // namespace

std::string SystemMessage(HRESULT hr) {
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the system stores its own buffer's address in the pointer, to be released
  // with LocalFree. IGNORE_INSERTS leaves marks such as %1 alone, as no arguments are passed.
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(hr), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  if (n == 0 || buffer == nullptr) return {};
  std::string text = Trimmed({buffer, n});
  LocalFree(buffer);
  return text;
}

Failure FailureOf(HRESULT hr, com::Connection* connection) {
  // The error object must be read first: the calls FromErrors makes on the connection could
  // replace it.
  std::string description = FromErrorInfo();
  if (description.empty()) description = FromErrors(connection);
  if (description.empty()) description = SystemMessage(hr);
  if (description.empty()) description = KnownMessage(hr);
  if (description.empty()) {
    char text[48];
    std::snprintf(text, sizeof text, "Unknown error 0x%08lX",
                  static_cast<unsigned long>(static_cast<DWORD>(hr)));
    description = text;
  }
  // ADO's own errors (facility CONTROL) are known by their short numbers, 3704 and the like,
  // as the runtime reports them; a provider's error keeps its full HRESULT.
  const std::int32_t number = HRESULT_FACILITY(hr) == FACILITY_CONTROL
                                  ? static_cast<std::int32_t>(HRESULT_CODE(hr))
                                  : static_cast<std::int32_t>(hr);
  // 0x800A0E78 has facility 10 (CONTROL) and code 0x0E78, so it is reported as 3704; 0x80004005
  // has facility 0 and stays -2147467259.
  return Failure(number, description);
}

}  // namespace tn::ado
