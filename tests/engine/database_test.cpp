// The base database: cursors by name, memory tables, emptying, index lists,
// transactions, statements and properties.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/base_database.h"
#include "engine/base_session.h"
#include "engine/korel_errors.h"
#include "engine/mem_table.h"

namespace korel {
namespace {

template <class F>
std::uint16_t CodeOf(F&& operation) {
  try {
    operation();
  } catch (const EKorelEngineError& e) {
    return e.Code();
  }
  return 0;
}

// A database whose tables are memory tables named by their file.
class TTestDatabase : public TBaseDatabase {
public:
  using TBaseDatabase::TBaseDatabase;
  int tablesOpened = 0;
  void OpenTable(std::string_view tableName, std::string_view, std::string_view, std::string_view, std::uint16_t,
                 std::uint32_t, std::uint32_t, std::uint32_t, bool, const void*, TBaseTable*& cursor) override {
    ++tablesOpened;
    cursor = NewTable(tableName, std::string(tableName) + ".dat");
  }
  TMemTable* NewTable(std::string_view name, std::string_view fileName) {
    FLDDesc field{};
    std::strcpy(field.name, "Code");
    field.fieldType = fldINT32;
    auto* table = TBaseTable::Create<TMemTable>(this, &Cursors(), name, std::span<const FLDDesc>(&field, 1));
    table->SetFileName(fileName);
    std::int32_t code = 7;
    table->AppendRecord(reinterpret_cast<std::uint8_t*>(&code));
    return table;
  }
};

class DatabaseTest : public ::testing::Test {
protected:
  DatabaseTest() : session(nullptr, "", "S", nullptr) {
    DBDesc description{};
    CopyText(description.physicalName, "/data/");
    database = TBaseDatabase::Create<TTestDatabase>({}, dbiREADWRITE, dbiOPENSHARED, session, "secret", &description,
                                                    &session.Databases());
  }
  TBaseSession session;
  TTestDatabase* database = nullptr;
};

TEST_F(DatabaseTest, CursorsAreFoundByTableOrFileName) {
  TMemTable* orders = database->NewTable("Orders", "/data/orders.dat");
  database->NewTable("Lines", "");  // no file name: never found
  TBaseTable* found = nullptr;
  database->FindCursor("ORDERS", found);
  EXPECT_EQ(found, orders);
  database->FindCursor("/DATA/orders.dat", found);
  EXPECT_EQ(found, orders);
  database->FindCursorByName("orders;extra", found);
  EXPECT_EQ(found, orders);
  EXPECT_EQ(CodeOf([&] { database->FindCursor("Lines", found); }), DBIERR_NOSUCHTABLE);
  EXPECT_EQ(CodeOf([&] { database->FindCursor("", found); }), DBIERR_INVALIDPARAM);
  std::uint32_t count = 0;
  database->NewTable("orders", "x.dat");
  database->CountOpenCursors("Orders", count);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(CodeOf([&] { database->CountOpenCursors("None", count); }), DBIERR_NOSUCHTABLE);
}

TEST_F(DatabaseTest, MemoryTablesAreOwnedByTheDatabase) {
  FLDDesc field{};
  field.fieldType = fldINT16;
  TBaseTable* table = nullptr;
  database->CreateMemTable("Temp", 1, table, &field);
  ASSERT_NE(table, nullptr);
  EXPECT_TRUE(database->Cursors().Contains(table));
  EXPECT_EQ(CodeOf([&] { database->CreateMemTable("Temp", 0, table, &field); }), DBIERR_INVALIDPARAM);
  EXPECT_EQ(CodeOf([&] { database->CreateMemTable("Temp", 1, table, nullptr); }), DBIERR_INVALIDPARAM);
  // A layout too large for a record cannot be created.
  std::vector<FLDDesc> wide(3);
  for (FLDDesc& f : wide) {
    f.fieldType = fldBYTES;
    f.length = 30000;
  }
  EXPECT_EQ(CodeOf([&] { database->CreateMemTable("Wide", 3, table, wide.data()); }), DBIERR_INVALIDTABLECREATE);
}

TEST_F(DatabaseTest, EmptyingByNameUsesATemporaryCursor) {
  TMemTable* open = database->NewTable("Open", "open.dat");
  database->EmptyTable(open, "", "");
  std::uint32_t count = 1;
  open->GetRecordCount(count);
  EXPECT_EQ(count, 0u);
  const int before = database->Cursors().Count();
  database->EmptyTable(nullptr, "Other", "");
  EXPECT_EQ(database->tablesOpened, 1);
  EXPECT_EQ(database->Cursors().Count(), before);
}

TEST_F(DatabaseTest, IndexListsNeedIndexes) {
  TBaseTable* list = nullptr;
  database->NewTable("Open", "open.dat");
  EXPECT_EQ(CodeOf([&] { database->OpenIndexList("Open", "", list); }), DBIERR_NOTINDEXED);
  const int before = database->Cursors().Count();
  EXPECT_EQ(CodeOf([&] { database->OpenIndexList("Closed", "", list); }), DBIERR_NOTINDEXED);
  EXPECT_EQ(database->Cursors().Count(), before);  // the temporary cursor is gone
}

TEST_F(DatabaseTest, DescriptionParametersAndProperties) {
  EXPECT_EQ(database->Password(), "secret");
  std::string directory;
  database->GetDirectory(false, directory);
  EXPECT_EQ(directory, "/data/");
  database->SetDirectory("/other");
  database->GetDirectory(false, directory);
  EXPECT_EQ(directory, "/other");
  database->SetParam("User Name", "anne");
  database->SetParam("Other", "ignored");
  EXPECT_EQ(database->UserName(), "anne");
  std::uint16_t level = 0;
  std::uint16_t length = 0;
  database->GetProp(0x50000, &level, sizeof level, length);
  EXPECT_EQ(level, 27);
  EXPECT_EQ(length, 2);
  char type[5] = {};
  database->GetProp(0x50002, type, sizeof type, length);
  EXPECT_STREQ(type, "STAN");
  EXPECT_EQ(length, 9);
  EXPECT_EQ(CodeOf([&] { database->GetProp(0x50009, type, sizeof type, length); }), DBIERR_NOTSUPPORTED);
}

TEST_F(DatabaseTest, TransactionsListsAndStatementsAreTheDriversAffair) {
  void* transaction = nullptr;
  TBaseTable* cursor = nullptr;
  void* statement = nullptr;
  bool exists = true;
  const std::pair<const char*, std::uint16_t> cases[] = {
      {"BeginTran", CodeOf([&] { database->BeginTran(0, transaction); })},
      {"EndTran", CodeOf([&] { database->EndTran(nullptr, 0); })},
      {"OpenTableList", CodeOf([&] { database->OpenTableList(false, true, "", cursor); })},
      {"OpenFieldList", CodeOf([&] { database->OpenFieldList("T", "", false, cursor); })},
      {"OpenVchkList", CodeOf([&] { database->OpenVchkList("T", "", cursor); })},
      {"TableExists", CodeOf([&] { database->TableExists("T", exists); })},
      {"QAlloc", CodeOf([&] { database->QAlloc(2, statement); })},
      {"QPrepare", CodeOf([&] { database->QPrepare(nullptr, "select"); })},
      {"QExecDirect", CodeOf([&] { database->QExecDirect(2, "select", cursor); })},
  };
  for (const auto& [operation, code] : cases) EXPECT_EQ(code, DBIERR_NOTSUPPORTED) << operation;
  EXPECT_FALSE(exists);
  XInfo info;
  std::memset(&info, 0xFF, sizeof info);
  database->GetTranInfo(nullptr, info);
  EXPECT_EQ(+info.state, 0u);
  EXPECT_EQ(+info.nesting, 0);
}

// Counts its destruction, to show who frees it.
class TTrackedTable : public TMemTable {
public:
  TTrackedTable(TBapiListItem* owner, TKorelCollection* collection, int& destroyed)
      : TMemTable(owner, collection, "Tracked", Fields()), destroyed_(destroyed) {}
  ~TTrackedTable() override { ++destroyed_; }
  static std::span<const FLDDesc> Fields() {
    static const FLDDesc field = [] {
      FLDDesc f{};
      f.fieldType = fldINT32;
      return f;
    }();
    return {&field, 1};
  }

private:
  int& destroyed_;
};

TEST_F(DatabaseTest, ClosingTheSessionClosesDatabasesAndCursors) {
  int destroyed = 0;
  auto owned = std::make_unique<TBaseSession>(nullptr, "", "Owned", nullptr);
  auto* db = TBaseDatabase::Create<TTestDatabase>({}, 0, 0, *owned, "", nullptr, &owned->Databases());
  TBaseTable::Create<TTrackedTable>(db, &db->Cursors(), destroyed);
  EXPECT_EQ(owned->Databases().Count(), 1);
  owned.reset();
  EXPECT_EQ(destroyed, 1);
}

}  // namespace
}  // namespace korel
