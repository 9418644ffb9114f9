// Failure texts of the tagger's construction (see pos_message.h).
#include "tagger/pos/pos_message.h"

// Builds the text in a buffer of the calling thread, so the returned pointer holds only until that
// thread's next call; a third "%s" would repeat second.
const char* pos_message(const char* format, const std::string& first, const std::string& second) {
  thread_local std::string text;
  text.clear();
  int used = 0;
  for (const char* f = format; *f; ++f) {
    if (f[0] == '%' && f[1] == 's') {
      text += used++ == 0 ? first : second;
      ++f;
    } else {
      text += *f;
    }
  }
  return text.c_str();
}
