// The inputs: zips through libzip, folders through stdio, each member's
// bytes cut into rows.
#include "input.h"

#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>

namespace fcc {

namespace {

const long kProgressEvery = 1 << 16;

std::string MemberName(Table table) { return std::string(kTableNames[table]) + ".dat"; }

// Where a line ends: the position of its line end ("\n", "\r\n" or a "\r"
// alone, as old Macintosh files end lines) and the line end's length; length
// 0 when the bytes from `from` to `end` hold none, or end with a "\r" whose
// next byte is not read yet.
struct LineEnd {
  size_t at, length;
};
LineEnd FindLineEnd(const char *data, size_t from, size_t end) {
  const char *begin = data + from, *stop = data + end;
  auto *nl = static_cast<const char *>(std::memchr(begin, '\n', (size_t)(stop - begin)));
  auto *cr =
      static_cast<const char *>(std::memchr(begin, '\r', (size_t)((nl ? nl : stop) - begin)));
  if (!cr) return nl ? LineEnd{(size_t)(nl - data), 1} : LineEnd{0, 0};
  if (cr + 1 == stop) return {0, 0};
  return {(size_t)(cr - data), cr[1] == '\n' ? 2u : 1u};
}

// Lines of a stream of bytes, cut at each line end (see FindLineEnd).
// `read` fills a buffer and gives the bytes it put there, 0 at the end.
template <class Read, class OnLine>
void ForEachLine(Read read, OnLine onLine) {
  std::vector<char> buffer(1 << 20);
  size_t held = 0;
  bool discarding = false;  // inside a row longer than the buffer
  for (;;) {
    size_t n = read(buffer.data() + held, buffer.size() - held);
    if (n == 0) break;
    size_t end = held + n, start = 0;
    for (;;) {
      const LineEnd lineEnd = FindLineEnd(buffer.data(), start, end);
      if (lineEnd.length == 0) break;
      if (discarding)
        discarding = false;
      else
        onLine(std::string_view(buffer.data() + start, lineEnd.at - start));
      start = lineEnd.at + lineEnd.length;
    }
    held = end - start;
    if (held == buffer.size()) {
      if (!discarding) onLine(std::string_view(buffer.data(), kRowMax));
      discarding = true;
      held = 0;
    }
    std::memmove(buffer.data(), buffer.data() + start, held);
  }
  if (held > 0 && !discarding) {
    size_t length = held;
    if (buffer[length - 1] == '\r') --length;
    onLine(std::string_view(buffer.data(), length));
  }
}

struct ZipCloser {
  void operator()(zip_t *archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ZipCloser>;

Archive OpenArchive(const std::string &path) {
  int code = 0;
  zip_t *archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  if (!archive) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string message = path + ": cannot read the zip file: " + zip_error_strerror(&error);
    zip_error_fini(&error);
    throw InputError{message};
  }
  return Archive(archive);
}

// The member's index; -1 when the zip holds no entry at all (the FCC's daily
// file for a day without changes).
zip_int64_t LocateMember(zip_t *archive, const std::string &path, Table table) {
  if (zip_get_num_entries(archive, 0) == 0) return -1;
  zip_int64_t at =
      zip_name_locate(archive, MemberName(table).c_str(), ZIP_FL_NOCASE | ZIP_FL_NODIR);
  if (at < 0) throw InputError{path + ": the zip file holds no " + MemberName(table)};
  return at;
}

using File = std::unique_ptr<FILE, int (*)(FILE *)>;

// A member read in a thread of its own, a few buffers ahead of the rows'
// reader, so that inflating a zip and converting its rows go side by side.
// `read` fills a buffer and gives the bytes it put there, 0 at the end; what
// it throws is thrown again to the reader.
class ReadAhead {
 public:
  explicit ReadAhead(std::function<size_t(char *, size_t)> read) : read_(std::move(read)) {
    for (auto &buffer : buffers_) buffer.bytes.resize(kBufferSize);
    thread_ = std::thread([this] { Produce(); });
  }
  ~ReadAhead() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

  // Copies the next bytes into `into`; 0 at the member's end.
  size_t operator()(char *into, size_t room) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return filled_ > 0; });
    Buffer &buffer = buffers_[next_];
    if (buffer.failure) std::rethrow_exception(buffer.failure);
    size_t n = std::min(room, buffer.size - buffer.taken);
    std::memcpy(into, buffer.bytes.data() + buffer.taken, n);
    buffer.taken += n;
    if (buffer.taken == buffer.size && buffer.size > 0) {
      next_ = (next_ + 1) % kBuffers;
      --filled_;
      lock.unlock();
      changed_.notify_all();
    }
    return n;
  }

 private:
  static constexpr size_t kBuffers = 3, kBufferSize = 1 << 20;
  struct Buffer {
    std::vector<char> bytes;
    size_t size = 0, taken = 0;
    std::exception_ptr failure;
  };

  void Produce() {
    for (size_t at = 0;; at = (at + 1) % kBuffers) {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return stop_ || filled_ < kBuffers; });
        if (stop_) return;
      }
      Buffer &buffer = buffers_[at];
      buffer.taken = 0;
      try {
        buffer.size = read_(buffer.bytes.data(), buffer.bytes.size());
      } catch (...) {
        buffer.size = 0;
        buffer.failure = std::current_exception();
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        ++filled_;
      }
      changed_.notify_all();
      if (buffer.size == 0) return;  // the end, or a failure: the reader stops there
    }
  }

  std::function<size_t(char *, size_t)> read_;
  Buffer buffers_[kBuffers];
  size_t filled_ = 0, next_ = 0;
  bool stop_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::thread thread_;
};

}  // namespace

// One input, open: a zip and its members' indices, or a folder's three files.
struct Inputs::Input {
  std::string path;
  Archive archive;
  zip_int64_t member[kTables] = {-1, -1, -1};
  std::vector<File> files;

  template <class OnLine>
  void ReadMember(Table table, OnLine onLine) {
    if (!archive) {
      FILE *in = files[table].get();
      const std::string file = path + "/" + MemberName(table);
      ReadAhead ahead([&](char *into, size_t room) {
        size_t n = std::fread(into, 1, room, in);
        if (n == 0 && std::ferror(in))
          throw InputError{file + ": cannot read: " + std::strerror(errno)};
        return n;
      });
      return ForEachLine([&](char *into, size_t room) { return ahead(into, room); }, onLine);
    }
    if (member[table] < 0) return;
    const std::string where = path + ": " + MemberName(table);
    zip_file_t *opened = zip_fopen_index(archive.get(), (zip_uint64_t)member[table], 0);
    if (!opened) throw InputError{where + ": cannot read: " + zip_strerror(archive.get())};
    std::unique_ptr<zip_file_t, int (*)(zip_file_t *)> closer(opened, zip_fclose);
    ReadAhead ahead([&](char *into, size_t room) {
      zip_int64_t n = zip_fread(opened, into, room);
      if (n < 0) throw InputError{where + ": cannot read: " + zip_file_strerror(opened)};
      return (size_t)n;
    });
    ForEachLine([&](char *into, size_t room) { return ahead(into, room); }, onLine);
  }
};

Inputs::Inputs(const std::vector<std::string> &paths) {
  for (const std::string &path : paths) {
    auto input = std::make_unique<Input>();
    input->path = path;
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
      throw InputError{path + ": cannot open: " + std::strerror(errno)};
    if (S_ISDIR(info.st_mode)) {
      for (int t = 0; t < kTables; ++t) {
        std::string file = path + "/" + MemberName((Table)t);
        FILE *in = std::fopen(file.c_str(), "rb");
        if (!in) throw InputError{file + ": cannot open: " + std::strerror(errno)};
        input->files.emplace_back(in, std::fclose);
      }
    } else {
      input->archive = OpenArchive(path);
      for (int t = 0; t < kTables; ++t)
        input->member[t] = LocateMember(input->archive.get(), path, (Table)t);
    }
    inputs_.push_back(std::move(input));
  }
}

Inputs::~Inputs() = default;

void Inputs::Read(const RowSink &sink) {
  long rows = 0;
  for (Table table : {kHD, kAM, kEN}) {
    for (size_t k = 0; k < inputs_.size(); ++k) {
      const std::string &path = inputs_[k]->path;
      inputs_[k]->ReadMember(table, [&](std::string_view row) {
        sink.row(k, table, row);
        if (++rows % kProgressEvery == 0 && sink.progress) sink.progress(path, rows);
      });
      if (sink.progress) sink.progress(path, rows);
    }
    if (sink.tableDone) sink.tableDone(table);
  }
}

}  // namespace fcc
