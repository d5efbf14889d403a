#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::printf("usage: quorvale [--data DIR] [--store DIR] [--frames N] [--screenshot FILE] [--seed N]\n");
      return 0;
    }
  }
  std::fprintf(stderr, "quorvale: the engine start-up is not built yet\n");
  return 1;
}
