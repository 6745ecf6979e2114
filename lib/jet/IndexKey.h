// Jet's index key encoding: the bytes an index entry holds for one column's value, ordered as
// Jet orders them (text in the General sort order).
#pragma once

#include <optional>
#include <string>

#include "values/Format.h"
#include "values/Values.h"

namespace tn::jet {

// The key bytes of one column value, its flag byte included. stored: the value's stored bytes
// as Values.h describes them; nullopt for Null. Returns nullopt when the engine cannot encode
// the value (a type without an encoding here, a text sort order or character it has no codes
// for), with the reason in why: callers refuse rather than write an entry Jet would not find.
std::optional<Bytes> EncodeKeyColumn(const Column& column, JetVersion version,
                                     const std::optional<Bytes>& stored, bool ascending = true,
                                     std::string* why = nullptr);

// A key column's shape: what its key bytes depend on besides the value (text: the General sort
// order only, see TextKey).
struct KeyShape {
  JetVersion version;
  ColumnType type;
  bool ascending;
};

// The shapes this engine encodes, each with the test that holds its keys against reference data
// (IndexKeyShapes.md says the same for a reader). A shape not listed gets no key: nothing shows
// what Jet writes for it.
struct ListedShape {
  KeyShape shape;
  std::string heldBy;  // the test suite and case
  std::string file;    // a reference file it reads that holds such a key, under ../shared
};
const std::vector<ListedShape>& ListedShapes();
const ListedShape* FindListedShape(const KeyShape& shape);

// The type's name as Access shows it ("Date/Time").
std::string TypeName(ColumnType type);

// The key of a whole entry: the columns' keys one after another. nullopt as above.
std::optional<Bytes> EncodeKey(const std::vector<const Column*>& columns,
                               const std::vector<bool>& ascending, JetVersion version,
                               const std::vector<std::optional<Bytes>>& values,
                               std::string* why = nullptr);

}  // namespace tn::jet
