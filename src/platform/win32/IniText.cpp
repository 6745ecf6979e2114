// The settings file's text as Windows reads it: UTF-16 as it stands, UTF-8 and the system's ANSI
// code page through MultiByteToWideChar.
#include <climits>
#include <optional>
#include <string>

#include "platform/Settings.h"
#include "platform/win32/Utf.h"
#include "platform/win32/WinApi.h"

namespace tn::platform {

namespace {

std::wstring Utf16(std::string_view body, bool bigEndian) {
  std::wstring text(body.size() / 2, L'\0');  // an odd last byte is no character
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto first = static_cast<unsigned char>(body[2 * i]);
    const auto second = static_cast<unsigned char>(body[2 * i + 1]);
    text[i] = static_cast<wchar_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
  }
  return text;
}

// The bytes in code page, or nothing where flags refuse them.
std::optional<std::wstring> Widened(UINT codePage, DWORD flags, std::string_view body) {
  if (body.empty()) return std::wstring();
  if (body.size() > INT_MAX) return std::nullopt;
  const int size = static_cast<int>(body.size());
  const int count = MultiByteToWideChar(codePage, flags, body.data(), size, nullptr, 0);
  if (count <= 0) return std::nullopt;
  std::wstring text(static_cast<std::size_t>(count), L'\0');
  MultiByteToWideChar(codePage, flags, body.data(), size, text.data(), count);
  return text;
}

}  // namespace

std::string DecodeIniText(IniEncoding encoding, std::string_view body) {
  switch (encoding) {
    case IniEncoding::Utf16LE:
      return win32::Narrow(Utf16(body, false));
    case IniEncoding::Utf16BE:
      return win32::Narrow(Utf16(body, true));
    case IniEncoding::Utf8:
      return win32::Narrow(Widened(CP_UTF8, 0, body).value_or(std::wstring()));
    case IniEncoding::Utf8OrAnsi:
      break;
  }
  if (auto text = Widened(CP_UTF8, MB_ERR_INVALID_CHARS, body)) return win32::Narrow(*text);
  return win32::Narrow(Widened(CP_ACP, 0, body).value_or(std::wstring()));
}

}  // namespace tn::platform
