// Links the whole toolkit-free logic library with nothing else: a symbol it needs from the
// toolkit or from a toolkit file fails this link.
int main() {
  return 0;
}
