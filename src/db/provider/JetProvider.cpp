#include "db/provider/JetProvider.h"

#include <memory>
#include <utility>

#include "base/Failure.h"
#include "db/provider/JetProviderText.h"
#include "jet/Database.h"
#include "jet/IndexCheck.h"
#include "jet/IndexWriter.h"
#include "jet/LongValue.h"
#include "jet/RowUpdate.h"
#include "jet/TableDef.h"
#include "values/Errors.h"
#include "values/Values.h"

namespace tn::jet {

namespace {

constexpr int kModeRead = 1;

[[noreturn]] void ThrowClosed() {
  throw Failure(db::adoerr::ObjectClosed, "Operation is not allowed when the object is closed.");
}
[[noreturn]] void ThrowOpen() {
  throw Failure(3705, "Operation is not allowed when the object is open.");
}
[[noreturn]] void ThrowNoItem() {
  throw Failure(db::adoerr::ItemNotFound,
                "Item cannot be found in the collection corresponding to the requested name or "
                "ordinal.");
}
[[noreturn]] void ThrowNoRecord() {
  throw Failure(3021,
                "Either BOF or EOF is True, or the current record has been deleted. Requested "
                "operation requires a current record.");
}

class JetConnection : public db::Connection {
 public:
  explicit JetConnection(StoreOpener open) : open_(std::move(open)) {}
  void ErrorsClear() override {}  // failures are thrown, none is kept
  void SetMode(int mode) override {
    if (database_) ThrowOpen();
    mode_ = mode;
  }

  void Open(const std::string& connectionString, const std::string&, const std::string&,
            int) override {
    if (database_) ThrowOpen();
    const ConnectionString cs(connectionString);
    const auto provider = cs.Get("Provider");
    if (!provider || !SameName(*provider, "Microsoft.Jet.OLEDB.4.0"))
      throw Failure(db::adoerr::ProviderNotFound,
                    "Provider cannot be found. It may not be properly installed.");
    const std::string path = cs.Get("Data Source").value_or("");
    const std::string password = cs.Get("Jet OLEDB:Database Password").value_or("");
    if (path.empty()) throw Failure(db::adoerr::Unspecified, "Could not find file ''.");
    // Read-only by the Mode property or by the string's Mode=Read, as ADO takes either.
    const auto modeText = cs.Get("Mode");
    const bool write = mode_ != kModeRead && !(modeText && SameName(*modeText, "Read"));
    database_ = NamingFile(
        path, [&] { return std::make_shared<Database>(open_(path, write), path, password); });
    writable_ = write;
  }

  void Close() override {
    if (!database_) ThrowClosed();
    database_.reset();  // releases the file and its lock
    carried_ = std::make_shared<std::vector<Bytes>>();
  }
  bool IsOpen() const override { return database_ != nullptr; }

  void CheckFile(const std::string& table) override {
    if (!database_) ThrowClosed();
    const Database& db = *database_;
    NamingFile(db.Path(), [&] {
      RequireIndexesAgree(db, ReadTableDef(db.File(), db.Version(), CatalogPage));
      const TableDef def = db.OpenTable(table);
      // The entries a row's write took from another file stand for it as they were written.
      RequireIndexesAgree(db, def, *carried_);
      TableScan scan(db, def);
      std::uint64_t rows = 0;
      while (scan.Next()) ++rows;
      CheckRowCount(def, rows);
    });
  }

  const std::shared_ptr<Database>& Db() const { return database_; }
  bool Writable() const { return writable_; }
  // The keys a row written through the connection took from another file's entries.
  using Carried = std::shared_ptr<std::vector<Bytes>>;
  const Carried& CarriedKeys() const { return carried_; }

 private:
  StoreOpener open_;  // a copy: a connection may outlive the provider that made it
  int mode_ = 0;
  bool writable_ = false;
  std::shared_ptr<Database> database_;
  Carried carried_ = std::make_shared<std::vector<Bytes>>();  // of the file open now
};

// The index entries of the row whose values were last read through any recordset of the
// provider: the update reads the installed front-end's row, then writes those values into the
// release's, whose indexes take the installed file's own keys wherever they stand for them.
using ReadKeys = std::shared_ptr<std::optional<RowKeys>>;

class JetRecordset : public db::Recordset {
 public:
  explicit JetRecordset(ReadKeys readKeys) : readKeys_(std::move(readKeys)) {}

  void Open(const std::string& source, db::Connection& connection, int, int, int) override {
    if (open_) ThrowOpen();
    auto* jet = dynamic_cast<JetConnection*>(&connection);
    if (!jet)
      throw Failure(3001,
                    "Arguments are of the wrong type, are out of acceptable range, or are in "
                    "conflict with one another.");
    if (!jet->IsOpen()) throw db::InvalidConnection();
    const std::string table = QueryTable(source);
    db_ = jet->Db();
    carriedInto_ = jet->CarriedKeys();
    writable_ = jet->Writable();
    Database& db = *jet->Db();
    NamingFile(db.Path(), [&] {
      def_ = db.OpenTable(table);
      // The whole table is walked: a row hidden by damage (its page's row count or map bit
      // cleared) shows only as a count the definition does not match, and the first row alone
      // would take such a table for one without a row.
      TableScan scan(db, def_);
      std::optional<TableScan::Found> first;
      std::uint64_t rows = 0;
      while (auto found = scan.Next()) {
        if (!first) first = std::move(found);
        ++rows;
      }
      CheckRowCount(def_, rows);
      if (first) {
        place_ = first->place;
        row_ = DecodeRow(def_, db.Version(), first->bytes);
      } else {
        place_.reset();
      }
    });
    pending_.clear();
    keysTaken_ = false;
    open_ = true;
  }

  bool Eof() const override {
    Check();
    return !place_;
  }
  int FieldCount() const override {
    Check();
    return static_cast<int>(def_.columns.size());
  }
  std::string FieldName(int index) const override {
    Check();
    if (index < 0 || static_cast<std::size_t>(index) >= def_.columns.size()) ThrowNoItem();
    return def_.columns[static_cast<std::size_t>(index)].name;
  }
  db::FieldValue GetValue(int index) const override {
    Check();
    if (index < 0 || static_cast<std::size_t>(index) >= def_.columns.size()) ThrowNoItem();
    if (!place_) ThrowNoRecord();
    const auto i = static_cast<std::size_t>(index);
    const Column& c = def_.columns[i];
    const Database& db = Db();
    TakeKeys(db);
    if (!row_[i]) return std::nullopt;
    return NamingFile(db.Path(), [&]() -> db::FieldValue {
      if (IsLongValue(c.type))
        return ValueToText(c, db.Version(), ReadLongValue(db.File(), db.Version(), *row_[i]));
      return ValueToText(c, db.Version(), *row_[i]);
    });
  }

  void SetValue(const std::string& name, const db::FieldValue& value) override {
    Check();
    const Column* c = def_.FindColumn(name);
    if (!c) ThrowNoItem();
    if (!place_) ThrowNoRecord();
    RowChange change;
    change.column = static_cast<std::size_t>(c - def_.columns.data());
    change.value = Stored(*c, value);
    for (auto& p : pending_)
      if (p.column == change.column) {
        p = std::move(change);
        return;
      }
    pending_.push_back(std::move(change));
  }

  db::FieldValue Converted(const std::string& name, const db::FieldValue& value) const override {
    Check();
    const Column* c = def_.FindColumn(name);
    if (!c) ThrowNoItem();
    const auto stored = Stored(*c, value);
    if (!stored) return std::nullopt;
    return ValueToText(*c, Db().Version(), *stored);
  }

  void Update() override {
    Check();
    if (!place_) ThrowNoRecord();
    if (pending_.empty()) return;
    if (!writable_)
      throw Failure(db::adoerr::Unspecified, "Cannot update. Database or object is read-only.");
    auto changes = std::move(pending_);
    pending_.clear();  // a failed update drops its values, as a cancelled edit does
    const RowKeys* carried = *readKeys_ ? &**readKeys_ : nullptr;
    row_ = NamingFile(Db().Path(),
                      [&] { return UpdateRow(Db(), def_, *place_, row_, changes, carried); });
    if (carried)
      for (const auto& key : carried->keys) carriedInto_->push_back(key.key);
  }

  void Close() override {
    if (!open_) ThrowClosed();
    open_ = false;
    pending_.clear();
    db_.reset();
  }

 private:
  // A recordset whose connection has been closed is closed too.
  void Check() const {
    if (!open_ || db_.expired()) ThrowClosed();
  }
  // The bytes the column stores for the value; Yes/No has no Null: Jet stores it as No.
  std::optional<Bytes> Stored(const Column& c, const db::FieldValue& value) const {
    if (value) return TextToValue(c, Db().Version(), *value);
    if (c.type == ColumnType::Boolean) return Bytes{0};
    return std::nullopt;
  }
  Database& Db() const {
    const auto db = db_.lock();
    if (!db) ThrowClosed();
    return *db;  // the connection keeps it alive while the call runs
  }

  // The first value read of the row takes the row's index entries, in place of any earlier
  // row's. A file whose entries cannot be read gives none: its values are encoded.
  void TakeKeys(const Database& db) const {
    if (keysTaken_) return;
    keysTaken_ = true;
    readKeys_->reset();
    try {
      *readKeys_ = ReadRowKeys(db, def_, MakePointer(place_->page, place_->slot),
                               ReadValues(db, def_, row_));
    } catch (const Failure&) {
    }
  }

  ReadKeys readKeys_;
  JetConnection::Carried carriedInto_;  // the connection's, for its check of the file
  mutable bool keysTaken_ = false;
  bool open_ = false;
  bool writable_ = false;
  std::weak_ptr<Database> db_;  // the connection's open file
  TableDef def_;
  std::optional<RowPlace> place_;
  std::vector<RowValue> row_;
  std::vector<RowChange> pending_;
};

class JetProvider : public db::Provider {
 public:
  explicit JetProvider(StoreOpener open) : open_(std::move(open)) {}
  std::unique_ptr<db::Connection> CreateConnection() override {
    return std::make_unique<JetConnection>(open_);
  }
  std::unique_ptr<db::Recordset> CreateRecordset() override {
    return std::make_unique<JetRecordset>(readKeys_);
  }

 private:
  StoreOpener open_;
  ReadKeys readKeys_ = std::make_shared<std::optional<RowKeys>>();
};

}  // namespace

StoreOpener FileOpener(PathMapping toNative) {
  return [toNative = std::move(toNative)](const std::string& path, bool write) {
    return OpenFileStore(toNative(path), write, path);
  };
}

std::unique_ptr<db::Provider> MakeProvider(StoreOpener open) {
  return std::make_unique<JetProvider>(std::move(open));
}

}  // namespace tn::jet
