// The inputs: zips through libzip, folders through stdio, each member's
// bytes cut into rows.
#include "input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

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

// A zip's bytes for libzip, read with pread from the one descriptor of the
// input: each view keeps its own place, so views in several threads read
// the same file at once.
struct FileView {
  int fd;
  zip_uint64_t size, at = 0;
  zip_error_t error;
};

zip_int64_t ReadView(void *state, void *data, zip_uint64_t length, zip_source_cmd_t command) {
  FileView &view = *static_cast<FileView *>(state);
  switch (command) {
    case ZIP_SOURCE_OPEN:
      view.at = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      ssize_t n;
      do n = pread(view.fd, data, (size_t)length, (off_t)view.at);
      while (n < 0 && errno == EINTR);
      if (n < 0) {
        zip_error_set(&view.error, ZIP_ER_READ, errno);
        return -1;
      }
      view.at += (zip_uint64_t)n;
      return n;
    }
    case ZIP_SOURCE_CLOSE:
      return 0;
    case ZIP_SOURCE_STAT: {
      zip_stat_t *stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &view.error);
      if (!stat) return -1;
      zip_stat_init(stat);
      stat->size = view.size;
      stat->valid |= ZIP_STAT_SIZE;
      return sizeof *stat;
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&view.error, data, length);
    case ZIP_SOURCE_FREE:
      zip_error_fini(&view.error);
      delete &view;
      return 0;
    case ZIP_SOURCE_SEEK: {
      zip_int64_t at =
          zip_source_seek_compute_offset(view.at, view.size, data, length, &view.error);
      if (at < 0) return -1;
      view.at = (zip_uint64_t)at;
      return 0;
    }
    case ZIP_SOURCE_TELL:
      return (zip_int64_t)view.at;
    case ZIP_SOURCE_ACCEPT_EMPTY:
      return 0;  // an empty file is no zip, as libzip's own file source has it
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                            ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                            ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS,
                                            ZIP_SOURCE_ACCEPT_EMPTY, -1);
    default:
      zip_error_set(&view.error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

Archive OpenArchive(const std::string &path, int fd, zip_uint64_t size, int flags) {
  zip_error_t error;
  zip_error_init(&error);
  auto *view = new FileView{fd, size, 0, {}};
  zip_error_init(&view->error);
  zip_source_t *source = zip_source_function_create(ReadView, view, &error);
  zip_t *archive = nullptr;
  if (!source) {
    zip_error_fini(&view->error);
    delete view;
  } else {
    archive = zip_open_from_source(source, flags, &error);
    if (!archive) zip_source_free(source);  // frees the view too
  }
  if (!archive) {
    std::string message = path + ": cannot read the zip file: " + zip_error_strerror(&error);
    zip_error_fini(&error);
    throw InputError{message};
  }
  zip_error_fini(&error);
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

}  // namespace

// One input, open: a zip (its descriptor, a view checked when opened, its
// members' indices) or a folder's three files.
struct Inputs::Input {
  std::string path;
  int fd = -1;
  zip_uint64_t size = 0;
  Archive archive;
  zip_int64_t member[kTables] = {-1, -1, -1};
  std::vector<File> files;

  ~Input() {
    archive.reset();
    if (fd >= 0) close(fd);
  }

  template <class OnLine>
  void ReadMember(Table table, OnLine onLine) {
    if (!archive) {
      FILE *in = files[table].get();
      const std::string file = path + "/" + MemberName(table);
      return ForEachLine(
          [&](char *into, size_t room) {
            size_t n = std::fread(into, 1, room, in);
            if (n == 0 && std::ferror(in))
              throw InputError{file + ": cannot read: " + std::strerror(errno)};
            return n;
          },
          onLine);
    }
    if (member[table] < 0) return;
    const std::string where = path + ": " + MemberName(table);
    // A view of its own for each reading: an archive of libzip's is read in
    // one thread at a time.
    Archive own = OpenArchive(path, fd, size, ZIP_RDONLY);
    zip_file_t *opened = zip_fopen_index(own.get(), (zip_uint64_t)member[table], 0);
    if (!opened) throw InputError{where + ": cannot read: " + zip_strerror(own.get())};
    std::unique_ptr<zip_file_t, int (*)(zip_file_t *)> closer(opened, zip_fclose);
    ForEachLine(
        [&](char *into, size_t room) {
          zip_int64_t n = zip_fread(opened, into, room);
          if (n < 0) throw InputError{where + ": cannot read: " + zip_file_strerror(opened)};
          return (size_t)n;
        },
        onLine);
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
      input->fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (input->fd < 0) throw InputError{path + ": cannot open: " + std::strerror(errno)};
      struct stat opened;
      if (fstat(input->fd, &opened) != 0)
        throw InputError{path + ": cannot open: " + std::strerror(errno)};
      input->size = (zip_uint64_t)opened.st_size;
      input->archive = OpenArchive(path, input->fd, input->size, ZIP_RDONLY | ZIP_CHECKCONS);
      for (int t = 0; t < kTables; ++t)
        input->member[t] = LocateMember(input->archive.get(), path, (Table)t);
    }
    inputs_.push_back(std::move(input));
  }
}

Inputs::~Inputs() = default;

const std::string &Inputs::Path(size_t input) const { return inputs_[input]->path; }

std::vector<Member> Inputs::Members() const {
  std::vector<Member> members;
  for (Table table : {kHD, kAM, kEN})
    for (size_t k = 0; k < inputs_.size(); ++k) members.push_back({k, table});
  return members;
}

void Inputs::ReadMember(const Member &member,
                        const std::function<void(std::string_view row)> &onRow) {
  inputs_[member.input]->ReadMember(member.table, onRow);
}

void Inputs::Read(const RowSink &sink) {
  long rows = 0;
  const std::vector<Member> members = Members();
  for (size_t m = 0; m < members.size(); ++m) {
    const Member &member = members[m];
    const std::string &path = Path(member.input);
    ReadMember(member, [&](std::string_view row) {
      sink.row(member.input, member.table, row);
      if (++rows % kProgressEvery == 0 && sink.progress) sink.progress(path, rows);
    });
    if (sink.progress) sink.progress(path, rows);
    if (sink.tableDone && (m + 1 == members.size() || members[m + 1].table != member.table))
      sink.tableDone(member.table);
  }
}

}  // namespace fcc
