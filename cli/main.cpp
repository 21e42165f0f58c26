// halvorsquint-roster: the whole roster file from the command line.

#include <cstdio>

int main() {
  std::fputs("halvorsquint-roster: not built yet\n", stderr);
  return 2;
}
