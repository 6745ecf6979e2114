// Key encoding: encoded keys order as Jet's General sort orders the values; what the engine
// cannot encode is refused.
#include <gtest/gtest.h>

#include <algorithm>

#include "db/jet/IndexKey.h"

namespace tn::jetwrite_test {
namespace {

using jet::Column;
using jet::ColumnType;
using jet::JetVersion;

Column Of(ColumnType t) {
  Column c;
  c.type = t;
  c.flags = t == ColumnType::Text ? 0 : 1;
  return c;
}

struct OrderCase {
  std::string name;
  ColumnType type;
  std::vector<std::string> ascending;  // values in Jet's order, each (text form) below the next
};

std::vector<OrderCase> OrderCases() {
  return {
      {"Integers",
       ColumnType::Long,
       {"-2147483648", "-70000", "-1", "0", "1", "255", "2147483647"}},
      {"Shorts", ColumnType::Integer, {"-32768", "-2", "0", "7", "32767"}},
      {"Bytes", ColumnType::Byte, {"0", "1", "127", "128", "255"}},
      {"Currency",
       ColumnType::Currency,
       {"-922337203685477.5808", "-0.0001", "0", "149.95", "150"}},
      {"Doubles",
       ColumnType::Double,
       {"-1e300", "-2.5", "-0.125", "0", "1e-300", "0.1", "3", "1e300"}},
      {"Dates",
       ColumnType::DateTime,
       {"1800-01-01 00:00:00", "1899-12-29 06:00:00", "1899-12-30 00:00:00", "1999-12-31 23:59:59",
        "2000-01-01 00:00:00", "2019-03-14 09:30:15"}},
      // General sort: case ignored, space before punctuation before digits before letters.
      {"Text",
       ColumnType::Text,
       {"", " A", "1", "10", "2", "A", "AB", "Ab c", "AC", "B", "Station 9", "Y"}},
      {"Underscore", ColumnType::Text, {"Sys Reg", "Sys_Reg", "Sys0", "SysA", "SysReg"}},
  };
}

class KeyOrder : public ::testing::TestWithParam<std::tuple<OrderCase, JetVersion>> {};

TEST_P(KeyOrder, EncodedKeysSortAsJetSortsTheValues) {
  const auto& [c, version] = GetParam();
  const Column col = Of(c.type);
  std::vector<jet::Bytes> keys;
  for (const std::string& v : c.ascending) {
    auto key = jet::EncodeKeyColumn(col, version, jet::TextToValue(col, version, v));
    ASSERT_TRUE(key) << v;
    keys.push_back(*key);
  }
  for (std::size_t i = 1; i < keys.size(); ++i)
    EXPECT_LT(keys[i - 1], keys[i]) << c.ascending[i - 1] << " < " << c.ascending[i];
  // Descending keys order the other way; Null comes first ascending, last descending.
  for (std::size_t i = 1; i < keys.size(); ++i) {
    auto a = jet::EncodeKeyColumn(col, version, jet::TextToValue(col, version, c.ascending[i - 1]),
                                  false);
    auto b =
        jet::EncodeKeyColumn(col, version, jet::TextToValue(col, version, c.ascending[i]), false);
    EXPECT_GT(*a, *b) << c.ascending[i - 1];
  }
  EXPECT_LT(*jet::EncodeKeyColumn(col, version, std::nullopt), keys.front());
  EXPECT_GT(
      *jet::EncodeKeyColumn(col, version, std::nullopt, false),
      *jet::EncodeKeyColumn(col, version, jet::TextToValue(col, version, c.ascending[0]), false));
}

INSTANTIATE_TEST_SUITE_P(Cases, KeyOrder,
                         ::testing::Combine(::testing::ValuesIn(OrderCases()),
                                            ::testing::Values(JetVersion::Jet4, JetVersion::Jet3)),
                         [](const auto& info) {
                           return std::get<0>(info.param).name +
                                  (std::get<1>(info.param) == JetVersion::Jet4 ? "Jet4" : "Jet3");
                         });

// Access 97's own order of accented letters (as its indexes hold them): after the plain letter,
// grave, acute, circumflex, diaeresis, tilde, ring; ligatures by their letters.
TEST(KeyText, Jet3AccentsSortAfterTheirLetter) {
  const Column col = Of(ColumnType::Text);
  const std::vector<std::string> ordered = {"AAAAA", "AAÀAA", "aaáaa",  "AAÂAA", "AAÄAA",
                                            "AAÃAA", "AAÅAA", "AAÆAA",  "AABAA", "Caf",
                                            "Cafe",  "Café",  "Cafè x", "Cafes"};
  std::vector<jet::Bytes> keys;
  for (const std::string& v : ordered) {
    auto key =
        jet::EncodeKeyColumn(col, JetVersion::Jet3, jet::TextToValue(col, JetVersion::Jet3, v));
    ASSERT_TRUE(key) << v;
    keys.push_back(*key);
  }
  for (std::size_t i = 1; i < keys.size(); ++i) EXPECT_LT(keys[i - 1], keys[i]) << ordered[i];
}

TEST(KeyText, CaseIsIgnored) {
  const Column col = Of(ColumnType::Text);
  for (JetVersion v : {JetVersion::Jet4, JetVersion::Jet3})
    EXPECT_EQ(jet::EncodeKeyColumn(col, v, jet::TextToValue(col, v, "Harbour VIEW 12")),
              jet::EncodeKeyColumn(col, v, jet::TextToValue(col, v, "harbour view 12")));
}

TEST(KeyText, RefusesWhatItCannotEncode) {
  const Column col = Of(ColumnType::Text);
  const std::vector<std::pair<JetVersion, std::string>> cases = {
      {JetVersion::Jet4, "café"}, {JetVersion::Jet4, "TRL-4821"}, {JetVersion::Jet4, "Xray"},
      {JetVersion::Jet3, "9é"},   {JetVersion::Jet3, "€"},        {JetVersion::Jet4, "日本"}};
  for (const auto& [v, text] : cases)
    EXPECT_FALSE(jet::EncodeKeyColumn(col, v, jet::TextToValue(col, v, text))) << text;
  EXPECT_FALSE(jet::EncodeKeyColumn(Of(ColumnType::Memo), JetVersion::Jet4,
                                    jet::TextToValue(Of(ColumnType::Memo), JetVersion::Jet4, "a")));
}

}  // namespace
}  // namespace tn::jetwrite_test
