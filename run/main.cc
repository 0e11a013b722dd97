// The process entry. Replaced by the real driver as the stages land.
int main(int argc, char** argv) {
  (void)argv;
  if (argc < 2) return 0;
  return 0;
}
