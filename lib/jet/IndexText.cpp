#include "jet/IndexText.h"

namespace tn::jet {

std::optional<Bytes> TextKey(const Column& column, JetVersion version,
                             std::span<const std::uint8_t> stored, std::string* why) {
  // Another sort order (or General's later version) orders characters by other codes, which
  // this engine does not have: its keys would not be the ones Jet looks for.
  const bool general = column.sortOrder == GeneralSortOrder &&
                       (version == JetVersion::Jet3 || column.sortVersion == 0);
  if (!general) {
    if (why)
      *why = "the column '" + column.name + "' is sorted in the sort order " +
             std::to_string(column.sortOrder) +
             (version == JetVersion::Jet4 ? " version " + std::to_string(column.sortVersion)
                                          : std::string()) +
             ", and this engine encodes text keys in the General sort order (" +
             std::to_string(GeneralSortOrder) + ") only";
    return std::nullopt;
  }
  if (version == JetVersion::Jet3) return Jet3GeneralKey(stored, why);
  auto key = Jet4GeneralKey(DecodeTextUnits(stored), why);
  if (!key && why) *why = "in the column '" + column.name + "', " + *why;
  return key;
}

}  // namespace tn::jet
