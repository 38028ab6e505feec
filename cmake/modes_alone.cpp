// Links the whole mode library with the layers below it and nothing above: a symbol the mode
// code needs from the widget fails this link.
int main() {
  return 0;
}
