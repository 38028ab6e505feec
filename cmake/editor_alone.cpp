// Links the whole widget and mode library with the documents library and nothing of the
// window code: a symbol the widget needs from shell/ fails this link.
int main() {
  return 0;
}
