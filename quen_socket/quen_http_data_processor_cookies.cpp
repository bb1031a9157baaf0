// The processor's cookie lists and basic-authentication credentials.

#include <string.h>
#include <strings.h>

#include "quen_client_core/quen_client_debug_log.h"
#include "quen_core/quen_word_match.h"
#include "quen_socket/quen_http_data_processor.h"
#include "quen_socket/quen_http_text.h"

// The first cookie of list whose name matches name (first words, case
// ignored), or null.
static quen_http_cookie* find_cookie(quen_http_cookie* list, const char* name) {
  // Walks the list from the head and returns the first node whose key matches, so when two nodes
  // share a name, the one nearer the head hides the other.
  for (; list; list = list->next) {
    if (wordcmp(list->key, name)) return list;
  }
  return nullptr;
}

// Counts every node. The count is used only to enforce the cap on received cookies.
static int count_cookies(const quen_http_cookie* list) {
  int count = 0;
  for (; list; list = list->next) ++count;
  return count;
}

// The cookie of *list named name; a new one (with that key) at the front
// when there is none. *fits becomes 0 when the key did not fit.
static quen_http_cookie* find_or_add_cookie(quen_http_cookie** list, const char* name, int* fits) {
  // An existing cookie is returned untouched. A new one is pushed at the head and kept even when
  // its key was cut. *fits is ANDed, so a 0 from an earlier step is never raised back to 1.
  quen_http_cookie* cookie = find_cookie(*list, name);
  if (cookie) return cookie;
  cookie = new quen_http_cookie;
  *fits &= cookie->set_key(name);
  cookie->next = *list;
  *list = cookie;
  return cookie;
}

// A prefix is refused when it would not fit with its terminator, and the old prefix stays. For
// example, with a 16-byte field, 15 characters are accepted and 16 refused. A null prefix passes
// the length test and goes straight to the copy.
int quen_http_data_processor_oline::set_cookie_prefix(const char* prefix) {
  if (prefix && strlen(prefix) >= sizeof cookie_prefix) return 0;
  quen_http_copy_text(cookie_prefix, sizeof cookie_prefix, prefix);
  return 1;
}

// Updates the cookie of that name in place, or adds it. max_age and secure are always overwritten.
// A 0 result still leaves the cookie stored, with whichever of key, value or domain was cut.
int quen_http_data_processor_oline::create_outgoing_cookie(const char* name, const char* value, const char* domain,
                                                           int max_age, int secure) {
  int fits = 1;
  quen_http_cookie* cookie = find_or_add_cookie(&outgoing_cookies, name, &fits);
  fits &= cookie->set_value(value);
  fits &= cookie->set_domain(domain);
  cookie->max_age = max_age;
  cookie->secure = secure;
  return fits;
}

// The cookie is not removed from the list. It is rewritten with an empty value and max_age 0, so
// print_outgoing_cookies keeps emitting it with Max-Age=0 in every later header.
int quen_http_data_processor_oline::destroy_outgoing_cookie(const char* name, const char* domain) {
  return create_outgoing_cookie(name, "", domain, 0, 0);
}

// Returns null for an unknown name. Otherwise the pointer is into the cookie itself.
const char* quen_http_data_processor_oline::get_outgoing_cookie_value(const char* name) {
  const quen_http_cookie* cookie = find_cookie(outgoing_cookies, name);
  return cookie ? cookie->value : nullptr;
}

// Same lookup as for outgoing cookies, but over the list filled from request headers.
const char* quen_http_data_processor_oline::get_received_cookie_value(const char* name) {
  const quen_http_cookie* cookie = find_cookie(received_cookies, name);
  return cookie ? cookie->value : nullptr;
}

// is_new is taken before the insert so that only a new cookie gets its flags reset. At the cap, a
// new name is refused with nothing stored, while a known name still has its value replaced.
int quen_http_data_processor_oline::create_received_cookie(const char* name, const char* value) {
  int fits = 1;
  const bool is_new = find_cookie(received_cookies, name) == nullptr;
  if (is_new && count_cookies(received_cookies) >= kMaxReceivedCookies) return 0;
  quen_http_cookie* cookie = find_or_add_cookie(&received_cookies, name, &fits);
  if (is_new) {
    cookie->max_age = 0;
    cookie->secure = 0;
  }
  fits &= cookie->set_value(value);
  return fits;
}

// Walking the links rather than the nodes lets the head and inner nodes be unlinked by the same
// code. Only the first match is removed, and an unknown name does nothing.
void quen_http_data_processor_oline::destroy_received_cookie(const char* name) {
  for (quen_http_cookie** link = &received_cookies; *link; link = &(*link)->next) {
    if (wordcmp((*link)->key, name)) {
      quen_http_cookie* cookie = *link;
      *link = cookie->next;
      delete cookie;
      return;
    }
  }
}

// The inner scan in extract_received_cookies tests nothing else, so it stops at the string's end
// only when this is true for the terminating '\0'.
static bool ends_cookie_pair(char c) { return quen_ends_word(c) || c == ';'; }

// Returns how many pairs were stored. A non-zero status_code means the processor holds a response,
// whose cookies are ignored.
int quen_http_data_processor_oline::extract_received_cookies(const char* header_value) {
  // Cookies come from requests; a client keeps none of a response's.
  if (!header_value || status_code != 0) return 0;
  // An empty prefix matches every pair and strips nothing.
  const size_t prefix_length = strlen(cookie_prefix);
  int stored = 0;
  const char* p = header_value;
  while (true) {
    while (*p && ends_cookie_pair(*p)) ++p;
    if (!*p) break;
    const char* pair = p;
    while (!ends_cookie_pair(*p)) ++p;
    // The search for '=' is limited to this pair. A pair without '=' becomes a name with an empty
    // value.
    const char* equals = static_cast<const char*>(memchr(pair, '=', p - pair));
    const char* name_end = equals ? equals : p;
    // Pairs whose name is shorter than the prefix, or does not start with it (case ignored), are
    // skipped. For example, with prefix "app_", "app_id=7; x=1" stores only "id" with the value
    // "7".
    if (static_cast<size_t>(name_end - pair) < prefix_length ||
        strncasecmp(pair, cookie_prefix, prefix_length) != 0) {
      continue;
    }
    // The pair is not terminated inside the header, so name and value are copied out, with the
    // prefix left off the name.
    Buffer name;
    Buffer value;
    for (const char* c = pair + prefix_length; c < name_end; ++c) name.append_char(*c);
    if (equals) {
      for (const char* c = equals + 1; c < p; ++c) value.append_char(*c);
    }
    // A cookie whose value did not fit is kept with an empty value and
    // counts; one dropped at the cap does not.
    if (create_received_cookie(name.text, value.text) || get_received_cookie_value(name.text)) ++stored;
  }
  // A pair dropped at the cap is not counted, so the result can be less than the number of
  // matching pairs.
  return stored;
}

// Writes one Set-Cookie line per cookie, newest first because additions go to the head. The prefix
// is put back before each key, so extract_received_cookies, which strips it, reads back the same
// names.
void quen_http_data_processor_oline::print_outgoing_cookies(Buffer& header) {
  for (const quen_http_cookie* cookie = outgoing_cookies; cookie; cookie = cookie->next) {
    header.append("Set-Cookie: ");
    quen_http_append_header_text(header, cookie_prefix);
    quen_http_append_header_text(header, cookie->key);
    header.append("=");
    quen_http_append_header_text(header, cookie->value);
    header.append("; Domain=");
    quen_http_append_header_text(header, cookie->domain);
    header.append("; Path=/; Max-Age=");
    // Printed as stored, so a cookie rewritten by destroy_outgoing_cookie goes out as Max-Age=0.
    quen_http_append_int(header, cookie->max_age);
    header.append("; HttpOnly");
    if (cookie->secure) header.append("; Secure");
    header.append("\r\n");
  }
}

// Copies text (null: nothing) into the credential field of size bytes.
// 1 when it fitted; otherwise 0, with the cut text kept and too_long
// reported (category 2).
static int set_credential(char* field, int size, const char* text, const char* too_long) {
  // The copy comes first, so the field always holds the text, cut if need be. size counts the
  // terminator, so at most size-1 characters fit.
  quen_http_copy_text(field, size, text);
  if (!text || strlen(text) < static_cast<size_t>(size)) return 1;
  library_code_notify(too_long, 2, 0);
  return 0;
}

// Both fields are set even when the user name is cut. The result is 1 only when both fitted.
// Leaving both fields empty keeps print_global_header_fields from sending an Authorization line.
int quen_http_data_processor_oline::set_basic_authenticaion_credentials(const char* user, const char* password) {
  int user_fits = set_credential(
      auth_user, sizeof auth_user, user,
      "Error in quen_http_data_processor_oline::set_basic_authenticaion_credentials(), user name longer than 63 "
      "characters, cut.");
  int password_fits = set_credential(
      auth_password, sizeof auth_password, password,
      "Error in quen_http_data_processor_oline::set_basic_authenticaion_credentials(), password longer than 63 "
      "characters, cut.");
  return user_fits && password_fits;
}
