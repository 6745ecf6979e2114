// The Jet engine as a test backend: files written by mkfrontend's library, read and written by
// the engine's provider.
#include <stdexcept>

#include "Backends.h"
#include "PlatformFiles.h"
#include "jet/create/FrontEndWriter.h"

namespace tn::test {

namespace {

using jet::ColumnType;

jet::create::ColumnRequest RequestOf(const Column& c) {
  jet::create::ColumnRequest s;
  s.name = c.name;
  if (c.type.starts_with("text:")) {
    s.type = ColumnType::Text;
    s.length = static_cast<std::uint16_t>(std::stoul(c.type.substr(5)));
    return s;
  }
  static const std::pair<const char*, ColumnType> types[] = {
      {"memo", ColumnType::Memo},     {"integer", ColumnType::Integer},
      {"long", ColumnType::Long},     {"single", ColumnType::Single},
      {"double", ColumnType::Double}, {"currency", ColumnType::Currency},
      {"bool", ColumnType::Boolean},  {"date", ColumnType::DateTime},
  };
  for (const auto& [name, type] : types) {
    if (c.type == name) {
      s.type = type;
      return s;
    }
  }
  throw std::invalid_argument("no Jet type for " + c.type);
}

class JetBackend : public Backend {
 public:
  explicit JetBackend(jet::JetVersion version) : version_(version) {}
  const char* Name() const override { return version_ == jet::JetVersion::Jet3 ? "jet3" : "jet"; }
  db::Provider& Provider() override { return *provider_; }
  void Make(const std::filesystem::path& file, const Table& table) override {
    jet::create::FrontEndRequest request;
    request.version = version_;
    request.password = table.password;
    request.bulkBytes = table.bulkBytes;
    std::vector<db::FieldValue> row;
    for (const auto& c : table.columns) {
      request.columns.push_back(RequestOf(c));
      row.push_back(c.value);
    }
    if (table.hasRow) request.row = std::move(row);
    jet::create::WriteFrontEnd(request, file.string());
  }

 private:
  jet::JetVersion version_;
  std::unique_ptr<db::Provider> provider_ = jet::MakeProvider(PlatformFiles());
};

}  // namespace

std::unique_ptr<Backend> MakeJetBackend(bool jet3) {
  return std::make_unique<JetBackend>(jet3 ? jet::JetVersion::Jet3 : jet::JetVersion::Jet4);
}

}  // namespace tn::test
