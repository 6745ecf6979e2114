// A release front-end whose catalog's index pages are damaged (zeroed, overwritten with random
// bytes, a bit of an entry or of the entry mask flipped) while its tables still read: the copy
// that took the installation's row is checked before it takes the installed name, and the
// update is refused with nothing changed, naming the release file.
#include <gtest/gtest.h>

#include <random>

#include "Scenario.h"
#include "jet/Database.h"
#include "jet/PageFile.h"

namespace tn::test {
namespace {

struct Damage {
  std::string name;
  std::uint32_t page = 0;                        // a catalog index's root page
  std::function<void(std::string& page)> apply;  // changes that page's bytes
};

// The pages of the catalog's indexes in the release file, with the first byte after their
// entries.
struct IndexPage {
  std::uint32_t page;
  std::size_t entriesEnd;
};

std::vector<IndexPage> CatalogIndexPages(const std::filesystem::path& file,
                                         const std::string& password, jet::JetVersion& version) {
  jet::Database db(jet::OpenFileStore(file, false, file.string()), file.string(), password);
  version = db.Version();
  const jet::TableDef catalog = jet::ReadTableDef(db.File(), db.Version(), jet::CatalogPage);
  const auto& layout = jet::FormatOf(db.Version()).indexPage;
  std::vector<IndexPage> pages;
  for (const jet::IndexDef& index : catalog.indexes) {
    bool seen = false;
    for (const auto& p : pages) seen = seen || p.page == index.firstPage;
    if (seen) continue;
    const auto bytes = db.File().ReadPage(index.firstPage);
    // The mask has a bit for each byte of the entry area, set where an entry ends.
    std::size_t end = layout.entriesOffset;
    for (std::size_t bit = 1; layout.maskOffset + bit / 8 < layout.entriesOffset; ++bit)
      if (bytes[layout.maskOffset + bit / 8] & (1u << (bit % 8))) end = layout.entriesOffset + bit;
    pages.push_back({index.firstPage, end});
  }
  return pages;
}

// Every damage of every catalog index page: zeroed whole or from its mask on, random bytes
// (whole page, entry area), single bits flipped across the entries and the mask.
std::vector<Damage> Damages(const std::vector<IndexPage>& pages, jet::JetVersion version) {
  const auto& layout = jet::FormatOf(version).indexPage;
  std::vector<Damage> out;
  for (const IndexPage& p : pages) {
    const std::string at = "page" + std::to_string(p.page) + "_";
    out.push_back(
        {at + "Zeroed", p.page, [](std::string& b) { std::fill(b.begin(), b.end(), 0); }});
    out.push_back({at + "MaskAndEntriesZeroed", p.page, [&layout](std::string& b) {
                     std::fill(b.begin() + static_cast<std::ptrdiff_t>(layout.maskOffset), b.end(),
                               0);
                   }});
    for (unsigned seed = 1; seed <= 4; ++seed) {
      out.push_back({at + "Random" + std::to_string(seed), p.page, [seed](std::string& b) {
                       std::mt19937 random(seed);
                       for (auto& c : b) c = static_cast<char>(random() & 0xFF);
                     }});
      out.push_back({at + "RandomEntries" + std::to_string(seed), p.page,
                     [seed, &layout, end = p.entriesEnd](std::string& b) {
                       std::mt19937 random(seed * 7919);
                       for (std::size_t i = layout.entriesOffset; i < end; ++i)
                         b[i] = static_cast<char>(random() & 0xFF);
                     }});
    }
    // Bits across the entries, and the mask bits that end entries.
    const std::size_t used = p.entriesEnd - layout.entriesOffset;
    for (std::size_t n = 0; n < 12; ++n) {
      const std::size_t byte = layout.entriesOffset + n * used / 12;
      const int bit = static_cast<int>(n % 8);
      out.push_back(
          {at + "EntryBit" + std::to_string(byte) + "_" + std::to_string(bit), p.page,
           [byte, bit](std::string& b) { b[byte] = static_cast<char>(b[byte] ^ (1 << bit)); }});
    }
    for (std::size_t n = 1; n <= 4; ++n) {
      const std::size_t bit = n * used / 5;
      const std::size_t byte = layout.maskOffset + bit / 8;
      out.push_back({at + "MaskBit" + std::to_string(bit), p.page, [byte, bit](std::string& b) {
                       b[byte] = static_cast<char>(b[byte] ^ (1 << (bit % 8)));
                     }});
    }
  }
  return out;
}

class DamagedRelease : public ::testing::TestWithParam<const char*> {};

TEST_P(DamagedRelease, IsRefusedWithNothingChangedNamingTheReleaseFile) {
  auto backend = MakeBackend(GetParam());
  std::vector<Damage> damages;
  jet::JetVersion version{};
  {
    Harness h(*backend);
    Build(h, {});
    const auto release = h.ws.HostPath(paths::Release(h.ws, "Trellan.mde"));
    damages = Damages(CatalogIndexPages(release, h.password, version), version);
  }
  ASSERT_GE(damages.size(), 40u);
  int refused = 0;
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    Harness h(*backend);
    Build(h, {});
    const auto release = h.ws.HostPath(paths::Release(h.ws, "Trellan.mde"));
    std::string bytes = ReadFile(release);
    const std::size_t size = jet::PageSize(version);
    std::string page = bytes.substr(d.page * size, size);
    d.apply(page);
    bytes.replace(d.page * size, size, page);
    WriteFile(release, bytes);
    const std::string installed = h.ws.Fingerprint(paths::Main);
    const std::string client = h.ws.Fingerprint(paths::Client);

    const auto ended = h.Click(true);
    if (!ended) {
      ADD_FAILURE() << "a release whose catalog's indexes are damaged was installed";
      continue;
    }
    ++refused;
    EXPECT_EQ(ended->number, db::adoerr::Unspecified);
    // The release file as the update names it (its folder spelt as the copy spells it).
    const std::string named =
        "The release front-end " + h.ws.AppPath() + "\\update\\Trellan.mde is damaged: ";
    if (d.name.ends_with("_Zeroed")) {
      EXPECT_EQ(ended->description,
                named + "an index page is of another kind. Nothing was changed.");
    }
    EXPECT_TRUE(ended->description.starts_with(named)) << ended->description;
    EXPECT_TRUE(ended->description.ends_with(". Nothing was changed.")) << ended->description;
    ExpectMainLeftAsItWas(h, installed);
    EXPECT_EQ(h.ws.Fingerprint(paths::Client), client);
    EXPECT_EQ(ReadFile(release), bytes) << "the release file is only read";
  }
  EXPECT_EQ(refused, static_cast<int>(damages.size()));
}

// A check that cannot be made (the file unreadable, say) refuses the release as well, in words
// that do not call it damaged.
TEST(ReleaseCheck, ThatFailsRefusesTheRelease) {
  auto backend = MakeBackend("jet");
  Harness h(*backend);
  Build(h, {});
  const std::string installed = h.ws.Fingerprint(paths::Main);
  h.plan.Arm(Op::DbCheck, 1);
  const auto ended = h.Click(true);
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->number, kInjectedNumber);
  EXPECT_EQ(ended->description, "The release front-end " + h.ws.AppPath() +
                                    "\\update\\Trellan.mde could not be checked: Injected "
                                    "failure of DbCheck. Nothing was changed.");
  ExpectMainLeftAsItWas(h, installed);
}

INSTANTIATE_TEST_SUITE_P(Formats, DamagedRelease, ::testing::Values("jet", "jet3"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace tn::test
