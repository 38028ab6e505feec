// The view command in a real window: a viewer that cannot be started says so in the window's
// status line, not only on the program's standard error.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/test_env.h"
#include "support/view_pdf.h"
#include "support/window_fixture.h"
#include "text/logic/widget_options.h"

namespace {

class ViewPdfWindow : public quelm_test::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    dir_ = quelm_test::make_temp_dir("viewpdf");
  }
  void TearDown() override {
    quelm_test::remove_tree(dir_);
    WindowFixture::TearDown();
  }
  std::string dir_;
};

TEST_F(ViewPdfWindow, AViewerThatCannotStartIsReportedInTheStatusLine) {
  quelm_test::ViewFileLock lock;
  QuelmEdit* e = make_window();
  set_text(e->widget, "some text\n");
  const std::string not_executable = dir_ + "/viewer";
  ASSERT_TRUE(quelm_test::write_file(not_executable, "#!/bin/sh\n"));
  ASSERT_EQ(0, chmod(not_executable.c_str(), 0644));
  struct {
    std::string command;
    std::string message;
  } cases[] = {
      {"zq-no-such-viewer", "Cannot start the PDF viewer 'zq-no-such-viewer': command not found"},
      {not_executable, "Cannot start the PDF viewer '" + not_executable + "': not executable"},
      {"exit 3; true", "The PDF viewer 'exit 3; true' failed (exit status 3)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    WidgetOptions::pdf_viewer_cmd = const_cast<char*>(c.command.c_str());
    e->widget->message("%s", "");
    ASSERT_TRUE(e->widget->view_PDF(0, nullptr));
    for (int i = 0; i < 300 && status(e) != c.message; i++) Fl::wait(0.02);
    EXPECT_EQ(c.message, status(e));
  }
  // A viewer that starts says nothing.
  const std::string viewer = quelm_test::recording_viewer(dir_);
  WidgetOptions::pdf_viewer_cmd = const_cast<char*>(viewer.c_str());
  e->widget->message("%s", "");
  const std::string shown = quelm_test::view_and_wait(e->widget, dir_);
  EXPECT_FALSE(shown.empty());
  for (int i = 0; i < 25; i++) Fl::wait(0.02);
  EXPECT_EQ("", status(e));
  unlink(shown.c_str());  // the file this test made (fixed or private), not left in /tmp
}

}  // namespace
