/* The dialogue as a plain C program writes it with stdio, for bench.sh to compare with: scanf
 * for the number and the answer, printf for the lines, a flush after each question, trial
 * division for the primes. Plain C, built with cc, so that it loads the C library alone and its
 * start-up is what a C program's is. Meant for inputs of small numbers, such as the query 50 or
 * a million of them. */
#include <stdio.h>

static int is_prime(int n) {
  for (int d = 2; d * d <= n; ++d) {
    if (n % d == 0) {
      return 0;
    }
  }
  return n >= 2;
}

static int digits(int n) {
  int count = 0;
  for (; n != 0; n /= 10) {
    ++count;
  }
  return count;
}

int main(void) {
  char answer[2] = "y";
  while (answer[0] == 'y') {
    int number = 0;
    printf("ente rnumber :");
    fflush(stdout);
    if (scanf("%d", &number) != 1) {
      number = 0;
    }
    for (int candidate = number - 1; candidate > 2 && digits(candidate) == digits(number);
         --candidate) {
      if (is_prime(candidate)) {
        printf("\n%d", candidate);
      }
    }
    printf("\ncontinue(y/n):");
    fflush(stdout);
    if (scanf("%1s%*[^ \t\n\v\f\r]", answer) != 1) {
      break;
    }
  }
  return 0;
}
