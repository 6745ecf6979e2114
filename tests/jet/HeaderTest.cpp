// The header page: the password as Jet keeps it (Jet 3 plain, Jet 4 masked with the creation
// date) under the masked region, checked both ways, and page 0 of a new file read back.
#include <gtest/gtest.h>

#include <fstream>

#include "SharedData.h"
#include "base/Failure.h"
#include "jet/Header.h"

namespace tn::jet {
namespace {

std::vector<std::uint8_t> FirstPage(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::uint8_t> page(2048);
  in.read(reinterpret_cast<char*>(page.data()), static_cast<std::streamsize>(page.size()));
  return page;
}

struct HeaderCase {
  std::string file;  // under the shared folder
  std::string password;
  std::vector<std::string> refused;
};

class Passwords : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(Passwords, StoredPasswordOpensAndNoOtherDoes) {
  const auto& c = GetParam();
  const auto path = test::SharedDir() / c.file;
  TN_NEED_SHARED(test::SharedDir(), path);
  auto page = FirstPage(path);
  const JetVersion version = ParseHeader(page, "x").version;
  StorePassword(version, page, c.password);
  const Header header = ParseHeader(page, "x");
  EXPECT_TRUE(PasswordMatches(header, c.password));
  for (const auto& other : c.refused) EXPECT_FALSE(PasswordMatches(header, other)) << other;
}

INSTANTIATE_TEST_SUITE_P(
    BothFormats, Passwords,
    ::testing::Values(
        HeaderCase{"fixtures/nopassword.mdb", "7391", {"", "7390", "73911", "739"}},
        HeaderCase{"fixtures/nopassword.mdb", "Secret", {"secret", "SECRET", "Secre"}},
        HeaderCase{"fixtures/nopassword.mdb", "\xC3\x84pfel \xE2\x82\xAC", {"Apfel \xE2\x82\xAC"}},
        HeaderCase{"fixtures/nopassword.mdb", "abcdefghijklmnopqrst", {"abcdefghijklmnopqrs"}},
        HeaderCase{"jet-samples/jet3/testV1997.mdb", "7391", {"", "7392", "73910"}},
        HeaderCase{"jet-samples/jet3/testV1997.mdb",
                   "Gr\xC3\xBC\xC3\x9F"
                   "e",
                   {"Grusse"}},
        HeaderCase{
            "jet-samples/jet3/testV1997.mdb", "abcdefghijklmnopqrst", {"abcdefghijklmnopqrstu"}}));

TEST(Header, AFileWithoutAPasswordTakesAny) {
  const auto path = test::Fixture("nopassword.mdb");
  TN_NEED_SHARED(test::SharedDir(), path);
  const Header header = ParseHeader(FirstPage(path), "x");
  for (const std::string any : {"", "7391", "anything"}) EXPECT_TRUE(PasswordMatches(header, any));
}

TEST(Header, Jet4MasksThePasswordWithTheCreationDate) {
  const auto path = test::Fixture("installed.mdb");
  TN_NEED_SHARED(test::SharedDir(), path);
  auto page = FirstPage(path);
  ASSERT_TRUE(PasswordMatches(ParseHeader(page, "x"), "7391"));
  // Another creation date with the same stored bytes: the unmasked password changes.
  static constexpr std::uint8_t kKey[] = {0xC7, 0xDA, 0x39, 0x6B};
  std::span<std::uint8_t> region(page.data() + 0x18, 128);
  Rc4(kKey, region);
  page[0x72 + 5] ^= 0x01;  // a mantissa bit of the date: some days later
  Rc4(kKey, region);
  EXPECT_FALSE(PasswordMatches(ParseHeader(page, "x"), "7391"));
}

struct BuiltCase {
  JetVersion version;
  std::string password;
  double created;
  std::string refused;
};

class BuiltHeader : public ::testing::TestWithParam<BuiltCase> {};

TEST_P(BuiltHeader, ReadsBackWithItsPasswordAndDate) {
  const BuiltCase& c = GetParam();
  const auto page = BuildHeaderPage(c.version, c.password, c.created);
  EXPECT_EQ(page.size(), PageSize(c.version));
  const Header header = ParseHeader(page, "x");
  EXPECT_EQ(header.version, c.version);
  EXPECT_EQ(header.databaseKey, 0u);
  EXPECT_EQ(header.codePage, 1252);
  // Jet 3 keeps no creation date.
  EXPECT_EQ(header.created, c.version == JetVersion::Jet4 ? c.created : 0.0);
  EXPECT_TRUE(PasswordMatches(header, c.password));
  EXPECT_FALSE(PasswordMatches(header, c.refused));
}

INSTANTIATE_TEST_SUITE_P(
    BothFormats, BuiltHeader,
    ::testing::Values(BuiltCase{JetVersion::Jet4, "7391", 45276.5, "7392"},
                      BuiltCase{JetVersion::Jet4, "abcdefghijklmnopqrst", 36526.25, "abc"},
                      BuiltCase{JetVersion::Jet4, "\xC3\x84pfel", -657434.0, "Apfel"},
                      BuiltCase{JetVersion::Jet3, "7391", 45276.5, "7392"},
                      BuiltCase{JetVersion::Jet3,
                                "Gr\xC3\xBC\xC3\x9F"
                                "e",
                                36526.25, "Grusse"}));

}  // namespace
}  // namespace tn::jet
