/*
 * Builds cookies, sets their three bounded text fields through one shared copy helper, and frees
 * cookie lists. The setters differ only in the field they fill and in what their error report
 * reveals.
 */
#include "quen_socket/quen_http_cookie.h"

#include <stdio.h>
#include <string.h>

#include "quen_socket/quen_http_text.h"

// An outgoing cookie gets Secure and a Max-Age of 300 seconds unless its processor changes them.
quen_http_cookie::quen_http_cookie() : next(nullptr), secure(1), max_age(300) {
  key[0] = '\0';
  domain[0] = '\0';
  value[0] = '\0';
}

// Sets field from text when it fits; otherwise leaves it and gives 0.
static int set_cookie_field(char* field, int size, const char* text) {
  if (!text) {
    field[0] = '\0';
    return 1;
  }
  // The text must be shorter than size so the terminating NUL fits. Example: for the 64-byte key,
  // 63 characters pass and 64 are refused with the field unchanged.
  if (strlen(text) >= static_cast<size_t>(size)) return 0;
  quen_http_copy_text(field, size, text);
  return 1;
}

int quen_http_cookie::set_key(const char* text) {
  if (set_cookie_field(key, sizeof key, text)) return 1;
  quen_http_notify("Error in quen_http_cookie::set_key() - incoming string '", text, "' too long.", 2);
  return 0;
}

int quen_http_cookie::set_domain(const char* text) {
  if (set_cookie_field(domain, sizeof domain, text)) return 1;
  quen_http_notify("Error in quen_http_cookie::set_domain() - incoming string '", text, "' too long.", 2);
  return 0;
}

int quen_http_cookie::set_value(const char* text) {
  if (set_cookie_field(value, sizeof value, text)) return 1;
  // A cookie value may be a session secret: name its length only.
  char length[32];
  // text is not null here, because set_cookie_field accepts a null text and returns 1 for it.
  snprintf(length, sizeof length, "%zu", strlen(text));
  quen_http_notify("Error in quen_http_cookie::set_value() - incoming string of ", length,
                   " characters too long.", 2);
  return 0;
}

void quen_http_free_cookie_list(quen_http_cookie* list) {
  while (list) {
    // next is read before the delete, since the cookie's own field is gone once the cookie is
    // freed.
    quen_http_cookie* next = list->next;
    delete list;
    list = next;
  }
}
