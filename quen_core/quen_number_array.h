// Numbers in the line-oriented text record files: blocks of up to twelve
// numbers on one line, and arrays written ten values to a line.
//
// Array format: one line per ten values, the array's name immediately
// followed by the row number (value index / 10), then each value as " %d";
// after the last row one empty line:
//   Arr0 1 2 3 4 5 6 7 8 9 10
//   Arr1 11 12
//   (empty line)
// The reader of such a file reads the tag ("Arr1") itself and hands the row
// text after the name ("1") to file_array_read.
//
// An integer that does not fit in an int is a bad number: it ends a block
// like any other text that is not a number.
//
// Thread safety: no state; a stream belongs to one thread at a time.

#ifndef QUEN_CORE_QUEN_NUMBER_ARRAY_H
#define QUEN_CORE_QUEN_NUMBER_ARRAY_H

#include <stdio.h>

enum { QUEN_NUMBER_BLOCK_SIZE = 12 };

typedef int fblock[QUEN_NUMBER_BLOCK_SIZE];
typedef double dblock[QUEN_NUMBER_BLOCK_SIZE];

// Reads up to 12 decimal integers from the current line: stops at a line
// feed or carriage return (consumed), at text that is not a number, or at
// the end of the file (reported with category 2 as "Error in fget_block(),
// EOF encountered."). Numbers are separated by white space, line ends
// included once a number is being looked for: a line that ends with a blank
// continues with the numbers of the next line. After 12 numbers the rest of
// the line is skipped. The entries not read are set to 0. Returns the
// number of values read.
int fget_block(FILE* file, fblock* block);

// As fget_block, for doubles ("Error in fget_dblock(), EOF encountered.").
int fget_dblock(FILE* file, dblock* block);

// Writes count values in the array format under name. Returns the result of
// the last fputc (EOF on a write error, or for a null stream or name).
int file_array_write(FILE* file, const char* name, const int* values, int count);
// The same for chars, each written as a signed number.
int file_array_write(FILE* file, const char* name, const char* values, int count);

// Reads the rest of one row line (its numbers) and stores them from index
// row * 10 on, at most up to count, where row is the decimal number in
// row_text. Returns 1 when the row was stored, 0 when the row lies outside
// the array or row_text is no usable number (the line is read either way).
int file_array_read(FILE* file, const char* row_text, int* values, int count);
// The same for chars, each number stored as its low 8 bits.
int file_array_read(FILE* file, const char* row_text, char* values, int count);

#endif  // QUEN_CORE_QUEN_NUMBER_ARRAY_H
