// The index check, and through it the key encoding, against indexes Access itself wrote.
#include <gtest/gtest.h>

#include "JetWriteSupport.h"
#include "SharedData.h"
#include "db/jet/IndexCheck.h"
#include "platform/Failure.h"

namespace tn::jetwrite_test {
namespace {

// Real Access files, and the fixtures of an independent Jet writer (password 7391, one without).
struct Sample {
  std::filesystem::path file;
  std::string password;
};

std::vector<Sample> SampleFiles() {
  std::vector<Sample> files;
  const std::filesystem::path shared(SharedDir());
  for (const auto& [sub, password] : {std::pair<std::string, std::string>{"jet-samples/jet3", ""},
                                      {"jet-samples/jet4", ""},
                                      {"fixtures", "7391"}}) {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(shared / sub, ec))
      if (e.path().extension() == ".mdb")
        files.push_back({e.path(), e.path().filename() == "nopassword.mdb" ? "" : password});
  }
  std::sort(files.begin(), files.end(),
            [](const Sample& a, const Sample& b) { return a.file < b.file; });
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
  if (files.empty())
    TN_NEED_SHARED(SharedDir(), std::filesystem::path(SharedDir()) / "jet-samples");
  std::size_t checked = 0, skipped = 0, unread = 0;
  for (const auto& [file, password] : files) {
    auto db = OpenDatabase(file, password);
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
