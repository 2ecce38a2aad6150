// consumer BASE KEY: prints the callsign and city of the record KEY finds.
#include <jovlib.h>

#include <cstdio>

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: consumer BASE KEY\n");
    return 2;
  }
  JOV db(argv[1]);
  if (!db.getJOVvalid()) {
    std::fprintf(stderr, "consumer: %s did not open\n", argv[1]);
    return 2;
  }
  if (db.FindRecord(argv[2]) != 1) return 1;
  std::printf("%s|%s\n", db.GetCall(), db.GetCity());
  return 0;
}
