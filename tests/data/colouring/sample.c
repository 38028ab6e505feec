#include <stdio.h>
/* A small program
   with a block comment. */
typedef unsigned long Size;
struct point { int x; int y; };

static int square(int v) {
  return v * v;  // squared
}

int main(void) {
  char c = '\'';
  const char* s = "a \"quoted\" word\n";
  struct point p;
  Size n = 0x1F + 42;
  if (n > 3) printf("%d\n", square(n));
  else return 1;
  Size m = n / 2; /* inline */ m++;
  return 0;
}
