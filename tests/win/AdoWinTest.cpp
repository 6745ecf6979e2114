// The ADO binding: value texts, failure numbers and descriptions, and the real ADO objects of
// the system it runs on (under Wine: ADO without the Jet OLE DB provider).
#include <gtest/gtest.h>

#include <cmath>

#include "Connections.h"
#include "base/Failure.h"
#include "db/provider/Provider.h"
#include "db/provider/ado/AdoError.h"
#include "db/provider/ado/AdoProvider.h"
#include "db/provider/ado/VariantText.h"
#include "platform/win32/Com.h"

namespace tn::ado {
namespace {

using win32::Variant;

TEST(VariantText, GivesTheEnginesTextForms) {
  struct Case {
    const char* name;
    void (*fill)(VARIANT&);
    const char* text;
  };
  const Case cases[] = {
      {"bool true", [](VARIANT& v) { v.vt = VT_BOOL, v.boolVal = VARIANT_TRUE; }, "True"},
      {"bool false", [](VARIANT& v) { v.vt = VT_BOOL, v.boolVal = VARIANT_FALSE; }, "False"},
      {"integer", [](VARIANT& v) { v.vt = VT_I2, v.iVal = -3; }, "-3"},
      {"long", [](VARIANT& v) { v.vt = VT_I4, v.lVal = 2147483647; }, "2147483647"},
      {"byte", [](VARIANT& v) { v.vt = VT_UI1, v.bVal = 255; }, "255"},
      {"double", [](VARIANT& v) { v.vt = VT_R8, v.dblVal = 0.15; }, "0.15"},
      {"double third", [](VARIANT& v) { v.vt = VT_R8, v.dblVal = 1.0 / 3; }, "0.3333333333333333"},
      {"single", [](VARIANT& v) { v.vt = VT_R4, v.fltVal = 0.1f; }, "0.1"},
      {"currency", [](VARIANT& v) { v.vt = VT_CY, v.cyVal.int64 = 1499500; }, "149.95"},
      {"currency whole", [](VARIANT& v) { v.vt = VT_CY, v.cyVal.int64 = 0; }, "0"},
      {"currency negative", [](VARIANT& v) { v.vt = VT_CY, v.cyVal.int64 = -5; }, "-0.0005"},
      {"date", [](VARIANT& v) { v.vt = VT_DATE, v.date = 43538 + 34215.0 / 86400; },
       "2019-03-14 09:30:15"},
      {"date with ms", [](VARIANT& v) { v.vt = VT_DATE, v.date = 43538 + 34215250.0 / 86400000; },
       "2019-03-14 09:30:15.250"},
      {"date finer than ms", [](VARIANT& v) { v.vt = VT_DATE, v.date = 43538 + 1e-9; },
       "43538.000000001"},
      {"date midnight", [](VARIANT& v) { v.vt = VT_DATE, v.date = 43012; }, "2017-10-04 00:00:00"},
      {"date before 1899-12-30", [](VARIANT& v) { v.vt = VT_DATE, v.date = -1.25; },
       "1899-12-29 06:00:00"},
      {"date no calendar text", [](VARIANT& v) { v.vt = VT_DATE, v.date = -0.5; }, "-0.5"},
      {"decimal",
       [](VARIANT& v) {
         v.vt = VT_DECIMAL, v.decVal.scale = 3, v.decVal.sign = DECIMAL_NEG, v.decVal.Hi32 = 0,
         v.decVal.Lo64 = 123450;
       },
       "-123.45"},
      {"decimal 96 bits",
       [](VARIANT& v) {
         v.vt = VT_DECIMAL, v.decVal.scale = 0, v.decVal.sign = 0, v.decVal.Hi32 = 0xFFFFFFFF,
         v.decVal.Lo64 = 0xFFFFFFFFFFFFFFFFull;
       },
       "79228162514264337593543950335"},
  };
  for (const Case& c : cases) {
    Variant v;
    c.fill(v.Get());
    const db::FieldValue text = VariantToText(v.Get());
    ASSERT_TRUE(text.has_value()) << c.name;
    EXPECT_EQ(*text, c.text) << c.name;
  }
}

TEST(VariantText, NullIsNoValueAndTextsRoundTrip) {
  Variant v;
  v.Get().vt = VT_NULL;
  EXPECT_FALSE(VariantToText(v.Get()).has_value());

  FieldType text;
  text.type = adtype::VarWChar;
  text.definedSize = 255;
  for (const db::FieldValue& value : {db::FieldValue{}, db::FieldValue{""},
                                      db::FieldValue{"\\\\SERVER01\\Trellan \xC2\xB7 Data"}}) {
    Variant out;
    TextToVariant(value, text, out.Get());
    EXPECT_EQ(out.Get().vt, value ? VT_BSTR : VT_NULL);
    EXPECT_EQ(VariantToText(out.Get()), value);
  }
}

TEST(VariantText, ATypeWithoutTextIsATypeMismatch) {
  Variant v;
  v.Get().vt = VT_DISPATCH;
  v.Get().pdispVal = nullptr;
  try {
    VariantToText(v.Get());
    FAIL() << "no failure";
  } catch (const Failure& f) {
    EXPECT_EQ(f.Number(), 13);
  }
}

TEST(AdoError, NumbersAndDescriptionsWithoutAnErrorObject) {
  win32::ComApartment com;
  SetErrorInfo(0, nullptr);
  const struct {
    HRESULT hr;
    std::int32_t number;
    const char* description;
  } cases[] = {
      // A provider that is not registered: the number as the signed HRESULT.
      {static_cast<HRESULT>(0x800401F3), -2147221005, "Invalid class string"},
      {E_FAIL, -2147467259, nullptr},
      // ADO's own errors keep their short numbers.
      {static_cast<HRESULT>(0x800A0E78), 3704,
       "Operation is not allowed when the object is closed."},
      {static_cast<HRESULT>(0x800A0E7D), 3709,
       "The connection cannot be used to perform this operation. It is either closed or invalid "
       "in this context."},
  };
  for (const auto& c : cases) {
    const Failure f = FailureOf(c.hr, nullptr);
    EXPECT_EQ(f.Number(), c.number);
    EXPECT_FALSE(f.Description().empty()) << c.number;
    if (c.description) {
      EXPECT_EQ(f.Description(), c.description);
    }
  }
}

class AdoObjects : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(com_.Result()));
    provider_ = MakeProvider();
  }
  win32::ComApartment com_;
  std::unique_ptr<db::Provider> provider_;
};

TEST_F(AdoObjects, AConnectionStartsClosedAndTakesItsMode) {
  auto cn = provider_->CreateConnection();
  EXPECT_FALSE(cn->IsOpen());
  cn->ErrorsClear();
  cn->SetMode(3);
  // As in ADO everywhere: closing what is not open is refused (CloseDB never does it).
  try {
    cn->Close();
    FAIL() << "closed a closed connection";
  } catch (const Failure& f) {
    EXPECT_EQ(f.Number(), db::adoerr::ObjectClosed);
    EXPECT_EQ(f.Description(), "Operation is not allowed when the object is closed.");
  }
}

TEST_F(AdoObjects, AFailedOpenCarriesTheProvidersNumberAndDescription) {
  auto cn = provider_->CreateConnection();
  cn->ErrorsClear();
  cn->SetMode(3);
  const std::string cs = test::JetConnection("C:\\NoSuchFolder\\Trellan.mde", "7391");
  try {
    cn->Open(cs, "", "", -1);
    GTEST_SKIP() << "this system has the Jet OLE DB provider and a file where none should be";
  } catch (const Failure& f) {
    EXPECT_NE(f.Number(), 0);
    EXPECT_FALSE(f.Description().empty());
    // The password travels only inside the connection string, never in the report.
    EXPECT_EQ(f.Description().find("7391"), std::string::npos);
  }
  EXPECT_FALSE(cn->IsOpen());
}

TEST_F(AdoObjects, ARecordsetOnAClosedConnectionIsRefused) {
  auto cn = provider_->CreateConnection();
  auto rs = provider_->CreateRecordset();
  try {
    rs->Open(test::kSysRegQuery, *cn, 2, 2, -1);
    FAIL() << "opened on a closed connection";
  } catch (const Failure& f) {
    // ADO's number for a closed connection, not 3704 of a closed recordset.
    EXPECT_EQ(f.Number(), db::adoerr::InvalidConnection);
    EXPECT_EQ(f.Description(), db::InvalidConnection().Description());
  }
  // The recordset itself was never opened: using it is ADO's 3704.
  try {
    rs->Close();
    FAIL() << "closed a recordset that was never opened";
  } catch (const Failure& f) {
    EXPECT_EQ(f.Number(), db::adoerr::ObjectClosed);
  }
}

}  // namespace
}  // namespace tn::ado
