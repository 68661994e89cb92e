// The record manager against SQLite on the same records in the same run:
// bulk insert, walks in key order and random Get Equal.
//
// Records are 100 bytes: a unique 4-byte integer key (key 0), a 20-byte string
// key that allows duplicates (key 1), 76 bytes of filler. SQLite holds the same
// bytes as (id INTEGER PRIMARY KEY, name BLOB indexed, rest BLOB).
//
//   recman_vs_sqlite [--records N] [--lookups M] [--batch B] [--dir D] [--init TEXT]
// Environment: KOREL_BENCH_RECORDS, KOREL_BENCH_LOOKUPS, KOREL_BENCH_BATCH,
// KOREL_BENCH_DIR, KOREL_BENCH_INIT (option text for WBTRVINIT).
#include <sqlite3.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/recman/keys.h"
#include "platform/recman/wbtrv32.h"

namespace {

constexpr uint16_t kRecordLength = 100;
constexpr uint16_t kNameLength = 20;

struct Options {
  uint32_t records = 1'000'000;
  uint32_t lookups = 100'000;
  uint32_t batch = 10'000;
  std::string dir;
  // Commits survive a killed process but not a power loss: the same promise
  // as SQLite's WAL mode with synchronous=NORMAL.
  std::string init = "sync=off";
};

uint32_t EnvOr(const char* name, uint32_t fallback) {
  const char* v = std::getenv(name);
  return v && *v ? static_cast<uint32_t>(std::strtoul(v, nullptr, 10)) : fallback;
}

Options ParseOptions(int argc, char** argv) {
  Options o;
  o.records = EnvOr("KOREL_BENCH_RECORDS", o.records);
  o.lookups = EnvOr("KOREL_BENCH_LOOKUPS", o.lookups);
  o.batch = EnvOr("KOREL_BENCH_BATCH", o.batch);
  if (const char* d = std::getenv("KOREL_BENCH_DIR")) o.dir = d;
  if (const char* i = std::getenv("KOREL_BENCH_INIT")) o.init = i;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    const char* v = argv[i + 1];
    if (a == "--records") o.records = static_cast<uint32_t>(std::strtoul(v, nullptr, 10));
    else if (a == "--lookups") o.lookups = static_cast<uint32_t>(std::strtoul(v, nullptr, 10));
    else if (a == "--batch") o.batch = static_cast<uint32_t>(std::strtoul(v, nullptr, 10));
    else if (a == "--dir") o.dir = v;
    else if (a == "--init") o.init = v;
  }
  if (o.batch == 0) o.batch = 1;
  if (o.records == 0) o.records = 1;
  if (o.dir.empty()) o.dir = std::filesystem::temp_directory_path() / ("korel-bench-" + std::to_string(getpid()));
  return o;
}

// Record i: a unique id spread over the key space (an odd multiplier is a
// bijection modulo 2^32), a name shared by about one record in a thousand.
int32_t IdOf(uint32_t i) { return static_cast<int32_t>(i * 2654435761u); }

void MakeRecord(uint32_t i, uint8_t* rec) {
  const int32_t id = IdOf(i);
  std::memcpy(rec, &id, 4);
  char name[kNameLength + 1];
  std::snprintf(name, sizeof name, "NAME%-16u", i % 1000);
  std::memcpy(rec + 4, name, kNameLength);
  for (int b = 4 + kNameLength; b < kRecordLength; ++b) rec[b] = static_cast<uint8_t>(i + b);
}

double Seconds(const std::function<void()>& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

[[noreturn]] void Fail(const std::string& what, long code) {
  std::fprintf(stderr, "benchmark failed: %s (%ld)\n", what.c_str(), code);
  std::exit(1);
}

// ---- the record manager ----------------------------------------------------

class Recman {
public:
  explicit Recman(const std::string& path) : path_(path) {}

  int Call(uint16_t op, void* data, uint32_t& len, void* key, int8_t keyNumber) {
    return BTRCALL(op, pos_.data(), data, &len, key, 255, keyNumber);
  }

  void Create() {
    std::vector<uint8_t> spec(16 + 2 * recman::kKeySpecSize, 0);
    const uint16_t pageSize = 4096, keys = 2;
    std::memcpy(&spec[0], &kRecordLength, 2);
    std::memcpy(&spec[2], &pageSize, 2);
    std::memcpy(&spec[4], &keys, 2);
    recman::KeyDef id;
    id.number = 0;
    recman::KeySegment s;
    s.position = 1;
    s.length = 4;
    s.flags = recman::kKeyExtendedType;
    s.type = recman::kTypeInteger;
    id.segments = {s};
    recman::KeyDef name;
    name.number = 1;
    s.position = 5;
    s.length = kNameLength;
    s.flags = recman::kKeyExtendedType | recman::kKeyDuplicates;
    s.type = recman::kTypeString;
    name.segments = {s};
    recman::WriteKeySpec(id, std::span(spec).subspan(16, 16));
    recman::WriteKeySpec(name, std::span(spec).subspan(32, 16));
    std::vector<char> pathBuf(path_.begin(), path_.end());
    pathBuf.resize(256, 0);
    uint32_t len = static_cast<uint32_t>(spec.size());
    if (int st = Call(B_CREATE, spec.data(), len, pathBuf.data(), 0)) Fail("Create", st);
    len = 0;
    if (int st = Call(B_OPEN, nullptr, len, pathBuf.data(), B_OPEN_NORMAL)) Fail("Open", st);
  }

  void Close() {
    uint32_t len = 0;
    Call(B_CLOSE, nullptr, len, keyBuf_.data(), 0);
  }

  void Insert(uint32_t n, uint32_t batch) {
    std::array<uint8_t, kRecordLength> rec;
    for (uint32_t i = 0; i < n; ++i) {
      if (i % batch == 0) Transaction(B_BEGIN_TRANSACTION);
      MakeRecord(i, rec.data());
      uint32_t len = kRecordLength;
      if (int st = Call(B_INSERT, rec.data(), len, keyBuf_.data(), 0)) Fail("Insert", st);
      if ((i + 1) % batch == 0 || i + 1 == n) Transaction(B_END_TRANSACTION);
    }
  }

  uint32_t Walk(int8_t key) {
    std::array<uint8_t, kRecordLength> rec;
    uint32_t count = 0;
    uint32_t len = kRecordLength;
    int st = Call(B_GET_FIRST, rec.data(), len, keyBuf_.data(), key);
    while (st == 0) {
      ++count;
      len = kRecordLength;
      st = Call(B_GET_NEXT, rec.data(), len, keyBuf_.data(), key);
    }
    if (st != 9) Fail("walk", st);
    return count;
  }

  uint32_t Lookups(uint32_t records, uint32_t lookups) {
    std::mt19937 rng(42);
    std::uniform_int_distribution<uint32_t> pick(0, records - 1);
    std::array<uint8_t, kRecordLength> rec;
    uint32_t found = 0;
    for (uint32_t i = 0; i < lookups; ++i) {
      const int32_t id = IdOf(pick(rng));
      std::memcpy(keyBuf_.data(), &id, 4);
      uint32_t len = kRecordLength;
      int st = Call(B_GET_EQUAL, rec.data(), len, keyBuf_.data(), 0);
      if (st) Fail("Get Equal", st);
      found += std::memcmp(rec.data(), &id, 4) == 0;
    }
    return found;
  }

private:
  void Transaction(uint16_t op) {
    uint32_t len = 0;
    if (int st = Call(op, nullptr, len, keyBuf_.data(), 0)) Fail("transaction", st);
  }

  std::string path_;
  std::array<uint8_t, 128> pos_{};
  std::array<uint8_t, 256> keyBuf_{};
};

// ---- SQLite ------------------------------------------------------------------

class Sqlite {
public:
  explicit Sqlite(const std::string& path) {
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) Fail("sqlite open", 0);
    Exec("PRAGMA journal_mode=WAL");
    Exec("PRAGMA synchronous=NORMAL");
    Exec("CREATE TABLE t(id INTEGER PRIMARY KEY, name BLOB NOT NULL, rest BLOB NOT NULL)");
    Exec("CREATE INDEX t_name ON t(name)");
  }
  ~Sqlite() { sqlite3_close(db_); }

  void Insert(uint32_t n, uint32_t batch) {
    sqlite3_stmt* st = Prepare("INSERT INTO t(id, name, rest) VALUES(?, ?, ?)");
    std::array<uint8_t, kRecordLength> rec;
    for (uint32_t i = 0; i < n; ++i) {
      if (i % batch == 0) Exec("BEGIN");
      MakeRecord(i, rec.data());
      int32_t id;
      std::memcpy(&id, rec.data(), 4);
      sqlite3_bind_int(st, 1, id);
      sqlite3_bind_blob(st, 2, rec.data() + 4, kNameLength, SQLITE_STATIC);
      sqlite3_bind_blob(st, 3, rec.data() + 4 + kNameLength, kRecordLength - 4 - kNameLength, SQLITE_STATIC);
      if (sqlite3_step(st) != SQLITE_DONE) Fail("sqlite insert", i);
      sqlite3_reset(st);
      if ((i + 1) % batch == 0 || i + 1 == n) Exec("COMMIT");
    }
    sqlite3_finalize(st);
  }

  uint32_t Walk(const char* orderBy) {
    const std::string sql = std::string("SELECT id, name, rest FROM t ORDER BY ") + orderBy;
    sqlite3_stmt* st = Prepare(sql.c_str());
    uint32_t count = 0;
    std::array<uint8_t, kRecordLength> rec;
    while (sqlite3_step(st) == SQLITE_ROW) {
      const int32_t id = sqlite3_column_int(st, 0);
      std::memcpy(rec.data(), &id, 4);
      std::memcpy(rec.data() + 4, sqlite3_column_blob(st, 1), kNameLength);
      std::memcpy(rec.data() + 4 + kNameLength, sqlite3_column_blob(st, 2), kRecordLength - 4 - kNameLength);
      ++count;
    }
    sqlite3_finalize(st);
    return count;
  }

  uint32_t Lookups(uint32_t records, uint32_t lookups) {
    std::mt19937 rng(42);
    std::uniform_int_distribution<uint32_t> pick(0, records - 1);
    sqlite3_stmt* st = Prepare("SELECT id, name, rest FROM t WHERE id = ?");
    uint32_t found = 0;
    std::array<uint8_t, kRecordLength> rec;
    for (uint32_t i = 0; i < lookups; ++i) {
      const int32_t id = IdOf(pick(rng));
      sqlite3_bind_int(st, 1, id);
      if (sqlite3_step(st) == SQLITE_ROW) {
        const int32_t got = sqlite3_column_int(st, 0);
        std::memcpy(rec.data(), &got, 4);
        std::memcpy(rec.data() + 4, sqlite3_column_blob(st, 1), kNameLength);
        std::memcpy(rec.data() + 4 + kNameLength, sqlite3_column_blob(st, 2), kRecordLength - 4 - kNameLength);
        found += got == id;
      }
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    return found;
  }

private:
  void Exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
      std::string msg = std::string(sql) + ": " + (err ? err : "");
      sqlite3_free(err);
      Fail(msg, 0);
    }
  }
  sqlite3_stmt* Prepare(const char* sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK) Fail(sql, 0);
    return st;
  }

  sqlite3* db_ = nullptr;
};

void Row(const char* what, uint32_t ops, double ours, double theirs) {
  std::printf("| %-28s | %10u | %9.3f s | %12.0f/s | %9.3f s | %12.0f/s | %6.2f |\n", what, ops, ours, ops / ours,
              theirs, ops / theirs, ours / theirs);
}

void Check(const char* what, uint32_t got, uint32_t want) {
  if (got != want) Fail(std::string(what) + ": expected " + std::to_string(want) + ", got", got);
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = ParseOptions(argc, argv);
  std::filesystem::create_directories(o.dir);
  const std::string ourPath = o.dir + "/bench.btr";
  const std::string sqlPath = o.dir + "/bench.sqlite";
  std::filesystem::remove(ourPath);
  std::filesystem::remove(sqlPath);
  std::filesystem::remove(sqlPath + "-wal");
  std::filesystem::remove(sqlPath + "-shm");

  if (int st = WBTRVINIT(o.init.c_str()); st != 0 && st != 1016) Fail("WBTRVINIT", st);

  std::printf("records %u x %u bytes, %u random Get Equal, transactions of %u inserts, files in %s\n", o.records,
              kRecordLength, o.lookups, o.batch, o.dir.c_str());
  std::printf("record manager: one transaction per batch, option text \"%s\" (sync=off: no fsync at commit, safe"
              " against a killed process, not a power loss; sync=on: fsync at every commit)\n",
              o.init.c_str());
  std::printf("SQLite %s: journal_mode=WAL, synchronous=NORMAL (no fsync at commit, only at checkpoints), one"
              " transaction per batch\n\n",
              sqlite3_libversion());
  std::printf("| %-28s | %10s | %11s | %14s | %11s | %14s | %6s |\n", "operation", "ops", "ours", "ours rate",
              "SQLite", "SQLite rate", "ratio");
  std::printf("|%s|%s|%s|%s|%s|%s|%s|\n", std::string(30, '-').c_str(), std::string(12, '-').c_str(),
              std::string(13, '-').c_str(), std::string(16, '-').c_str(), std::string(13, '-').c_str(),
              std::string(16, '-').c_str(), std::string(8, '-').c_str());

  Recman ours(ourPath);
  Sqlite theirs(sqlPath);
  uint32_t n = 0;

  double a = Seconds([&] { ours.Create(); ours.Insert(o.records, o.batch); });
  double b = Seconds([&] { theirs.Insert(o.records, o.batch); });
  Row("insert", o.records, a, b);

  a = Seconds([&] { n = ours.Walk(0); });
  Check("walk key 0", n, o.records);
  b = Seconds([&] { n = theirs.Walk("id"); });
  Check("SQLite walk by id", n, o.records);
  Row("walk unique integer key", o.records, a, b);

  a = Seconds([&] { n = ours.Walk(1); });
  Check("walk key 1", n, o.records);
  b = Seconds([&] { n = theirs.Walk("name"); });
  Check("SQLite walk by name", n, o.records);
  Row("walk duplicate string key", o.records, a, b);

  a = Seconds([&] { n = ours.Lookups(o.records, o.lookups); });
  Check("Get Equal", n, o.lookups);
  b = Seconds([&] { n = theirs.Lookups(o.records, o.lookups); });
  Check("SQLite lookups", n, o.lookups);
  Row("random Get Equal", o.lookups, a, b);

  ours.Close();
  WBTRVSTOP();
  std::printf("\nratio = our time / SQLite time (below 1: faster than SQLite)\n");
  const uintmax_t ourSize = std::filesystem::file_size(ourPath);
  const uintmax_t sqlSize = std::filesystem::file_size(sqlPath);
  std::printf("file sizes: ours %ju bytes, SQLite %ju bytes\n", ourSize, sqlSize);
  std::filesystem::remove_all(o.dir);
  return 0;
}
