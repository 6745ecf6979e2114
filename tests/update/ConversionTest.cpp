// The read-back of the new front-end's row: a release whose column takes the captured value in
// a narrower type carries it as the provider converts it (rounded into an integer, narrowed into
// a Single), while a write the provider lost still fails before the installed file changes.
#include <gtest/gtest.h>

#include "Scenario.h"

namespace tn::test {
namespace {

void SetColumn(Table& t, const char* name, const char* type, db::FieldValue value) {
  for (auto& c : t.columns) {
    if (c.name != name) continue;
    c.type = type;
    if (value) c.value = std::move(value);
  }
}

struct Narrowing {
  const char* name;
  const char* column;
  const char* installedType;
  const char* installed;  // the installation's value
  const char* releaseType;
  const char* carried;  // what the new column holds: the value as the provider converts it
};

void PrintTo(const Narrowing& c, std::ostream* os) {
  *os << c.name;
}

// Jet rounds a fraction into an integer column half to even, as ADO's conversions do.
const Narrowing kNarrowings[] = {
    {"CurrencyIntoLong", "MonthlyFee", "currency", "89.5", "long", "90"},
    {"CurrencyIntoLongHalfToEven", "MonthlyFee", "currency", "88.5", "long", "88"},
    {"CurrencyIntoInteger", "MonthlyFee", "currency", "-2.5", "integer", "-2"},
    {"DoubleIntoSingle", "TaxRate", "double", "3.14159265358979", "single", "3.1415927"},
    {"DoubleIntoLong", "TaxRate", "double", "0.15", "long", "0"},
};

class NarrowedColumn : public ::testing::TestWithParam<std::tuple<std::string, Narrowing>> {};

TEST_P(NarrowedColumn, CarriesTheValueAsTheColumnConvertsIt) {
  auto backend = MakeBackend(std::get<0>(GetParam()));
  const Narrowing& c = std::get<1>(GetParam());
  Harness h(*backend);
  Scenario s;
  SetColumn(s.installed, c.column, c.installedType, c.installed);
  SetColumn(s.release, c.column, c.releaseType, std::nullopt);
  Build(h, s);

  const auto ended = h.Click(true);
  ASSERT_FALSE(ended) << ended->number << " " << ended->description;
  EXPECT_EQ(h.RowOf(paths::Main).fields, Changed(kCarriedRow, {{c.column, c.carried}}));
  const std::vector<Message> success{{"Update Successfully. ", platform::Icon::Information}};
  EXPECT_EQ(h.platform.Messages(), success);
}

// The stand-in text database knows no Jet conversions: the engine's backends only.
INSTANTIATE_TEST_SUITE_P(Cases, NarrowedColumn,
                         ::testing::Combine(::testing::Values("jet", "jet3"),
                                            ::testing::ValuesIn(kNarrowings)),
                         BackendCaseName());

struct LostWrite {
  const char* name;
  Op op;
  int nth;             // which call of op is lost
  const char* column;  // named in the report: the first one that did not keep its value
  bool narrowed;       // MonthlyFee carried from Currency into Long
  bool jetOnly;        // the stand-in text database knows no Jet conversions
};

void PrintTo(const LostWrite& c, std::ostream* os) {
  *os << c.name;
}

// The write takes the captured columns in their order: CompanyName first, MonthlyFee seventh.
const LostWrite kLostWrites[] = {
    {"OneColumn", Op::SetValue, 4, "SeatCount", false, false},
    {"TheRowUpdate", Op::RsUpdate, 1, "CompanyName", false, false},
    {"ANarrowedColumn", Op::SetValue, 7, "MonthlyFee", true, true},
};

class LostWriteTest : public ::testing::TestWithParam<std::tuple<std::string, LostWrite>> {};

TEST_P(LostWriteTest, FailsTheReadBackAndLeavesTheInstalledFrontEnd) {
  const LostWrite& c = std::get<1>(GetParam());
  auto backend = MakeBackend(std::get<0>(GetParam()));
  Harness h(*backend);
  Scenario s;
  if (c.narrowed) {
    SetColumn(s.installed, "MonthlyFee", "currency", "89.5");
    SetColumn(s.release, "MonthlyFee", "long", std::nullopt);
  }
  Build(h, s);
  const std::string oldBytes = h.ws.Fingerprint(paths::Main);
  h.plan.Arm(c.op, c.nth);
  h.plan.Lose(c.op);

  const auto ended = h.Click(true);
  ASSERT_TRUE(ended) << "a lost write was reported as carried";
  EXPECT_EQ(ended->number, db::adoerr::MultipleStep) << ended->description;
  EXPECT_NE(ended->description.find(std::string("column ") + c.column + " did not keep"),
            std::string::npos)
      << ended->description;
  ExpectMainLeftAsItWas(h, oldBytes);
}

// Each case on every backend that has its conversions.
std::vector<std::tuple<std::string, LostWrite>> LostWriteCases() {
  std::vector<std::tuple<std::string, LostWrite>> cases;
  for (const std::string& backend : BackendNames())
    for (const LostWrite& c : kLostWrites)
      if (!c.jetOnly || backend != "textdb") cases.emplace_back(backend, c);
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, LostWriteTest, ::testing::ValuesIn(LostWriteCases()),
                         BackendCaseName());

}  // namespace
}  // namespace tn::test
