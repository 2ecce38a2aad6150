// jov_serve_client PORT CLIENTS SECONDS CALLS_FILE
//
// The load for jovserve's benchmark: CLIENTS threads, each with one kept-alive
// connection to 127.0.0.1:PORT, send GET /CALL/json/bench for calls taken at
// random from CALLS_FILE (one a line), one request at a time, for SECONDS.
// Every answer is read whole (by its Content-Length) and must be a 200 that
// found the call. Prints one line:
//
//   clients N requests R seconds S per_second P median_us M p99_us Q
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Gives a connected socket the caller must close, or -1, in which case nothing is left open.
int Connect(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons((uint16_t)port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, (sockaddr *)&address, sizeof address) != 0) {
    close(fd);
    return -1;
  }
  // Without this the kernel may hold back a small segment until earlier data is acknowledged, and
  // that wait would show up in the measured times.
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

// send may take only part of the text, so the loop goes on from what was taken. MSG_NOSIGNAL turns
// a closed peer into a failed send instead of a SIGPIPE that would end the whole process.
bool SendAll(int fd, const std::string &text) {
  size_t sent = 0;
  while (sent < text.size()) {
    const ssize_t n = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += (size_t)n;
  }
  return true;
}

// Reads one answer; leaves what follows it in `pending`. Gives whether it was
// a 200 whose body says the call was found.
bool ReadAnswer(int fd, std::string &pending) {
  char chunk[16384];
  size_t headEnd;
  // Bytes left from the previous answer are searched first, so recv is called only when they hold
  // no complete head.
  while ((headEnd = pending.find("\r\n\r\n")) == std::string::npos) {
    const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    pending.append(chunk, (size_t)n);
  }
  const std::string head = pending.substr(0, headEnd);
  const size_t lengthAt = head.find("Content-Length: ");
  if (lengthAt == std::string::npos) return false;
  // 16 is the length of "Content-Length: "; strtoul stops at the first character after the digits.
  const size_t length = std::strtoul(head.c_str() + lengthAt + 16, nullptr, 10);
  // The 4 is the blank line's "\r\n\r\n": a head of 80 bytes and a body of 200 make a total of
  // 284.
  const size_t total = headEnd + 4 + length;
  while (pending.size() < total) {
    const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    pending.append(chunk, (size_t)n);
  }
  // A failed find gives npos, the largest size_t, so it is not below total; nor is a match lying
  // in bytes after this answer.
  const bool found = head.compare(0, 15, "HTTP/1.1 200 OK") == 0 &&
                     pending.find("\"status\":\"OK\"", headEnd) < total;
  pending.erase(0, total);
  return found;
}

// Each thread writes only its own Result and main reads them after the joins, so no lock is
// needed.
struct Result {
  std::vector<double> micros;
  bool failed = false;
};

// calls must not be empty, or size() - 1 would wrap around; main checks this before starting
// threads.
void RunClient(int port, const std::vector<std::string> &calls, unsigned seed,
               Clock::time_point end, Result &result) {
  const int fd = Connect(port);
  if (fd < 0) {
    result.failed = true;
    return;
  }
  std::mt19937 random(seed);
  std::uniform_int_distribution<size_t> pick(0, calls.size() - 1);
  std::string pending;
  // The deadline is tested only between requests, so one begun in time is finished and counted.
  while (Clock::now() < end) {
    const std::string request =
        "GET /" + calls[pick(random)] + "/json/bench HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    const auto start = Clock::now();
    if (!SendAll(fd, request) || !ReadAnswer(fd, pending)) {
      result.failed = true;
      break;
    }
    result.micros.push_back(
        std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  close(fd);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: jov_serve_client PORT CLIENTS SECONDS CALLS_FILE\n");
    return 2;
  }
  const int port = std::atoi(argv[1]);
  const int clients = std::atoi(argv[2]);
  const double seconds = std::atof(argv[3]);
  std::vector<std::string> calls;
  std::ifstream in(argv[4]);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) calls.push_back(line);
  if (calls.empty() || clients < 1 || seconds <= 0) {
    std::fprintf(stderr, "jov_serve_client: no calls, clients or time\n");
    return 2;
  }

  // Sized in full before the first thread starts: growing it later would move the elements the
  // threads hold references to.
  std::vector<Result> results((size_t)clients);
  std::vector<std::thread> threads;
  const auto start = Clock::now();
  const auto end = start + std::chrono::duration_cast<Clock::duration>(
                               std::chrono::duration<double>(seconds));
  // Seeds 1000, 1001 and so on give each client its own sequence of calls, the same on every run.
  for (int i = 0; i < clients; ++i)
    threads.emplace_back(RunClient, port, std::cref(calls), 1000u + (unsigned)i, end,
                         std::ref(results[(size_t)i]));
  for (std::thread &thread : threads) thread.join();
  // Taken after the joins, so it covers requests that ran past the deadline.
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();

  std::vector<double> all;
  for (const Result &result : results) {
    if (result.failed) {
      std::fprintf(stderr, "jov_serve_client: a request failed or found no record\n");
      return 1;
    }
    all.insert(all.end(), result.micros.begin(), result.micros.end());
  }
  std::sort(all.begin(), all.end());
  // With 250 sorted times, at(0.99) takes 247.5 cut down to index 247; min keeps the index within
  // the last element.
  const auto at = [&](double q) { return all[std::min(all.size() - 1, (size_t)(q * all.size()))]; };
  std::printf("clients %d requests %zu seconds %.2f per_second %.0f median_us %.1f p99_us %.1f\n",
              clients, all.size(), elapsed, all.size() / elapsed, at(0.5), at(0.99));
  return 0;
}
