// The database objects the program uses, shaped after ADO's Connection and Recordset. The
// Windows build implements them over ADO; the project's own Jet engine implements them too.
// Every operation that fails throws tn::Failure with the provider's number and description;
// the numbers both providers share are in base/AdoNumbers.h.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/AdoNumbers.h"
#include "base/Failure.h"

namespace tn::db {

// A field value as the program sees it: its text, or no value for Null.
using FieldValue = std::optional<std::string>;

class Connection {
 public:
  virtual ~Connection() = default;
  virtual void ErrorsClear() = 0;
  virtual void SetMode(int mode) = 0;  // 3: read/write
  virtual void Open(const std::string& connectionString, const std::string& user,
                    const std::string& password, int options) = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  // Not one of ADO's: checks the open file before the program relies on it, reading only what
  // it must: the catalog's indexes and those of the named table agree with their rows (each live
  // row has its one entry, with the key the provider gives it), and the table's definition counts
  // its rows. Throws the provider's damaged-file failure (adoerr::Unspecified) saying what
  // disagrees. A provider that keeps the file's pages to itself may check less (the ADO
  // binding's says what).
  virtual void CheckFile(const std::string& table) = 0;
};

class Recordset {
 public:
  virtual ~Recordset() = default;
  // source: the query text; connection: an open connection of the same provider.
  virtual void Open(const std::string& source, Connection& connection, int cursorType, int lockType,
                    int options) = 0;
  // ADO's EOF: true when there is no current row.
  virtual bool Eof() const = 0;
  virtual int FieldCount() const = 0;
  virtual std::string FieldName(int index) const = 0;
  virtual FieldValue GetValue(int index) const = 0;
  // Fields(name).Value := value; the text is converted to the column's type.
  virtual void SetValue(const std::string& name, const FieldValue& value) = 0;
  // What the named column reads back as once SetValue(name, value) is written: the value
  // converted to the column's type as SetValue converts it, given as GetValue gives it (a
  // fraction in an integer column rounded, a Double in a Single column narrowed). Writes
  // nothing; fails as SetValue does for a name no column has or a text that does not convert.
  virtual FieldValue Converted(const std::string& name, const FieldValue& value) const = 0;
  // Writes the changed values of the current row to the file.
  virtual void Update() = 0;
  virtual void Close() = 0;
};

class Provider {
 public:
  virtual ~Provider() = default;
  virtual std::unique_ptr<Connection> CreateConnection() = 0;
  virtual std::unique_ptr<Recordset> CreateRecordset() = 0;
};

// The provider of this run, installed by the entry point (or a test).
Provider& CurrentProvider();
void SetCurrentProvider(Provider* provider);

// What ADO raises when a recordset is opened on a connection that is closed, or on none at all.
inline Failure InvalidConnection() {
  return Failure(adoerr::InvalidConnection,
                 "The connection cannot be used to perform this operation. It is either closed or "
                 "invalid in this context.");
}

}  // namespace tn::db
