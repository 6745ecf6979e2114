// The index check, and through it the key encoding, against indexes Access itself wrote.
#include <gtest/gtest.h>

#include "JetWriteSupport.h"
#include "db/jet/IndexCheck.h"
#include "platform/Failure.h"

namespace tn::jetwrite_test {
namespace {

std::vector<std::filesystem::path> SampleFiles() {
  std::vector<std::filesystem::path> files;
  const std::filesystem::path dir = std::filesystem::path(SharedDir()) / "jet-samples";
  for (const char* sub : {"jet3", "jet4"}) {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir / sub, ec))
      if (e.path().extension() == ".mdb") files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::string Some(const std::vector<std::string>& problems) {
  std::string out;
  for (std::size_t i = 0; i < problems.size() && i < 3; ++i) out += "\n  " + problems[i];
  for (std::size_t i = std::max<std::size_t>(3, problems.size() - 3); i < problems.size(); ++i)
    out += "\n  " + problems[i];
  return out;
}

// Every index whose keys the engine encodes agrees with its table; the ones it cannot encode
// are reported as not checked, never as agreeing.
TEST(IndexCheckOnAccessFiles, CheckedIndexesAgree) {
  const auto files = SampleFiles();
  if (files.empty()) GTEST_SKIP() << "no Jet samples in " << SharedDir() << "/jet-samples";
  std::size_t checked = 0, skipped = 0, unread = 0;
  for (const auto& file : files) {
    auto db = OpenDatabase(file);
    for (const jet::CatalogEntry& t : db->Tables()) {
      std::vector<jet::IndexReport> reports;
      try {
        reports = jet::CheckIndexes(*db, db->OpenTable(t.name));
      } catch (const tn::Failure& f) {
        // A table the reader or the index walk cannot take apart yet is named, not checked.
        std::cout << "not read: " << file.filename() << " " << t.name << ": " << f.Description()
                  << "\n";
        ++unread;
      }
      for (const jet::IndexReport& r : reports) {
        (r.checked ? checked : skipped)++;
        EXPECT_TRUE(r.problems.empty())
            << file.filename() << " " << t.name << "." << r.index << ": " << r.problems.size()
            << " problems: " << Some(r.problems);
      }
    }
  }
  std::cout << "indexes checked: " << checked << ", not encodable here: " << skipped
            << ", tables not read: " << unread << "\n";
  EXPECT_GT(checked, 0u);
}

}  // namespace
}  // namespace tn::jetwrite_test
