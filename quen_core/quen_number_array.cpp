// Numbers in the line-oriented text record files.

#include "quen_core/quen_number_array.h"

#include "quen_core/quen_notify.h"
#include "quen_core/quen_string.h"

namespace {

const int kCategoryWarning = 2;
const int kValuesPerRow = 10;
// The widest number a block reads, sign included.
const int kNumberWidth = 20;

// Scans one decimal integer of at most kNumberWidth characters after white
// space, as fscanf's "%20d" would, but with a range check. Returns 1 with
// *value set, 0 when the text there is no number or does not fit in an int,
// or EOF at the end of the file.
int scan_int(FILE* file, int* value) {
  int c;
  do {
    c = getc(file);
  } while (quen_is_space(c));
  if (c == EOF) return EOF;
  char token[kNumberWidth + 1];
  int length = 0;
  int digits = 0;
  if (c == '+' || c == '-') {
    token[length++] = static_cast<char>(c);
    c = getc(file);
  }
  while (length < kNumberWidth && quen_is_digit(c)) {
    token[length++] = static_cast<char>(c);
    ++digits;
    c = getc(file);
  }
  if (c != EOF) ungetc(c, file);
  token[length] = '\0';
  return digits > 0 && quen_checked_atoi(token, value);
}

int scan_double(FILE* file, double* value) { return fscanf(file, "%20lf", value); }

// The loop of fget_block and fget_dblock over a scan function.
template <class T>
int read_block(FILE* file, T* values, int (*scan)(FILE*, T*), const char* eof_error) {
  int count = 0;
  while (file && count < QUEN_NUMBER_BLOCK_SIZE) {
    int c = getc(file);
    if (c == '\n' || c == '\r') break;
    if (c != EOF) ungetc(c, file);
    int scanned = scan(file, &values[count]);
    if (scanned == EOF) {
      library_code_notify(eof_error, kCategoryWarning, 0);
      break;
    }
    if (scanned != 1) break;
    ++count;
  }
  if (count == QUEN_NUMBER_BLOCK_SIZE) {
    int c;
    do {
      c = getc(file);
    } while (c != '\n' && c != '\0' && c != EOF);
  }
  for (int i = count; i < QUEN_NUMBER_BLOCK_SIZE; ++i) values[i] = 0;
  return count;
}

int as_written(int value) { return value; }
int as_written(char value) { return static_cast<signed char>(value); }

template <class T>
int write_array(FILE* file, const char* name, const T* values, int count) {
  if (!file || !name || (!values && count > 0)) return EOF;
  for (int start = 0; start < count; start += kValuesPerRow) {
    fprintf(file, "%s%d", name, start / kValuesPerRow);
    for (int i = start; i < start + kValuesPerRow && i < count; ++i) fprintf(file, " %d", as_written(values[i]));
    fputc('\n', file);
  }
  return fputc('\n', file);
}

void store(int number, int* slot) { *slot = number; }
void store(int number, char* slot) { *slot = static_cast<char>(static_cast<unsigned char>(number)); }

template <class T>
int read_array_row(FILE* file, const char* row_text, T* values, int count) {
  int row = -1;
  if (!row_text || !quen_checked_atoi(row_text, &row)) row = -1;
  fblock numbers;
  fget_block(file, &numbers);
  long long start = static_cast<long long>(row) * kValuesPerRow;
  if (!values || row < 0 || start >= count) return 0;
  for (int i = 0; i < kValuesPerRow && start + i < count; ++i) store(numbers[i], &values[start + i]);
  return 1;
}

}  // namespace

int fget_block(FILE* file, fblock* block) {
  return read_block(file, *block, scan_int, "Error in fget_block(), EOF encountered.");
}

int fget_dblock(FILE* file, dblock* block) {
  return read_block(file, *block, scan_double, "Error in fget_dblock(), EOF encountered.");
}

int file_array_write(FILE* file, const char* name, const int* values, int count) {
  return write_array(file, name, values, count);
}

int file_array_write(FILE* file, const char* name, const char* values, int count) {
  return write_array(file, name, values, count);
}

int file_array_read(FILE* file, const char* row_text, int* values, int count) {
  return read_array_row(file, row_text, values, count);
}

int file_array_read(FILE* file, const char* row_text, char* values, int count) {
  return read_array_row(file, row_text, values, count);
}
