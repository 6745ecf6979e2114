#include "TextDb.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "Files.h"
#include "HostPaths.h"
#include "base/Failure.h"

namespace tn::test {

namespace fs = std::filesystem;

namespace {

constexpr const char* kMagic = "TNTEXTDB";
constexpr const char* kNull = "\\N";

std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else
      out += c;
  }
  return out;
}

std::string Unescape(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    const char c = s[++i];
    out += c == 'n' ? '\n' : c == 'r' ? '\r' : c;
  }
  return out;
}

bool NoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

template <typename Int>
std::optional<std::string> AsInt(const std::string& text) {
  Int v{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return std::to_string(v);
}

// The connection string's value for key, up to the next ';'.
std::string Piece(const std::string& cs, const std::string& key) {
  const auto at = cs.find(key);
  if (at == std::string::npos) return {};
  const auto from = at + key.size();
  return cs.substr(from, cs.find(';', from) - from);
}

class TextConnection : public db::Connection {
 public:
  void ErrorsClear() override {}
  void SetMode(int mode) override { mode_ = mode; }
  void Open(const std::string& cs, const std::string&, const std::string&, int) override {
    if (open_) throw Failure(3705, "Operation is not allowed when the object is open.");
    const std::string source = Piece(cs, "Data Source=");
    const fs::path file = NativePath(source);
    std::error_code ec;
    if (!fs::is_regular_file(file, ec))
      throw Failure(db::adoerr::Unspecified, "Could not find file '" + source + "'.");
    Table t;
    try {
      t = textdb::Read(file);
    } catch (const std::runtime_error&) {
      throw Failure(db::adoerr::Unspecified, "Unrecognized database format '" + source + "'.");
    }
    if (t.password != Piece(cs, "Jet OLEDB:Database Password="))
      throw Failure(db::adoerr::NotValidPassword, "Not a valid password.");
    file_ = file;
    readOnly_ = mode_ == 1 || cs.find(";Mode=Read") != std::string::npos;
    open_ = true;
  }
  void Close() override {
    if (!open_)
      throw Failure(db::adoerr::ObjectClosed,
                    "Operation is not allowed when the object is closed.");
    open_ = false;
  }
  bool IsOpen() const override { return open_; }
  // The stand-in keeps a row as text: no index, no count, nothing that can disagree.
  void CheckFile(const std::string&) override {
    if (!open_) throw db::InvalidConnection();
  }
  const fs::path& File() const { return file_; }
  // Opened with ADO's read mode (the Mode property 1 or Mode=Read): its writes are refused.
  bool ReadOnly() const { return readOnly_; }

 private:
  int mode_ = 0;
  bool readOnly_ = false;
  bool open_ = false;
  fs::path file_;
};

class TextRecordset : public db::Recordset {
 public:
  void Open(const std::string& source, db::Connection& connection, int, int, int) override {
    auto* c = dynamic_cast<TextConnection*>(&connection);
    if (c == nullptr || !c->IsOpen()) throw db::InvalidConnection();
    static const std::regex query(R"(^\s*SELECT\s+\*\s+FROM\s+\[?Sys_Reg\]?\s*$)",
                                  std::regex::icase);
    if (!std::regex_match(source, query))
      throw Failure(db::adoerr::Unspecified,
                    "The Microsoft Jet database engine cannot find the input table or query.");
    file_ = c->File();
    readOnly_ = c->ReadOnly();
    table_ = textdb::Read(file_);
    pending_ = table_;
    open_ = true;
  }
  bool Eof() const override { return !Live().hasRow; }
  int FieldCount() const override { return static_cast<int>(Live().columns.size()); }
  std::string FieldName(int i) const override { return At(i).name; }
  db::FieldValue GetValue(int i) const override { return At(i).value; }
  void SetValue(const std::string& name, const db::FieldValue& value) override {
    db::FieldValue stored = Converted(name, value);
    pending_.columns[IndexNamed(name)].value = std::move(stored);
  }
  db::FieldValue Converted(const std::string& name, const db::FieldValue& value) const override {
    const Column& column = Live().columns[IndexNamed(name)];
    if (!value) return std::nullopt;
    auto stored = textdb::Convert(column.type, *value);
    if (!stored)
      throw Failure(db::adoerr::MultipleStep,
                    "Multiple-step operation generated errors. Check each status value.");
    return stored;
  }
  void Update() override {
    Live();
    if (readOnly_)
      throw Failure(db::adoerr::Unspecified, "Cannot update. Database or object is read-only.");
    textdb::Write(file_, pending_);
    table_ = pending_;
  }
  void Close() override {
    Live();
    open_ = false;
  }

 private:
  const Table& Live() const {
    if (!open_)
      throw Failure(db::adoerr::ObjectClosed,
                    "Operation is not allowed when the object is closed.");
    return pending_;
  }
  std::size_t IndexNamed(const std::string& name) const {
    const auto& columns = Live().columns;
    auto it = std::find_if(columns.begin(), columns.end(),
                           [&](const Column& c) { return NoCase(c.name, name); });
    if (it == columns.end())
      throw Failure(db::adoerr::ItemNotFound,
                    "Item cannot be found in the collection corresponding to the requested name "
                    "or ordinal.");
    return static_cast<std::size_t>(it - columns.begin());
  }
  const Column& At(int i) const {
    const auto& t = Live();
    if (i < 0 || static_cast<std::size_t>(i) >= t.columns.size() || !t.hasRow)
      throw Failure(db::adoerr::ItemNotFound, "Item cannot be found in the collection.");
    return t.columns[static_cast<std::size_t>(i)];
  }

  bool open_ = false;
  bool readOnly_ = false;
  fs::path file_;
  Table table_;
  Table pending_;
};

}  // namespace

namespace textdb {

void Write(const fs::path& file, const Table& table) {
  std::ostringstream out;
  out << kMagic << "\npassword " << table.password << "\n";
  for (const auto& c : table.columns) out << "column " << c.type << " " << c.name << "\n";
  if (table.hasRow) {
    out << "row\n";
    for (const auto& c : table.columns)
      out << "value " << (c.value ? Escape(*c.value) : kNull) << "\n";
  }
  WriteFile(file, out.str());
}

Table Read(const fs::path& file) {
  std::istringstream f(ReadFile(file));
  std::string line;
  if (!std::getline(f, line) || line != kMagic) throw std::runtime_error("not a text db");
  Table t;
  t.hasRow = false;
  std::size_t next = 0;
  while (std::getline(f, line)) {
    if (line.starts_with("password ")) {
      t.password = line.substr(9);
    } else if (line.starts_with("column ")) {
      const auto space = line.find(' ', 7);
      t.columns.push_back({line.substr(space + 1), line.substr(7, space - 7), std::nullopt});
    } else if (line == "row") {
      t.hasRow = true;
    } else if (line.starts_with("value ") && next < t.columns.size()) {
      const std::string v = line.substr(6);
      t.columns[next++].value = v == kNull ? db::FieldValue{} : db::FieldValue{Unescape(v)};
    } else {
      throw std::runtime_error("bad line in text db");
    }
  }
  return t;
}

std::optional<std::string> Convert(const std::string& type, const std::string& text) {
  if (type == "memo") return text;
  if (type.starts_with("text:")) {
    if (text.size() > std::stoul(type.substr(5))) return std::nullopt;
    return text;
  }
  if (type == "integer") return AsInt<std::int16_t>(text);
  if (type == "long") return AsInt<std::int32_t>(text);
  if (type == "bool") {
    for (const char* t : {"true", "yes", "on", "-1"})
      if (NoCase(text, t)) return "True";
    for (const char* f : {"false", "no", "off", "0"})
      if (NoCase(text, f)) return "False";
    return std::nullopt;
  }
  if (type == "double") {
    static const std::regex number(R"(^-?\d+(\.\d+)?([eE][-+]?\d+)?$)");
    if (!std::regex_match(text, number)) return std::nullopt;
    return text;
  }
  if (type == "currency") {
    static const std::regex money(R"(^-?\d+(\.\d{1,4})?$)");
    if (!std::regex_match(text, money)) return std::nullopt;
    return text;
  }
  if (type == "date") {
    static const std::regex date(R"(^\d{4}-\d{2}-\d{2}( \d{2}:\d{2}:\d{2})?$)");
    if (!std::regex_match(text, date)) return std::nullopt;
    return text;
  }
  return std::nullopt;
}

}  // namespace textdb

std::unique_ptr<db::Connection> TextDbProvider::CreateConnection() {
  return std::make_unique<TextConnection>();
}

std::unique_ptr<db::Recordset> TextDbProvider::CreateRecordset() {
  return std::make_unique<TextRecordset>();
}

}  // namespace tn::test
