// The game database at a realistic size: every table of the sample data set, with the large tables
// (monsters, items, skills, messages, plans, missions ...) at 10,000 records each. Measures checking,
// joining, sorting and indexing every file as the core does once all have arrived, and lookups per
// second by id through the id index (items) and through the search index of every table searched by
// a key, with the walk those searches replaced beside them.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "PackWriter.h"
#include "SampleDatabase.h"
#include "base/Log.h"
#include "database/core/DbTableSet.h"
#include "database/tables/DbField.h"
#include "database/tables/DbRecords.h"
#include "database/tables/DbTableDefs.h"
#include "database/tables/DbTables.h"
#include "middleware/pack/PackFileSystem.h"

namespace {

constexpr uint32_t kLargeCount = 10000;

struct BenchFile {
  int32_t kind = 0;  // 0 table part, 1 level-up, 2 level-cap part, 3 class file, 4 class part, 5 strings
  int32_t index = 0;
  uint32_t part = 0;
  std::string path;  // inside the archive, with its leading '/'
  std::vector<uint8_t> bytes;
};

// The sample's files, told apart by name as the loader asks for them.
std::vector<BenchFile> benchFiles() {
  std::vector<BenchFile> out;
  for (auto& [path, bytes] : qvtools::sampleDatabaseFiles(kLargeCount)) {
    const std::string name = path.substr(path.find('/') + 1);
    BenchFile f;
    f.path = "/" + path;
    f.bytes = std::move(bytes);
    if (name.rfind("stCharaLevelUp", 0) == 0) {
      f.kind = 1;
      f.index = std::stoi(name.substr(14, 2)) - 1;
    } else if (name.rfind("stLvCap", 0) == 0) {
      f.kind = 2;
      f.index = std::stoi(name.substr(7, 2)) - 1;
      f.part = static_cast<uint32_t>(std::stoi(name.substr(9, 2)) - 1);
    } else if (name.rfind("stClassParameter", 0) == 0) {
      f.kind = name.size() > 24 ? 4 : 3;
      f.index = std::stoi(name.substr(16, 3));
      if (f.kind == 4) f.part = static_cast<uint32_t>(std::stoi(name.substr(19, 2)));
    } else if (name.rfind("str", 0) == 0) {
      f.kind = 5;
      for (int32_t k = 0; k < kDbStringFileCount; ++k)
        if (name == dbStringFileName(k)) f.index = k;
    } else {
      f.index = dbTableByName(name.substr(0, name.find('.')).c_str());
    }
    out.push_back(std::move(f));
  }
  return out;
}

std::vector<BenchFile>& files() {
  static std::vector<BenchFile> all = benchFiles();
  return all;
}

void add(DbTableSet& set, const BenchFile& f, uint8_t* data, uint64_t size) {
    switch (f.kind) {
      case 0: set.addTablePart(f.index, f.part, data, size); break;
      case 1: set.addLevelUp(f.index, data, size); break;
      case 2: set.addLevelCapPart(f.index, f.part, data, size); break;
      case 3: set.addClassParam(f.index, data, size); break;
      case 4: set.addClassParamPart(f.index, f.part, data, size); break;
      default: set.addStrings(f.index, data, size); break;
    }
}

void fill(DbTableSet& set) {
  for (BenchFile& f : files()) add(set, f, f.bytes.data(), f.bytes.size());
  set.finish();
}

void quiet(qv::LogLevel, const char*, void*) {}

void BM_DbLoadAndIndex(benchmark::State& state) {
  qv::logSetSink(quiet, nullptr);
  files();
  uint64_t records = 0;
  for (auto _ : state) {
    DbTableSet set;
    fill(set);
    records = 0;
    for (const DbTable& t : set.tables) records += t.records.size();
    set.release(nullptr);
  }
  state.counters["records"] = static_cast<double>(records);
  qv::logSetSink(nullptr, nullptr);
}
BENCHMARK(BM_DbLoadAndIndex)->Unit(benchmark::kMillisecond);

// The same database written as a coded pack archive (as the SYSTEM archive holds it): every file read
// and decoded by the pack reader, then checked, joined, sorted and indexed.
struct BenchPack {
  std::filesystem::path folder;
  bool written = false;
  BenchPack() {
    folder = std::filesystem::temp_directory_path() / ("qv-db-bench-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(folder);
    qvtools::PackWriter writer;
    for (const BenchFile& f : files()) writer.addFile(f.path.substr(1), f.bytes);
    written = writer.write((folder / "SYSTEM").string());
  }
  ~BenchPack() { std::filesystem::remove_all(folder); }
};

void BM_DbLoadFromPack(benchmark::State& state) {
  static BenchPack pack;
  if (!pack.written) {
    state.SkipWithError("the pack could not be written");
    return;
  }
  qv::logSetSink(quiet, nullptr);
  for (auto _ : state) {
    PackFileSystem fs;
    if (!fs.Mount((pack.folder / "SYSTEM").string().c_str())) {
      state.SkipWithError("the pack cannot be mounted");
      break;
    }
    std::vector<std::unique_ptr<uint8_t[]>> kept;
    DbTableSet set;
    for (const BenchFile& f : files()) {
      std::unique_ptr<uint8_t[]> buffer;
      uint32_t size = 0;
      if (!fs.LoadFile(f.path.c_str(), buffer, size)) continue;
      add(set, f, buffer.get(), size);
      kept.push_back(std::move(buffer));
    }
    set.finish();
    benchmark::DoNotOptimize(set.tables[kDbItem].records.size());
    set.release(nullptr);
  }
  qv::logSetSink(nullptr, nullptr);
}
BENCHMARK(BM_DbLoadFromPack)->Unit(benchmark::kMillisecond);

// A filled set bound to the access API for the lookup benchmarks.
struct BoundSet {
  DbTableSet set;
  BoundSet() {
    qv::logSetSink(quiet, nullptr);
    fill(set);
    qv::logSetSink(nullptr, nullptr);
    dbTablesBind(&set);
  }
};
BoundSet& bound() {
  static BoundSet b;
  return b;
}

std::vector<int32_t> randomIds(int32_t first, int32_t last) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int32_t> pick(first, last);
  std::vector<int32_t> ids(4096);
  for (int32_t& id : ids) id = pick(rng);
  return ids;
}

void BM_DbSearchItemById(benchmark::State& state) {
  bound();
  const std::vector<int32_t> ids = randomIds(1, 5999);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(dbSearchItemRaw(ids[i]));
    i = (i + 1) & 4095;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DbSearchItemById);

// 4096 keys of a table's own records in a shuffled order (every lookup a hit), or, with `misses`,
// keys no record carries.
std::vector<int32_t> tableKeys(int32_t table, bool misses = false) {
  const DbKey key = dbTableDef(table)->searchKey;
  std::vector<int32_t> present;
  for (uint32_t i = 0; i < dbTableGetNum(table); ++i) present.push_back(dbKeyRead(dbTableGet(table, i), key));
  std::vector<int32_t> out(4096, 0);
  if (present.empty()) return out;
  std::mt19937 rng(11);
  std::uniform_int_distribution<size_t> pick(0, present.size() - 1);
  const int32_t top = *std::max_element(present.begin(), present.end());
  for (size_t i = 0; i < out.size(); ++i) out[i] = misses ? top + 1 + static_cast<int32_t>(i) : present[pick(rng)];
  return out;
}

// A search by key through the table's search index, for every table the game searches by one; beside
// the item lookup by id, which it should stay within a few times of.
void BM_DbSearchByKey(benchmark::State& state, int32_t table, bool misses) {
  bound();
  const std::vector<int32_t> ids = tableKeys(table, misses);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(dbTableSearch(table, ids[i]));
    i = (i + 1) & 4095;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["records"] = static_cast<double>(dbTableGetNum(table));
}
BENCHMARK_CAPTURE(BM_DbSearchByKey, stCharaPlayer, kDbCharaPlayer, false);
BENCHMARK_CAPTURE(BM_DbSearchByKey, stCharaMonster, kDbCharaMonster, false);
BENCHMARK_CAPTURE(BM_DbSearchByKey, stDungeon, kDbDungeon, false);
BENCHMARK_CAPTURE(BM_DbSearchByKey, stAbility, kDbAbility, false);
BENCHMARK_CAPTURE(BM_DbSearchByKey, stTreasure, kDbTreasure, false);
BENCHMARK_CAPTURE(BM_DbSearchByKey, stSkill, kDbSkill, false);
BENCHMARK_CAPTURE(BM_DbSearchByKey, stSkillMiss, kDbSkill, true);
BENCHMARK_CAPTURE(BM_DbSearchByKey, stSkillScope, kDbSkillScope, false);
BENCHMARK_CAPTURE(BM_DbSearchByKey, stBattleAI, kDbBattleAI, false);
BENCHMARK_CAPTURE(BM_DbSearchByKey, stGallery, kDbGallery, false);
BENCHMARK_CAPTURE(BM_DbSearchByKey, stHelp, kDbHelp, false);
BENCHMARK_CAPTURE(BM_DbSearchByKey, stVideo, kDbVideo, false);
BENCHMARK_CAPTURE(BM_DbSearchByKey, stArea, kDbArea, false);
BENCHMARK_CAPTURE(BM_DbSearchByKey, stMission, kDbMission, false);
BENCHMARK_CAPTURE(BM_DbSearchByKey, stScenarioTitle, kDbScenarioTitle, false);
BENCHMARK_CAPTURE(BM_DbSearchByKey, stRandomItem, kDbRandomItem, false);
BENCHMARK_CAPTURE(BM_DbSearchByKey, stVornakTransSkill, kDbVornakTransSkill, false);

// The skill lookups as the game makes them: dbSearchSkill (indexed), and the same answer by walking
// the sorted records, which is what every search by key cost before the index.
void BM_DbSearchSkill(benchmark::State& state) {
  bound();
  const std::vector<int32_t> ids = tableKeys(kDbSkill);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(dbSearchSkill(ids[i]));
    i = (i + 1) & 4095;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DbSearchSkill);

void BM_DbSearchSkillWalk(benchmark::State& state) {
  bound();
  const std::vector<int32_t> ids = tableKeys(kDbSkill);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(dbTableSearchWalk(kDbSkill, ids[i]));
    i = (i + 1) & 4095;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DbSearchSkillWalk);

void BM_DbSearchVideoByEvent(benchmark::State& state) {
  bound();
  std::vector<int32_t> events;
  for (uint32_t i = 0; i < dbGetVideoNum(); ++i) events.push_back(dbI32(dbGetVideo(i), 16));
  if (events.empty()) {
    state.SkipWithError("no videos");
    return;
  }
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(dbSearchVideoByEvent(events[i]));
    i = (i + 1) % events.size();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DbSearchVideoByEvent);

void BM_DbIsTableChara(benchmark::State& state) {
  bound();
  const uint32_t n = dbGetCharaMonsterNum();
  if (n == 0) {
    state.SkipWithError("no monsters");
    return;
  }
  uint32_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(dbIsTableChara(dbGetCharaMonster(i)));
    i = (i + 7919) % n;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DbIsTableChara);

}  // namespace
