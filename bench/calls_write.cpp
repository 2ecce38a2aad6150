// The call list's share of an import: the calls of a call list (a call-list
// file or a MASTER.SCP-style file) written as the database builder writes
// them (sorted, folded, with their postings) into the call-list file OUT,
// ROUNDS times; prints the median seconds of one writing.
//
//   calls_write SOURCE OUT ROUNDS
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "call_list.h"
#include "call_list_writer.h"

int main(int argc, char **argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: calls_write SOURCE OUT ROUNDS\n");
    return 2;
  }
  std::string error;
  auto list = jovcalls::OpenSource(argv[1], &error);
  if (!list) {
    std::fprintf(stderr, "calls_write: %s\n", error.c_str());
    return 1;
  }
  // The builder is handed the calls in callsign-key order, not byte order:
  // shuffled here the same way each time, so that the sort does its work.
  std::vector<std::string> calls;
  for (uint32_t id = 0; id < list->Size(); ++id) calls.emplace_back(list->Call(id));
  std::srand(1);
  for (size_t i = calls.size(); i > 1; --i) std::swap(calls[i - 1], calls[(size_t)std::rand() % i]);
  std::vector<double> seconds;
  for (int round = 0; round < std::atoi(argv[3]); ++round) {
    auto start = std::chrono::steady_clock::now();
    std::string image;
    if (!jovcalls::BuildCallList(calls, &image, &error)) {
      std::fprintf(stderr, "calls_write: %s\n", error.c_str());
      return 1;
    }
    std::ofstream(argv[2], std::ios::binary).write(image.data(), (std::streamsize)image.size());
    seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(seconds.begin(), seconds.end());
  std::printf("%.3f\n", seconds[seconds.size() / 2]);
  return 0;
}
