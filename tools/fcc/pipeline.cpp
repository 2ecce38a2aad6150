// The pipeline: reading threads fill batches of rows, a pool takes them
// apart, the caller adds them. How far each reading runs ahead is bounded,
// so that the memory it holds stays a small part of the import's.
#include "pipeline.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "cores.h"
#include "rows.h"

namespace fcc {

namespace {

const long kProgressEvery = 1 << 16;
// Batches and buffers kept for reuse, at most.
const size_t kSpareBatches = 8;

// Rows of one member that follow one another, and, once taken apart, what
// the converter takes of them.
struct Batch {
  explicit Batch(Table table) : rows(table) {}
  size_t Memory() const {
    return bytes.capacity() + ends.capacity() * sizeof(uint32_t) + rows.Bytes();
  }

  std::string bytes;           // the rows back to back
  std::vector<uint32_t> ends;  // where each ends in `bytes`
  RowBatch rows;
  std::exception_ptr failure;  // what taking them apart threw
  bool parsed = false;
  bool counted = false;  // its memory counts against aheadBytes
  size_t memory = 0;     // as counted
};

// Thrown to a reading thread when the pipeline is taken down.
struct Stopped {};

class Pipeline {
 public:
  Pipeline(Inputs &inputs, const PipelineOptions &options) : inputs_(inputs), options_(options) {
    for (const Member &member : inputs.Members()) readings_.emplace_back(member);
  }
  ~Pipeline();
  Pipeline(const Pipeline &) = delete;
  Pipeline &operator=(const Pipeline &) = delete;

  void Run(Converter &converter, const ProgressFn &progress);

 private:
  struct Reading {
    explicit Reading(Member m) : member(m) {}
    Member member;
    std::deque<std::unique_ptr<Batch>> batches;  // read, in their order
    bool started = false, done = false;
    std::exception_ptr failure;  // what the reading threw
    std::thread thread;
  };

  int Parsers() const;
  std::unique_ptr<Batch> FreshBatch(Table table);
  void StartReading(size_t m);
  void Read(size_t m);
  bool Fits(size_t m, size_t memory) const;
  void Submit(size_t m, std::unique_ptr<Batch> batch);
  void TakeApart();
  std::unique_ptr<Batch> Next(size_t m);
  void Recycle(std::unique_ptr<Batch> batch);

  Inputs &inputs_;
  const PipelineOptions options_;
  std::deque<Reading> readings_;
  std::deque<Batch *> unparsed_;  // in the order read
  // Batches added and the bytes of batches taken apart, for the next ones:
  // their pages are not made anew for each.
  std::vector<std::unique_ptr<Batch>> spareBatches_;
  std::vector<std::string> spareBytes_;
  std::vector<std::thread> parsers_;
  std::mutex mutex_;
  std::condition_variable room_;     // the readings wait for it
  std::condition_variable toParse_;  // the parsers wait for batches
  std::condition_variable ready_;    // the adding waits for its member's next batch
  size_t adding_ = 0;                // the member whose batches are being added
  size_t ahead_ = 0;                 // the memory of the later members' batches
  bool stop_ = false;
};

Pipeline::~Pipeline() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  room_.notify_all();
  toParse_.notify_all();
  for (Reading &reading : readings_)
    if (reading.thread.joinable()) reading.thread.join();
  for (std::thread &parser : parsers_) parser.join();
}

// One core is the adding thread's; the readings take their share too.
int Pipeline::Parsers() const {
  if (options_.threads > 0) return options_.threads;
  return std::max(1, std::min(jovtools::UsableCores() - 1, 4));
}

std::unique_ptr<Batch> Pipeline::FreshBatch(Table table) {
  std::unique_ptr<Batch> batch;
  std::string bytes;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!spareBatches_.empty()) {
      batch = std::move(spareBatches_.back());
      spareBatches_.pop_back();
    }
    if (!spareBytes_.empty()) {
      bytes = std::move(spareBytes_.back());
      spareBytes_.pop_back();
    }
  }
  if (!batch) batch = std::make_unique<Batch>(table);
  batch->rows.Reset(table);
  batch->ends.clear();
  batch->failure = nullptr;
  batch->parsed = batch->counted = false;
  batch->memory = 0;
  batch->bytes = std::move(bytes);
  batch->bytes.reserve(options_.batchBytes + (options_.batchBytes >> 4));
  return batch;
}

void Pipeline::StartReading(size_t m) {
  if (readings_[m].started) return;
  readings_[m].started = true;
  readings_[m].thread = std::thread([this, m] { Read(m); });
}

void Pipeline::Read(size_t m) {
  const Table table = readings_[m].member.table;
  std::exception_ptr failure;
  try {
    std::unique_ptr<Batch> batch = FreshBatch(table);
    inputs_.ReadMember(readings_[m].member, [&](std::string_view row) {
      batch->bytes.append(row.data(), row.size());
      batch->ends.push_back((uint32_t)batch->bytes.size());
      if (batch->bytes.size() < options_.batchBytes) return;
      std::unique_ptr<Batch> next = FreshBatch(table);
      Submit(m, std::move(batch));
      batch = std::move(next);
    });
    if (!batch->ends.empty()) Submit(m, std::move(batch));
  } catch (const Stopped &) {
    return;
  } catch (...) {
    failure = std::current_exception();
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    readings_[m].failure = failure;
    readings_[m].done = true;
  }
  ready_.notify_one();
}

// The member being added reads a few batches ahead of the adding; a later
// one as far as the memory allows, and always one batch.
bool Pipeline::Fits(size_t m, size_t memory) const {
  if (m <= adding_) return readings_[m].batches.size() < std::max<size_t>(1, options_.queued);
  return ahead_ == 0 || ahead_ + memory <= options_.aheadBytes;
}

void Pipeline::Submit(size_t m, std::unique_ptr<Batch> batch) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    const size_t memory = batch->Memory();
    room_.wait(lock, [&] { return stop_ || Fits(m, memory); });
    if (stop_) throw Stopped{};
    batch->memory = memory;
    batch->counted = m > adding_;
    if (batch->counted) ahead_ += memory;
    unparsed_.push_back(batch.get());
    readings_[m].batches.push_back(std::move(batch));
  }
  toParse_.notify_one();
}

void Pipeline::TakeApart() {
  for (;;) {
    Batch *batch;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      toParse_.wait(lock, [&] { return stop_ || !unparsed_.empty(); });
      if (stop_) return;
      batch = unparsed_.front();
      unparsed_.pop_front();
    }
    std::exception_ptr failure;
    try {
      uint32_t start = 0;
      for (uint32_t end : batch->ends) {
        batch->rows.Parse(std::string_view(batch->bytes).substr(start, end - start));
        start = end;
      }
    } catch (...) {
      failure = std::current_exception();
    }
    batch->bytes.clear();
    batch->ends.clear();
    std::string bytes = std::move(batch->bytes);  // freed here when not kept
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (spareBytes_.size() < kSpareBatches) spareBytes_.push_back(std::move(bytes));
      batch->failure = failure;
      batch->parsed = true;
      const size_t memory = batch->Memory();
      if (batch->counted) ahead_ = ahead_ - batch->memory + memory;
      batch->memory = memory;
    }
    ready_.notify_one();
    room_.notify_all();
  }
}

// The member's next batch once it is taken apart; null at its end, or what
// its reading threw.
std::unique_ptr<Batch> Pipeline::Next(size_t m) {
  Reading &reading = readings_[m];
  std::unique_ptr<Batch> batch;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [&] {
      return reading.batches.empty() ? reading.done : reading.batches.front()->parsed;
    });
    if (reading.batches.empty()) {
      if (reading.failure) std::rethrow_exception(reading.failure);
      return nullptr;
    }
    batch = std::move(reading.batches.front());
    reading.batches.pop_front();
    if (batch->counted) ahead_ -= batch->memory;
  }
  room_.notify_all();
  if (batch->failure) std::rethrow_exception(batch->failure);
  return batch;
}

// A few batches are kept for the readings to fill again; the others go.
void Pipeline::Recycle(std::unique_ptr<Batch> batch) {
  batch->rows.Clear();
  std::lock_guard<std::mutex> lock(mutex_);
  if (spareBatches_.size() < kSpareBatches) spareBatches_.push_back(std::move(batch));
}

void Pipeline::Run(Converter &converter, const ProgressFn &progress) {
  for (int t = Parsers(); t > 0; --t) parsers_.emplace_back([this] { TakeApart(); });
  long rows = 0, shown = 0;
  for (size_t m = 0; m < readings_.size(); ++m) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      adding_ = m;
    }
    room_.notify_all();
    for (size_t k = m; k < readings_.size() && k < m + std::max<size_t>(1, options_.members); ++k)
      StartReading(k);
    const Member member = readings_[m].member;
    const std::string &path = inputs_.Path(member.input);
    converter.SelectInput(member.input);
    while (std::unique_ptr<Batch> batch = Next(m)) {
      converter.AddRows(batch->rows);
      rows += (long)batch->rows.size();
      Recycle(std::move(batch));
      if (progress && rows / kProgressEvery != shown) {
        shown = rows / kProgressEvery;
        progress(path, rows);
      }
    }
    readings_[m].thread.join();
    if (progress) progress(path, rows);
    if (m + 1 == readings_.size() || readings_[m + 1].member.table != member.table)
      converter.TableDone(member.table);
  }
}

}  // namespace

void ConvertInputs(Inputs &inputs, Converter &converter, const ProgressFn &progress,
                   const PipelineOptions &options) {
  Pipeline(inputs, options).Run(converter, progress);
}

}  // namespace fcc
