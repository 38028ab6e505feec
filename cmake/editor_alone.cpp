// Links the whole widget and PDF library with the layers below it and nothing above: a symbol
// the widget needs from help/ or shell/ fails this link.
int main() {
  return 0;
}
