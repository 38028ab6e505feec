// Commands that ask the window around the widget: what they do through the services a window
// installs, and without a window (the services' defaults).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "support/test_env.h"
#include "support/widget_fixture.h"
#include "widget/window_services.h"

namespace {

// Puts back the services the test run installed.
struct ServicesGuard {
  WindowServices saved = QuelmWidget::window_services;
  ~ServicesGuard() { QuelmWidget::window_services = saved; }
};

std::string asked;
std::string answer;
bool answer_text(QuelmWidget*, const char* prompt, bool, std::string& out) {
  asked = prompt;
  out = answer;
  return !answer.empty();
}

class WindowAskingCommands : public quelm_test::WidgetFixture {
 protected:
  ServicesGuard guard;
  void SetUp() override {
    WidgetFixture::SetUp();
    asked.clear();
    answer.clear();
  }
};

TEST_F(WindowAskingCommands, WithoutAWindowTheWindowCommandsDoNothing) {
  QuelmWidget::window_services = WindowServices();
  set_text("int x;\n");
  QuelmMode* mode = w->main_mode;
  EXPECT_FALSE(w->toggle_auto_mode(1, nullptr));
  EXPECT_EQ(w->main_mode, mode);
  EXPECT_FALSE(w->select_window(1, nullptr));
  char name[] = "any";
  EXPECT_FALSE(w->select_window(1, name));
  EXPECT_FALSE(w->quit_the_editor(1, nullptr));
  EXPECT_FALSE(w->restart_the_editor(1, nullptr));
  EXPECT_EQ(text(), "int x;\n");
}

// With no chooser the name is asked in the prompt line; a cancel writes nothing, an answer
// (with ~ expanded) is the file written.
TEST_F(WindowAskingCommands, ExportWithoutAChooserAsksInThePromptLine) {
  const std::string dir = quelm_test::make_temp_dir("pdfask");
  for (bool installed : {false, true}) {
    SCOPED_TRACE(installed ? "window's services" : "defaults");
    if (!installed) QuelmWidget::window_services = WindowServices();
    QuelmWidget::window_services.prompts.text_prompt = answer_text;
    set_text("Some text to export.\n");
    answer.clear();
    EXPECT_FALSE(w->export_to_PDF(1, nullptr));
    EXPECT_EQ(asked, "Export to PDF:");
    const std::string out = dir + (installed ? "/b.pdf" : "/a.pdf");
    answer = out;
    w->export_to_PDF(1, nullptr);
    struct stat st;
    EXPECT_EQ(stat(out.c_str(), &st), 0);
    EXPECT_GT(st.st_size, 0);
    QuelmWidget::window_services = guard.saved;
  }
  EXPECT_TRUE(quelm_test::remove_tree(dir));
}

}  // namespace
