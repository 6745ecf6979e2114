// Facts of the Jet file format shared by the reader, the update in place and the writer of new
// files: column and page types, data pointers, and (FormatDescription) every offset and size
// that differs between Jet 3 and Jet 4.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tn::jet {

enum class JetVersion { Jet3, Jet4 };

// Every offset and size that differs between the two formats, in one place, grouped by the
// structure it belongs to. Each structure's code reads its numbers from here, never from
// literals of its own.
struct FormatDescription {
  JetVersion version;
  std::size_t pageSize;

  // Page 0: the database header. Both formats start the region RC4 masks at 0x18 and keep the
  // password at 0x42. A field only one format has (marked Jet 3 or Jet 4) is zero in the other.
  struct Header {
    std::uint8_t versionCode;  // the byte at 0x14 that names the format
    std::size_t maskedSize;    // bytes of the masked region
    std::size_t passwordSize;  // bytes of the password field (20 characters)
    std::size_t sortOrderAt;   // the database's sort order (its locale)
    std::size_t sortLeadAt;    // Jet 3: a word 1 before the sort order
    std::size_t createdAt;     // Jet 4: the creation date, which masks the password as well
    // Jet 4: a word and the engine's version text Access 2000 writes after the masked region.
    std::size_t engineWordAt, versionTextAt;
  } header;

  // Table definition pages: the first block, the column descriptors, the names, the physical
  // and the logical index entries. Offsets in a descriptor or an entry count from its start. A
  // field only one format has (marked Jet 3 or Jet 4) is zero in the other.
  struct TableDefinition {
    std::size_t rowCountAt, tableTypeAt, maxColumnsAt, varColumnsAt, columnCountAt, indexCountAt,
        realIndexCountAt, usageMapAt, freeMapAt;
    std::size_t firstBlockSize;  // the physical indexes' statistics follow it
    std::size_t freeSpaceAt;     // Jet 4: the page's free bytes
    std::size_t tagAt;           // Jet 3: two letters where Jet 4 keeps the free bytes
    // Jet 4 keeps a constant word in the first block, after each column's type byte and at the
    // start of each index entry.
    std::size_t definitionWordAt, columnWordAt, indexWordSize;
    std::size_t realIndexStatSize;  // statistics of each physical index, before the columns

    std::size_t columnSize;
    std::size_t columnNumberAt, varIndexAt, columnIdAt;  // the number, its variable slot, again
    std::size_t precisionAt, scaleAt, flagsAt, fixedOffsetAt, lengthAt;
    std::size_t sortOrderAt;    // text and memo; Jet 4 shares it with precision and scale
    std::size_t sortVersionAt;  // Jet 4
    std::size_t sortLeadAt;     // Jet 3: a word 1 before the sort order
    std::size_t codePageAt;     // Jet 3: the code page, where a Decimal has precision and scale
    std::size_t compressionAt;  // Jet 4: text and memo with Unicode compression

    std::size_t nameLengthSize;  // bytes of the length before each name

    std::size_t realIndexSize, realIndexKeysAt, realIndexUsageMapAt, realIndexFirstPageAt,
        realIndexFlagsAt;
    std::uint8_t realIndexFlagsSet;  // flag bits Access sets on every index it writes

    std::size_t logicalIndexSize, logicalIndexNumberAt, logicalIndexRealAt, logicalIndexRelatedAt,
        logicalIndexKindAt;
  } tableDef;

  // Data pages and their row slots. (Here and below, what both formats share is the member's
  // default.)
  struct DataPageLayout {
    std::size_t freeSpaceOffset = 2;  // 16 bits: bytes no row or slot uses
    std::size_t ownerOffset = 4;      // 32 bits: the table definition page, or "LVAL"
    std::size_t rowCountOffset;       // 16 bits
    std::size_t firstSlotOffset;      // 16 bits a slot (RowSlot), row 0 first
  } dataPage;

  // Rows: the column count, the variable-length offsets.
  struct RowLayout {
    std::size_t fieldSize;  // the column count, the variable count and each offset
    bool jumpTable;         // one-byte offsets with a table of 256-byte steps
  } row;

  // Usage maps.
  struct UsageMapLayout {
    std::size_t inlineStartOffset = 1;  // inline form (type 0): 32 bits, the first page's number
    std::size_t inlineBitsOffset = 5;   // inline form: where its bits begin
    std::size_t mapPagesOffset = 1;     // reference form (type 1): the 32-bit map page numbers
    std::size_t mapPageBitsOffset = 4;  // on a map page: where its bits begin
  } usageMap;

  // Long values (memo, OLE).
  struct LongValueLayout {
    std::size_t referenceSize = 12;  // the reference in the row: length and form, pointer, unused
    std::size_t pointerOffset = 4;   // the reference's data pointer
    std::size_t chainLinkSize = 4;   // a chain's row: the next row's pointer before the data
  } longValue;

  // Index pages.
  struct IndexPageLayout {
    std::size_t freeSpaceOffset = 2;  // 16 bits
    std::size_t ownerOffset = 4;      // 32 bits: the table definition page
    std::size_t tailPageOffset;       // node pages: 32 bits, the last child page
    std::size_t prefixOffset;         // the length of the prefix every entry shares with the first
    std::size_t prefixSize;           // its bytes
    std::size_t maskOffset;           // one bit for each byte of the entry area
    std::size_t entriesOffset;        // the entry area, which runs to the page's end
  } indexPage;
};

inline constexpr FormatDescription kJet3Format{
    .version = JetVersion::Jet3,
    .pageSize = 2048,
    .header = {.versionCode = 0,
               .maskedSize = 126,
               .passwordSize = 20,
               .sortOrderAt = 0x3A,
               .sortLeadAt = 0x38,
               .createdAt = 0,
               .engineWordAt = 0,
               .versionTextAt = 0},
    .tableDef = {.rowCountAt = 12,
                 .tableTypeAt = 20,
                 .maxColumnsAt = 21,
                 .varColumnsAt = 23,
                 .columnCountAt = 25,
                 .indexCountAt = 27,
                 .realIndexCountAt = 31,
                 .usageMapAt = 35,
                 .freeMapAt = 39,
                 .firstBlockSize = 43,
                 .freeSpaceAt = 0,
                 .tagAt = 2,
                 .definitionWordAt = 0,
                 .columnWordAt = 0,
                 .indexWordSize = 0,
                 .realIndexStatSize = 8,
                 .columnSize = 18,
                 .columnNumberAt = 1,
                 .varIndexAt = 3,
                 .columnIdAt = 5,
                 .precisionAt = 11,
                 .scaleAt = 12,
                 .flagsAt = 13,
                 .fixedOffsetAt = 14,
                 .lengthAt = 16,
                 .sortOrderAt = 9,
                 .sortVersionAt = 0,
                 .sortLeadAt = 7,
                 .codePageAt = 11,
                 .compressionAt = 0,
                 .nameLengthSize = 1,
                 .realIndexSize = 39,
                 .realIndexKeysAt = 0,
                 .realIndexUsageMapAt = 30,
                 .realIndexFirstPageAt = 34,
                 .realIndexFlagsAt = 38,
                 .realIndexFlagsSet = 0x00,
                 .logicalIndexSize = 20,
                 .logicalIndexNumberAt = 0,
                 .logicalIndexRealAt = 4,
                 .logicalIndexRelatedAt = 9,
                 .logicalIndexKindAt = 19},
    .dataPage = {.rowCountOffset = 8, .firstSlotOffset = 10},
    .row = {.fieldSize = 1, .jumpTable = true},
    .usageMap = {},
    .longValue = {},
    .indexPage = {.tailPageOffset = 0x10,
                  .prefixOffset = 0x14,
                  .prefixSize = 1,
                  .maskOffset = 0x16,
                  .entriesOffset = 0xF8},
};

inline constexpr FormatDescription kJet4Format{
    .version = JetVersion::Jet4,
    .pageSize = 4096,
    .header = {.versionCode = 1,
               .maskedSize = 128,
               .passwordSize = 40,
               .sortOrderAt = 0x6E,
               .sortLeadAt = 0,
               .createdAt = 0x72,
               .engineWordAt = 0x98,
               .versionTextAt = 0x9C},
    .tableDef = {.rowCountAt = 16,
                 .tableTypeAt = 40,
                 .maxColumnsAt = 41,
                 .varColumnsAt = 43,
                 .columnCountAt = 45,
                 .indexCountAt = 47,
                 .realIndexCountAt = 51,
                 .usageMapAt = 55,
                 .freeMapAt = 59,
                 .firstBlockSize = 63,
                 .freeSpaceAt = 2,
                 .tagAt = 0,
                 .definitionWordAt = 0x0C,
                 .columnWordAt = 1,
                 .indexWordSize = 4,
                 .realIndexStatSize = 12,
                 .columnSize = 25,
                 .columnNumberAt = 5,
                 .varIndexAt = 7,
                 .columnIdAt = 9,
                 .precisionAt = 11,
                 .scaleAt = 12,
                 .flagsAt = 15,
                 .fixedOffsetAt = 21,
                 .lengthAt = 23,
                 .sortOrderAt = 11,
                 .sortVersionAt = 14,
                 .sortLeadAt = 0,
                 .codePageAt = 0,
                 .compressionAt = 16,
                 .nameLengthSize = 2,
                 .realIndexSize = 52,
                 .realIndexKeysAt = 4,
                 .realIndexUsageMapAt = 34,
                 .realIndexFirstPageAt = 38,
                 .realIndexFlagsAt = 46,
                 .realIndexFlagsSet = 0x80,
                 .logicalIndexSize = 28,
                 .logicalIndexNumberAt = 4,
                 .logicalIndexRealAt = 8,
                 .logicalIndexRelatedAt = 13,
                 .logicalIndexKindAt = 23},
    .dataPage = {.rowCountOffset = 12, .firstSlotOffset = 14},
    .row = {.fieldSize = 2, .jumpTable = false},
    .usageMap = {},
    .longValue = {},
    .indexPage = {.tailPageOffset = 0x14,
                  .prefixOffset = 0x18,
                  .prefixSize = 2,
                  .maskOffset = 0x1B,
                  .entriesOffset = 0x1E0},
};

inline constexpr const FormatDescription& FormatOf(JetVersion v) {
  return v == JetVersion::Jet3 ? kJet3Format : kJet4Format;
}

inline constexpr std::size_t PageSize(JetVersion v) {
  return FormatOf(v).pageSize;
}

// Column type codes as stored in a table definition.
enum class ColumnType : std::uint8_t {
  Boolean = 0x01,  // Yes/No: the value lives in the null mask
  Byte = 0x02,
  Integer = 0x03,   // 16-bit
  Long = 0x04,      // 32-bit
  Currency = 0x05,  // 64-bit, scaled by 10000
  Single = 0x06,
  Double = 0x07,
  DateTime = 0x08,  // double: days since 1899-12-30
  Binary = 0x09,
  Text = 0x0A,
  OLE = 0x0B,
  Memo = 0x0C,
  Guid = 0x0F,     // Replication ID
  Numeric = 0x10,  // Decimal
};

// The General sort order's locale, the one whose text keys this engine encodes (Jet 4 with the
// sort order's version 0, the one Access 2000 to 2007 write).
inline constexpr std::uint16_t GeneralSortOrder = 1033;

struct Column {
  std::string name;
  ColumnType type = ColumnType::Text;
  std::uint16_t number = 0;        // position in the row's null mask
  std::uint16_t varIndex = 0;      // index among the variable-length columns
  std::uint16_t fixedOffset = 0;   // offset of a fixed-length value in the fixed area
  std::uint16_t length = 0;        // declared length in bytes
  std::uint8_t flags = 0;          // the descriptor's bit mask (0x01: fixed length)
  std::uint8_t precision = 0;      // Decimal
  std::uint8_t scale = 0;          // Decimal
  bool compressedUnicode = false;  // Jet 4 text and memo with Unicode compression
  // Text and memo: the locale of the sort order and (Jet 4) its version.
  std::uint16_t sortOrder = GeneralSortOrder;
  std::uint8_t sortVersion = 0;
  bool IsFixed() const { return (flags & 0x01) != 0; }
};

// One index of a table as its definition describes it: a logical index (name, primary key or
// foreign key) together with the physical index that holds its entries. Several logical
// indexes may share one physical index (realNumber).
struct IndexColumn {
  std::uint16_t columnNumber = 0;  // Column::number of the indexed column
  bool ascending = true;
};

struct IndexDef {
  std::string name;
  std::uint32_t number = 0;          // the logical index's number
  std::uint32_t realNumber = 0;      // the physical index it uses
  std::vector<IndexColumn> columns;  // key columns in key order (up to 10)
  std::uint32_t usageMap = 0;        // data pointer (page << 8 | row) to its usage map
  std::uint32_t firstPage = 0;       // the root page of the index tree
  std::uint8_t flags = 0;            // IndexFlag bits
  std::uint8_t kind = 0;             // 1 primary key, 2 foreign key, 0 otherwise
  bool Unique() const { return (flags & 0x01) != 0 || kind == 1; }
  bool PrimaryKey() const { return kind == 1; }
  bool ForeignKey() const { return kind == 2; }
};

namespace IndexFlag {
inline constexpr std::uint8_t Unique = 0x01;
inline constexpr std::uint8_t IgnoreNulls = 0x02;
inline constexpr std::uint8_t Required = 0x08;
}  // namespace IndexFlag

// The catalog's (MSysObjects') definition page, in every Jet file: where a reader starts and
// where the writer of new files puts it.
inline constexpr std::uint32_t CatalogPage = 2;

// The catalog's Type column: the kind of object a row names (a 16-bit Integer). Access sets the
// high bit on its own documents (a form is 0x8000, a report 0x8004), so the kind is the low 15
// bits.
namespace ObjectType {
inline constexpr std::uint16_t KindMask = 0x7FFF;
inline constexpr std::uint16_t Table = 1;
inline constexpr std::uint16_t Container = 3;  // a folder of objects: Tables, Relationships...
}  // namespace ObjectType

// The catalog's Flags column (a 32-bit Long).
namespace ObjectFlag {
// Either bit marks an object the engine or Access keeps for itself (a system table), one that a
// list of the user's tables leaves out (DAO's dbSystemObject is the two together).
inline constexpr std::uint32_t SystemBits = 0x80000002;
// The one of them the writer of new files sets on its containers and on the catalog.
inline constexpr std::uint32_t System = 0x80000000;
}  // namespace ObjectFlag

// The catalog's Id column. A table's id is its definition page; page numbers have three bytes
// (as in a data pointer), so the reader takes the low three. The containers' ids are fixed.
namespace ObjectId {
inline constexpr std::uint32_t PageMask = 0x00FFFFFF;
inline constexpr std::uint32_t Root = 0x0F000000;    // the parent of the containers
inline constexpr std::uint32_t Tables = 0x0F000001;  // the parent of every table
inline constexpr std::uint32_t Databases = 0x0F000002;
inline constexpr std::uint32_t Relationships = 0x0F000003;
}  // namespace ObjectId

// Page types, the first byte of every page.
namespace PageType {
inline constexpr std::uint8_t Header = 0x00;
inline constexpr std::uint8_t Data = 0x01;
inline constexpr std::uint8_t TableDef = 0x02;
inline constexpr std::uint8_t IndexNode = 0x03;
inline constexpr std::uint8_t IndexLeaf = 0x04;
inline constexpr std::uint8_t UsageMap = 0x05;
}  // namespace PageType

// A row slot on a data page: the row's offset in the low 13 bits and two flags.
namespace RowSlot {
inline constexpr std::uint16_t OffsetMask = 0x1FFF;
inline constexpr std::uint16_t Pointer = 0x4000;  // the row holds a pointer to where it moved
inline constexpr std::uint16_t Deleted = 0x8000;
}  // namespace RowSlot

// A data pointer: page number in the upper three bytes, row number in the low byte.
inline constexpr std::uint32_t PointerPage(std::uint32_t p) {
  return p >> 8;
}
inline constexpr std::uint32_t PointerRow(std::uint32_t p) {
  return p & 0xFF;
}
inline constexpr std::uint32_t MakePointer(std::uint32_t page, std::uint32_t row) {
  return page << 8 | (row & 0xFF);
}

}  // namespace tn::jet
