// The FCC's rows taken apart into what a record line needs of each, apart
// from the converter and in any thread: a batch of one member's rows at a
// time, added to the converter afterwards in the rows' order.
//
//   fcc::RowBatch batch(fcc::kEN);
//   batch.Parse(row) ...;          // rows of one member, in their order
//   converter.AddRows(batch);
//
// A malformed row is kept as the reason it is skipped.
#ifndef JOV_TOOLS_FCC_ROWS_H
#define JOV_TOOLS_FCC_ROWS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tables.h"

namespace fcc {

class RowBatch {
 public:
  // What the converter takes of one row: the reason it is skipped, or the
  // licence's identifier and the row's texts, cleaned and comma-joined.
  struct Row {
    const char *skipped;     // "too few fields" ..., or nullptr
    uint32_t usi;            // the unique system identifier
    uint32_t grant, expiry;  // HD: yyyymmdd, 0 when empty
    uint32_t textAt, textSize;
    char status;  // HD: the licence status
  };

  explicit RowBatch(Table table) : table_(table) {}

  Table table() const { return table_; }
  // Takes one row of the batch's member apart, without its line end.
  void Parse(std::string_view row);
  // The rows gone; their room is kept for the next ones.
  void Clear();
  // Cleared, for the rows of another table.
  void Reset(Table table) {
    Clear();
    table_ = table;
  }

  size_t size() const { return rows_.size(); }
  const Row &operator[](size_t i) const { return rows_[i]; }
  // EN: "last,middle initial,first,suffix,street,city,state,ZIP"; AM:
  // "class,prior callsign,prior class"; HD: the callsign.
  std::string_view Text(const Row &row) const {
    return std::string_view(texts_).substr(row.textAt, row.textSize);
  }
  // The memory the rows hold.
  size_t Bytes() const { return rows_.capacity() * sizeof(Row) + texts_.capacity(); }

 private:
  void ParseEntity(Row &row);
  void ParseAmateur(Row &row);
  void ParseHeader(Row &row);
  void AddText(Row &row);

  Table table_;
  std::vector<Row> rows_;
  std::string texts_;
  // Reused from row to row.
  std::vector<std::string_view> fields_;
  std::string decoded_, scratch_;
};

}  // namespace fcc

#endif  // JOV_TOOLS_FCC_ROWS_H
