// Transliteration of Unicode code points to plain ASCII texts: the common
// Latin letters, ligatures, quotation marks, dashes and symbols ("Ae", "ss",
// "(C)", "1/4", "TM", "EU"), and the Windows-1252 meaning of code points 80
// to 9F hexadecimal. Used by the text conversion of quen_wx_util.
//
// Thread safety: any thread (the table is built once, on first use, under
// the language's guarantee for local statics).

#ifndef QUEN_WX_QUEN_TRANSLITERATION_H
#define QUEN_WX_QUEN_TRANSLITERATION_H

// The ASCII text (static, NUL-terminated, not empty) that stands for
// code_point, or null when the table has none. Printable ASCII itself is not
// in the table.
const char* quen_transliteration(int code_point);

#endif  // QUEN_WX_QUEN_TRANSLITERATION_H
