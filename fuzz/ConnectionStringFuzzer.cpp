// libFuzzer target: the input as an OLE DB connection string, and as a value quoted into one.
// Any text parses; a crash or a sanitizer report is a fault, and so is a quoted value that does
// not come back as it went in (a path or a password with ';', '=' or quotes in it).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "db/provider/JetProviderText.h"

namespace {

// The value in double quotes, a quote inside doubled.
std::string Quoted(std::string_view value) {
  std::string out(1, '"');
  for (char c : value) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const tn::jet::ConnectionString parsed(text);
  for (const char* key : {"Provider", "Data Source", "Jet OLEDB:Database Password"})
    static_cast<void>(parsed.Get(key));

  const tn::jet::ConnectionString built("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" +
                                        Quoted(text) + ";Persist Security Info=False");
  if (built.Get("data source") != std::string(text)) std::abort();
  if (built.Get("provider") != "Microsoft.Jet.OLEDB.4.0") std::abort();
  return 0;
}
