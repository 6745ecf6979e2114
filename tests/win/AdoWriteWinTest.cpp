// Fields(name).Value := text through the binding, on the system's own ADO Recordset (fields
// appended, opened without a connection, one new row): each field must hold a VARIANT of its
// own type with the exact value, whatever the workstation's locale. tests/win/run.sh runs these
// under a German and an English locale (TN_EXPECT_DECIMAL names the separator it expects).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "base/Failure.h"
#include "db/provider/ado/AdoFields.h"
#include "db/provider/ado/AdoObjects.h"
#include "db/provider/ado/VariantText.h"
#include "platform/win32/Com.h"
#include "platform/win32/Utf.h"

namespace tn::ado {
namespace {

using win32::ComPtr;
using win32::Variant;

constexpr int kNullable = 0x20 | 0x40;  // adFldIsNullable | adFldMayBeNull
constexpr int kBigInt = 20;             // adBigInt: not a type of Jet's

// The payload a VARIANT of this type carries, for an exact comparison.
std::string Payload(const VARIANT& v) {
  auto raw = [&](const void* p, std::size_t n) {
    return std::string(static_cast<const char*>(p), n);
  };
  switch (v.vt) {
    case VT_BOOL:
      return raw(&v.boolVal, sizeof v.boolVal);
    case VT_UI1:
      return raw(&v.bVal, 1);
    case VT_I2:
      return raw(&v.iVal, 2);
    case VT_I4:
      return raw(&v.lVal, 4);
    case VT_R4:
      return raw(&v.fltVal, 4);
    case VT_R8:
    case VT_DATE:
    case VT_CY:
      return raw(&v.llVal, 8);
    case VT_DECIMAL:
      return std::to_string(v.decVal.scale) + "/" + std::to_string(v.decVal.sign) + "/" +
             std::to_string(v.decVal.Hi32) + "/" + std::to_string(v.decVal.Lo64);
    case VT_BSTR:
      return win32::Narrow({v.bstrVal, SysStringLen(v.bstrVal)});
    case VT_ARRAY | VT_UI1:
      return raw(v.parray->pvData, v.parray->rgsabound[0].cElements);
    default:
      return {};
  }
}

struct WriteCase {
  const char* name;
  int type;
  long size;
  db::FieldValue text;
  void (*expect)(VARIANT&);
  db::FieldValue readBack;  // the text the binding reads the value back as
};

const WriteCase kWrites[] = {
    {"Active", adtype::Boolean, 0, "True",
     [](VARIANT& v) { v.vt = VT_BOOL, v.boolVal = VARIANT_TRUE; }, "True"},
    {"Archived", adtype::Boolean, 0, "False",
     [](VARIANT& v) { v.vt = VT_BOOL, v.boolVal = VARIANT_FALSE; }, "False"},
    {"Level", adtype::UnsignedTinyInt, 0, "200", [](VARIANT& v) { v.vt = VT_UI1, v.bVal = 200; },
     "200"},
    {"Offset", adtype::SmallInt, 0, "-32768", [](VARIANT& v) { v.vt = VT_I2, v.iVal = -32768; },
     "-32768"},
    {"Seats", adtype::Integer, 0, "2147483647",
     [](VARIANT& v) { v.vt = VT_I4, v.lVal = 2147483647; }, "2147483647"},
    {"Ratio", adtype::Single, 0, "0.125", [](VARIANT& v) { v.vt = VT_R4, v.fltVal = 0.125f; },
     "0.125"},
    {"Discount", adtype::Double, 0, "0.125", [](VARIANT& v) { v.vt = VT_R8, v.dblVal = 0.125; },
     "0.125"},
    {"Rate", adtype::Double, 0, "89.5", [](VARIANT& v) { v.vt = VT_R8, v.dblVal = 89.5; }, "89.5"},
    {"Share", adtype::Double, 0, "0.1", [](VARIANT& v) { v.vt = VT_R8, v.dblVal = 0.1; }, "0.1"},
    {"Price", adtype::Currency, 0, "12.3456",
     [](VARIANT& v) { v.vt = VT_CY, v.cyVal.int64 = 123456; }, "12.3456"},
    {"Fee", adtype::Currency, 0, "-0.5", [](VARIANT& v) { v.vt = VT_CY, v.cyVal.int64 = -5000; },
     "-0.5"},
    // Wine's ADO gives no NumericScale: a decimal keeps the digits its text has.
    {"Amount", adtype::Numeric, 0, "1234.5678",
     [](VARIANT& v) {
       v.decVal = DECIMAL{};
       v.decVal.scale = 4, v.decVal.Lo64 = 12345678;
       v.vt = VT_DECIMAL;
     },
     "1234.5678"},
    {"Rebate", adtype::Decimal, 0, "-0.125",
     [](VARIANT& v) {
       v.decVal = DECIMAL{};
       v.decVal.scale = 3, v.decVal.sign = DECIMAL_NEG, v.decVal.Lo64 = 125;
       v.vt = VT_DECIMAL;
     },
     "-0.125"},
    // 2020-02-29 is day 43890 after 1899-12-30; 13:45:00 is 49500 seconds.
    {"LastRun", adtype::Date, 0, "2020-02-29 13:45:00",
     [](VARIANT& v) { v.vt = VT_DATE, v.date = 43890 + 49500 / 86400.0; }, "2020-02-29 13:45:00"},
    {"Since", adtype::Date, 0, "1999-12-31", [](VARIANT& v) { v.vt = VT_DATE, v.date = 36525; },
     "1999-12-31 00:00:00"},
    {"SiteId", adtype::GUID, 0, "{6b29fc40-ca47-1067-b31d-00dd010662da}",
     [](VARIANT& v) {
       v.vt = VT_BSTR, v.bstrVal = SysAllocString(L"{6B29FC40-CA47-1067-B31D-00DD010662DA}");
     },
     "{6B29FC40-CA47-1067-B31D-00DD010662DA}"},
    {"Key", adtype::VarBinary, 16, "00ff7f",
     [](VARIANT& v) {
       v.vt = VT_ARRAY | VT_UI1, v.parray = SafeArrayCreateVector(VT_UI1, 0, 3);
       std::memcpy(v.parray->pvData, "\x00\xff\x7f", 3);
     },
     "00ff7f"},
    {"Logo", adtype::LongVarBinary, 0, "",
     [](VARIANT& v) { v.vt = VT_ARRAY | VT_UI1, v.parray = SafeArrayCreateVector(VT_UI1, 0, 0); },
     ""},
    {"CompanyName", adtype::VarWChar, 50, "Harbour View \xC2\xB7 Data",
     [](VARIANT& v) { v.vt = VT_BSTR, v.bstrVal = SysAllocString(L"Harbour View \u00B7 Data"); },
     "Harbour View \xC2\xB7 Data"},
    {"Notes", adtype::LongVarWChar, 0, "line one\r\nline two",
     [](VARIANT& v) { v.vt = VT_BSTR, v.bstrVal = SysAllocString(L"line one\r\nline two"); },
     "line one\r\nline two"},
    {"Licence", adtype::VarWChar, 30, std::nullopt, [](VARIANT& v) { v.vt = VT_NULL; },
     std::nullopt},
    // A type the binding does not know keeps the text; the provider converts it.
    {"Ticks", kBigInt, 0, "12",
     [](VARIANT& v) { v.vt = VT_BSTR, v.bstrVal = SysAllocString(L"12"); }, "12"},
};

// A recordset of ADO's own, with one field per case and one new row.
class AdoTypedWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(com_.Result()));
    ExpectTheLocaleAsked();
    rs_ = NewRecordset();
    ASSERT_TRUE(SUCCEEDED(rs_->get_Fields(fields_.Put())));
    for (const WriteCase& c : kWrites) {
      VARIANT none;
      Missing(none);
      win32::Bstr name(win32::Widen(c.name));
      ASSERT_TRUE(SUCCEEDED(fields_->Append(name.Get(), c.type, c.size, kNullable, none)))
          << c.name;
    }
    VARIANT a, b;
    Missing(a);
    Missing(b);
    ASSERT_TRUE(SUCCEEDED(rs_->Open(a, b, -1, -1, -1)));
    ASSERT_TRUE(SUCCEEDED(rs_->AddNew(a, b)));
  }
  void TearDown() override {
    if (rs_) rs_->Close();
  }

  // A test run in a given locale must really run in it, or it proves nothing.
  static void ExpectTheLocaleAsked() {
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {}, decimal[8] = {};
    GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH);
    GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, decimal, 8);
    std::cout << "locale " << win32::Narrow(name) << ", decimal separator '"
              << win32::Narrow(decimal) << "'\n";
    if (const char* expected = std::getenv("TN_EXPECT_DECIMAL")) {
      ASSERT_EQ(win32::Narrow(decimal), expected) << "the run did not get the locale it asked for";
    }
  }

  void Read(const char* name, Variant& value) {
    Variant key;
    key.Get().vt = VT_BSTR;
    key.Get().bstrVal = win32::Bstr(win32::Widen(name)).Release();
    ComPtr<com::Field> field;
    ASSERT_TRUE(SUCCEEDED(fields_->get_Item(key.Get(), field.Put()))) << name;
    ASSERT_TRUE(SUCCEEDED(field->get_Value(value.Put()))) << name;
  }
  db::FieldValue ReadText(const char* name) {
    Variant value;
    Read(name, value);
    return VariantToText(value.Get());
  }

  win32::ComApartment com_;
  ComPtr<com::Recordset> rs_;
  ComPtr<com::Fields> fields_;
};

TEST_F(AdoTypedWrite, EachFieldHoldsItsOwnTypeAndTheExactValue) {
  for (const WriteCase& c : kWrites) {
    SetFieldValue(*fields_.Get(), c.name, c.text, nullptr);
    Variant expected;
    c.expect(expected.Get());
    Variant back;
    Read(c.name, back);
    EXPECT_EQ(back.Get().vt, expected.Get().vt) << c.name;
    EXPECT_EQ(Payload(back.Get()), Payload(expected.Get())) << c.name;
    // Read back, the value gives the same text again: reading knows no locale either.
    EXPECT_EQ(VariantToText(back.Get()), c.readBack) << c.name;
  }
}

TEST_F(AdoTypedWrite, ATextThatDoesNotConvertIsRefusedAndNothingIsWritten) {
  const std::string tooLong(51, 'x');  // CompanyName holds 50 characters
  const struct {
    const char* name;
    const char* good;
    const char* bad;
  } cases[] = {
      // A comma is no decimal separator in any locale: never 125 or 15.
      {"Seats", "12", "12,5"},
      {"Discount", "0.125", "0,125"},
      {"Price", "12.3456", "12,3456"},
      {"Amount", "1.5", "1,5"},
      {"Rate", "89.5", "1e999"},
      {"Level", "200", "256"},
      {"Offset", "1", "32768"},
      {"Active", "True", "maybe"},
      {"LastRun", "2020-02-29 13:45:00", "2019-02-29 00:00:00"},
      {"LastRun", "2020-02-29 13:45:00", "29.02.2020 13:45"},
      {"SiteId", "{6B29FC40-CA47-1067-B31D-00DD010662DA}", "{0011}"},
      {"Key", "00ff", "0g"},
      {"Key", "00ff", "000102030405060708090a0b0c0d0e0f10"},  // 17 bytes, the field holds 16
      {"CompanyName", "Harbour", tooLong.c_str()},
      {"Rebate", "1", "79228162514264337593543950336"},  // 2^96: beyond a DECIMAL
  };
  for (const auto& c : cases) {
    SetFieldValue(*fields_.Get(), c.name, c.good, nullptr);
    const db::FieldValue before = ReadText(c.name);
    try {
      SetFieldValue(*fields_.Get(), c.name, c.bad, nullptr);
      ADD_FAILURE() << c.name << " took '" << c.bad << "'";
    } catch (const Failure& f) {
      EXPECT_EQ(f.Number(), -2147217887) << c.name << " '" << c.bad << "'";
    }
    EXPECT_EQ(ReadText(c.name), before) << c.name << " '" << c.bad << "'";
  }
}

// What a field is given is the text as the binding converts it to the field's type: Converted
// tells it without writing anything, and the field then reads back as exactly that.
TEST_F(AdoTypedWrite, ConvertedIsWhatTheFieldReadsBackAs) {
  struct Case {
    const char* name;
    db::FieldValue text;
    db::FieldValue converted;
  };
  std::vector<Case> cases = {
      {"Seats", "89.5", "90"},  // half to even, as ADO's own conversions round
      {"Offset", "-2.5", "-2"},
      {"Level", "0.5", "0"},
      {"Ratio", "3.14159265358979", "3.1415927"},
      {"Price", "1.23455", "1.2346"},
      {"Active", "Yes", "True"},
  };
  for (const WriteCase& c : kWrites) cases.push_back({c.name, c.text, c.readBack});
  for (const Case& c : cases) {
    const db::FieldValue before = ReadText(c.name);
    EXPECT_EQ(ConvertedFieldValue(*fields_.Get(), c.name, c.text, nullptr), c.converted) << c.name;
    EXPECT_EQ(ReadText(c.name), before) << c.name << ": Converted wrote";
    SetFieldValue(*fields_.Get(), c.name, c.text, nullptr);
    EXPECT_EQ(ReadText(c.name), c.converted) << c.name;
  }
}

// Where ADO gives a decimal field's scale and precision (Windows' ADO does, Wine's does not),
// the text is rounded to the scale as Jet rounds it, and too many digits are refused.
TEST(TypedVariant, ADecimalTakesTheFieldsScaleWhereADOGivesIt) {
  const FieldType money{.type = adtype::Numeric, .definedSize = 19, .precision = 10, .scale = 2};
  Variant v;
  TextToVariant("1.235", money, v.Get());
  ASSERT_EQ(v.Get().vt, VT_DECIMAL);
  EXPECT_EQ(VariantToText(v.Get()), "1.24");
  TextToVariant("-0.125", money, v.Get());
  EXPECT_EQ(VariantToText(v.Get()), "-0.12");                           // half to even
  EXPECT_THROW(TextToVariant("123456789.5", money, v.Get()), Failure);  // 11 digits > 10
  EXPECT_EQ(v.Get().vt, VT_EMPTY);
}

}  // namespace
}  // namespace tn::ado
