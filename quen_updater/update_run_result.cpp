/*
 * Turns each update_run_result into its sentence by expanding the UPDATE_RUN_RESULTS list into
 * switch cases.
 */
#include "quen_updater/update_run_result.h"

const char* update_run_result_sentence(update_run_result result) {
  switch (result) {
#define UPDATE_RUN_RESULT_CASE(name, sentence) \
  case update_run_result::name:                \
    return sentence;
    UPDATE_RUN_RESULTS(UPDATE_RUN_RESULT_CASE)
#undef UPDATE_RUN_RESULT_CASE
  }
  // Reached only for a value that is none of the enumerators.
  return "";
}
