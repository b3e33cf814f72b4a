// The dialogue as plain C stdio writes it, for bench.sh to compare with: scanf for the number
// and the answer, printf for the lines, a flush after each question, trial division for the
// primes. Meant for inputs of small numbers, such as a million queries of 50.
#include <cstdio>

namespace {

bool is_prime(int n) {
  for (int d = 2; d * d <= n; ++d) {
    if (n % d == 0) {
      return false;
    }
  }
  return n >= 2;
}

int digits(int n) {
  int count = 0;
  for (; n != 0; n /= 10) {
    ++count;
  }
  return count;
}

}  // namespace

int main() {
  char answer[2] = "y";
  while (answer[0] == 'y') {
    int number = 0;
    std::printf("ente rnumber :");
    std::fflush(stdout);
    (void)std::scanf("%d", &number);
    for (int candidate = number - 1; candidate > 2 && digits(candidate) == digits(number);
         --candidate) {
      if (is_prime(candidate)) {
        std::printf("\n%d", candidate);
      }
    }
    std::printf("\ncontinue(y/n):");
    std::fflush(stdout);
    if (std::scanf("%1s%*[^ \t\n\v\f\r]", answer) != 1) {
      break;
    }
  }
  return 0;
}
