// inflate_zip: inflates the EN, AM and HD members of an FCC zip with libzip
// and throws the bytes away: the floor under jovfcc's reading of the same
// zip. Prints the inflated size in bytes.
//
//   inflate_zip ZIPFILE
#include <zip.h>

#include <cstdio>
#include <vector>

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fputs("usage: inflate_zip ZIPFILE\n", stderr);
    return 2;
  }
  int error = 0;
  zip_t *archive = zip_open(argv[1], ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (!archive) {
    std::fprintf(stderr, "inflate_zip: cannot open %s\n", argv[1]);
    return 1;
  }
  std::vector<char> buffer(1 << 20);  // the size jovfcc reads at a time
  long long total = 0;
  for (const char *name : {"EN.dat", "AM.dat", "HD.dat"}) {
    zip_int64_t at = zip_name_locate(archive, name, ZIP_FL_NOCASE | ZIP_FL_NODIR);
    zip_file_t *member = at < 0 ? nullptr : zip_fopen_index(archive, (zip_uint64_t)at, 0);
    if (!member) {
      std::fprintf(stderr, "inflate_zip: %s: no %s\n", argv[1], name);
      return 1;
    }
    zip_int64_t n;
    while ((n = zip_fread(member, buffer.data(), buffer.size())) > 0) total += n;
    zip_fclose(member);
    if (n < 0) {
      std::fprintf(stderr, "inflate_zip: %s: cannot read %s\n", argv[1], name);
      return 1;
    }
  }
  zip_discard(archive);
  std::printf("%lld\n", total);
  return 0;
}
