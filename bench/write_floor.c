/* write_floor BYTES: writes BYTES bytes to standard output with write(2), in pieces of 256 KiB
 * (the last one shorter), from a buffer filled once: what writing the program's output costs
 * and nothing more, for bench.sh to compare the program's time into a file with (the program's
 * own time to /dev/null plus this). Plain C, built with cc. */
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { piece = 256 * 1024 };

int main(int argc, char** argv) {
  static char buffer[piece];
  char* end = NULL;
  long long left = argc == 2 ? strtoll(argv[1], &end, 10) : -1;
  if (left < 0 || end == NULL || *end != '\0') {
    static const char usage[] = "usage: write_floor BYTES\n";
    return write(2, usage, sizeof usage - 1) < 0 ? 2 : 2;
  }
  memset(buffer, '7', sizeof buffer);
  while (left > 0) {
    size_t n = left < piece ? (size_t)left : piece;
    const char* at = buffer;
    while (n > 0) {
      ssize_t written = write(1, at, n);
      if (written < 0 && errno == EINTR) {
        continue;
      }
      if (written <= 0) {
        return 1;
      }
      at += written;
      n -= (size_t)written;
      left -= written;
    }
  }
  return 0;
}
