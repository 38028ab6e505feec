// Installs the spelling and completion hooks for one test and puts the previous ones back, so
// that the tests after it in the same process find the hooks as they were.
#pragma once

#include "widget/QuelmWidget.h"

namespace quelm_test {

// RAII guard over nine static hooks: the member initializers save each hook's current value before
// the body installs the spelling hooks, and the destructor writes all nine back. The restore
// therefore also runs when a failing ASSERT returns early from the test. Adding a hook means
// adding a field, its initializer and its line in the destructor. Copying is deleted because each
// copy's destructor would restore the hooks a second time.
class SpellingHooks {
 public:
  SpellingHooks()
      : typo_(QuelmWidget::check_typo_hook),
        rate_(QuelmWidget::misspelling_rate_hook),
        recheck_(QuelmWidget::language_recheck_hook),
        end_(QuelmWidget::end_completion_hook),
        in_progress_(QuelmWidget::completion_in_progress_hook),
        recordable_(QuelmWidget::expansion_recordable_hook),
        after_load_(QuelmWidget::spelling_after_load_hook),
        words_(QuelmWidget::completion_words_hook),
        shown_(QuelmWidget::show_check_spelling_hook) {
    // Installing only after the initializers have run ensures the saved values are the ones that
    // were in place before this guard.
    QuelmWidget::install_spelling_hooks();
  }
  ~SpellingHooks() {
    QuelmWidget::check_typo_hook = typo_;
    QuelmWidget::misspelling_rate_hook = rate_;
    QuelmWidget::language_recheck_hook = recheck_;
    QuelmWidget::end_completion_hook = end_;
    QuelmWidget::completion_in_progress_hook = in_progress_;
    QuelmWidget::expansion_recordable_hook = recordable_;
    QuelmWidget::spelling_after_load_hook = after_load_;
    QuelmWidget::completion_words_hook = words_;
    QuelmWidget::show_check_spelling_hook = shown_;
  }
  SpellingHooks(const SpellingHooks&) = delete;
  SpellingHooks& operator=(const SpellingHooks&) = delete;

 private:
  // decltype keeps each saved field's type identical to its hook's, even if a hook's signature
  // changes.
  decltype(QuelmWidget::check_typo_hook) typo_;
  decltype(QuelmWidget::misspelling_rate_hook) rate_;
  decltype(QuelmWidget::language_recheck_hook) recheck_;
  decltype(QuelmWidget::end_completion_hook) end_;
  decltype(QuelmWidget::completion_in_progress_hook) in_progress_;
  decltype(QuelmWidget::expansion_recordable_hook) recordable_;
  decltype(QuelmWidget::spelling_after_load_hook) after_load_;
  decltype(QuelmWidget::completion_words_hook) words_;
  decltype(QuelmWidget::show_check_spelling_hook) shown_;
};

}  // namespace quelm_test
