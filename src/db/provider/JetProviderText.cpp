/*
 * Two hand-written parsers for the texts that reach the provider. The constructor splits the
 * connection string once into pairs, which Get searches with the same lower-casing. The query is
 * matched from left to right by one position that the lambdas move forward, and whatever does not
 * fit throws a Failure.
 */
#include "db/provider/JetProviderText.h"

#include <cctype>

#include "base/Failure.h"
#include "jet/TableDef.h"

namespace tn::jet {

namespace {

// Folds ASCII letters only, 'A' (65) to 'a' (97), so the locale plays no part and the bytes of
// UTF-8 characters stay as they are.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

ConnectionString::ConnectionString(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t eq = text.find('=', i);
    if (eq == std::string_view::npos) break;
    const std::string key = Lower(Trim(text.substr(i, eq - i)));
    i = eq + 1;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    std::string value;
    if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
      const char quote = text[i++];
      while (i < text.size()) {
        if (text[i] == quote) {
          // A doubled quote adds one quote and goes on, a lone one ends the value: 'it''s' yields
          // it's. A ';' in here is ordinary text.
          if (i + 1 < text.size() && text[i + 1] == quote) {
            value += quote;
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        value += text[i++];
      }
      const std::size_t semi = text.find(';', i);
      i = semi == std::string_view::npos ? text.size() : semi + 1;
    } else {
      const std::size_t semi = text.find(';', i);
      const std::size_t end = semi == std::string_view::npos ? text.size() : semi;
      value = std::string(Trim(text.substr(i, end - i)));
      i = end + 1;
    }
    // A key that is only separators (";;") carries nothing.
    const std::size_t start = key.find_first_not_of(';');
    // In a=1;;Mode=3 the second key is read as ;mode and stored as mode.
    if (start != std::string::npos) pairs_.emplace_back(key.substr(start), std::move(value));
  }
}

std::optional<std::string> ConnectionString::Get(std::string_view key) const {
  const std::string wanted = Lower(key);
  std::optional<std::string> found;
  for (const auto& [k, v] : pairs_)
    if (k == wanted) found = v;
  return found;
}

std::string QueryTable(std::string_view query) {
  std::size_t i = 0;
  auto spaces = [&] {
    const std::size_t from = i;
    while (i < query.size() &&
           (query[i] == ' ' || query[i] == '\t' || query[i] == '\r' || query[i] == '\n'))
      ++i;
    return i > from;
  };
  auto word = [&](std::string_view w) {
    if (query.size() - i < w.size() || !SameName(query.substr(i, w.size()), w)) return false;
    i += w.size();
    return true;
  };
  // Throws on every call, so the code after a check that calls it can rely on the check having
  // passed.
  auto refuse = [] {
    throw Failure(-2147217900,
                  "Invalid SQL statement; this engine runs only SELECT * FROM <table>.");
  };
  spaces();
  if (!word("SELECT") || !spaces() || !word("*") || !spaces() || !word("FROM") || !spaces())
    refuse();
  std::string name;
  if (i < query.size() && query[i] == '[') {
    const std::size_t close = query.find(']', i + 1);
    if (close == std::string_view::npos) refuse();
    name = std::string(query.substr(i + 1, close - i - 1));
    i = close + 1;
  } else {
    // A bare name stops at the first other character, so My Table needs brackets; bytes from 0x80
    // up let UTF-8 letters through.
    while (i < query.size() && (std::isalnum(static_cast<unsigned char>(query[i])) ||
                                query[i] == '_' || static_cast<unsigned char>(query[i]) >= 0x80))
      name += query[i++];
  }
  spaces();
  if (i < query.size() && query[i] == ';') ++i, spaces();
  // Empty brackets give an empty name; leftover text, a second ';' included, is refused too.
  if (name.empty() || i != query.size()) refuse();
  return name;
}

}  // namespace tn::jet
