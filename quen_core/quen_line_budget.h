// A bound on the lines of one kind a log receives in one run.
//
// A run that writes a line per item of untrusted input (one per entry of a
// manifest, say) asks the budget before each such line; past the bound
// the lines are only counted, and the run ends with one line that says
// how many were left out. So the log grows by at most the bound per run,
// however large the input.
//
// Thread safety: none; a budget belongs to the thread of its run.

#ifndef QUEN_CORE_QUEN_LINE_BUDGET_H
#define QUEN_CORE_QUEN_LINE_BUDGET_H

struct quen_line_budget {
  // most lines allowed; none taken or left out yet.
  explicit quen_line_budget(int most) : most(most), taken(0), left_out(0) {}

  // 1 when the line may be written (it is counted as taken); 0 when the
  // bound is reached (it is counted as left out).
  int take() {
    if (taken < most) {
      ++taken;
      return 1;
    }
    ++left_out;
    return 0;
  }

  int most;      // a field, so that a user or a test may change the bound
  int taken;     // lines written
  int left_out;  // lines asked for past the bound
};

#endif  // QUEN_CORE_QUEN_LINE_BUDGET_H
