// Changes made to a file the writer of new files made, so that it holds what another writer
// (another locale's Access, or Access itself where this engine encodes a key otherwise) puts
// there: a text column's sort order, a descending key column, a row's index entry with other key
// bytes or pointing elsewhere, a stored value changed in place. And the row's entries read back.
// Part of tn_test_jet.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "values/Values.h"

namespace tn::test {

// Names another sort order for a text column (a file of this writer: its column descriptors
// follow each other in column order).
void SetSortOrder(const std::filesystem::path& file, const std::string& password,
                  const std::string& table, const std::string& column, std::uint16_t sortOrder);

// Makes the first key column of the table's first physical index descending.
void SetFirstKeyDescending(const std::filesystem::path& file, const std::string& password,
                           const std::string& table);

// Gives change every entry of the table's first row in each index of the table (each index one
// leaf page), the entry whole: key bytes and the row pointer's four bytes.
void ChangeRowEntries(const std::filesystem::path& file, const std::string& password,
                      const std::string& table, const std::function<void(jet::Bytes&)>& change);

// The keys of the entries pointing at the table's first row, for each index in the definition's
// order.
std::vector<std::vector<jet::Bytes>> RowEntryKeys(const std::filesystem::path& file,
                                                  const std::string& password,
                                                  const std::string& table);

// Replaces the one place in the file that holds from by to (as long).
void ReplaceBytes(const std::filesystem::path& file, const std::string& from,
                  const std::string& to);

}  // namespace tn::test
