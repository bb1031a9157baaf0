// One HTTP cookie, as kept in the lists of the HTTP message processor
// (quen_http_data_processor.h): received cookies taken from "Cookie:"
// request headers, and outgoing cookies written as "Set-Cookie:" lines.
//
// Cookies are created, updated and freed by the processor that holds the
// list; the setters below are the only operations of their own.
//
// Thread safety: a cookie belongs to the thread of its processor.

#ifndef QUEN_SOCKET_QUEN_HTTP_COOKIE_H
#define QUEN_SOCKET_QUEN_HTTP_COOKIE_H

// Most received cookies a processor keeps: a new name beyond it is dropped
// (the message is still handled), since every cookie of a "Cookie:" line is
// looked up in the list and a peer could otherwise send any number.
const int kMaxReceivedCookies = 64;

struct quen_http_cookie {
  quen_http_cookie* next;  // next cookie of the same list
  int secure;              // outgoing: add the Secure attribute
  int max_age;             // outgoing: the Max-Age attribute, in seconds
  char key[64];            // the name, without the processor's cookie prefix
  char domain[64];         // outgoing: the Domain attribute
  char value[256];

  // Empty texts, secure 1, max_age 300, no next.
  quen_http_cookie();

  // Each sets its field from text. A null text empties the field; a text
  // that fits (63 characters for key and domain, 255 for value) is copied.
  // Both give 1. A longer text leaves the field unchanged, is reported
  // (category 2) and gives 0; the report of set_value names the length of
  // the rejected value, never the value itself.
  int set_key(const char* text);
  int set_domain(const char* text);
  int set_value(const char* text);
};

// Frees every cookie of the list that starts at list (null: nothing).
void quen_http_free_cookie_list(quen_http_cookie* list);

#endif  // QUEN_SOCKET_QUEN_HTTP_COOKIE_H
